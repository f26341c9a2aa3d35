// Block locators and the ties of a transaction to the block that holds it:
// the operations of CBlockLocator, CMerkleTx and CTxIndex that need the chain
// state. They are members of the records (primitives/block.h, db/txdb.h);
// their contracts are stated here. Every one reads the chain globals
// (mapBlockIndex, pindexBest, nBestHeight, hashGenesisBlock): the caller
// holds cs_main.
//
// CBlockLocator::Set(pindex)
//   Rebuilds vLocatorHashes from pindex back along pprev: the first twelve
//   hashes are consecutive blocks, then the distance doubles (2, 4, 8, ...);
//   hashGenesisBlock is always appended last. A tip at height 30 gives
//   heights 30..19, 17, 13, 5, then the genesis hash; a walk that reaches
//   the genesis block lists it twice; a null start gives the genesis hash
//   alone.
// CBlockLocator::GetBlockIndex()
//   The first listed block that is known and on the best chain (it has a
//   best-chain successor or is pindexBest); pindexGenesisBlock when none is.
//
// CMerkleTx::SetMerkleBranch(pblock)
//   Ties the transaction to *pblock, or, with null, to the block that the
//   transaction's record in "blkindex.dat" names (read from its block file).
//   Sets hashBlock to the block's hash, nIndexInBlock to the first equal
//   transaction of its vtx and vMerklePath to that position's branch, and
//   returns the block's depth on the best chain (as GetDepthInMainChain,
//   without the branch check).
//   Depth 0 when the record or the block cannot be read, when the block is
//   unknown or off the best chain, and when the block does not hold the
//   transaction: then hashBlock is still set, nIndexInBlock is -1, the
//   branch is empty and "ERROR: SetMerkleBranch() : couldn't find tx in
//   block" is logged.
// CMerkleTx::GetDepthInMainChain(pindexRet)
//   Best height - the block's height + 1 (1 in the tip) when hashBlock is
//   set, nIndexInBlock is not -1, the block is known and on the best chain,
//   and the branch leads from the transaction's id to the block's Merkle
//   root (checked once per object, then remembered in fMerklePathChecked);
//   pindexRet then receives the block's entry. Otherwise 0, pindexRet
//   untouched. Never negative.
// CMerkleTx::GetBlocksToMaturity()
//   0 for a transaction that is not a coinbase; for a coinbase
//   max(0, COINBASE_DISPLAY_MATURITY - depth).
// CTxIndex::GetDepthInMainChain()
//   See db/txdb.h.
#ifndef LUMORA_CHAIN_LOCATOR_H
#define LUMORA_CHAIN_LOCATOR_H

#include "primitives/block.h"

// Depth at which a coinbase counts as mature for display and coin
// selection: the spending rule's 30 blocks plus 20.
inline constexpr int COINBASE_DISPLAY_MATURITY = 50;

#endif // LUMORA_CHAIN_LOCATOR_H
