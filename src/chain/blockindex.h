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

#include "bignum.h"
#include "uint256.h"

#include <cstdint>

class CBlock;

class CBlockIndex
{
public:
    const uint256* pBlockHash;   // the block's hash: the key of this entry in mapBlockIndex
    CBlockIndex* pprev;          // predecessor; NULL for the genesis block
    CBlockIndex* pnextInChain;   // successor on the best chain; NULL off it and at the tip
    uint32_t nFile;              // block file number
    uint32_t nBlockPos;          // position of the block in that file
    int32_t nBlockHeight;        // genesis 0
    CBigNum bnTotalWork;         // work of the chain up to and including this block

    // header fields (the previous block's hash is pprev's hash)
    int32_t nBlockVersion;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    // Every field 0 or NULL.
    CBlockIndex();
    // The two positions and the five header fields of block; links NULL,
    // height 0, total work 0.
    CBlockIndex(uint32_t nFileIn, uint32_t nBlockPosIn, const CBlock& block);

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

#endif // LUMORA_CHAIN_BLOCKINDEX_H
