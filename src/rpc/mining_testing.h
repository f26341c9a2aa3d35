// TEST HOOKS ONLY: seams of the mining commands for tests; no option or
// command reaches them. Reset them (null) before the test ends.
#ifndef LUMORA_RPC_MINING_TESTING_H
#define LUMORA_RPC_MINING_TESTING_H

#include <functional>
#include <memory>

class CBlock;
class CReserveKey;

// Builds the commands' candidate blocks in place of CreateNewBlock (it may
// return null or throw); null restores CreateNewBlock.
void SetMiningBlockBuilderForTest(std::function<std::unique_ptr<CBlock>(CReserveKey&)> fnBuild);

// Judges the blocks getwork and getworkex submit in place of CheckWork;
// null restores CheckWork.
void SetMiningWorkCheckForTest(std::function<bool(CBlock&, CReserveKey&)> fnCheck);

// Forget what getwork and getworkex / getblocktemplate keep between calls
// (blocks, work, remembered tip, counters); their reserved keys go back to
// the main wallet, which must still exist.
void ResetWorkCommandsForTest();
void ResetBlockTemplateForTest();
inline void ResetMiningCommandsForTest()
{
    ResetWorkCommandsForTest();
    ResetBlockTemplateForTest();
}

#endif // LUMORA_RPC_MINING_TESTING_H
