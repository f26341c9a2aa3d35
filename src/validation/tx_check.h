// Transaction validation: the context-free checks and finality, the relay
// policy (standard form, minimum fee), signature-operation counts and value
// sums (tx_check.cpp), and the machinery that ties inputs to the outputs
// they spend (FetchInputs, ConnectInputs, DisconnectInputs, reads by
// outpoint; tx_inputs.cpp).
//
// Every check that fails logs "ERROR: <function> : <why>" through error()
// and returns false; where a score is stated it is added to tx.nDoSScore,
// which the message handler charges to the peer that sent the transaction.
// Nothing here throws, except GetOutputFor and GetValueOut as stated.
//
// Locking: every function that reads the chain globals, the block index
// database or the memory pool requires cs_main (EXCLUSIVE_LOCKS_REQUIRED);
// FetchInputs and ClientConnectInputs take mempool.cs_pool (after cs_main)
// around the pool lookups only.
//
// The flag combinations of FetchInputs (fBlock, fMiner) and ConnectInputs
// (posThisTx, pindexBlock, fBlock, fMiner, fStrictPayToScriptHash):
//   pool admission     false, false   (1,1,1), pindexBest, false, false, true
//   block connection   true,  false   tx position, block node, true, false,
//                                     block time >= P2SH_SWITCH_TIME
//   the miner          false, true    (1,1,1), tip node, false, true, true
#ifndef LUMORA_VALIDATION_TX_CHECK_H
#define LUMORA_VALIDATION_TX_CHECK_H

#include "chain/chainparams.h"
#include "chain/txdb.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class CBlockIndex;
class CScriptCheck;

// For every transaction that the inputs spend from: its index record and the
// transaction itself. Filled by FetchInputs, read by the other input calls.
typedef std::map<uint256, std::pair<CTxIndex, CTransaction>> PrevTxMap;
// Index records changed but not yet written, by transaction id: kept by
// block connection and the miner; empty for the memory pool.
typedef std::map<uint256, CTxIndex> PendingTxIndexMap;

// The minimum-fee caller. All three give the same fee.
enum GetMinFee_mode {
    FEE_MODE_BLOCK = 0, // the miner
    FEE_MODE_RELAY = 1, // the memory pool
    FEE_MODE_SEND = 2,  // the wallet
};

// Largest standard signature script, in bytes.
static constexpr unsigned int MAX_STANDARD_SCRIPTSIG_SIZE = 500;
// Below this many bytes a lone transaction (block size 1) may go free.
static constexpr unsigned int FREE_TX_SIZE_ALONE = 10000;
// Below this new block size a transaction added to a block may go free.
static constexpr unsigned int FREE_TX_BLOCK_SIZE = 27000;
// Priority (spent value x confirmations per byte: 1152 coins) above which
// a transaction may go without fee, both as a payment the wallet builds and
// as a candidate the miner places; equal is not above.
static constexpr double FREE_TX_PRIORITY = 115200000000.0;
// Block sizes from which the fee scales up, and from which it is MAX_AMOUNT.
static constexpr unsigned int FEE_SCALE_BLOCK_SIZE = 250000;
static constexpr unsigned int FEE_MAX_BLOCK_SIZE = 500000;
// Whether a block with time nBlockTime verifies its inputs with the strict
// pay-to-script-hash rule (and counts the redeem scripts' signature
// operations): from P2SH_SWITCH_TIME on, that second included.
inline bool IsStrictPayToScriptHashTime(int64_t nBlockTime) { return nBlockTime >= P2SH_SWITCH_TIME; }

// The index position of a transaction that lives only in the memory pool.
inline CDiskTxPos MempoolTxPos() { return CDiskTxPos(1, 1, 1); }

// The context-free checks, in order, stopping at the first failure:
// inputs and outputs present (score 10 each), serialized size at most
// BLOCK_SIZE_LIMIT (100), each output value and the running sum in the
// amount range (100), no outpoint spent twice (silent, no score), a
// coinbase script of 2..100 bytes (100), no null prevout in another
// transaction (10).
bool CheckTransaction(const CTransaction& tx);

// Whether tx may be included in a block at nBlockHeight (0: nBestHeight)
// with time nBlockTime (0: GetAdjustedTime()). Reads nBestHeight for
// nBlockHeight 0.
bool IsFinal(const CTransaction& tx, int nBlockHeight = 0, int64_t nBlockTime = 0)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Relay policy of the transaction alone: version at most 1, signature
// scripts push-only and at most 500 bytes, every output script standard.
bool IsStandard(const CTransaction& tx);
// Relay policy of the inputs: every spent output has a standard shape and
// every signature script (with its redeem script) leaves exactly the stack
// items that shape expects. mapInputs must hold every spent transaction.
bool AreInputsStandard(const CTransaction& tx, const PrevTxMap& mapInputs);

