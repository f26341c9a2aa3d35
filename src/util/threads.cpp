// The thread counters, the shutdown-aware sleep and the thread helpers.
#include "util/threads.h"

#include "util/flags.h"
#include "util/log.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

std::atomic<int> vnThreadsRunning[THREAD_KIND_COUNT] = {};
std::atomic<int> nThreadsStarting{0};
std::atomic<int> nThreadsAlive{0};

namespace {

std::mutex mutexSleepers;
std::condition_variable cvSleepers;

// The longest a sleeper goes without looking at fShutdown.
constexpr int64_t SHUTDOWN_POLL_MS = 100;

// Whether this thread is still counted in nThreadsStarting.
thread_local bool tfStartPending = false;

} // namespace

void NoteThreadCounted()
{
    // A detached thread can get here twice, from its CThreadCount and again when its function
    // returns; the flag keeps nThreadsStarting from dropping twice.
    if (!tfStartPending)
        return;
    tfStartPending = false;
    nThreadsStarting--;
}

CThreadCount::CThreadCount(ThreadKind kindIn, Mode mode) : kind(kindIn), nDelta(mode == GIVE_BACK ? -1 : 1)
{
    // The running count rises before the pending start is dropped, so a stop reading both never
    // finds the thread missing from each.
    vnThreadsRunning[kind] += nDelta;
    if (mode == SELF)
        NoteThreadCounted();
}

CThreadCount::CThreadCount(CThreadCount&& other) noexcept : kind(other.kind), nDelta(other.nDelta)
{
    // The source's destructor still runs End, which now subtracts 0.
    other.nDelta = 0;
}

void CThreadCount::End()
{
    // Subtracting the delta undoes either direction: from 3 running, GIVE_BACK goes to 2 and End
    // returns it to 3.
    vnThreadsRunning[kind] -= nDelta;
    nDelta = 0;
}

bool SleepUnlessShutdown(int64_t nMilliseconds)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(std::max<int64_t>(nMilliseconds, 0));
    std::unique_lock<std::mutex> lock(mutexSleepers);
    while (!fShutdown) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return true;
        // A 250 ms sleep waits at most 100, 100 and 50 ms; an early or spurious wake just goes
        // round the loop and checks the flag and deadline again.
        const auto slice = std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(SHUTDOWN_POLL_MS));
        cvSleepers.wait_for(lock, slice);
    }
    return false;
}

void WakeSleepingThreads()
{
    // Taking the mutex orders the wake after a sleeper's look at the flag.
    { std::lock_guard<std::mutex> lock(mutexSleepers); }
    cvSleepers.notify_all();
}

bool StartDetachedThread(std::function<void()> fn, const char* pszFailure)
{
    // Both counts rise before the thread exists, so there is no moment when it may run uncounted;
    // the catch below takes them back if creation fails.
    nThreadsStarting++;
    nThreadsAlive++;
    try {
        std::thread([fn = std::move(fn)] {
            // Set inside the new thread because the flag is thread-local; the creator's own copy
            // stays untouched.
            tfStartPending = true;
            fn();
            // Ends the pending start of a function that never counted itself.
            NoteThreadCounted();
            nThreadsAlive--;
        }).detach();
        return true;
    } catch (const std::system_error& e) {
        nThreadsStarting--;
        nThreadsAlive--;
        OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
        if (pszFailure)
            OutputDebugStringF("%s", pszFailure);
        return false;
    }
}

void RunCountedThread(ThreadKind kind, const char* pszReport, UnknownException unknown, const char* pszExitLine,
                      const std::function<void()>& fnLoop)
{
    CThreadCount count(kind);
    try {
        fnLoop();
        // Given back before anything is logged; the destructor's later End then changes nothing.
        count.End();
    } catch (const std::exception& e) {
        count.End();
        PrintException(&e, pszReport);
    } catch (...) {
        count.End();
        if (unknown == UnknownException::REPORT)
            PrintException(nullptr, pszReport);
        throw;
    }
    OutputDebugStringF("%s", pszExitLine);
}
