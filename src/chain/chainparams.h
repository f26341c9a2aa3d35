// The network's consensus constants, its magic bytes and its genesis blocks.
//
// Everything here is consensus or wire format: a different value forks the
// node from the network or makes its messages and block files unreadable to
// other nodes. The amount constants (MAX_AMOUNT, UNITS_PER_COIN) are in
// util/amount.h, included here.
#ifndef LUMORA_CHAIN_CHAINPARAMS_H
#define LUMORA_CHAIN_CHAINPARAMS_H

#include "primitives/block.h"
#include "serialize/uint256.h"
#include "util/amount.h"

#include <cstdint>
#include <vector>

// Most transactions in a block, and most serialized bytes of a block or of
// one transaction.
static constexpr unsigned int BLOCK_SIZE_LIMIT = 1000000;
// Most signature operations in one block.
static constexpr unsigned int BLOCK_SIGOPS_LIMIT = 20000;
// Blocks on top of a coinbase before its outputs may be spent.
static constexpr int COINBASE_MATURITY_DEPTH = 30;
// The maturity shown to the user (the wallet counts this many blocks).
static constexpr int COINBASE_MATURITY_DISPLAYED = 50;
// Lock times below this are block heights, from it on Unix times.
static constexpr unsigned int LOCKTIME_HEIGHT_LIMIT = 500000000;
// Block time from which pay-to-script-hash is enforced and after which
// duplicate transaction ids are refused.
static constexpr int64_t P2SH_SWITCH_TIME = 1349049600;
// Most seconds a block time may lie after the adjusted time.
static constexpr int64_t MAX_FUTURE_BLOCK_DRIFT = 7200;
// A block time must exceed the median of this many previous block times.
static constexpr int MEDIAN_TIME_SPAN = 11;

// Compact form of the proof-of-work limit (pow.h), the easiest target.
static constexpr uint32_t POW_LIMIT_COMPACT = 0x1e0fffff;

// Network magic that starts every wire message, block-file record and the
// peers file: c0 c0 c0 c0 on the main network. Switched once to
// TESTNET_MESSAGE_START by the block-index loader on the test network,
// before any thread that reads it starts.
extern unsigned char pchMessageStart[4];
static constexpr unsigned char MAIN_MESSAGE_START[4] = {0xc0, 0xc0, 0xc0, 0xc0};
static constexpr unsigned char TESTNET_MESSAGE_START[4] = {0xfc, 0xc1, 0xb7, 0xdc};

// Genesis block. Both networks share the coinbase transaction (and so the
// Merkle root); they differ in time and nonce. The output key was chosen by
// tools/genesis_search.cpp so that the main header meets its own target.
static constexpr int32_t GENESIS_VERSION = 1;
static constexpr uint32_t GENESIS_BITS = 0x1E0FFFF0;
static constexpr uint32_t GENESIS_MAIN_TIME = 1392087548;
static constexpr uint32_t GENESIS_MAIN_NONCE = 1559378;
static constexpr int64_t GENESIS_OUTPUT_VALUE = 8800000000LL; // 88 coins
static constexpr const char* GENESIS_COINBASE_TEXT = "Fast as the rain";
// The number the coinbase signature script pushes first (0x1D00FFFF).
static constexpr int64_t GENESIS_COINBASE_NUMBER = 486604799;

// The genesis output public key: 65 bytes, uncompressed, as hex.
extern const char* const GENESIS_OUTPUT_PUBKEY_HEX;
extern const char* const GENESIS_MERKLE_ROOT_HEX;
extern const char* const GENESIS_MAIN_HASH_HEX;

static constexpr uint32_t GENESIS_TESTNET_TIME = 1392087600;
extern const uint32_t GENESIS_TESTNET_NONCE;
extern const char* const GENESIS_TESTNET_HASH_HEX;

// The genesis coinbase transaction paying 88 coins to vchOutputPubKey with
// OP_CHECKSIG; its signature script pushes GENESIS_COINBASE_NUMBER, the
// number 4 and the 16 bytes of GENESIS_COINBASE_TEXT.
CTransaction CreateGenesisCoinbase(const std::vector<unsigned char>& vchOutputPubKey);

// The genesis block with that coinbase as its only transaction: previous hash
// 0, Merkle root from the transaction list (vMerkleTree filled), version 1,
// bits GENESIS_BITS, and the time and nonce given.
CBlock CreateGenesisBlock(const std::vector<unsigned char>& vchOutputPubKey, uint32_t nTime,
                          uint32_t nNonce);

// The genesis block of the main network (fTestNet false) or of the test
// network, built from the constants above. Pure: reads no global.
CBlock CreateGenesisBlock(bool fTestNet);
// The genesis block of the network in use (the flag fTestNet).
CBlock CreateGenesisBlock();

// The genesis block hash of each network, parsed from the constants.
uint256 GetGenesisHash(bool fTestNet);
// The genesis Merkle root (the same on both networks).
uint256 GetGenesisMerkleRoot();

#endif // LUMORA_CHAIN_CHAINPARAMS_H
