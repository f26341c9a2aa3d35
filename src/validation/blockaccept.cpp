// Block acceptance, indexing and the orphan blocks (validation/blockaccept.h).
#include "validation/blockaccept.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/checkpoints.h"
#include "chain/pow.h"
#include "chain/txdb.h"
#include "chain/wallet_hooks.h"
#include "hub/ui_interface.h"
#include "primitives/block.h"
#include "serialize/bignum.h"
#include "util/log.h"
#include "util/version.h"
#include "validation/block_check.h"
#include "validation/chain.h"
#include "validation/tx_check.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// The id of the previous best block's coinbase.
uint256 hashPrevBestCoinBase GUARDED_BY(cs_main);
// The parked orphan blocks, oldest first, and their serialized bytes.
std::deque<uint256> vOrphanBlockOrder GUARDED_BY(cs_main);
// Running total that spares LimitOrphanBlocks from serializing the parked blocks again.
// ParkOrphanBlock adds and EraseOrphanBlock subtracts the size of the same copy, so a parked block
// must not change size.
size_t nOrphanBlockBytes GUARDED_BY(cs_main) = 0;
// Empty until SetBlockRelay is called, so AcceptBlock tests it before calling.
BlockRelay fnBlockRelay GUARDED_BY(cs_main);

size_t BlockBytes(const CBlock& block) { return GetSerializeSize(block, SERIAL_NETWORK, PROTOCOL_VERSION); }

// Takes orphan hash out of both maps and frees it; nothing for an unknown hash.
void EraseOrphanBlock(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const auto it = mapOrphanBlocks.find(hash);
    if (it == mapOrphanBlocks.end())
        return;
    CBlock* pblock = it->second;
    // Several orphans can share one parent, so the entry to remove is the one holding this very
    // block, not everything under the key.
    const auto range = mapOrphanBlocksByPrev.equal_range(pblock->hashPrevBlock);
    for (auto mi = range.first; mi != range.second; ++mi) {
        if (mi->second == pblock) {
            mapOrphanBlocksByPrev.erase(mi);
            break;
        }
    }
    mapOrphanBlocks.erase(it);
    const auto itOrder = std::find(vOrphanBlockOrder.begin(), vOrphanBlockOrder.end(), hash);
    if (itOrder != vOrphanBlockOrder.end())
        vOrphanBlockOrder.erase(itOrder);
    // The size is read from the block itself, so this must come before the delete.
    nOrphanBlockBytes -= BlockBytes(*pblock);
    delete pblock;
}

// Parks a copy of block (owned by the maps from here on) and returns it.
CBlock* ParkOrphanBlock(const CBlock& block, const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    CBlock* pblock = new CBlock(block);
    mapOrphanBlocks.emplace(hash, pblock);
    mapOrphanBlocksByPrev.emplace(pblock->hashPrevBlock, pblock);
    vOrphanBlockOrder.push_back(hash);
    nOrphanBlockBytes += BlockBytes(*pblock);
    return pblock;
}

// Takes a node that nothing refers to yet out of mapBlockIndex and frees it.
void ForgetNewIndex(CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // pBlockHash points at the key inside mapBlockIndex, which the erase destroys, so the hash is
    // copied out first.
    const uint256 hash = *pindex->pBlockHash;
    mapBlockIndex.erase(hash);
    delete pindex;
}

