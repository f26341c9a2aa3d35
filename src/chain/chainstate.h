// The chain's global state: the block tree, the best chain and its work,
// the orphan blocks and transactions, and the lock that guards them.
//
// Locking: cs_main guards every object declared here that is marked
// GUARDED_BY(cs_main); clang's -Wthread-safety checks every reader and writer
// (the memory pool has its own lock). The block-index loader at start-up
// holds it too. hashGenesisBlock and pchMessageStart (chainparams.h) change
// only once, when the loader switches to the test network, before any thread
// that reads them starts, and are read without the lock.
//
// Lock order: cs_main, then the pool's cs_pool (or the free-relay limiter's
// lock), then a wallet's own locks; cs_setpwalletRegistered is innermost
// (chain/wallet_hooks.h). The later locks state it with ACQUIRED_AFTER.
//
// Ownership: the CBlockIndex entries are owned by mapBlockIndex for the life
// of the process; pindexGenesisBlock and pindexBest point into it. The orphan
// maps own the CBlock and CDataStream objects they hold: an object is freed
// by the code that erases its last entry (the by-prev maps hold the same
// pointers as the primary maps and never free them on their own).
#ifndef LUMORA_CHAIN_CHAINSTATE_H
#define LUMORA_CHAIN_CHAINSTATE_H

#include "chain/chainparams.h"
#include "primitives/script.h"
#include "serialize/bignum.h"
#include "serialize/uint256.h"
#include "util/medianfilter.h"
#include "util/sync.h"

#include <atomic>
#include <cstdint>
#include <map>

class CBlock;
class CBlockIndex;
class CDataStream;

extern CCriticalSection cs_main;

// The memory pool (global mempool, chain/txmempool.h) and the set of
// registered wallets with its lock (setpwalletRegistered,
// cs_setpwalletRegistered) are defined with the pool and the wallet hooks.

// Bumped on every pool and best-chain change (under cs_pool or cs_main);
// miners and work requests compare it with the value they saw.
extern std::atomic<unsigned int> nTransactionsUpdated;

// Every known block, by block hash.
typedef std::map<uint256, CBlockIndex*> BlockIndexMap;
extern BlockIndexMap mapBlockIndex GUARDED_BY(cs_main);

// The main network's genesis block hash (chainparams.h).
extern const uint256 hashGenesisBlockOfficial;
// The genesis hash in use: hashGenesisBlockOfficial, or the test network's.
extern uint256 hashGenesisBlock;
// The genesis entry once it is indexed, else NULL.
extern CBlockIndex* pindexGenesisBlock GUARDED_BY(cs_main);

extern int nBestHeight GUARDED_BY(cs_main);           // height of the best block; -1 with none
extern CBigNum bnBestChainWork GUARDED_BY(cs_main);   // total work of the best chain
extern CBigNum bnBestInvalidWork GUARDED_BY(cs_main); // most work seen on a chain found invalid
extern uint256 hashBestChain GUARDED_BY(cs_main);     // hash of the best block; 0 with none
extern CBlockIndex* pindexBest GUARDED_BY(cs_main);   // the best block; NULL with none
extern int64_t nTimeBestReceived GUARDED_BY(cs_main); // GetTime() when the best block was set

// Start heights announced by peers: window 5, starting with the one value 0.
extern CMedianFilter<int> cPeerBlockCounts GUARDED_BY(cs_main);

// Blocks whose parent is not yet known, by block hash and by parent hash.
extern std::map<uint256, CBlock*> mapOrphanBlocks GUARDED_BY(cs_main);
extern std::multimap<uint256, CBlock*> mapOrphanBlocksByPrev GUARDED_BY(cs_main);
// Serialized transactions with missing inputs, by id and, for each
// transaction they spend from, by that transaction's id.
extern std::map<uint256, CDataStream*> mapOrphanTransactions GUARDED_BY(cs_main);
extern std::map<uint256, std::map<uint256, CDataStream*>> mapOrphanTransactionsByPrev GUARDED_BY(cs_main);

// Appended by the miner to every coinbase signature script; filled at
// start-up before other threads start, read-only afterwards.
extern CScript COINBASE_FLAGS;

// Lightweight-client mode; never set in this system (read without a lock).
extern bool fClient;

#endif // LUMORA_CHAIN_CHAINSTATE_H
