// Loading the block index with its start-up checks, and the genesis block on
// the first start.
#include "validation/chainload.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/txdb.h"
#include "primitives/block.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "validation/blockaccept.h"
#include "validation/chain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Every entry's total work from its predecessor's, lowest first.
void ComputeChainWork() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    std::vector<std::pair<int, CBlockIndex*>> vSortedByHeight;
    vSortedByHeight.reserve(mapBlockIndex.size());
    // The map iterates by hash, not by height, so a child can come before its parent. Sorting by
    // height puts every predecessor first, and its total is final by the time a successor adds to
    // it. The order among entries of equal height does not matter.
    for (const auto& entry : mapBlockIndex)
        vSortedByHeight.emplace_back(entry.second->nBlockHeight, entry.second);
    std::sort(vSortedByHeight.begin(), vSortedByHeight.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    // An entry without predecessor starts from 0. With a parent total of 10 and a block work of 3,
    // the entry gets 13.
    for (const auto& [nHeight, pindex] : vSortedByHeight)
        pindex->bnTotalWork = (pindex->pprev ? pindex->pprev->bnTotalWork : CBigNum(0)) + pindex->GetBlockWork();
}

// Checks the best chain's last blocks; the entry below the lowest faulty
// one, or null when none was faulty. False when a block cannot be read.
bool VerifyRecentBlocks(CTxDB& txdb, CBlockIndex*& pindexForkRet) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const int64_t nCheckLevel = GetArg("-checklevel", 1);
    int64_t nCheckDepth = GetArg("-checkblocks", 2500);
    // 0 asks for the whole chain: the huge depth is cut to nBestHeight just below, which puts the
    // lower bound of the walk at height 0. A negative depth puts that bound above the tip, so no
    // block is checked.
    if (nCheckDepth == 0)
        nCheckDepth = 1000000000;
    nCheckDepth = std::min<int64_t>(nCheckDepth, nBestHeight);
    OutputDebugStringF("Verifying last %i blocks at level %i\n", static_cast<int>(nCheckDepth),
                       static_cast<int>(nCheckLevel));

    pindexForkRet = nullptr;
    // Shared by the whole walk. From level 4 on, a spender must lie in a block already entered
    // here, which holds only because the walk goes from the tip down.
    std::map<std::pair<unsigned int, unsigned int>, const CBlockIndex*> mapBlockPos;
    // The entry without predecessor is never checked, so pprev is always there to fall back to.
    for (CBlockIndex* pindex = pindexBest; pindex != nullptr && pindex->pprev != nullptr; pindex = pindex->pprev) {
        // With a best height of 1000 and a depth of 100, heights 1000 down to 900 are checked.
        if (fRequestShutdown || pindex->nBlockHeight < nBestHeight - nCheckDepth)
            break;
        CBlock block;
        if (!ReadFromDisk(block, pindex))
            return error("LoadBlockIndex() : block.ReadFromDisk failed");
        // The walk goes on after a fault, and a lower one overwrites the result: faults at 980 and
        // 950 leave the entry at 949.
        if (!CheckDiskBlock(txdb, block, pindex, nCheckLevel, mapBlockPos))
            pindexForkRet = pindex->pprev;
    }
    return true;
}

} // namespace

bool LoadBlockIndex(CTxDB& txdb)
{
    if (!txdb.LoadBlockIndexGuts())
        return false;
    if (fRequestShutdown)
        return true;

    ComputeChainWork();

    // Without a stored best chain, only an index with no genesis entry passes. The other overload
    // then finds the tree empty and may create the genesis block.
    if (!txdb.ReadHashBestChain(hashBestChain)) {
        if (pindexGenesisBlock == nullptr)
            return true;
        return error("CTxDB::LoadBlockIndex() : hashBestChain not loaded");
    }
    const auto mi = mapBlockIndex.find(hashBestChain);
    if (mi == mapBlockIndex.end())
        return error("CTxDB::LoadBlockIndex() : hashBestChain not found in the block index");
    // These globals must be set before VerifyRecentBlocks, which starts at pindexBest and measures
    // its depth from nBestHeight.
    pindexBest = mi->second;
    nBestHeight = pindexBest->nBlockHeight;
    bnBestChainWork = pindexBest->bnTotalWork;
    OutputDebugStringF("LoadBlockIndex(): hashBestChain=%s  height=%d  date=%s\n",
                       hashBestChain.ToShortString(20).c_str(), nBestHeight,
                       FormatBlockTime(pindexBest->GetBlockTime()).c_str());

    txdb.ReadBestInvalidWork(bnBestInvalidWork);

    CBlockIndex* pindexFork = nullptr;
    if (!VerifyRecentBlocks(txdb, pindexFork))
        return false;
    // A walk cut short by a shutdown may not have reached the lowest fault, so the tip stays where
    // it is.
    if (pindexFork != nullptr && !fRequestShutdown) {
        OutputDebugStringF("LoadBlockIndex() : *** moving best chain pointer back to block %d\n",
                           pindexFork->nBlockHeight);
        CBlock block;
        if (!ReadFromDisk(block, pindexFork))
            return error("LoadBlockIndex() : block.ReadFromDisk failed");
        CTxDB txdbWrite("r+");
        // Loading on from a best chain the check found faulty would be
        // reported as success.
        if (!SetBestChain(block, txdbWrite, pindexFork))
            return error("LoadBlockIndex() : moving the best chain back to block %d failed",
                         pindexFork->nBlockHeight);
    }
    return true;
}

bool LoadBlockIndex(bool fAllowNew)
{
    // Done before the load, so that the index and a new genesis block are handled with the test
    // network's values.
    if (fTestNet) {
        std::memcpy(pchMessageStart, TESTNET_MESSAGE_START, sizeof(pchMessageStart));
        hashGenesisBlock = GetGenesisHash(true);
    }

    {
        CTxDB txdb("cr");
        if (!LoadBlockIndex(txdb))
            return false;
        txdb.Close();
    }
    // An interrupted walk leaves the tree empty or partial: writing a
    // genesis block and best chain now would overwrite the stored index.
    if (fRequestShutdown || fShutdown)
        return false;

    if (!mapBlockIndex.empty())
        return true;
    if (!fAllowNew)
        return false;

    CBlock block = CreateGenesisBlock();
    const uint256 hashMerkleRoot = block.BuildMerkleTree();
    OutputDebugStringF("block.GetHash() = %s\n", block.GetHash().ToString().c_str());
    OutputDebugStringF("hashGenesisBlock = %s\n", hashGenesisBlock.ToString().c_str());
    OutputDebugStringF("block.hashMerkleRoot = %s\n", hashMerkleRoot.ToString().c_str());
    // Compared before anything is written, so a mismatch ends the process with the disk untouched.
    if (hashMerkleRoot != GetGenesisMerkleRoot()) {
        OutputDebugStringF("src/main: LoadBlockIndex: assertion failed: the genesis Merkle root is not %s\n",
                           GetGenesisMerkleRoot().ToString().c_str());
        std::abort();
    }

    unsigned int nFile = 0;
    unsigned int nBlockPos = 0;
    // WriteToDisk fills in the position that AddToBlockIndex records, so the block is stored
    // before the index refers to it.
    if (!WriteToDisk(block, nFile, nBlockPos))
        return error("LoadBlockIndex() : writing genesis block to disk failed");
    if (!AddToBlockIndex(block, nFile, nBlockPos))
        return error("LoadBlockIndex() : genesis block not accepted");
    return true;
}
