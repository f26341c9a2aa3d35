// Moving the tip of the best chain: extension, reorganisation, the record of
// invalid chains and the start of the -blocknotify command (validation/chain.h).
#include "validation/chain.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/locator.h"
#include "chain/status.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "chain/wallet_hooks.h"
#include "hub/ui_interface.h"
#include "primitives/block.h"
#include "util/args.h"
#include "util/log.h"
#include "util/system.h"
#include "util/time.h"
#include "validation/blocknotify.h"
#include "validation/mempool_accept.h"

#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

namespace {


// After a connection committed: the block's transactions and the pooled
// transactions in conflict with them leave the pool.
void RemoveFromPool(const CBlock& block)
{
    for (const CTransaction& tx : block.vtx) {
        mempool.remove(tx);
        mempool.removeConflicts(tx);
    }
}

// After a connection committed: every registered wallet hears of the block's
// transactions, in block order.
void SyncBlockWithWallets(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    for (const CTransaction& tx : block.vtx)
        SyncWithWallets(tx, &block, true);
}

// Inside the database transaction the caller began: moves the chain from
// pindexBest to pindexNew (its ancestor, or a branch with more work) and
// commits. On success the in-memory links, the pool and the wallets follow,
// and vResurrectRet holds the non-coinbase transactions of the disconnected
// blocks, oldest block first, for the caller to offer to the pool once the
// chain globals name the new tip. On false nothing has been committed and
// nothing outside the database changed; the caller rolls back.
bool Reorganize(CTxDB& txdb, CBlockIndex* pindexNew, std::vector<CTransaction>& vResurrectRet)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    OutputDebugStringF("REORGANIZE\n");

    CBlockIndex* pfork = pindexBest;
    CBlockIndex* plonger = pindexNew;
    while (pfork != plonger) {
        while (plonger->nBlockHeight > pfork->nBlockHeight) {
            plonger = plonger->pprev;
            if (plonger == nullptr)
                return error("Reorganize() : plonger->pprev is null");
        }
        if (pfork == plonger)
            break;
        pfork = pfork->pprev;
        if (pfork == nullptr)
            return error("Reorganize() : pfork->pprev is null");
    }

    std::vector<CBlockIndex*> vDisconnect; // newest first
    for (CBlockIndex* pindex = pindexBest; pindex != pfork; pindex = pindex->pprev)
        vDisconnect.push_back(pindex);
    std::vector<CBlockIndex*> vConnect; // oldest first
    for (CBlockIndex* pindex = pindexNew; pindex != pfork; pindex = pindex->pprev)
        vConnect.push_back(pindex);
    std::reverse(vConnect.begin(), vConnect.end());

    OutputDebugStringF("REORGANIZE: Disconnect %i blocks; %s..%s\n", static_cast<int>(vDisconnect.size()),
                       pfork->GetBlockHash().ToShortString(20).c_str(),
                       pindexBest->GetBlockHash().ToShortString(20).c_str());
    OutputDebugStringF("REORGANIZE: Connect %i blocks; %s..%s\n", static_cast<int>(vConnect.size()),
                       pfork->GetBlockHash().ToShortString(20).c_str(),
                       pindexNew->GetBlockHash().ToShortString(20).c_str());

    std::vector<std::vector<CTransaction>> vResurrectByBlock; // newest block first
    for (CBlockIndex* pindex : vDisconnect) {
        CBlock block;
        if (!ReadFromDisk(block, pindex))
            return error("Reorganize() : ReadFromDisk for disconnect failed");
        if (!DisconnectBlock(block, txdb, pindex))
            return error("Reorganize() : DisconnectBlock %s failed", pindex->GetBlockHash().ToShortString(20).c_str());
        std::vector<CTransaction>& vtx = vResurrectByBlock.emplace_back();
        for (const CTransaction& tx : block.vtx)
            if (!tx.IsCoinbase())
                vtx.push_back(tx);
    }

    std::vector<CBlock> vConnected;
    for (CBlockIndex* pindex : vConnect) {
        CBlock& block = vConnected.emplace_back();
        if (!ReadFromDisk(block, pindex))
            return error("Reorganize() : ReadFromDisk for connect failed");
        if (!ConnectBlock(block, txdb, pindex))
            return error("Reorganize() : ConnectBlock %s failed", pindex->GetBlockHash().ToShortString(20).c_str());
    }