// ProcessBlock's steps; the checkpoint test's score goes to result.nDoS.
CBlockProcessResult::Fate ProcessBlockSteps(CBlock* pblock, CBlockProcessResult& result)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const uint256 hash = pblock->GetHash();
    const auto mi = mapBlockIndex.find(hash);
    if (mi != mapBlockIndex.end()) {
        error("ProcessBlock() : already have block %d %s", mi->second->nBlockHeight, hash.ToShortString(20).c_str());
        return CBlockProcessResult::REFUSED;
    }
    if (mapOrphanBlocks.count(hash)) {
        error("ProcessBlock() : already have block (orphan) %s", hash.ToShortString(20).c_str());
        return CBlockProcessResult::REFUSED;
    }

    // Comes before the parking step, so a parked orphan has already passed CheckBlock and the loop
    // at the end needs only AcceptBlock for it.
    if (!CheckBlock(*pblock)) {
        error("ProcessBlock() : CheckBlock FAILED");
        return CBlockProcessResult::REFUSED;
    }

    const CBlockIndex* pcheckpoint = Checkpoints::GetLastCheckpoint(mapBlockIndex);
    // A block that extends the current best block skips this test; it applies to side branches and
    // to blocks whose parent is unknown.
    if (pcheckpoint != nullptr && pblock->hashPrevBlock != hashBestChain) {
        // With a checkpoint at time 1000, a block at 900 gives -100 and is refused, while one at
        // 1600 passes 600 to ComputeMinWork, whose result is the easiest target accepted.
        const int64_t nDeltaTime = static_cast<int64_t>(pblock->nTime) - pcheckpoint->GetBlockTime();
        if (nDeltaTime < 0) {
            result.nDoS += 100;
            error("ProcessBlock() : block with timestamp before last checkpoint");
            return CBlockProcessResult::REFUSED;
        }
        CBigNum bnNewBlock;
        bnNewBlock.SetCompact(pblock->nBits);
        CBigNum bnRequired;
        bnRequired.SetCompact(ComputeMinWork(pcheckpoint->nBits, nDeltaTime));
        // A larger target means less work, so being above the bound is the failure.
        if (bnNewBlock > bnRequired) {
            result.nDoS += 100;
            error("ProcessBlock() : block with too little proof-of-work");
            return CBlockProcessResult::REFUSED;
        }
    }

    if (!mapBlockIndex.count(pblock->hashPrevBlock)) {
        OutputDebugStringF("ProcessBlock: ORPHAN BLOCK, prev=%s\n", pblock->hashPrevBlock.ToShortString(20).c_str());
        // The root is looked up before the limit is applied, because LimitOrphanBlocks may free
        // the block that ParkOrphanBlock returned.
        result.hashOrphanRoot = GetOrphanRoot(ParkOrphanBlock(*pblock, hash));
        LimitOrphanBlocks(MAX_ORPHAN_BLOCKS, MAX_ORPHAN_BLOCK_BYTES);
        return CBlockProcessResult::ORPHAN;
    }

    if (!AcceptBlock(*pblock)) {
        error("ProcessBlock() : AcceptBlock FAILED");
        return CBlockProcessResult::REFUSED;
    }

    // Every parked block whose parent is now known follows.
    std::vector<uint256> vWorkQueue{hash};
    // Walks the freed orphans generation by generation: if B waits for A and C waits for B,
    // accepting A makes the queue A, B, C. The loop uses an index because push_back can reallocate
    // the vector and invalidate iterators.
    for (size_t i = 0; i < vWorkQueue.size(); i++) {
        // The children are copied out first because EraseOrphanBlock removes entries from the
        // range being walked.
        std::vector<CBlock*> vChildren;
        const auto range = mapOrphanBlocksByPrev.equal_range(vWorkQueue[i]);
        for (auto it = range.first; it != range.second; ++it)
            vChildren.push_back(it->second);
        for (CBlock* pblockOrphan : vChildren) {
            const uint256 hashOrphan = pblockOrphan->GetHash();
            if (AcceptBlock(*pblockOrphan))
                vWorkQueue.push_back(hashOrphan);
            // Accepted or refused, the orphan leaves the maps and is freed, which is why its hash
            // was copied above. A refusal here does not change the fate reported for the block
            // that came in.
            EraseOrphanBlock(hashOrphan);
        }
    }

    OutputDebugStringF("ProcessBlock: ACCEPTED\n");
    return CBlockProcessResult::ACCEPTED;
}

} // namespace

