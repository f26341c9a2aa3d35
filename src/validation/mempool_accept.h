// Memory pool admission (CTxMemPool::accept, chain/txmempool.h) in the
// forms its callers use, and the lookup of a transaction in the pool or in
// the chain.
//
// The free-relay limiter: transactions paying less than one coin are
// counted by size in a count that decays by a factor (1 - 1/600) per
// second; above -limitfreerelay (default 15) x 10,000 bytes they are
// refused, unless a registered wallet has a debit in them. Its state has
// its own lock, taken under cs_main and before any wallet lock.
#ifndef LUMORA_VALIDATION_MEMPOOL_ACCEPT_H
#define LUMORA_VALIDATION_MEMPOOL_ACCEPT_H

#include "db/txdb.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "uint256.h"

// Fees below this count as free for the limiter (99,999,999 is still free).
static constexpr int64_t FREE_RELAY_FEE_THRESHOLD = 100000000;
// Default of -limitfreerelay, in thousands of bytes per ten minutes.
static constexpr int64_t DEFAULT_LIMIT_FREE_RELAY = 15;

// mempool.accept(txdb, tx, fCheckInputs, pfMissingInputs). Caller holds
// cs_main.
bool AcceptToMemoryPool(CTransaction& tx, CTxDB& txdb, bool fCheckInputs = true,
                        bool* pfMissingInputs = nullptr);
// The same for a transaction tied to a block (fClient is never set here, so
// this is the plain admission). Caller holds cs_main.
bool AcceptToMemoryPool(CMerkleTx& tx, CTxDB& txdb, bool fCheckInputs = true);
// As above with input checks, through a read-only handle on "blkindex.dat"
// opened for the call. Caller holds cs_main.
bool AcceptToMemoryPool(CMerkleTx& tx);

// Finds transaction hash in the pool (txOut set, hashBlockOut untouched) or
// in the chain (txOut set and hashBlockOut the holding block's hash when
// its header reads). False when neither holds it. Takes cs_main, then
// cs_pool; opens "blkindex.dat" read-only.
bool GetTransaction(const uint256& hash, CTransaction& txOut, uint256& hashBlockOut);

// Test hooks: the limiter's decaying count of free bytes, and a reset of
// its state (count and time of the last update to 0).
double GetFreeRelayCountForTest();
void ResetFreeRelayLimiterForTest();

#endif // LUMORA_VALIDATION_MEMPOOL_ACCEPT_H