    if (!txdb.WriteHashBestChain(pindexNew->GetBlockHash()))
        return error("Reorganize() : WriteHashBestChain failed");
    if (!txdb.TxnCommit())
        return error("Reorganize() : TxnCommit failed");

    for (CBlockIndex* pindex : vDisconnect)
        if (pindex->pprev)
            pindex->pprev->pnextInChain = nullptr;
    for (CBlockIndex* pindex : vConnect)
        if (pindex->pprev)
            pindex->pprev->pnextInChain = pindex;

    for (const CBlock& block : vConnected)
        RemoveFromPool(block);
    for (const CBlock& block : vConnected)
        SyncBlockWithWallets(block);

    vResurrectRet.clear();
    for (auto it = vResurrectByBlock.rbegin(); it != vResurrectByBlock.rend(); ++it)
        vResurrectRet.insert(vResurrectRet.end(), it->begin(), it->end());

    OutputDebugStringF("REORGANIZE: done\n");
    return true;
}

} // namespace

std::string FormatBlockTime(int64_t nTime)
{
    return DateTimeStrFormat("%x %H:%M:%S", nTime);
}

bool SetBestChainInner(const CBlock& block, CTxDB& txdb, CBlockIndex* pindexNew)
{
    if (pindexNew->pprev == nullptr) {
        txdb.TxnRollback();
        return error("SetBestChain() : block %s has no predecessor",
                     pindexNew->GetBlockHash().ToShortString(20).c_str());
    }
    if (!ConnectBlock(block, txdb, pindexNew) || !txdb.WriteHashBestChain(pindexNew->GetBlockHash())) {
        txdb.TxnRollback();
        InvalidChainFound(pindexNew);
        return false;
    }
    if (!txdb.TxnCommit())
        return error("SetBestChain() : TxnCommit failed");

    pindexNew->pprev->pnextInChain = pindexNew;
    RemoveFromPool(block);
    SyncBlockWithWallets(block);
    return true;
}