bool AddToBlockIndex(const CBlock& block, unsigned int nFile, unsigned int nBlockPos)
{
    const uint256 hash = block.GetHash();
    if (mapBlockIndex.count(hash))
        return error("AddToBlockIndex() : %s already exists", hash.ToShortString(20).c_str());

    // Owned by mapBlockIndex for the rest of the process once its record is
    // committed; until then nothing refers to it.
    CBlockIndex* pindexNew = new CBlockIndex(nFile, nBlockPos, block);
    const auto mi = mapBlockIndex.emplace(hash, pindexNew).first;
    // Points at the map's own key instead of a second copy, so it is valid only while the entry
    // stays in mapBlockIndex.
    pindexNew->pBlockHash = &mi->first;
    const auto miPrev = mapBlockIndex.find(block.hashPrevBlock);
    if (miPrev != mapBlockIndex.end()) {
        pindexNew->pprev = miPrev->second;
        pindexNew->nBlockHeight = pindexNew->pprev->nBlockHeight + 1;
    }
    // Work accumulates along the chain: a parent total of 500 and a block worth 7 give 507. The
    // parent link must be set before this line.
    pindexNew->bnTotalWork = (pindexNew->pprev ? pindexNew->pprev->bnTotalWork : CBigNum(0)) + pindexNew->GetBlockWork();

    // A node whose record is not stored would be refused as known when the
    // block is sent again, and the chain would break there after a restart.
    std::unique_ptr<CTxDB> ptxdb;
    try {
        ptxdb = std::make_unique<CTxDB>("r+");
        if (!ptxdb->TxnBegin()) {
            ForgetNewIndex(pindexNew);
            return false;
        }
        if (!ptxdb->WriteBlockIndex(CDiskBlockIndex(pindexNew))) {
            ptxdb->TxnRollback();
            ForgetNewIndex(pindexNew);
            return error("AddToBlockIndex() : WriteBlockIndex failed");
        }
        if (!ptxdb->TxnCommit()) {
            ForgetNewIndex(pindexNew);
            return error("AddToBlockIndex() : TxnCommit failed");
        }
    } catch (...) {
        ptxdb.reset();
        ForgetNewIndex(pindexNew);
        throw;
    }

    // The comparison is strict, so a branch with equal work does not replace the current best
    // chain. The record is committed by now, so when SetBestChain fails this function leaves the
    // node indexed.
    if (pindexNew->bnTotalWork > bnBestChainWork && !SetBestChain(block, *ptxdb, pindexNew))
        return false;
    ptxdb.reset();

    if (pindexNew == pindexBest) {
        // The wallets are told about the old coinbase before the variable is overwritten with the
        // new one.
        UpdatedTransactionOnWallets(hashPrevBestCoinBase);
        hashPrevBestCoinBase = block.vtx[0].GetHash();
    }
    // Fires for a block on a side branch as well, not just for a new best block.
    uiInterface.NotifyBlocksChanged();
    return true;
}

