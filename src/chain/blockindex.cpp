#include "chain/blockindex.h"

#include "primitives/block.h"

CBlockIndex::CBlockIndex()
    : pBlockHash(nullptr), pprev(nullptr), pnextInChain(nullptr), nFile(0), nBlockPos(0),
      nBlockHeight(0), bnTotalWork(0), nBlockVersion(0), hashMerkleRoot(0), nTime(0), nBits(0),
      nNonce(0)
{
}

CBlockIndex::CBlockIndex(uint32_t nFileIn, uint32_t nBlockPosIn, const CBlock& block)
    : pBlockHash(nullptr), pprev(nullptr), pnextInChain(nullptr), nFile(nFileIn),
      nBlockPos(nBlockPosIn), nBlockHeight(0), bnTotalWork(0), nBlockVersion(block.nBlockVersion),
      hashMerkleRoot(block.hashMerkleRoot), nTime(block.nTime), nBits(block.nBits),
      nNonce(block.nNonce)
{
}

CBlock CBlockIndex::GetBlockHeader() const
{
    CBlock block;
    block.nBlockVersion = nBlockVersion;
    if (pprev)
        block.hashPrevBlock = pprev->GetBlockHash();
    block.hashMerkleRoot = hashMerkleRoot;
    block.nTime = nTime;
    block.nBits = nBits;
    block.nNonce = nNonce;
    return block;
}
