/*
 * Places blocks and transactions relative to the best chain. One shared lookup turns a block hash
 * into its index entry, or null when the block is unknown or on a side branch. Resolving a locator
 * takes the first hash that passes this lookup; the depth of a transaction is the height
 * difference between the tip and its block, plus one.
 */
#include "chain/locator.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "util/log.h"

#include <algorithm>
#include <exception>

namespace {

// The entry of hash when it is known and on the best chain, else null.
CBlockIndex* MainChainEntry(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Callers that get a non-null entry go on to read the tip's height without testing pindexBest,
    // and rely on this check.
    if (pindexBest == nullptr)
        return nullptr;
    auto mi = mapBlockIndex.find(hash);
    if (mi == mapBlockIndex.end() || mi->second == nullptr)
        return nullptr;
    CBlockIndex* pindex = mi->second;
    // The tip has no successor, so it needs its own comparison; any other entry without one lies
    // off the best chain.
    if (pindex->pnextInChain == nullptr && pindex != pindexBest)
        return nullptr;
    return pindex;
}

} // namespace

void CBlockLocator::Set(const CBlockIndex* pindex)
{
    vLocatorHashes.clear();
    int nStep = 1;
    while (pindex != nullptr) {
        vLocatorHashes.push_back(pindex->GetBlockHash());
        // The move comes before the doubling, so the eleventh hash still steps back one block and
        // the twelfth is the first to step back two.
        for (int i = 0; pindex != nullptr && i < nStep; i++)
            pindex = pindex->pprev;
        if (vLocatorHashes.size() > 10)
            nStep *= 2;
    }
    vLocatorHashes.push_back(hashGenesisBlock);
}

CBlockIndex* CBlockLocator::GetBlockIndex() const
{
    for (const uint256& hash : vLocatorHashes) {
        if (CBlockIndex* pindex = MainChainEntry(hash))
            return pindex;
    }
    return pindexGenesisBlock;
}

int CMerkleTx::SetMerkleBranch(const CBlock* pblock)
{
    if (!fClient) {
        CBlock blockTmp;
        if (pblock == nullptr) {
            CTxIndex txindex;
            try {
                CTxDB txdb("r");
                if (!txdb.ReadTxIndex(GetHash(), txindex))
                    return 0;
            } catch (const std::exception& e) {
                error("SetMerkleBranch() : %s", e.what());
                return 0;
            }
            if (!ReadFromDisk(blockTmp, txindex.posTx.nFile, txindex.posTx.nBlockPos))
                return 0;
            pblock = &blockTmp;
        }

        hashBlock = pblock->GetHash();
        const CTransaction& txThis = *this;
        const auto it = std::find(pblock->vtx.begin(), pblock->vtx.end(), txThis);
        if (it == pblock->vtx.end()) {
            vMerklePath.clear();
            nIndexInBlock = -1;
            OutputDebugStringF("ERROR: SetMerkleBranch() : couldn't find tx in block\n");
            return 0;
        }
        nIndexInBlock = static_cast<int32_t>(it - pblock->vtx.begin());
        vMerklePath = pblock->GetMerkleBranch(nIndexInBlock);
    } else if (hashBlock == 0) {
        return 0;
    }

    const CBlockIndex* pindex = MainChainEntry(hashBlock);
    if (pindex == nullptr)
        return 0;
    return pindexBest->nBlockHeight - pindex->nBlockHeight + 1;
}

int CMerkleTx::GetDepthInMainChain(CBlockIndex*& pindexRet) const
{
    if (hashBlock == 0 || nIndexInBlock == -1)
        return 0;
    CBlockIndex* pindex = MainChainEntry(hashBlock);
    if (pindex == nullptr)
        return 0;
    // Only a successful check is remembered. The best-chain lookup above runs on every call, so a
    // block that leaves the best chain gives 0 even with the flag set.
    if (!fMerklePathChecked) {
        if (CBlock::CheckMerkleBranch(GetHash(), vMerklePath, nIndexInBlock) != pindex->hashMerkleRoot)
            return 0;
        fMerklePathChecked = true;
    }
    pindexRet = pindex;
    return pindexBest->nBlockHeight - pindex->nBlockHeight + 1;
}

int CMerkleTx::GetDepthInMainChain() const
{
    CBlockIndex* pindexRet = nullptr;
    return GetDepthInMainChain(pindexRet);
}

int CMerkleTx::GetBlocksToMaturity() const
{
    if (!IsCoinbase())
        return 0;
    // Depth 10 leaves 40 blocks; depth 0, as for a block off the best chain, leaves all 50; past
    // 50 the difference is negative and becomes 0.
    return std::max(0, COINBASE_DISPLAY_MATURITY - GetDepthInMainChain());
}

int CTxIndex::GetDepthInMainChain() const
{
    CBlock block;
    if (!ReadFromDisk(block, posTx.nFile, posTx.nBlockPos, false))
        return 0;
    const CBlockIndex* pindex = MainChainEntry(block.GetHash());
    if (pindex == nullptr)
        return 0;
    return 1 + nBestHeight - pindex->nBlockHeight;
}
