/*
 * Defines the shared chain globals in their empty state: no blocks indexed, no tip, height -1 and
 * zero work.
 */
#include "chain/chainstate.h"

#include <string>

CCriticalSection cs_main;

std::atomic<unsigned int> nTransactionsUpdated{0};

BlockIndexMap mapBlockIndex;

// GENESIS_MAIN_HASH_HEX is constant-initialised, so it is ready here.
const uint256 hashGenesisBlockOfficial{std::string(GENESIS_MAIN_HASH_HEX)};
// Copies the constant defined just above; within one source file dynamic initialisation follows
// definition order, so the two must keep this order.
uint256 hashGenesisBlock(hashGenesisBlockOfficial);
CBlockIndex* pindexGenesisBlock = nullptr;

int nBestHeight = -1;
CBigNum bnBestChainWork = 0;
CBigNum bnBestInvalidWork = 0;
uint256 hashBestChain = 0;
CBlockIndex* pindexBest = nullptr;
int64_t nTimeBestReceived = 0;

CMedianFilter<int> cPeerBlockCounts(5, 0);

std::map<uint256, CBlock*> mapOrphanBlocks;
std::multimap<uint256, CBlock*> mapOrphanBlocksByPrev;
std::map<uint256, CDataStream*> mapOrphanTransactions;
std::map<uint256, std::map<uint256, CDataStream*>> mapOrphanTransactionsByPrev;

CScript COINBASE_FLAGS;

bool fClient = false;
