// The miner switch.
#include "mining/generate.h"

#include "util/args.h"
#include "util/log.h"

#include <climits>

// Records the mining switch and processor limit in two atomics, and starts no thread.
std::atomic<bool> fGenerateDravels{false};
std::atomic<int> nLimitProcessors{-1};

void GenerateDravels(bool fGenerate, CWallet*)
{
    const int64_t nLimit = GetArg("-genproclimit", -1);
    // Clamped before narrowing: 3000000000 becomes INT_MAX instead of wrapping to a negative
    // limit.
    nLimitProcessors = static_cast<int>(nLimit < INT_MIN ? INT_MIN : nLimit > INT_MAX ? INT_MAX : nLimit);
    fGenerateDravels = fGenerate && nLimitProcessors != 0;
    if (fGenerateDravels)
        OutputDebugStringF("Mining is not built into this node: -gen is ignored\n");
}
