// The memory pool container: valid transactions not yet in a block, by id and
// by the outpoints they spend. Admission (the checks and the free-relay
// limiter) is AcceptToMemoryPool (validation/mempool_accept.h), built on
// addUnchecked.
//
// Invariants, kept under cs_pool: every input of every pooled transaction has
// its mapSpentBy entry and each such entry points at the pooled copy in
// mapPoolTx that spends it; no two pooled transactions spend the same
// outpoint; pooled transactions are never coinbases (accept refuses them).
// A pooled transaction's disk position is the marker CDiskTxPos(1, 1, 1).
//
// Lock order: cs_main, then cs_pool, then a wallet's locks.
//
// Implemented by txmempool.cpp and txmempool_conflicts.cpp (the removal of
// what a connected block's transactions conflict with).
#ifndef LUMORA_CHAIN_TXMEMPOOL_H
#define LUMORA_CHAIN_TXMEMPOOL_H

#include "chain/chainstate.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <vector>

// Input nInput of the transaction *ptxSpender. Null: (NULL, 0xFFFFFFFF).
// ptxSpender does not own its transaction.
class CInPoint
{
public:
    CTransaction* ptxSpender;
    uint32_t nInput;

    CInPoint() { SetNull(); }
    CInPoint(CTransaction* ptxIn, uint32_t nIn) : ptxSpender(ptxIn), nInput(nIn) {}

    void SetNull()
    {
        ptxSpender = nullptr;
        nInput = 0xFFFFFFFFu;
    }
    bool IsNull() const { return ptxSpender == nullptr && nInput == 0xFFFFFFFFu; }
};

class CTxMemPool
{
public:
    CTxMemPool() = default;
    // mapSpentBy points into mapPoolTx: a copy would point into the original.
    CTxMemPool(const CTxMemPool&) = delete;
    CTxMemPool& operator=(const CTxMemPool&) = delete;

    mutable CCriticalSection cs_pool ACQUIRED_AFTER(cs_main);
    // The pooled transactions by id; the map owns the copies (std::map nodes
    // never move, so the pointers in mapSpentBy stay valid until erased).
    std::map<uint256, CTransaction> mapPoolTx GUARDED_BY(cs_pool);
    // Every outpoint a pooled transaction spends -> (that pooled copy, input).
    std::map<COutPoint, CInPoint> mapSpentBy GUARDED_BY(cs_pool);

    // Stores a copy of tx under hash and records each of its inputs in
    // mapSpentBy; bumps nTransactionsUpdated. Returns true. The caller has
    // checked everything: hash is tx's id, tx is not pooled yet and spends
    // no outpoint a pooled transaction spends.
    bool addUnchecked(const uint256& hash, const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_pool);

    // When tx is pooled: drops its mapSpentBy entries and the pooled copy
    // and bumps nTransactionsUpdated. Pooled transactions spending tx's
    // outputs stay. Returns true, pooled or not. Takes cs_pool.
    bool remove(const CTransaction& tx);

    // Removes every pooled transaction other than tx that spends an outpoint
    // tx spends, and, recursively, every pooled transaction that spends an
    // output of a removed one; bumps nTransactionsUpdated per removal. For a
    // transaction a connected block holds. Takes cs_pool.
    void removeConflicts(const CTransaction& tx);

    // Replaces vtxid with every pooled id, ascending. Takes cs_pool.
    void queryHashes(std::vector<uint256>& vtxid) const;

    // Number of pooled transactions. Takes cs_pool.
    unsigned long size() const
    {
        LOCK(cs_pool);
        return mapPoolTx.size();
    }

    // Takes cs_pool.
    bool exists(const uint256& hash) const
    {
        LOCK(cs_pool);
        return mapPoolTx.count(hash) != 0;
    }

    // A copy of the pooled transaction hash, which must be pooled (test with
    // exists under the same cs_pool). Takes cs_pool.
    CTransaction lookup(const uint256& hash) const
    {
        LOCK(cs_pool);
        return mapPoolTx.at(hash);
    }
};

// The node's pool; built empty at program start.
extern CTxMemPool mempool;

#endif // LUMORA_CHAIN_TXMEMPOOL_H
