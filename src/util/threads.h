// The running-thread counters by which shutdown waits for the node's threads,
// the sleep those threads use, and the start of a detached thread.
//
// Each counter says how many threads of its kind are inside their work loop
// and not merely sleeping or waiting; a loop gives its count back around its
// long sleeps and blocking waits so that shutdown can finish meanwhile. The
// counters are atomic, so any thread may change or read them without a lock;
// a kind's own rules (for example the JSON-RPC connection lock) say who
// changes it. A loop that gives its count back around a sleep takes it again
// before it looks at fShutdown, so a shutdown that has seen the counters at 0
// never overlaps that loop's work.
#ifndef LUMORA_UTIL_THREADS_H
#define LUMORA_UTIL_THREADS_H

#include <atomic>
#include <cstdint>
#include <functional>

// The index into vnThreadsRunning.
enum ThreadKind
{
    TK_SOCKET_HANDLER = 0,     // socket handler
    TK_OPEN_CONNECTIONS = 1,   // outbound connections
    TK_MESSAGE_HANDLER = 2,    // message handler
    TK_MINER = 3,              // miner threads
    TK_RPC_LISTENER = 4,       // JSON-RPC listener
    TK_UPNP = 5,               // UPnP mapping
    TK_DNS_SEED = 6,           // DNS seed
    TK_ADDED_CONNECTIONS = 7,  // added-node connections
    TK_DUMP_ADDRESSES = 8,     // address dump
    TK_RPC_HANDLER = 9,        // JSON-RPC connection handlers
    TK_IRC_SEED = 10,          // IRC seeding (counted for its whole run)
    TK_EXTERNAL_IP = 11,       // external-address discovery (counted for its whole run)
};

constexpr int THREAD_KIND_COUNT = 12;

// Running threads per ThreadKind; all 0 before main runs. Read anywhere;
// changed only through CThreadCount.
extern std::atomic<int> vnThreadsRunning[THREAD_KIND_COUNT];

// Threads StartDetachedThread created that have not counted themselves yet.
// StopNode waits for them too, so that a thread started just before a stop
// cannot begin its work after the stop has seen every counter at 0.
extern std::atomic<int> nThreadsStarting;
// A thread started by StartDetachedThread calls this right after it has
// counted itself (CThreadCount does): from then on its own counter stands
// for it. Does nothing on other threads and on a second call.
void NoteThreadCounted();

// The one way to change vnThreadsRunning: one count of kind, changed for the
// life of the object (or until End) in one of three ways.
//   SELF      counts the calling thread, and ends its pending start
//             (NoteThreadCounted);
//   STARTING  counts a thread the caller is about to create: the object is
//             moved into that thread, which keeps it to its very last step
//             (a creation that fails destroys it, and the count with it);
//   GIVE_BACK gives the calling thread's count back around a sleep or a
//             blocking wait, so that shutdown need not wait for it; the
//             count is taken again at the end, before the thread looks at
//             fShutdown.
// Move-only; a moved-from object changes nothing more.
class CThreadCount
{
public:
    enum Mode { SELF, STARTING, GIVE_BACK };

    explicit CThreadCount(ThreadKind kindIn, Mode mode = SELF);
    ~CThreadCount() { End(); }
    CThreadCount(CThreadCount&& other) noexcept;
    CThreadCount& operator=(CThreadCount&&) = delete;
    CThreadCount(const CThreadCount&) = delete;
    CThreadCount& operator=(const CThreadCount&) = delete;

    // Undoes the object's change now; nothing on a second call.
    void End();

private:
    ThreadKind kind;
    int nDelta; // +1 while counting, -1 while giving back, 0 once ended
};

// Sleeps nMilliseconds, or less when fShutdown is set meanwhile (StopNode
// wakes every sleeper at once; a flag set elsewhere is seen within 100 ms).
// False when fShutdown was set before or during the sleep.
bool SleepUnlessShutdown(int64_t nMilliseconds);
// Wakes every thread in SleepUnlessShutdown; call after setting fShutdown.
void WakeSleepingThreads();

// Threads StartDetachedThread created whose function has not returned yet.
extern std::atomic<int> nThreadsAlive;

// Starts fn on a detached thread, counted in nThreadsStarting until it counts
// itself or fn returns, and in nThreadsAlive until fn returns. When the thread cannot be created, logs
// "Error: pthread_create() returned %d\n" with the error code, then
// pszFailure (a whole line) unless it is null, and returns false.
bool StartDetachedThread(std::function<void()> fn, const char* pszFailure);

// How a counted thread entry handles an exception of unknown type escaping
// its loop: rethrow it as it is, or report it (without exception details)
// and rethrow. Standard exceptions are always reported, then rethrown; the
// process ends either way. The counter is given back first in every case.
enum class UnknownException { RETHROW, REPORT };

// The common part of the counted thread entries: counts the thread as kind
// (CThreadCount), runs fnLoop, gives the count back and logs pszExitLine (a
// whole line).
// pszReport names the entry in exception reports.
void RunCountedThread(ThreadKind kind, const char* pszReport, UnknownException unknown, const char* pszExitLine,
                      const std::function<void()>& fnLoop);

#endif // LUMORA_UTIL_THREADS_H
