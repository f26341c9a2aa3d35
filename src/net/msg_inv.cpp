// Inventory and requests: "inv", "getdata" (answered within the send
// buffer limit), "getblocks" and "getheaders".
#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/locator.h"
#include "chain/txdb.h"
#include "chain/wallet_hooks.h"
#include "net/messages.h"
#include "net/msg_handlers.h"
#include "net/peer.h"
#include "net/relay.h"
#include "primitives/block.h"
#include "util/flags.h"
#include "util/log.h"
#include "validation/blockaccept.h"

#include <string>
#include <vector>

namespace {


// Sends the data of one requested item: a block from the block files (and,
// when it is the last block of our previous "getblocks" answer, the one
// announcement of our best block that makes the peer ask for more), or a
// relayed transaction from the relay store. Other items send nothing.
void AnswerGetData(CNode* pfrom, const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (inv.nInvType == INV_BLOCK) {
        const auto mi = mapBlockIndex.find(inv.hashItem);
        if (mi == mapBlockIndex.end())
            return;
        CBlock block;
        if (ReadFromDisk(block, mi->second))
            pfrom->PushMessage("block", block);
        if (inv.hashItem == pfrom->hashContinueBlock) {
            const std::vector<CInv> vInv{CInv(INV_BLOCK, hashBestChain)};
            pfrom->PushMessage("inv", vInv);
            pfrom->hashContinueBlock = 0;
        }
    } else if (inv.IsKnownType()) {
        LOCK(cs_mapRelay);
        const auto mi = mapRelay.find(inv);
        if (mi != mapRelay.end())
            pfrom->PushMessage(inv.GetCommand(), mi->second);
    }
}

// Reads the item list of an "inv" or "getdata"; a list longer than
// MAX_INV_ITEMS costs the peer 20 points and refuses the message.
bool ReadInventoryList(CNode* pfrom, CDataStream& vRecv, const char* pszCommand, std::vector<CInv>& vInv)
{
    vRecv >> vInv;
    if (vInv.size() <= MAX_INV_ITEMS)
        return true;
    pfrom->Misbehaving(20);
    return error("message %s size() = %d", pszCommand, static_cast<int>(vInv.size()));
}

} // namespace

bool ProcessGetData(CNode* pfrom)
{
    const uint64_t nSendLimit = SendBufferLimit();
    while (!pfrom->vRecvGetData.empty()) {
        if (fShutdown || pfrom->SendQueueSize() >= nSendLimit)
            return false;
        const CInv inv = pfrom->vRecvGetData.front();
        pfrom->vRecvGetData.pop_front();
        AnswerGetData(pfrom, inv);
        InventoryOnWallets(inv.hashItem);
    }
    return true;
}

HandlerEnd ProcessInv(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<CInv> vInv;
    if (!ReadInventoryList(pfrom, vRecv, "inv", vInv))
        return HandlerEnd::kRefused;

    // The last block announced: when it is known, ask for what follows it.
    size_t nLastBlock = vInv.size();
    for (size_t i = 0; i < vInv.size(); i++)
        if (vInv[i].nInvType == INV_BLOCK)
            nLastBlock = i;

    CTxDB txdb("r");
    for (size_t i = 0; i < vInv.size(); i++) {
        const CInv& inv = vInv[i];
        if (fShutdown)
            return HandlerEnd::kStopped;
        pfrom->AddInventoryKnown(inv);

        const bool fAlreadyHave = AlreadyHave(txdb, inv);
        if (fDebug)
            OutputDebugStringF("  got inventory: %s  %s\n", inv.ToString().c_str(), fAlreadyHave ? "have" : "new");

        if (!fAlreadyHave) {
            pfrom->AskFor(inv);
        } else if (inv.nInvType == INV_BLOCK && mapOrphanBlocks.count(inv.hashItem)) {
            pfrom->PushGetBlocks(pindexBest, GetOrphanRoot(mapOrphanBlocks[inv.hashItem]));
        } else if (i == nLastBlock) {
            // Known and not an orphan: indexed.
            pfrom->PushGetBlocks(mapBlockIndex[inv.hashItem], uint256(0));
            if (fDebug)
                OutputDebugStringF("force request: %s\n", inv.ToString().c_str());
        }
        InventoryOnWallets(inv.hashItem);
    }
    return HandlerEnd::kDone;
}

HandlerEnd ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<CInv> vInv;
    if (!ReadInventoryList(pfrom, vRecv, "getdata", vInv))
        return HandlerEnd::kRefused;
    if (fDebugNet || vInv.size() != 1)
        OutputDebugStringF("received getdata (%d invsz)\n", static_cast<int>(vInv.size()));

    for (const CInv& inv : vInv) {
        if (fShutdown)
            return HandlerEnd::kStopped;
        if (fDebugNet || vInv.size() == 1)
            OutputDebugStringF("received getdata for: %s\n", inv.ToString().c_str());
        pfrom->vRecvGetData.push_back(inv);
    }
    // What does not fit into the send buffer now is answered before the
    // peer's next message is processed.
    ProcessGetData(pfrom);
    return HandlerEnd::kDone;
}

HandlerEnd ProcessGetBlocks(CNode* pfrom, CDataStream& vRecv)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;

    // After the last block of the locator that is on our main chain.
    CBlockIndex* pindex = locator.GetBlockIndex();
    if (pindex != nullptr)
        pindex = pindex->pnextInChain;
    int nLimit = GETBLOCKS_ANNOUNCE_LIMIT;
    OutputDebugStringF("getblocks %d to %s limit %d\n", pindex ? pindex->nBlockHeight : -1,
                       hashStop.ToShortString(20).c_str(), nLimit);
    for (; pindex != nullptr; pindex = pindex->pnextInChain) {
        const uint256 hash = pindex->GetBlockHash();
        if (hash == hashStop) {
            OutputDebugStringF("  getblocks stopping at %d %s\n", pindex->nBlockHeight, hash.ToShortString(20).c_str());
            break;
        }
        pfrom->PushInventory(CInv(INV_BLOCK, hash));
        if (--nLimit <= 0) {
            // When the peer asks for this block, it is told our best block
            // and so asks for the next batch.
            OutputDebugStringF("  getblocks stopping at limit %d %s\n", pindex->nBlockHeight,
                               hash.ToShortString(20).c_str());
            pfrom->hashContinueBlock = hash;
            break;
        }
    }
    return HandlerEnd::kDone;
}

HandlerEnd ProcessGetHeaders(CNode* pfrom, CDataStream& vRecv)
{
    CBlockLocator locator;
    uint256 hashStop;
    vRecv >> locator >> hashStop;

    CBlockIndex* pindex = nullptr;
    if (locator.vLocatorHashes.empty()) {
        // Asking for the one block named by the stop hash.
        const auto mi = mapBlockIndex.find(hashStop);
        if (mi == mapBlockIndex.end())
            return HandlerEnd::kDone;
        pindex = mi->second;
    } else {
        pindex = locator.GetBlockIndex();
        if (pindex != nullptr)
            pindex = pindex->pnextInChain;
    }

    std::vector<CBlock> vHeaders;
    int nLimit = GETHEADERS_LIMIT;
    OutputDebugStringF("getheaders %d to %s\n", pindex ? pindex->nBlockHeight : -1, hashStop.ToShortString(20).c_str());
    for (; pindex != nullptr; pindex = pindex->pnextInChain) {
        vHeaders.push_back(pindex->GetBlockHeader());
        if (--nLimit <= 0 || pindex->GetBlockHash() == hashStop)
            break;
    }
    pfrom->PushMessage("headers", vHeaders);
    return HandlerEnd::kDone;
}
