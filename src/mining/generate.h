// The built-in miner's switch: whether to mine and on how many processors.
//
// The miner threads themselves are not built into this node yet: switching
// mining on records the choice and logs that nothing will mine.
#ifndef LUMORA_MINING_GENERATE_H
#define LUMORA_MINING_GENERATE_H

#include <atomic>

class CWallet;

// Whether mining is on (-gen, setgenerate).
extern std::atomic<bool> fGenerateDravels;
// -genproclimit: the most miner threads, -1 for one per processor; 0 turns
// mining off.
extern std::atomic<int> nLimitProcessors;

// Stores the flag and -genproclimit (default -1); a limit of 0 leaves mining
// off. With mining on, logs that no miner is built ("Mining is not built
// into this node: -gen is ignored"). The wallet that would receive the
// rewards is not used yet.
void GenerateDravels(bool fGenerate, CWallet* pwallet);

#endif // LUMORA_MINING_GENERATE_H
