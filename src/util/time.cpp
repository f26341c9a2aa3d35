// The node's clock. See time.h for the contracts.
#include "util/time.h"

#include <chrono>
#include <ctime>
#include <thread>

int64_t nMockTime = 0;

int64_t GetTime()
{
    if (nMockTime)
        return nMockTime;
    return static_cast<int64_t>(std::time(nullptr));
}

void SetMockTime(int64_t nMockTimeIn)
{
    nMockTime = nMockTimeIn;
}

std::string DateTimeStrFormat(const char* pszFormat, int64_t nTime)
{
    const time_t nTimeT = static_cast<time_t>(nTime);
    struct tm tmTime {};
    char pszTime[200];
    pszTime[0] = '\0';
    // Callers may ask for the locale's date form (the log's stamp keeps its
    // two-digit year).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

    if (gmtime_r(&nTimeT, &tmTime))
        strftime(pszTime, sizeof(pszTime), pszFormat, &tmTime);
#pragma GCC diagnostic pop
    return pszTime;
}

int64_t GetTimeMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t GetTimeMicros()
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

void MilliSleep(int64_t n)
{
    if (n > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(n));
}
