// Removal of the pooled transactions that a connected block's transaction
// makes invalid: those spending an outpoint it spends, and their in-pool
// descendants.
#include "chain/chainstate.h"
#include "chain/txmempool.h"

#include <deque>

namespace {

// Drops the pooled transaction it (its mapSpentBy entries and the copy) and
// bumps nTransactionsUpdated.
void ErasePooled(CTxMemPool& pool, std::map<uint256, CTransaction>::iterator it)
    EXCLUSIVE_LOCKS_REQUIRED(pool.cs_pool)
{
    for (const CTxIn& txin : it->second.vin) {
        auto itSpent = pool.mapSpentBy.find(txin.prevout);
        if (itSpent != pool.mapSpentBy.end() && itSpent->second.ptxSpender == &it->second)
            pool.mapSpentBy.erase(itSpent);
    }
    pool.mapPoolTx.erase(it);
    nTransactionsUpdated++;
}

} // namespace

void CTxMemPool::removeConflicts(const CTransaction& tx)
{
    LOCK(cs_pool);
    const uint256 hashTx = tx.GetHash();

    std::deque<uint256> queue;
    for (const CTxIn& txin : tx.vin) {
        auto itSpent = mapSpentBy.find(txin.prevout);
        if (itSpent == mapSpentBy.end())
            continue;
        const uint256 hashSpender = itSpent->second.ptxSpender->GetHash();
        if (hashSpender != hashTx)
            queue.push_back(hashSpender);
    }

    while (!queue.empty()) {
        const uint256 hash = queue.front();
        queue.pop_front();
        auto it = mapPoolTx.find(hash);
        if (it == mapPoolTx.end())
            continue; // already removed through another path
        for (uint32_t n = 0; n < it->second.vout.size(); n++) {
            auto itChild = mapSpentBy.find(COutPoint(hash, n));
            if (itChild != mapSpentBy.end())
                queue.push_back(itChild->second.ptxSpender->GetHash());
        }
        ErasePooled(*this, it);
    }
}