// Signature operations of every scriptSig and scriptPubKey (legacy count).
unsigned int GetLegacySigOpCount(const CTransaction& tx);
// Signature operations of the redeem scripts of the pay-to-script-hash
// outputs tx spends (0 for a coinbase). mapInputs must hold them all.
unsigned int GetP2SHSigOpCount(const CTransaction& tx, const PrevTxMap& mapInputs);

// The output that input spends, taken from mapInputs. Throws
// std::runtime_error "CTransaction::GetOutputFor() : prevout.hash not found"
// or "... : prevout.n out of range".
const CTxOut& GetOutputFor(const CTxIn& input, const PrevTxMap& mapInputs);
// Sum of the spent outputs' values (0 for a coinbase). Throws
// std::runtime_error "CTransaction::GetValueIn() : value out of range" as
// soon as a value or the running sum leaves the amount range, and as
// GetOutputFor.
int64_t GetValueIn(const CTransaction& tx, const PrevTxMap& mapInputs);
// Sum of the spent outputs' values (0 for a coinbase) with no range check,
// for a fee figured before ConnectInputs checks the inputs (pool
// admission): held at the int64 limits instead of overflowing. Throws as
// GetOutputFor (FetchInputs first rules that out).
int64_t GetValueInUnchecked(const CTransaction& tx, const PrevTxMap& mapInputs);
// Sum of the output values. Throws std::runtime_error
// "CTransaction::GetValueOut() : value out of range" as soon as a value or
// the running sum leaves the amount range.
int64_t GetValueOut(const CTransaction& tx);

// The fee the network asks for tx added to a block of nBlockSize bytes
// (1: the transaction alone): one coin per started 1000 bytes, free below
// the free sizes when fAllowFree, one coin per output below one coin,
// scaled up for large blocks, at most MAX_AMOUNT. mode changes nothing.
int64_t GetMinFee(const CTransaction& tx, unsigned int nBlockSize = 1, bool fAllowFree = true,
                  GetMinFee_mode mode = FEE_MODE_BLOCK);

// Fills inputsRet with every transaction tx spends from, from
// mapTestPool (with fBlock or fMiner), the database, or the memory pool.
// fInvalid is set (and 100 added) only when an input's index lies beyond
// the spent transaction's outputs: tx can never be valid. False with
// fInvalid false means an input is missing (with fMiner silently). On
// failure inputsRet may hold partly filled entries; discard it.
bool FetchInputs(const CTransaction& tx, CTxDB& txdb, const PendingTxIndexMap& mapTestPool, bool fBlock,
                 bool fMiner, PrevTxMap& inputsRet, bool& fInvalid) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Checks every input against inputs (index range, coinbase maturity at
// pindexBlock, value range; then not yet spent and the signature, unless
// connecting a block below the checkpoint estimate) and the sum against
// the outputs; marks each spend with posThisTx on the copy inputs and, with
// fBlock or fMiner, stores the changed records in mapTestPool. inputs must
// hold every spent transaction (FetchInputs first). A double spend with
// fMiner returns false silently.
// With pvChecks, the signature checks are not run but appended to it, in
// input order, as far as the checks got (also when they fail later); the
// caller runs them and reports the first failure (CScriptCheck::Report),
// with tx kept alive and unchanged until then.
bool ConnectInputs(const CTransaction& tx, PrevTxMap inputs, PendingTxIndexMap& mapTestPool,
                   const CDiskTxPos& posThisTx, const CBlockIndex* pindexBlock, bool fBlock, bool fMiner,
                   bool fStrictPayToScriptHash, std::vector<CScriptCheck>* pvChecks = nullptr)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Clears the spent markers tx set in the database and erases tx's own
// record (its result ignored). Writes through txdb (inside the caller's
// database transaction).
bool DisconnectInputs(const CTransaction& tx, CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Lightweight-client form of ConnectInputs against the memory pool only.
// Never used in this system (fClient is never set).
bool ClientConnectInputs(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Resets tx, then reads the transaction prevout.hash through its index
// record (left in txindexRet) and the block files; false when either is
// missing or prevout.n is not one of its outputs (tx then null again).
bool ReadFromDisk(CTransaction& tx, CTxDB& txdb, const COutPoint& prevout, CTxIndex& txindexRet) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
bool ReadFromDisk(CTransaction& tx, CTxDB& txdb, const COutPoint& prevout) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// As above through a read-only handle on "blkindex.dat" opened for the call.
bool ReadFromDisk(CTransaction& tx, const COutPoint& prevout) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_VALIDATION_TX_CHECK_H
