// The node's clock: wall time in seconds (replaceable by a mock time for
// tests), millisecond and microsecond wall time for elapsed-time figures, and
// a sleep for thread loops. The network-adjusted time is built on GetTime.
#ifndef LUMORA_UTIL_TIME_H
#define LUMORA_UTIL_TIME_H

#include <cstdint>
#include <string>

// When non-zero, the value GetTime returns. Set only before other threads
// start (or by a test while no other thread reads the clock).
extern int64_t nMockTime;

// nMockTime when it is non-zero, else the system time in seconds since 1970.
int64_t GetTime();
// Sets nMockTime; 0 turns mock time off.
void SetMockTime(int64_t nMockTimeIn);

// System (wall-clock) time since 1970 in milliseconds / microseconds; not
// affected by mock time.
int64_t GetTimeMillis();
int64_t GetTimeMicros();

// nTime (seconds since 1970) as UTC in the strftime format pszFormat, at
// most 199 characters; empty when the time cannot be converted.
std::string DateTimeStrFormat(const char* pszFormat, int64_t nTime);

// Blocks the calling thread for n milliseconds (returns at once for n <= 0).
void MilliSleep(int64_t n);

#endif
