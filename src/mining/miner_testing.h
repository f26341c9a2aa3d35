// TEST HOOKS ONLY: seams of the built-in miner for tests and benchmarks; no
// option or command reaches them. Set them while no miner thread runs, and
// reset them (null) before the test ends.
#ifndef LUMORA_MINING_MINER_TESTING_H
#define LUMORA_MINING_MINER_TESTING_H

#include "serialize/uint256.h"

#include <cstdint>
#include <functional>

class CBlock;

// The target miner threads search for in place of each block's own
// (CheckWork still judges a find by the block's own target); null restores
// the block's target.
void SetMinerTargetForTest(const uint256* phashTarget);

// Called on the miner thread after each find was handed to CheckWork, with
// the block as handed in and CheckWork's answer; null removes it.
void SetMinerFindObserverForTest(std::function<void(const CBlock& block, bool fAccepted)> fnObserver);

// The meter's clock in milliseconds since 1970 (GetTimeMillis unless set);
// null restores it.
void SetHashMeterClockForTest(int64_t (*fnNowMillis)());

// The processor count GenerateDravels sees (the platform's unless set);
// 0 restores it.
void SetProcessorCountForTest(int nProcessors);

// Whether miner threads set their own nice values (MINER_NICE while
// hashing, MINER_SUBMIT_NICE while handing in), as they do unless this
// turned it off: tests on a busy machine keep their miners at the priority
// they started with.
void SetMinerLowersPriorityForTest(bool fLower);

// Forgets the meter's window, counter and log time and sets dHashesPerSec
// to 0.
void ResetHashMeterForTest();

#endif // LUMORA_MINING_MINER_TESTING_H
