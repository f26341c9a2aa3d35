// Network-adjusted time: the median of the clock differences that distinct
// peers reported in their version messages, added to the local clock.
//
// Threading: AddTimeData runs only on the message-handling thread, which owns
// vTimeOffsets and the set of peers already heard from (no lock). The offset
// itself is atomic, so GetTimeOffset and GetAdjustedTime may be called from
// any thread.
#ifndef LUMORA_NETBASE_TIMEDATA_H
#define LUMORA_NETBASE_TIMEDATA_H

#include "util/medianfilter.h"

#include <cstdint>

class CNetAddr;

// Offsets of 2100 seconds (35 minutes) or more, either way, are never applied.
static constexpr int64_t MAX_TIME_OFFSET_SECONDS = 2100;

// The latest peer clock differences in seconds: window 200, created holding
// the one sample 0. Owned by the message-handling thread.
extern CMedianFilter<int64_t> vTimeOffsets;

// Seconds added to GetTime() by GetAdjustedTime; 0 until enough peers agree.
int64_t GetTimeOffset();
// GetTime() + GetTimeOffset().
int64_t GetAdjustedTime();

// Records the clock of the peer at ip (its time nTime in seconds since 1970)
// once per address for the life of the process; later calls for the same
// address, whatever the port, are ignored. When the number of samples is odd
// and at least 5, the offset becomes their median if that lies within
// MAX_TIME_OFFSET_SECONDS, else 0; in that case, when no peer is within 5
// minutes of our clock, the user is warned once per process (misc warning,
// debug log and a ThreadSafeMessageBox on uiInterface).
// Call only from the message-handling thread.
void AddTimeData(const CNetAddr& ip, int64_t nTime);

// Test hook: returns the offset, the samples, the set of peers heard from and
// the once-only warning flag to their state at process start. No other thread
// may be in AddTimeData.
void ResetTimeDataForTest();

#endif // LUMORA_NETBASE_TIMEDATA_H
