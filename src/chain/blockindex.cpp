/*
 * Creates block-tree entries, rebuilds a header from one and takes a median time by walking pprev;
 * the constructors leave the links null, so they must be set before either walk or hash lookup.
 */
#include "chain/blockindex.h"

#include "chain/chainparams.h"

#include <algorithm>
#include <vector>

CBlockIndex::CBlockIndex()
    : pBlockHash(nullptr), pprev(nullptr), pnextInChain(nullptr), nFile(0), nBlockPos(0),
      nBlockHeight(0), bnTotalWork(0)
{
    nBlockVersion = 0;
}

CBlockIndex::CBlockIndex(uint32_t nFileIn, uint32_t nBlockPosIn, const CBlockHeader& block)
    : CBlockHeader(block), pBlockHash(nullptr), pprev(nullptr), pnextInChain(nullptr), nFile(nFileIn),
      nBlockPos(nBlockPosIn), nBlockHeight(0), bnTotalWork(0)
{
}

CBlock CBlockIndex::GetBlockHeader() const
{
    CBlock block(static_cast<const CBlockHeader&>(*this));
    block.hashPrevBlock = pprev ? pprev->GetBlockHash() : uint256(0);
    return block;
}

int64_t GetMedianTimePast(const CBlockIndex* pindex)
{
    std::vector<int64_t> vTimes;
    for (; pindex != nullptr && vTimes.size() < static_cast<size_t>(MEDIAN_TIME_SPAN); pindex = pindex->pprev)
        vTimes.push_back(pindex->GetBlockTime());
    std::sort(vTimes.begin(), vTimes.end());
    // Eleven times give index 5, the sixth smallest; 10, 20, 30, 40 give index 2, so 30.
    return vTimes[vTimes.size() / 2];
}
