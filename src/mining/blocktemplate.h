// Candidate blocks: CreateNewBlock builds a block on the best chain's tip
// from a coinbase that pays a reserved wallet key and the memory pool's
// transactions (by priority, within the size, signature-operation and fee
// rules below); UpdateTime moves a block's time with the clock; and
// IncrementExtraNonce gives the coinbase (and so the Merkle root) a fresh
// script before the block is hashed.
//
// Used by the built-in miner threads (mining/miner.h) and the mining
// commands. A returned block belongs to its caller; its coinbase pays the key
// the caller's CReserveKey holds, and keeping or returning that key is the
// caller's business (CheckWork keeps it for a submitted block).
#ifndef LUMORA_MINING_BLOCKTEMPLATE_H
#define LUMORA_MINING_BLOCKTEMPLATE_H

#include "chain/chainstate.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"
#include "util/sync.h"
#include "validation/tx_check.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>

class CBlockIndex;
class CReserveKey;

// Selection limits of a candidate block, in serialized bytes and signature
// operations. The size estimate starts at TEMPLATE_START_SIZE (room for the
// header and coinbase) and the operation count at TEMPLATE_START_SIGOPS.
static constexpr uint64_t TEMPLATE_START_SIZE = 1000;
static constexpr unsigned int TEMPLATE_START_SIGOPS = 100;
static constexpr uint64_t TEMPLATE_MAX_SIZE = 500000;
static constexpr unsigned int TEMPLATE_MAX_SIGOPS = 20000;
// A transaction may go without fee while the block stays below this size,
// or with a priority above FREE_TX_PRIORITY.
static constexpr uint64_t TEMPLATE_FREE_SIZE = 1500;
// The largest coinbase signature script IncrementExtraNonce may write.
static constexpr size_t COINBASE_SCRIPT_MAX_SIZE = 100;

// The rules for one candidate, given the block's running size estimate and
// operation count before it.
inline bool TemplateHasRoomFor(uint64_t nBlockSize, uint64_t nTxSize)
{
    return nBlockSize + nTxSize < TEMPLATE_MAX_SIZE;
}
inline bool TemplateHasSigOpRoomFor(uint64_t nBlockSigOps, uint64_t nTxSigOps)
{
    return nBlockSigOps + nTxSigOps < TEMPLATE_MAX_SIGOPS;
}
inline bool TemplateAllowsFree(uint64_t nBlockSize, uint64_t nTxSize, double dPriority)
{
    return nBlockSize + nTxSize < TEMPLATE_FREE_SIZE || dPriority > FREE_TX_PRIORITY;
}

// A pool transaction that waits for other pool transactions to be placed
// first. pPoolTx points into the pool and is valid while cs_pool is held.
class COrphan
{
public:
    const CTransaction* pPoolTx;
    std::set<uint256> setDependsOn; // ids of pool parents not yet placed
    double dPriority = 0;

    explicit COrphan(const CTransaction* ptxIn) : pPoolTx(ptxIn) {}

    // Logs "COrphan(hash=<10 digits>, dPriority=<p>)" and a line per id
    // it still waits for, in ascending order.
    void print() const;
};

// Transaction count (coinbase not counted) and final size estimate of the
// last CreateNewBlock; 0 before the first. Written under cs_main and the
// pool's lock; atomic, so readers need neither.
extern std::atomic<uint64_t> nLastBlockTx;
extern std::atomic<uint64_t> nLastBlockSize;

// A new block on pindexBest: a coinbase paying reservekey's public key the
// reward of the new height plus the fees, then the chosen pool transactions;
// header with the tip as parent, the Merkle root, UpdateTime's time, the
// required bits and nonce 0. The coinbase script is left empty for
// IncrementExtraNonce. Null only when there is no best block yet.
// Exceptions from the block index database and from allocation pass to the
// caller (the locks and the database handle are released on the way). A
// pool transaction that fails a check is left out. Takes cs_main, then the
// pool's lock (callers may hold cs_main and a wallet's lock already).
std::unique_ptr<CBlock> CreateNewBlock(CReserveKey& reservekey);

// Sets block.nTime to one second after the median time of pindexPrev and
// its up to ten predecessors, or to the adjusted time when that is later;
// on the test network also block.nBits to the target required after
// pindexPrev. pindexPrev must not be null.
void UpdateTime(CBlock& block, const CBlockIndex* pindexPrev) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Rewrites the coinbase script of *pblock as push(nTime), push(counter),
// COINBASE_FLAGS, and the Merkle root to match. The counter nExtraNonce
// belongs to the caller; it restarts at 0 (then 1) when this call is the
// first of any caller to see the block's hashPrevBlock, and otherwise goes
// on by one. pindexPrev is not used. Thread-safe: the remembered previous
// hash has a lock of its own.
void IncrementExtraNonce(CBlock* pblock, const CBlockIndex* pindexPrev, unsigned int& nExtraNonce);

#endif // LUMORA_MINING_BLOCKTEMPLATE_H
