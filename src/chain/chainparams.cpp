/*
 * Assembles the genesis block of either network from constants. The coinbase is built first, the
 * block wraps it and derives the Merkle root from it, and the bool overload supplies the network's
 * time and nonce. The expected hashes are separate constants that are not compared with the built
 * block here, so a changed input shows only where a caller compares them.
 */
#include "chain/chainparams.h"

#include "primitives/script.h"
#include "serialize/bignum.h"
#include "util/flags.h"
#include "util/strencodings.h"

#include <cstring>
#include <string>

unsigned char pchMessageStart[4] = {0xc0, 0xc0, 0xc0, 0xc0};

// Found by tools/genesis_search with the seed "lumora-genesis-output-key":
// key index 2,030,132, the first key with which the main header meets its
// own target. Nobody holds a wallet for it; the 88 coins are never spent.
const char* const GENESIS_OUTPUT_PUBKEY_HEX = "04bbd8ce5c23f29f381ddac861695c4f9e8e6a6bdef43855473d4306466f6f35"
    "991ed43a0e949c13bf023e29bf0c1bb168053f38fa6ee1dcc44c21adc46561eaf4";
const char* const GENESIS_MERKLE_ROOT_HEX = "423857410184f72a76c4c4d2c74cdecd2edd52469978977ad6bd09c0e4f72c2d";
const char* const GENESIS_MAIN_HASH_HEX = "3cebc7b331fe326028ee3194770413aede0e6ff2a29b906540a455ef42fc7499";

// Mined once by tools/genesis_search at GENESIS_TESTNET_TIME.
const uint32_t GENESIS_TESTNET_NONCE = 93176;
const char* const GENESIS_TESTNET_HASH_HEX = "53a4cedfd8a99baa523bfa3b3651cb80d23948289f4eb88de90dc8e1678333ed";

CTransaction CreateGenesisCoinbase(const std::vector<unsigned char>& vchOutputPubKey)
{
    // strlen leaves out the terminating zero, which must not enter the script.
    const std::vector<unsigned char> vchText(
        reinterpret_cast<const unsigned char*>(GENESIS_COINBASE_TEXT),
        reinterpret_cast<const unsigned char*>(GENESIS_COINBASE_TEXT) + std::strlen(GENESIS_COINBASE_TEXT));

    CTransaction txNew;
    txNew.nTxVersion = 1;
    CScript scriptSig;
    // The exact bytes and order of these pushes feed the transaction id, and through it the Merkle
    // root and the block hash.
    scriptSig.push_int64(GENESIS_COINBASE_NUMBER);
    scriptSig << CBigNum(4) << vchText;
    // A default COutPoint refers to no earlier output, which marks the input as a coinbase.
    txNew.vin.push_back(CTxIn(COutPoint(), scriptSig));
    CScript scriptPubKey;
    scriptPubKey << vchOutputPubKey << OP_CHECKSIG;
    txNew.vout.push_back(CTxOut(GENESIS_OUTPUT_VALUE, scriptPubKey));
    txNew.nLockTime = 0;
    return txNew;
}

CBlock CreateGenesisBlock(const std::vector<unsigned char>& vchOutputPubKey, uint32_t nTime,
                          uint32_t nNonce)
{
    CBlock block;
    block.vtx.push_back(CreateGenesisCoinbase(vchOutputPubKey));
    block.hashPrevBlock = 0;
    // Must follow the push into vtx; with a single transaction the root is that transaction's
    // hash.
    block.hashMerkleRoot = block.BuildMerkleTree();
    block.nBlockVersion = GENESIS_VERSION;
    block.nTime = nTime;
    block.nBits = GENESIS_BITS;
    block.nNonce = nNonce;
    return block;
}

CBlock CreateGenesisBlock(bool fTestNet)
{
    const std::vector<unsigned char> vchPubKey = ParseHex(GENESIS_OUTPUT_PUBKEY_HEX);
    if (fTestNet)
        return CreateGenesisBlock(vchPubKey, GENESIS_TESTNET_TIME, GENESIS_TESTNET_NONCE);
    return CreateGenesisBlock(vchPubKey, GENESIS_MAIN_TIME, GENESIS_MAIN_NONCE);
}

CBlock CreateGenesisBlock()
{
    // Here fTestNet is the global flag; in the bool overload the parameter of the same name hides
    // it.
    return CreateGenesisBlock(fTestNet);
}

uint256 GetGenesisHash(bool fTestNet)
{
    return uint256(std::string(fTestNet ? GENESIS_TESTNET_HASH_HEX : GENESIS_MAIN_HASH_HEX));
}

uint256 GetGenesisMerkleRoot()
{
    return uint256(std::string(GENESIS_MERKLE_ROOT_HEX));
}
