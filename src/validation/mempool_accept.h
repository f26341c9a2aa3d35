// Memory pool admission in the forms its callers use, and the lookup of a
// transaction in the pool or in the chain.
//
// The free-relay limiter: transactions paying less than one coin are
// counted by size in a count that decays by a factor (1 - 1/600) per
// second; above -limitfreerelay (default 15) x 10,000 bytes they are
// refused, unless a registered wallet has a debit in them. Its state has
// its own lock, taken under cs_main and before any wallet lock.
#ifndef LUMORA_VALIDATION_MEMPOOL_ACCEPT_H
#define LUMORA_VALIDATION_MEMPOOL_ACCEPT_H

#include "chain/chainstate.h"
#include "chain/locator.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "serialize/uint256.h"

// Fees below this count as free for the limiter (99,999,999 is still free).
static constexpr int64_t FREE_RELAY_FEE_THRESHOLD = 100000000;
// Default of -limitfreerelay, in thousands of bytes per ten minutes.
static constexpr int64_t DEFAULT_LIMIT_FREE_RELAY = 15;

// Admission to pool: the relay checks and, with fCheckInputs, the input
// checks, fee and free-relay limit; then CTxMemPool::addUnchecked. False
// when refused (failed checks add to tx.nDoSScore); *pfMissingInputs (when
// given) is set only when an input is unknown. Takes pool.cs_pool and the
// limiter's lock inside.
bool AcceptToMemoryPool(CTxMemPool& pool, CTxDB& txdb, CTransaction& tx, bool fCheckInputs,
                        bool* pfMissingInputs) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// AcceptToMemoryPool(mempool, txdb, tx, fCheckInputs, pfMissingInputs).
bool AcceptToMemoryPool(CTransaction& tx, CTxDB& txdb, bool fCheckInputs = true,
                        bool* pfMissingInputs = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The same for a transaction tied to a block (fClient is never set here, so
// this is the plain admission).
bool AcceptToMemoryPool(CMerkleTx& tx, CTxDB& txdb, bool fCheckInputs = true) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// As above with input checks, through a read-only handle on "blkindex.dat"
// opened for the call.
bool AcceptToMemoryPool(CMerkleTx& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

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
