// Downloads: "tx" (pool admission, relay, orphan transactions and the
// orphans a new transaction frees) and "block".
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "chain/wallet_hooks.h"
#include "net/messages.h"
#include "net/msg_handlers.h"
#include "net/peer.h"
#include "net/relay.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "util/log.h"
#include "validation/blockaccept.h"
#include "validation/mempool_accept.h"
#include "validation/orphans.h"

#include <map>
#include <vector>

namespace {

// An accepted transaction reaches the wallets and every peer (in its own
// wire form: trailing bytes of the payload that carried it are not passed
// on), and its request is forgotten.
void TransactionAccepted(const CTransaction& tx, const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    SyncWithWallets(tx, nullptr, true);
    RelayMessage(inv, tx);
    mapAlreadyAskedFor.Erase(inv);
}

// Retries the orphans that spend outputs of hashAccepted, and of every
// orphan that is accepted on the way; returns the ids to forget as orphans.
std::vector<uint256> AcceptOrphansOf(const uint256& hashAccepted, CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    std::vector<uint256> vWorkQueue{hashAccepted};
    std::vector<uint256> vEraseQueue{hashAccepted};
    for (size_t i = 0; i < vWorkQueue.size(); i++) {
        const auto itByPrev = mapOrphanTransactionsByPrev.find(vWorkQueue[i]);
        if (itByPrev == mapOrphanTransactionsByPrev.end())
            continue;
        // Nothing is erased before the walk ends, so the streams stay valid.
        const std::map<uint256, CDataStream*> mapSpenders = itByPrev->second;
        for (const auto& entry : mapSpenders) {
            CDataStream vMsg(*entry.second);
            CTransaction tx;
            vMsg >> tx;
            const CInv inv(INV_TX, tx.GetHash());
            bool fMissingInputs = false;
            if (AcceptToMemoryPool(mempool, txdb, tx, true, &fMissingInputs)) {
                OutputDebugStringF("   accepted orphan tx %s\n", inv.hashItem.ToShortString(10).c_str());
                TransactionAccepted(tx, inv);
                vWorkQueue.push_back(inv.hashItem);
                vEraseQueue.push_back(inv.hashItem);
            } else if (!fMissingInputs) {
                vEraseQueue.push_back(inv.hashItem);
                OutputDebugStringF("   removed invalid orphan tx %s\n", inv.hashItem.ToShortString(10).c_str());
            }
        }
    }
    return vEraseQueue;
}

} // namespace

HandlerEnd ProcessTx(CNode* pfrom, CDataStream& vRecv)
{
    const CDataStream vMsg(vRecv);
    CTxDB txdb("r");
    CTransaction tx;
    vRecv >> tx;

    const CInv inv(INV_TX, tx.GetHash());
    pfrom->AddInventoryKnown(inv);

    bool fMissingInputs = false;
    if (AcceptToMemoryPool(mempool, txdb, tx, true, &fMissingInputs)) {
        TransactionAccepted(tx, inv);
        for (const uint256& hash : AcceptOrphansOf(inv.hashItem, txdb))
            EraseOrphanTx(hash);
    } else if (fMissingInputs) {
        AddOrphanTx(vMsg);
        const unsigned int nEvicted = LimitOrphanTxSize(MAX_ORPHAN_TRANSACTIONS);
        if (nEvicted > 0)
            OutputDebugStringF("mapOrphan overflow, removed %u tx\n", nEvicted);
    }
    if (tx.nDoSScore != 0)
        pfrom->Misbehaving(tx.nDoSScore);
    return HandlerEnd::kDone;
}

HandlerEnd ProcessBlockMessage(CNode* pfrom, CDataStream& vRecv)
{
    CBlock block;
    vRecv >> block;
    const uint256 hash = block.GetHash();
    OutputDebugStringF("received block %s\n", hash.ToShortString(20).c_str());

    const CInv inv(INV_BLOCK, hash);
    pfrom->AddInventoryKnown(inv);
    const CBlockProcessResult result = ProcessBlock(&block);
    if (result.fate == CBlockProcessResult::ORPHAN)
        pfrom->PushGetBlocks(pindexBest, result.hashOrphanRoot);
    if (result)
        mapAlreadyAskedFor.Erase(inv);
    if (result.nDoS != 0)
        pfrom->Misbehaving(result.nDoS);
    return HandlerEnd::kDone;
}
