// One node of the in-memory block tree. Every block the node knows has one
// entry in mapBlockIndex (block hash to entry).
//
// Ownership: entries are allocated once and owned by mapBlockIndex, which
// never frees them while the process runs; pprev and pnextInChain are
// non-owning links to other entries of that map, and pBlockHash points at
// the map key the entry is stored under. Callers hold cs_main while they
// read or change entries that are in the map.
#ifndef LUMORA_CHAIN_BLOCKINDEX_H
#define LUMORA_CHAIN_BLOCKINDEX_H

#include "primitives/block.h"
#include "serialize/bignum.h"
#include "serialize/uint256.h"

#include <cstdint>

// The header fields are the block's own (CBlockHeader); hashPrevBlock is the
// predecessor the block names, which pprev links to.
class CBlockIndex : public CBlockHeader
{
public:
    const uint256* pBlockHash;   // the block's hash: the key of this entry in mapBlockIndex
    CBlockIndex* pprev;          // predecessor; NULL for the genesis block
    CBlockIndex* pnextInChain;   // successor on the best chain; NULL off it and at the tip
    uint32_t nFile;              // block file number
    uint32_t nBlockPos;          // position of the block in that file
    int32_t nBlockHeight;        // genesis 0
    CBigNum bnTotalWork;         // work of the chain up to and including this block

    // Every field 0 or NULL (the header's version too).
    CBlockIndex();
    // The two positions and the header of block; links NULL, height 0,
    // total work 0.
    CBlockIndex(uint32_t nFileIn, uint32_t nBlockPosIn, const CBlockHeader& block);

    // Requires pBlockHash to be set.
    uint256 GetBlockHash() const { return *pBlockHash; }
    int64_t GetBlockTime() const { return static_cast<int64_t>(nTime); }
    // The header rebuilt from this entry: hashPrevBlock is pprev's hash
    // (0 when pprev is NULL); no transactions.
    CBlock GetBlockHeader() const;
    // Expected hashes for a block of this nBits: 2^256 / (target + 1),
    // 0 for a target of zero or below (chain/pow.cpp).
    CBigNum GetBlockWork() const;
};

// The median of the block times of pindex and up to ten of its
// predecessors (fewer near the genesis block): the middle of the sorted
// times, the upper middle one for an even count. pindex must not be null.
int64_t GetMedianTimePast(const CBlockIndex* pindex);

#endif // LUMORA_CHAIN_BLOCKINDEX_H
