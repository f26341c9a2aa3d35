// Block checkpoints of the main network: heights whose block hash is fixed.
//
// The table holds only hashes the project can vouch for: the genesis block at
// height 0. A checkpoint nobody vouches for would reject any real chain at its
// height, and code that trusts blocks below the last checkpoint would trust
// blocks nothing has checked. On the test network there are no checkpoints.
#ifndef LUMORA_CHAIN_CHECKPOINTS_H
#define LUMORA_CHAIN_CHECKPOINTS_H

#include "serialize/uint256.h"

#include <map>

class CBlockIndex;

namespace Checkpoints {

typedef std::map<int, uint256> MapCheckpoints;

// The main network's table, height to block hash; built before main, never
// changed.
const MapCheckpoints& GetCheckpoints();

// True on the test network, or when the table has no entry at nHeight;
// otherwise whether hash is the entry's hash.
bool CheckBlock(int nHeight, const uint256& hash);

// 0 on the test network; otherwise the greatest height in the table.
int GetTotalBlocksEstimate();

// NULL on the test network; otherwise the entry of mapBlockIndexIn for the
// highest checkpoint it holds, NULL when it holds none. Caller holds cs_main
// when it passes mapBlockIndex.
CBlockIndex* GetLastCheckpoint(const std::map<uint256, CBlockIndex*>& mapBlockIndexIn);

} // namespace Checkpoints

#endif // LUMORA_CHAIN_CHECKPOINTS_H