bool SetBestChain(const CBlock& block, CTxDB& txdb, CBlockIndex* pindexNew)
{
    const uint256 hash = block.GetHash();
    if (!txdb.TxnBegin())
        return error("SetBestChain() : TxnBegin failed");

    CBlockIndex* pindexBestNew = pindexNew;
    std::vector<CTransaction> vResurrect;
    std::exception_ptr resourceFailure;
    if (pindexGenesisBlock == nullptr && hash == hashGenesisBlock) {
        if (!txdb.WriteHashBestChain(hash)) {
            txdb.TxnRollback();
            return error("SetBestChain() : WriteHashBestChain failed");
        }
        if (!txdb.TxnCommit())
            return error("SetBestChain() : TxnCommit failed");
        pindexGenesisBlock = pindexNew;
    } else if (pindexBest == nullptr || (pindexNew->pprev == nullptr && pindexNew != pindexGenesisBlock)) {
        // Only the genesis block starts a chain. The genesis entry itself may
        // be the target once there is a tip: the start-up check moves the tip
        // back to it (a reorganisation that only disconnects).
        txdb.TxnRollback();
        return error("SetBestChain() : block %s has no predecessor or there is no best block",
                     hash.ToShortString(20).c_str());
    } else if (block.hashPrevBlock == hashBestChain) {
        if (!SetBestChainInner(block, txdb, pindexNew))
            return error("SetBestChain() : SetBestChainInner failed");
    } else {
        // The earliest block of the new branch whose chain has more work than
        // the best chain; the blocks after it are connected one by one.
        CBlockIndex* pindexIntermediate = pindexNew;
        std::vector<CBlockIndex*> vpindexSecondary; // newest first
        while (pindexIntermediate->pprev && pindexIntermediate->pprev->bnTotalWork > pindexBest->bnTotalWork) {
            vpindexSecondary.push_back(pindexIntermediate);
            pindexIntermediate = pindexIntermediate->pprev;
        }
        if (!vpindexSecondary.empty())
            OutputDebugStringF("Postponing %i reconnects\n", static_cast<int>(vpindexSecondary.size()));

        if (!Reorganize(txdb, pindexIntermediate, vResurrect)) {
            txdb.TxnRollback();
            InvalidChainFound(pindexNew);
            return error("SetBestChain() : Reorganize failed");
        }

        pindexBestNew = pindexIntermediate;
        for (auto it = vpindexSecondary.rbegin(); it != vpindexSecondary.rend(); ++it) {
            CBlock blockSecondary;
            if (!ReadFromDisk(blockSecondary, *it)) {
                OutputDebugStringF("SetBestChain() : ReadFromDisk failed\n");
                break;
            }
            if (!txdb.TxnBegin()) {
                OutputDebugStringF("SetBestChain() : TxnBegin 2 failed\n");
                break;
            }
            try {
                if (!SetBestChainInner(blockSecondary, txdb, *it))
                    break;
            } catch (const std::bad_alloc&) {
                // The reorganisation is committed: the globals must name its
                // tip before the failure goes up.
                txdb.TxnRollback();
                resourceFailure = std::current_exception();
                break;
            }
            pindexBestNew = *it;
        }
    }

    const bool fInitial = IsInitialBlockDownload();
    if (!fInitial) {
        CBlockLocator locator;
        locator.Set(pindexBestNew);
        SetBestChainOnWallets(locator);
    }

    hashBestChain = pindexBestNew->GetBlockHash();
    pindexBest = pindexBestNew;
    nBestHeight = pindexBest->nBlockHeight;
    bnBestChainWork = pindexBest->bnTotalWork;
    nTimeBestReceived = GetTime();
    nTransactionsUpdated++;

    // Transactions of the disconnected blocks go back to the pool only when
    // their inputs still check against the new tip; those whose inputs are
    // gone or spent by the new chain stay out.
    for (CTransaction& tx : vResurrect)
        AcceptToMemoryPool(mempool, txdb, tx, true, nullptr);

    OutputDebugStringF("SetBestChain: new best=%s  height=%d  work=%s  date=%s\n",
                       hashBestChain.ToShortString(20).c_str(), nBestHeight, bnBestChainWork.ToString().c_str(),
                       FormatBlockTime(pindexBest->GetBlockTime()).c_str());

    if (!fInitial) {
        int nUpgraded = 0;
        const CBlockIndex* pindex = pindexBest;
        for (int i = 0; i < 100 && pindex != nullptr; i++, pindex = pindex->pprev)
            if (pindex->nBlockVersion > 1)
                nUpgraded++;
        if (nUpgraded > 0)
            OutputDebugStringF("SetBestChain: %d of last 100 blocks above version %d\n", nUpgraded, 1);
    }

    const std::string strCmd = GetArg("-blocknotify", "");
    if (!fInitial && !strCmd.empty())
        StartBlockNotify(SubstituteBlockHash(strCmd, hashBestChain.GetHex()));
    if (resourceFailure)
        std::rethrow_exception(resourceFailure);
    return true;
}

void InvalidChainFound(CBlockIndex* pindexNew)
{
    if (pindexNew->bnTotalWork > bnBestInvalidWork) {
        bnBestInvalidWork = pindexNew->bnTotalWork;
        try {
            CTxDB txdb("r+");
            txdb.WriteBestInvalidWork(bnBestInvalidWork);
        } catch (const std::exception& e) {
            PrintExceptionContinue(&e, "InvalidChainFound()");
        }
        uiInterface.NotifyBlocksChanged();
    }
    OutputDebugStringF("InvalidChainFound: invalid block=%s  height=%d  work=%s  date=%s\n",
                       pindexNew->GetBlockHash().ToShortString(20).c_str(), pindexNew->nBlockHeight,
                       pindexNew->bnTotalWork.ToString().c_str(), FormatBlockTime(pindexNew->GetBlockTime()).c_str());
    OutputDebugStringF("InvalidChainFound:  current best=%s  height=%d  work=%s  date=%s\n",
                       hashBestChain.ToShortString(20).c_str(), nBestHeight, bnBestChainWork.ToString().c_str(),
                       FormatBlockTime(pindexBest ? pindexBest->GetBlockTime() : 0).c_str());
    if (pindexBest && bnBestInvalidWork > bnBestChainWork + pindexBest->GetBlockWork() * 6)
        OutputDebugStringF("InvalidChainFound: WARNING: Displayed transactions may not be correct!  You may need "
                           "to upgrade, or other nodes may need to upgrade.\n");
}
