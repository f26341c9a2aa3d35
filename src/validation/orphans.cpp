/*
 * Keeps transactions whose inputs are not known yet as copies of their message streams, in two
 * maps that change together: one keyed by transaction id, the other by the ids they spend from.
 * Adding parses the stream to fill both, and erasing parses it again to find the same index
 * entries. Trimming goes through the erase, so the maps stay in step.
 */
#include "validation/orphans.h"

#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "util/log.h"
#include "util/random.h"

#include <exception>
#include <memory>
#include <string>

namespace {


// The transaction a stored stream carries, read from a copy (the stored
// read position stays). False when the bytes do not hold one.
bool ReadOrphan(const CDataStream& vMsg, CTransaction& tx)
{
    try {
        CDataStream(vMsg) >> tx;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace

bool AddOrphanTx(const CDataStream& vMsg)
{
    CTransaction tx;
    if (!ReadOrphan(vMsg, tx))
        return error("AddOrphanTx() : unreadable transaction");
    const uint256 hash = tx.GetHash();
    if (mapOrphanTransactions.count(hash))
        return false;

    // Until release() below, the unique_ptr owns the copy, so the return for an oversized stream
    // frees it.
    auto pvMsg = std::make_unique<CDataStream>(vMsg);
    const unsigned int nSize = static_cast<unsigned int>(pvMsg->size());
    if (nSize > MAX_ORPHAN_TX_SIZE) {
        OutputDebugStringF("ignoring large orphan tx (size: %u, hash: %s)\n", nSize, hash.ToShortString(10).c_str());
        return false;
    }

    CDataStream* pStored = pvMsg.release(); // owned by mapOrphanTransactions
    mapOrphanTransactions[hash] = pStored;
    for (const CTxIn& txin : tx.vin)
        mapOrphanTransactionsByPrev[txin.prevout.hash][hash] = pStored;

    OutputDebugStringF("stored orphan tx %s (mapsz %u)\n", hash.ToShortString(10).c_str(),
                       static_cast<unsigned int>(mapOrphanTransactions.size()));
    return true;
}

// The id is taken by value, so a caller may pass the key of the very entry erased here, as
// LimitOrphanTxSize does.
void EraseOrphanTx(uint256 hash)
{
    auto it = mapOrphanTransactions.find(hash);
    if (it == mapOrphanTransactions.end())
        return;
    std::unique_ptr<CDataStream> pvMsg(it->second);
    CTransaction tx;
    // A stored stream always held a readable transaction (AddOrphanTx).
    if (ReadOrphan(*pvMsg, tx)) {
        for (const CTxIn& txin : tx.vin) {
            // Two inputs spending outputs 0 and 1 of one transaction share an outer entry: the
            // first may remove it, and the second then finds nothing.
            auto itPrev = mapOrphanTransactionsByPrev.find(txin.prevout.hash);
            if (itPrev == mapOrphanTransactionsByPrev.end())
                continue;
            itPrev->second.erase(hash);
            if (itPrev->second.empty())
                mapOrphanTransactionsByPrev.erase(itPrev);
        }
    }
    mapOrphanTransactions.erase(it);
}

unsigned int LimitOrphanTxSize(unsigned int nMaxOrphans)
{
    unsigned int nEvicted = 0;
    while (mapOrphanTransactions.size() > nMaxOrphans) {
        const uint256 randomhash = GetRandHash();
        // With ids 10, 20 and 30, a random 25 picks 30 and a random 35 wraps to 10.
        auto it = mapOrphanTransactions.lower_bound(randomhash);
        if (it == mapOrphanTransactions.end())
            it = mapOrphanTransactions.begin();
        EraseOrphanTx(it->first);
        ++nEvicted;
    }
    return nEvicted;
}
