// Block acceptance: every block, from a peer, the miner, a block submission
// command or a block file being imported, enters through ProcessBlock. A
// block whose parent is unknown is parked as an orphan block; an accepted
// block is checked against its parent, written to the block files, indexed
// (memory and "blkindex.dat") and, with the most work, made the best chain;
// a new best block goes to the registered block relay; parked orphans that
// now have their parent follow in the same call.
//
// Nothing here knows peers: ProcessBlock reports what happened, and the
// caller that has a sender (the network's "block" handler) asks it for an
// orphan's parents and charges it the score. Refusals are logged through
// error(); the checks add their score to the block's nDoSScore, the
// checkpoint test only to ProcessBlock's result.
//
// Orphan blocks (mapOrphanBlocks, mapOrphanBlocksByPrev, chain/chainstate.h)
// are bounded: past MAX_ORPHAN_BLOCKS blocks or MAX_ORPHAN_BLOCK_BYTES
// serialized bytes the oldest parked block leaves both maps.
//
// Locking: everything here runs with cs_main held; the block relay is called
// with it held (the network's takes cs_vNodes inside).
#ifndef LUMORA_VALIDATION_BLOCKACCEPT_H
#define LUMORA_VALIDATION_BLOCKACCEPT_H

#include "chain/chainstate.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <functional>

class CBlock;

static constexpr size_t MAX_ORPHAN_BLOCKS = 750;
static constexpr size_t MAX_ORPHAN_BLOCK_BYTES = 64 * 1024 * 1024;

// What ProcessBlock did with a block.
struct CBlockProcessResult
{
    enum Fate
    {
        ACCEPTED,  // stored and indexed (and the parked orphans it freed)
        ORPHAN,    // parked: its parent is unknown
        REFUSED,   // already known, or failed a check (logged)
    };
    Fate fate = REFUSED;
    // ORPHAN: the earliest parked ancestor of the block; its sender is to
    // be asked for the blocks from the best block up to this one.
    uint256 hashOrphanRoot;
    // The misbehaviour score the block's sender earns: the block's own
    // nDoSScore plus the checkpoint test's 100; 0 for a block known already.
    int nDoS = 0;

    // True for an accepted block and for one parked as an orphan.
    explicit operator bool() const { return fate != REFUSED; }
};

// Every block enters here: from a peer, the miner, a submission command or
// an import. The caller acts for the sender, if any (see CBlockProcessResult).
CBlockProcessResult ProcessBlock(CBlock* pblock) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Where AcceptBlock announces a new best block: the network sets its relay
// when it starts; without one (or with an empty function) the announcement
// goes nowhere. fnRelay is called with cs_main held. Takes cs_main.
using BlockRelay = std::function<void(const uint256& hashBlock)>;
void SetBlockRelay(BlockRelay fnRelay);

// The checks that need the parent (proof-of-work target, median time past,
// final transactions, checkpoints), disk space, the block-file write,
// AddToBlockIndex and the announcement of a new best block (SetBlockRelay).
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
