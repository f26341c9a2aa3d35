// The best chain: connecting a block to the chain state, disconnecting it
// (connect.cpp), and moving the tip (extension, reorganisation;
// bestchain.cpp), each within database transactions on the block index
// database.
//
// Locking: every function here but FirstTxPosition requires cs_main; the
// pool calls take cs_pool inside, the wallet calls the wallets' own locks
// inside.
//
// Commit discipline: the ("tx", id) records, the hashNextBlock links and
// "hashBestChain" change only inside one database transaction per connected
// block (an extension or a postponed block) or one transaction for a whole
// reorganisation. The in-memory links (pnextInChain), the chain globals, the
// memory pool and the registered wallets change only after that transaction
// committed: a block or reorganisation that is rolled back reaches none of
// them.
#ifndef LUMORA_VALIDATION_CHAIN_H
#define LUMORA_VALIDATION_CHAIN_H

#include "chain/chainstate.h"

#include <cstdint>
#include <string>

class CBlock;
class CBlockIndex;
class CTxDB;

// A block time as strftime "%x %H:%M:%S" in UTC, the form of the chain's
// log lines.
std::string FormatBlockTime(int64_t nTime);

// Position of the first transaction of a block whose header starts at
// nBlockPos: the header, then the compact-size transaction count.
uint32_t FirstTxPosition(const CBlock& block, uint32_t nBlockPos);

// Connects block (whose index node is pindex) to the chain state inside the
// caller's open database transaction: CheckBlock again; refuses (silently)
// a transaction id that still has an unspent output when pindex->nTime is
// after P2SH_SWITCH_TIME; counts signature operations (redeem scripts from
// P2SH_SWITCH_TIME on; above BLOCK_SIGOPS_LIMIT: score 100); fetches and
// connects every input with the strict pay-to-script-hash rule from
// P2SH_SWITCH_TIME on (pindex->nTime decides, not the block's own time);
// writes the changed and new ("tx", id) records; refuses (silently) a
// coinbase paying more than GetBlockValue of the fee total (no other test of
// the total or the value); points the parent's stored hashNextBlock at this
// block. The in-memory index, the pool and the wallets are untouched. On
// false the caller rolls the transaction back. fCheckProofOfWork is passed
// to CheckBlock (false only for blocks a test or benchmark builds unmined).
// The input scripts are checked on ScriptCheckPool() beside the calling
// thread (validation/scriptcheck.h); the refusal, its log line and scores
// are those of checking every input in block order, and nothing is written
// before every check is done. std::bad_alloc, from this thread or a worker,
// leaves once no worker runs a check of this block.
bool ConnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndex* pindex, bool fCheckProofOfWork = true)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Undoes ConnectBlock inside the caller's open database transaction: the
// inputs of every transaction, last first, and the parent's stored
// hashNextBlock (0). On false the caller rolls the transaction back.
bool DisconnectBlock(const CBlock& block, CTxDB& txdb, CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// With a database transaction begun by the caller: connects block at
// pindexNew (whose parent is the tip) and names it best in the database,
// then commits. On a refusal the transaction is rolled back, the block is
// reported through InvalidChainFound and false returned. After the commit:
// the parent's pnextInChain, the pool (the block's transactions and the
// pooled transactions in conflict with them removed) and the wallets (every
// transaction of the block offered, in order). The chain globals are left to
// SetBestChain. Requires pindexNew->pprev.
bool SetBestChainInner(const CBlock& block, CTxDB& txdb, CBlockIndex* pindexNew) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Makes pindexNew (the node of block) the tip: the genesis block, an
// extension of the tip, or a reorganisation to the branch of pindexNew
// (connecting the blocks beyond the first one with more work than the
// current chain one by one afterwards). On success the chain globals name
// the new tip (or, when a postponed block fails, the last block connected),
// the wallets hear the new locator and the -blocknotify command starts
// (neither during the initial block download). False, with the previous tip
// left in place in memory and on disk, when the block cannot be made best
// (including a block without predecessor that is not the genesis block, and
// a non-genesis block while there is no tip).
// std::bad_alloc from the checks is no verdict and propagates: before any
// commit with the database transaction still open (the caller's handle rolls
// it back when it closes) and nothing in memory changed; after a committed
// reorganisation only once the chain globals name its tip.
bool SetBestChain(const CBlock& block, CTxDB& txdb, CBlockIndex* pindexNew) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Records a chain that failed to connect at pindexNew: raises
// bnBestInvalidWork (stored through a fresh database handle, and the hub's
// NotifyBlocksChanged fired) when its work is the highest seen, logs the
// invalid block and the current best, and warns when the invalid chain has
// more than six blocks' work above the best chain. Works without a tip.
void InvalidChainFound(CBlockIndex* pindexNew) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_VALIDATION_CHAIN_H
