#include "chain/txmempool.h"

#include "chain/chainstate.h"

CTxMemPool mempool;

bool CTxMemPool::addUnchecked(const uint256& hash, const CTransaction& tx)
{
    CTransaction& txPooled = mapPoolTx[hash] = tx;
    for (uint32_t i = 0; i < txPooled.vin.size(); i++)
        mapSpentBy[txPooled.vin[i].prevout] = CInPoint(&txPooled, i);
    nTransactionsUpdated++;
    return true;
}

bool CTxMemPool::remove(const CTransaction& tx)
{
    LOCK(cs_pool);
    const uint256 hash = tx.GetHash();
    auto it = mapPoolTx.find(hash);
    if (it != mapPoolTx.end()) {
        // Walk the pooled copy's inputs and drop only the entries that point
        // at it: an entry of another pooled transaction is never removed.
        for (const CTxIn& txin : it->second.vin) {
            auto itSpent = mapSpentBy.find(txin.prevout);
            if (itSpent != mapSpentBy.end() && itSpent->second.ptxSpender == &it->second)
                mapSpentBy.erase(itSpent);
        }
        mapPoolTx.erase(it);
        nTransactionsUpdated++;
    }
    return true;
}

void CTxMemPool::queryHashes(std::vector<uint256>& vtxid) const
{
    vtxid.clear();
    LOCK(cs_pool);
    vtxid.reserve(mapPoolTx.size());
    for (const auto& entry : mapPoolTx)
        vtxid.push_back(entry.first);
}
