// The wallet flush thread and its start and stop.
#include "wallet/walletflush.h"

#include "db/db.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/system.h"
#include "util/time.h"
#include "wallet/walletdb.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// The one flush thread of the process. csFlushThread guards the thread
// object and the stop request; fOneThread is set by the first start.
std::mutex csFlushThread;
std::condition_variable cvFlushThread;
// Remains set after a stop. A thread started later would see it at its first wait and end at once;
// ResetWalletFlushForTest clears it.
bool fStopFlush = false;
bool fOneThread = false;

// The thread, stopped and joined at the latest when the process exits (a
// process that ends without Shutdown must not end on a joinable thread).
class CFlushThreadHolder
{
public:
    ~CFlushThreadHolder()
    {
        {
            std::lock_guard<std::mutex> lock(csFlushThread);
            fStopFlush = true;
        }
        // Notified and joined with the mutex released: the waiting thread must take csFlushThread
        // again to wake up, so joining under the lock would deadlock.
        cvFlushThread.notify_all();
        if (thread.joinable())
            thread.join();
    }
    std::thread thread;
};
// Declared after the mutex and the condition variable, hence destroyed before them, so its
// destructor can still use both.
CFlushThreadHolder flushThread;

constexpr std::chrono::milliseconds FLUSH_CYCLE{500};

} // namespace

// The counts start out equal, so nothing is flushed until the counter moves. nLastFlushed reads
// nLastSeen, which must therefore stay declared before it.
CWalletFlusher::CWalletFlusher(const std::string& strWalletFileIn)
    : strWalletFile(strWalletFileIn), nLastSeen(nWalletDBUpdated.load(std::memory_order_relaxed)),
      nLastFlushed(nLastSeen), nLastWalletUpdate(GetTime())
{
}

bool CWalletFlusher::Cycle()
{
    const unsigned int nUpdated = nWalletDBUpdated.load(std::memory_order_relaxed);
    if (nLastSeen != nUpdated) {
        nLastSeen = nUpdated;
        nLastWalletUpdate = GetTime();
    }
    // A change seen at second 100 is flushed from 102 on; another one seen at 101 moves that to
    // 103.
    if (nLastFlushed == nUpdated || GetTime() - nLastWalletUpdate < 2)
        return false;

    // Does not wait for a busy environment. Early returns leave nLastFlushed unchanged, so the
    // next cycle tries again.
    TRY_LOCK(drvdb.cs_dbEnvironment, lockDb);
    if (!lockDb)
        return false;
    int nRefCount = 0;
    for (const auto& entry : drvdb.mapFileUses)
        nRefCount += entry.second;
    if (nRefCount != 0 || fShutdown)
        return false;
    const auto mi = drvdb.mapFileUses.find(strWalletFile);
    if (mi == drvdb.mapFileUses.end())
        return false;

    OutputDebugStringF("Flushing wallet.dat\n");
    const int64_t nStart = GetTimeMillis();
    try {
        drvdb.CloseDb(strWalletFile);
        drvdb.CheckpointLSN(strWalletFile);
    } catch (const DbException& e) {
        OutputDebugStringF("Flushing wallet.dat failed: %s (%d); trying again\n", e.what(), e.get_errno());
        return false;
    }
    drvdb.mapFileUses.erase(mi);
    // Read again, because the counter may have moved since the sample at the top.
    nLastFlushed = nWalletDBUpdated.load(std::memory_order_relaxed);
    OutputDebugStringF("Flushed wallet.dat %lldms\n", static_cast<long long>(GetTimeMillis() - nStart));
    return true;
}

namespace {

void ThreadFlushWalletDB2(const std::string& strWalletFile)
{
    if (!GetBoolArg("-flushwallet", true))
        return;
    CWalletFlusher flusher(strWalletFile);
    while (!fShutdown) {
        {
            std::unique_lock<std::mutex> lock(csFlushThread);
            // Serves as both the pause and the stop check. The predicate catches a stop requested
            // before the wait began, and the lock is released before Cycle runs.
            if (cvFlushThread.wait_for(lock, FLUSH_CYCLE, [] { return fStopFlush; }))
                return;
        }
        try {
            flusher.Cycle();
        } catch (const std::exception& e) {
            // An exception leaving the thread function would end the process, so it is logged and
            // the loop goes on.
            PrintExceptionContinue(&e, "ThreadFlushWalletDB()");
        }
    }
}

} // namespace

void ThreadFlushWalletDB(const std::string& strWalletFile)
{
    RenameThread("lumora-wallet");
    ThreadFlushWalletDB2(strWalletFile);
    OutputDebugStringF("ThreadFlushWalletDB exited\n");
}

bool StartWalletFlushThread(const std::string& strWalletFile)
{
    std::lock_guard<std::mutex> lock(csFlushThread);
    // A later call succeeds without starting anything, and its file name is ignored. A failed
    // start leaves the flag clear, so the caller may try again.
    if (fOneThread)
        return true;
    try {
        flushThread.thread = std::thread(ThreadFlushWalletDB, strWalletFile);
    } catch (const std::system_error& e) {
        OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
        return false;
    }
    fOneThread = true;
    return true;
}

void StopWalletFlushThread()
{
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(csFlushThread);
        fStopFlush = true;
        // Moving the thread out under the lock gives it to one caller, so two concurrent stops
        // cannot join it twice. The holder's destructor then finds nothing to join.
        thread.swap(flushThread.thread);
    }
    cvFlushThread.notify_all();
    if (thread.joinable())
        thread.join();
}

void ResetWalletFlushForTest()
{
    // The old thread must have ended before the flag is cleared, or it could miss the stop.
    StopWalletFlushThread();
    std::lock_guard<std::mutex> lock(csFlushThread);
    fStopFlush = false;
    fOneThread = false;
}
