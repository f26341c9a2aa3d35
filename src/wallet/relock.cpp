// The relock deadline, the lock that cancels it, and the top-up and relock
// threads of an unlock.
#include "wallet/relock.h"

#include "util/log.h"
#include "util/system.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

CCriticalSection cs_nWalletUnlockTime;
int64_t nWalletUnlockTime = 0;

namespace {

// The wallet whose relock is pending (or was last), and the number of the
// latest unlock: a timer whose number is no longer the latest has been
// replaced and ends.
CWallet* pRelockWallet GUARDED_BY(cs_nWalletUnlockTime) = nullptr;
uint64_t nRelockGeneration GUARDED_BY(cs_nWalletUnlockTime) = 0;
// Set (under cs_nWalletUnlockTime, so the timer cannot miss it) by
// StopWalletUnlockThreads; the top-up thread reads it without the lock.
std::atomic<bool> fStopRequested{false};
// Waited on by the timer with cs_nWalletUnlockTime; notified whenever the
// deadline, the latest unlock, the stop request or the test clock changes.
std::condition_variable_any cvRelock;
std::atomic<int64_t> nMockRelockMs{0};

// The count of started threads that have not ended.
std::mutex csThreads;
std::condition_variable cvThreads;
int nThreadsRunning = 0;

// The longest single wait; a later deadline is waited for in steps.
constexpr int64_t MAX_RELOCK_WAIT_MS = 3600 * 1000;

int64_t RelockClockMs()
{
    const int64_t nMock = nMockRelockMs.load();
    return nMock != 0 ? nMock : GetTimeMillis();
}

void ThreadEnded()
{
    std::lock_guard<std::mutex> lock(csThreads);
    nThreadsRunning--;
    cvThreads.notify_all();
}

// Runs f on a detached thread counted in nThreadsRunning; false (logged)
// when the thread cannot be created.
template <typename F>
bool StartCountedThread(F f)
{
    {
        std::lock_guard<std::mutex> lock(csThreads);
        nThreadsRunning++;
    }
    try {
        std::thread([f] {
            f();
            ThreadEnded();
        }).detach();
    } catch (const std::system_error& e) {
        OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
        ThreadEnded();
        return false;
    }
    return true;
}

void ThreadTopUpKeyPool(CWallet* pwallet)
{
    RenameThread("dravel-key-top");
    if (fStopRequested)
        return;
    try {
        pwallet->TopUpKeyPool();
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "ThreadTopUpKeyPool()");
    } catch (...) {
        PrintExceptionContinue(nullptr, "ThreadTopUpKeyPool()");
    }
}

// Whether the timer of unlock number nGeneration has nothing more to do:
// stopped, replaced by a later unlock, or its relock cancelled.
bool TimerEnded(uint64_t nGeneration) EXCLUSIVE_LOCKS_REQUIRED(cs_nWalletUnlockTime)
{
    return fStopRequested || nGeneration != nRelockGeneration || nWalletUnlockTime == 0;
}

// Locks pwallet at the deadline of unlock number nGeneration unless the
// timer has ended first. It waits holding only cs_nWalletUnlockTime; once
// due it takes the wallet's cs_walletData before it (the lock order), so the
// lock never falls inside a wallet operation such as a top-up or a signature.
void ThreadCleanWalletPassphrase(CWallet* pwallet, uint64_t nGeneration)
{
    RenameThread("dravel-lock-wa");
    for (;;) {
        {
            LOCK(cs_nWalletUnlockTime);
            for (;;) {
                if (TimerEnded(nGeneration))
                    return;
                const int64_t nNow = RelockClockMs();
                if (nNow >= nWalletUnlockTime)
                    break;
                const int64_t nWait = std::min(nWalletUnlockTime - nNow, MAX_RELOCK_WAIT_MS);
                cvRelock.wait_for(cs_nWalletUnlockTime, std::chrono::milliseconds(nWait));
            }
        }
        LOCK2(pwallet->cs_walletData, cs_nWalletUnlockTime);
        if (TimerEnded(nGeneration))
            return;
        if (RelockClockMs() >= nWalletUnlockTime) {
            nWalletUnlockTime = 0;
            pwallet->Lock();
            return;
        }
    }
}

} // namespace

int64_t RelockDeadline(int64_t nNowMs, int64_t nTimeoutSeconds)
{
    if (nTimeoutSeconds <= 0)
        return nNowMs;
    int64_t nTimeoutMs = 0, nDeadline = 0;
    if (__builtin_mul_overflow(nTimeoutSeconds, int64_t{1000}, &nTimeoutMs) ||
        __builtin_add_overflow(nNowMs, nTimeoutMs, &nDeadline))
        return std::numeric_limits<int64_t>::max();
    return nDeadline;
}

bool LockWalletAndCancelRelock(CWallet& wallet)
{
    if (!wallet.IsCrypted())
        return false;
    {
        LOCK2(wallet.cs_walletData, cs_nWalletUnlockTime);
        wallet.Lock();
        if (pRelockWallet == &wallet)
            nWalletUnlockTime = 0;
    }
    cvRelock.notify_all();
    return true;
}

void StartWalletUnlockThreads(CWallet* pwallet, int64_t nTimeoutSeconds)
{
    {
        LOCK(cs_nWalletUnlockTime);
        if (fStopRequested)
            return;
        StartCountedThread([pwallet] { ThreadTopUpKeyPool(pwallet); });
        pRelockWallet = pwallet;
        nWalletUnlockTime = RelockDeadline(RelockClockMs(), nTimeoutSeconds);
        const uint64_t nGeneration = ++nRelockGeneration;
        if (!StartCountedThread([pwallet, nGeneration] { ThreadCleanWalletPassphrase(pwallet, nGeneration); }))
            nWalletUnlockTime = 0;
    }
    cvRelock.notify_all(); // the timer of an earlier unlock ends
}

void StopWalletUnlockThreads()
{
    {
        LOCK(cs_nWalletUnlockTime);
        fStopRequested = true;
    }
    cvRelock.notify_all();
    std::unique_lock<std::mutex> lock(csThreads);
    cvThreads.wait(lock, [] { return nThreadsRunning == 0; });
}

bool WaitForWalletUnlockThreads(int64_t nTimeoutMs)
{
    std::unique_lock<std::mutex> lock(csThreads);
    return cvThreads.wait_for(lock, std::chrono::milliseconds(nTimeoutMs), [] { return nThreadsRunning == 0; });
}

void SetRelockClockForTest(int64_t nMockMs)
{
    {
        LOCK(cs_nWalletUnlockTime);
        nMockRelockMs = nMockMs;
    }
    cvRelock.notify_all();
}

void ResetWalletUnlockThreadsForTest()
{
    StopWalletUnlockThreads();
    LOCK(cs_nWalletUnlockTime);
    fStopRequested = false;
    nWalletUnlockTime = 0;
    pRelockWallet = nullptr;
    nMockRelockMs = 0;
}
