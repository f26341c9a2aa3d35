// The network time offset and the clock warning.
#include "netbase/timedata.h"

#include "hub/ui_interface.h"
#include "netbase/netbase.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"

#include <atomic>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr unsigned int TIME_OFFSET_WINDOW = 200;
// A peer whose clock is within this many seconds of ours (and not exactly
// equal) shows that our clock is fine, so no warning is given.
constexpr int64_t CLOSE_PEER_SECONDS = 300;

std::atomic<int64_t> nTimeOffset{0};

// State of AddTimeData, owned by the message-handling thread.
std::set<CNetAddr> setKnown; // peers (address without port) that gave a sample
bool fDone = false;          // the clock warning has been given

// a - b, clamped to the range of int64_t: peer times come from the wire and
// may be anything.
int64_t SaturatingSub(int64_t a, int64_t b)
{
    int64_t r;
    if (!__builtin_sub_overflow(a, b, &r))
        return r;
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}

// |n| < nBound for nBound > 0, defined for every n (also the most negative).
bool AbsBelow(int64_t n, int64_t nBound)
{
    return n > -nBound && n < nBound;
}

void WarnClockOnce()
{
    fDone = true;
    const std::string strMessage = _("Warning: Please check that your computer's date and time are correct.  "
                                     "If your clock is wrong Lumora will not work properly.");
    SetMiscWarning(strMessage);
    OutputDebugStringF("*** %s\n", strMessage.c_str());
    uiInterface.ThreadSafeMessageBox(strMessage + " ", "Lumora",
                                     CClientUIInterface::BOX_OK | CClientUIInterface::BOX_ICON_WARNING);
}

} // namespace

CMedianFilter<int64_t> vTimeOffsets(TIME_OFFSET_WINDOW, 0);

int64_t GetTimeOffset()
{
    return nTimeOffset.load();
}

int64_t GetAdjustedTime()
{
    return GetTime() + GetTimeOffset();
}

void AddTimeData(const CNetAddr& ip, int64_t nTime)
{
    const int64_t nOffsetSample = SaturatingSub(nTime, GetTime());

    // One sample per address (ports ignored) for the life of the process.
    if (!setKnown.insert(ip).second)
        return;

    vTimeOffsets.input(nOffsetSample);
    OutputDebugStringF("Added time data, samples %d, offset %+lld (%+lld minutes)\n", vTimeOffsets.size(),
                       static_cast<long long>(nOffsetSample), static_cast<long long>(nOffsetSample / 60));

    if (vTimeOffsets.size() < 5 || vTimeOffsets.size() % 2 != 1)
        return;

    const int64_t nMedian = vTimeOffsets.median();
    const std::vector<int64_t> vSorted = vTimeOffsets.sorted();
    if (AbsBelow(nMedian, MAX_TIME_OFFSET_SECONDS)) {
        nTimeOffset = nMedian;
    } else {
        nTimeOffset = 0;
        if (!fDone) {
            bool fMatch = false;
            for (int64_t nOffset : vSorted)
                if (nOffset != 0 && AbsBelow(nOffset, CLOSE_PEER_SECONDS))
                    fMatch = true;
            if (!fMatch)
                WarnClockOnce();
        }
    }
    if (fDebug) {
        for (int64_t n : vSorted)
            OutputDebugStringF("%+lld  ", static_cast<long long>(n));
        OutputDebugStringF("|  ");
    }
    const int64_t nOffset = nTimeOffset.load();
    OutputDebugStringF("nTimeOffset = %+lld  (%+lld minutes)\n", static_cast<long long>(nOffset),
                       static_cast<long long>(nOffset / 60));
}

void ResetTimeDataForTest()
{
    nTimeOffset = 0;
    vTimeOffsets = CMedianFilter<int64_t>(TIME_OFFSET_WINDOW, 0);
    setKnown.clear();
    fDone = false;
}
