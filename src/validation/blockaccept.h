// Block acceptance: every block, from a peer, the miner, a block submission
// command or a block file being imported, enters through ProcessBlock. A
// block whose parent is unknown is parked as an orphan block; an accepted
// block is checked against its parent, written to the block files, indexed
// (memory and "blkindex.dat") and, with the most work, made the best chain;
// a new best block is announced to peers; parked orphans that now have their
// parent follow in the same call.
//
// Refusals are logged through error() and add their score to the block's
// nDoSScore (the message handler charges the sender).
//
// Orphan blocks (mapOrphanBlocks, mapOrphanBlocksByPrev, chain/chainstate.h)
// are bounded: past MAX_ORPHAN_BLOCKS blocks or MAX_ORPHAN_BLOCK_BYTES
// serialized bytes the oldest parked block leaves both maps.
//
// Locking: everything here runs with cs_main held; the relay of a new best
// block takes cs_vNodes inside it.
#ifndef LUMORA_VALIDATION_BLOCKACCEPT_H
#define LUMORA_VALIDATION_BLOCKACCEPT_H

#include "chain/chainstate.h"
#include "serialize/uint256.h"

#include <cstddef>

class CBlock;
class CNode;

static constexpr size_t MAX_ORPHAN_BLOCKS = 750;
static constexpr size_t MAX_ORPHAN_BLOCK_BYTES = 64 * 1024 * 1024;
// A peer announcing start height h is sent new best blocks only once the
// best height exceeds h minus this.
static constexpr int RELAY_START_HEIGHT_MARGIN = 2000;

// pfrom: the sending peer, or null (miner, submission, import). True for an
// accepted block and for one parked as an orphan; false (logged) for a
// block already known or refused.
bool ProcessBlock(CNode* pfrom, CBlock* pblock) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The checks that need the parent (proof-of-work target, median time past,
// final transactions, checkpoints), disk space, the block-file write,
// AddToBlockIndex and the announcement of a new best block.
bool AcceptBlock(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Indexes block, stored at (nFile, nBlockPos): the new mapBlockIndex node
// and its "blkindex.dat" record in one database transaction, then
// SetBestChain when its chain has the most work; the wallets hear of the
// previous best coinbase, NotifyBlocksChanged fires. When the record cannot
// be written or committed the node leaves mapBlockIndex again. False when
// the block is already indexed, the record fails, or SetBestChain refuses.
bool AddToBlockIndex(const CBlock& block, unsigned int nFile, unsigned int nBlockPos)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The hash of the earliest parked ancestor of the orphan *pblock (itself
// when its parent is not parked).
uint256 GetOrphanRoot(const CBlock* pblock) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The oldest parked orphans leave until at most nMaxBlocks blocks of at most
// nMaxBytes serialized bytes remain (ProcessBlock applies MAX_ORPHAN_BLOCKS
// and MAX_ORPHAN_BLOCK_BYTES after parking a block).
void LimitOrphanBlocks(size_t nMaxBlocks, size_t nMaxBytes) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Serialized bytes of the parked orphan blocks.
size_t OrphanBlockBytes() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Frees every parked orphan block.
void ClearOrphanBlocks() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_VALIDATION_BLOCKACCEPT_H
