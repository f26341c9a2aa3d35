#include "chain/checkpoints.h"

#include "chain/chainparams.h"
#include "util/flags.h"

#include <string>

namespace Checkpoints {

namespace {

// Hashes kept as "0x" + 64 hex digits. Add an entry only for a block hash
// the project can vouch for.
const MapCheckpoints mapCheckpoints = [] {
    MapCheckpoints map;
    map[0] = uint256(std::string("0x") + GENESIS_MAIN_HASH_HEX);
    return map;
}();

} // namespace

const MapCheckpoints& GetCheckpoints() { return mapCheckpoints; }

bool CheckBlock(int nHeight, const uint256& hash)
{
    if (fTestNet)
        return true;
    const auto it = mapCheckpoints.find(nHeight);
    if (it == mapCheckpoints.end())
        return true;
    return hash == it->second;
}

int GetTotalBlocksEstimate()
{
    if (fTestNet)
        return 0;
    return mapCheckpoints.rbegin()->first;
}

CBlockIndex* GetLastCheckpoint(const std::map<uint256, CBlockIndex*>& mapBlockIndexIn)
{
    if (fTestNet)
        return nullptr;
    for (auto it = mapCheckpoints.rbegin(); it != mapCheckpoints.rend(); ++it) {
        const auto mi = mapBlockIndexIn.find(it->second);
        if (mi != mapBlockIndexIn.end())
            return mi->second;
    }
    return nullptr;
}

} // namespace Checkpoints
