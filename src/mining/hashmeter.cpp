// The miner threads' shared hash-rate meter (mining/miner.h).
#include "mining/miner.h"
#include "mining/miner_testing.h"

#include "util/log.h"
#include "util/sync.h"
#include "util/threads.h"
#include "util/time.h"

#include <string>

std::atomic<double> dHashesPerSec{0};
std::atomic<int64_t> nHPSTimerStart{0};

namespace {

// Hashes counted in the open window.
std::atomic<int64_t> nHashCounter{0};
// Serialises the closing of a window.
CCriticalSection cs_hashMeter;
// GetTime() of the last "hashmeter" line.
int64_t nMeterLogTime GUARDED_BY(cs_hashMeter) = 0;

std::atomic<int64_t (*)()> fnMeterClock{nullptr};

void LogHashMeter() EXCLUSIVE_LOCKS_REQUIRED(cs_hashMeter)
{
    const int64_t nNow = GetTime();
    if (nNow - nMeterLogTime <= MINER_METER_LOG_SECONDS)
        return;
    nMeterLogTime = nNow;
    // The chain's UTC form without the seconds.
    OutputDebugStringF("%s ", DateTimeStrFormat("%x %H:%M", nNow).c_str());
    OutputDebugStringF("hashmeter %3d CPUs %6.0f khash/s\n", vnThreadsRunning[TK_MINER].load(),
                       dHashesPerSec.load() / 1000.0);
}

} // namespace

int64_t HashMeterNowMillis()
{
    int64_t (*fn)() = fnMeterClock.load();
    return fn != nullptr ? fn() : GetTimeMillis();
}

void UpdateHashMeter(int64_t nHashesDone)
{
    const int64_t nNow = HashMeterNowMillis();
    int64_t nStart = nHPSTimerStart.load();
    if (nStart == 0 && nHPSTimerStart.compare_exchange_strong(nStart, nNow)) {
        nHashCounter = 0; // the opening batch is not counted
        return;
    }
    nHashCounter += nHashesDone;

    if (nNow - nHPSTimerStart.load() <= MINER_METER_WINDOW_MS)
        return;
    LOCK(cs_hashMeter);
    // Another thread may have closed the window, or an ending thread reset
    // it, meanwhile.
    nStart = nHPSTimerStart.load();
    if (nStart == 0 || nNow - nStart <= MINER_METER_WINDOW_MS)
        return;
    dHashesPerSec = 1000.0 * static_cast<double>(nHashCounter.exchange(0)) / static_cast<double>(nNow - nStart);
    nHPSTimerStart = nNow;
    LogHashMeter();
}

void SetHashMeterClockForTest(int64_t (*fnNowMillis)()) { fnMeterClock = fnNowMillis; }

void ResetHashMeterForTest()
{
    LOCK(cs_hashMeter);
    nHPSTimerStart = 0;
    nHashCounter = 0;
    nMeterLogTime = 0;
    dHashesPerSec = 0;
}