bool AcceptBlock(const CBlock& block)
{
    const uint256 hash = block.GetHash();
    if (mapBlockIndex.count(hash))
        return error("AcceptBlock() : block already in mapBlockIndex");

    const auto mi = mapBlockIndex.find(block.hashPrevBlock);
    if (mi == mapBlockIndex.end()) {
        // ProcessBlock parks a block with an unknown parent before it gets here, and calls this
        // for an orphan only after its parent was accepted.
        block.nDoSScore += 10;
        return error("AcceptBlock() : prev block not found");
    }
    const CBlockIndex* pindexPrev = mi->second;
    const int nHeight = pindexPrev->nBlockHeight + 1;

    // CheckBlock tested the hash against the target the block claims; this ties that claim to the
    // chain. The match must be exact, so a harder target than required is refused too.
    if (block.nBits != GetNextWorkRequired(pindexPrev, &block)) {
        block.nDoSScore += 100;
        return error("AcceptBlock() : incorrect proof of work");
    }
    // A time equal to the median is refused: with a median of 1000 the earliest time accepted is
    // 1001. No score is added.
    if (static_cast<int64_t>(block.nTime) <= GetMedianTimePast(pindexPrev))
        return error("AcceptBlock() : block's timestamp is too early");
    for (const CTransaction& tx : block.vtx) {
        // Finality is judged at the height and time of this block, not those of the current best
        // block.
        if (!IsFinal(tx, nHeight, block.nTime)) {
            block.nDoSScore += 10;
            return error("AcceptBlock() : contains a non-final transaction");
        }
    }
    if (!Checkpoints::CheckBlock(nHeight, hash)) {
        block.nDoSScore += 100;
        return error("AcceptBlock() : rejected by checkpoint lockin at %d", nHeight);
    }
    // Disk space is tested and used only after the checks above, so a block they refuse is never
    // written.
    if (!CheckDiskSpace(GetSerializeSize(block, SERIAL_DISK, CLIENT_VERSION_NUMBER)))
        return error("AcceptBlock() : out of disk space");

    unsigned int nFile = static_cast<unsigned int>(-1);
    unsigned int nBlockPos = 0;
    if (!WriteToDisk(block, nFile, nBlockPos))
        return error("AcceptBlock() : WriteToDisk failed");
    if (!AddToBlockIndex(block, nFile, nBlockPos))
        return error("AcceptBlock() : AddToBlockIndex failed");

    // A block stored on a side branch is not announced. Calling an empty std::function would
    // throw, hence the second test.
    if (hashBestChain == hash && fnBlockRelay)
        fnBlockRelay(hash);
    return true;
}

uint256 GetOrphanRoot(const CBlock* pblock)
{
    // Climbs from parent to parent while the parent is itself parked: with A, B and C parked in a
    // row, C leads to A, whose own parent is not in the map.
    for (auto it = mapOrphanBlocks.find(pblock->hashPrevBlock); it != mapOrphanBlocks.end();
         it = mapOrphanBlocks.find(pblock->hashPrevBlock))
        pblock = it->second;
    return pblock->GetHash();
}

CBlockProcessResult ProcessBlock(CBlock* pblock)
{
    CBlockProcessResult result;
    result.fate = ProcessBlockSteps(pblock, result);
    // Added to the score the checkpoint test may have left in the result. Scores of orphans
    // accepted or refused in the same call stay on those orphans.
    result.nDoS += pblock->nDoSScore;
    return result;
}

void SetBlockRelay(BlockRelay fnRelay)
{
    LOCK(cs_main);
    fnBlockRelay = std::move(fnRelay);
}

void LimitOrphanBlocks(size_t nMaxBlocks, size_t nMaxBytes)
{
    // Either limit alone is enough to drop blocks: with a limit of 750, a 751st orphan pushes out
    // the oldest one even if few bytes are in use.
    while (!vOrphanBlockOrder.empty() && (mapOrphanBlocks.size() > nMaxBlocks || nOrphanBlockBytes > nMaxBytes)) {
        // A copy, not a reference: EraseOrphanBlock removes this element from the deque while
        // still using the hash it was given.
        const uint256 hash = vOrphanBlockOrder.front();
        OutputDebugStringF("ProcessBlock: orphan blocks full, dropped %s\n", hash.ToShortString(20).c_str());
        EraseOrphanBlock(hash);
    }
}

size_t OrphanBlockBytes() { return nOrphanBlockBytes; }

void ClearOrphanBlocks()
{
    // Both maps hold the same pointers, so the blocks are freed through this one only; doing it
    // through the other as well would free them twice.
    for (auto& entry : mapOrphanBlocks)
        delete entry.second;
    mapOrphanBlocks.clear();
    mapOrphanBlocksByPrev.clear();
    vOrphanBlockOrder.clear();
    nOrphanBlockBytes = 0;
}
