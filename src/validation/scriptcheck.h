// The input-script checks of block connection and the process-wide pool of
// threads that runs them.
//
// ConnectInputs, serving a block, hands each input's script check to the
// caller as a CScriptCheck instead of running it; ConnectBlock collects them
// in a CScriptCheckBatch on the pool and waits for the batch before it
// writes anything. The batch reports the first failing check in the order
// the checks were added (block order), so the verdict is the one of checking
// the inputs one after another.
//
// Threads: the pool's workers run checks only. A check reads its own copy of
// the spent output's script and the spending transaction, which the caller
// keeps alive and unchanged until the batch is done; workers take no chain
// lock and touch no chain state (the signature cache has its own lock).
// The batch's owner (ConnectBlock, under cs_main) is the only thread that
// adds, waits and reports.
#ifndef LUMORA_VALIDATION_SCRIPTCHECK_H
#define LUMORA_VALIDATION_SCRIPTCHECK_H

#include "primitives/script.h"
#include "util/threadsafety.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class CTransaction;

// What checking one input's scripts found.
enum class ScriptCheckResult {
    Valid,
    // Fails under the strict pay-to-script-hash rule, passes without it.
    FailsStrictOnly,
    Invalid,
};

// The script check of input nIn of a transaction: its signature script run
// against the spent output's script, with the strict pay-to-script-hash rule
// or without. Holds a copy of the spent output's script and a pointer to
// the spending transaction, which must outlive the check.
class CScriptCheck
{
public:
    // pscriptPubKey (copied) is the spent output's script; null stands for
    // an input whose spent output is not in the previous transaction it was
    // given (the check then always fails, as VerifySignature does).
    CScriptCheck(const CTransaction& txTo, unsigned int nIn, const CScript* pscriptPubKey,
                 bool fStrictPayToScriptHash);

    // Runs the check. Thread-safe; never changes the transaction. Every
    // failure of the scripts is a result; it throws only what the
    // interpreter lets through (std::bad_alloc: no verdict).
    ScriptCheckResult operator()() const;

    // Logs the refusal of result (not Valid) as ConnectInputs logs it and
    // adds its score to the transaction: "ConnectInputs() : %s P2SH
    // VerifySignature failed" without a score, or "ConnectInputs() : %s
    // VerifySignature failed" with 100. Always false. Only the batch's owner
    // calls it, with no check of the transaction running.
    bool Report(ScriptCheckResult result) const;

private:
    const CTransaction* m_ptxTo;
    unsigned int m_nIn;
    bool m_fFound;
    CScript m_scriptPubKey;
    bool m_fStrictPayToScriptHash;
};

// A plain mutex that clang's thread-safety analysis knows, and its scoped
// holder, which condition variables can wait on.
class CAPABILITY("mutex") CScriptCheckMutex
{
public:
    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }

private:
    friend class CScriptCheckLock;
    std::mutex m_mutex;
};

class SCOPED_CAPABILITY CScriptCheckLock
{
public:
    explicit CScriptCheckLock(CScriptCheckMutex& mutex) ACQUIRE(mutex) : m_lock(mutex.m_mutex) {}
    ~CScriptCheckLock() RELEASE() {}
    CScriptCheckLock(const CScriptCheckLock&) = delete;
    CScriptCheckLock& operator=(const CScriptCheckLock&) = delete;

    // Blocks until cv is notified (or wakes spuriously), the lock released
    // meanwhile and held again on return.
    void Wait(std::condition_variable& cv) { cv.wait(m_lock); }

private:
    std::unique_lock<std::mutex> m_lock;
};

// The first failing check of a batch, if any: its index in the batch, and
// either its result or the exception it threw.
struct CScriptCheckFailure {
    static constexpr size_t NONE = static_cast<size_t>(-1);
    size_t nIndex = NONE;
    ScriptCheckResult result = ScriptCheckResult::Valid;
    std::exception_ptr pException;

    bool Failed() const { return nIndex != NONE; }
};

// Worker threads that run the checks of one batch at a time, together with
// the thread that waits for the batch. With no workers the waiting thread
// runs every check itself.
class CScriptCheckPool
{
public:
    CScriptCheckPool() = default;
    // Stops the workers.
    ~CScriptCheckPool();
    CScriptCheckPool(const CScriptCheckPool&) = delete;
    CScriptCheckPool& operator=(const CScriptCheckPool&) = delete;

    // Stops any running workers, then starts nWorkers (clamped to 0..15).
    // A thread that cannot be created is logged and left out. The number of
    // workers now running.
    int Start(int nWorkers) LOCKS_EXCLUDED(m_controlMutex, m_mutex);
    // Asks the workers to stop and joins them; each finishes the check it
    // is running first. A batch in progress goes on, checked by its owner
    // alone. Idempotent.
    void Stop() LOCKS_EXCLUDED(m_controlMutex, m_mutex);
    int Workers() LOCKS_EXCLUDED(m_mutex);

private:
    friend class CScriptCheckBatch;

    void WorkerMain() LOCKS_EXCLUDED(m_mutex);
    // Claims the next check that is still worth running (none beyond a
    // known failure) and runs it with m_mutex released meanwhile (the
    // caller's holder is relocked before return); false when there is none.
    bool RunOne() EXCLUSIVE_LOCKS_REQUIRED(m_mutex);

    void StopWorkers() EXCLUSIVE_LOCKS_REQUIRED(m_controlMutex) LOCKS_EXCLUDED(m_mutex);

    // Start and Stop, one at a time.
    CScriptCheckMutex m_controlMutex;
    std::vector<std::thread> m_vThreads GUARDED_BY(m_controlMutex);

    // One batch at a time.
    std::mutex m_batchMutex;

    CScriptCheckMutex m_mutex;
    std::condition_variable m_cvWork; // a check to claim, or stop
    std::condition_variable m_cvIdle; // a claimed check finished
    bool m_fStop GUARDED_BY(m_mutex) = false;
    int m_nWorkers GUARDED_BY(m_mutex) = 0;
    // The open batch's checks; references to elements stay valid as more
    // are added. Elements are not changed once added.
    std::deque<CScriptCheck> m_checks GUARDED_BY(m_mutex);
    size_t m_nNext GUARDED_BY(m_mutex) = 0;     // first unclaimed check
    size_t m_nRunning GUARDED_BY(m_mutex) = 0;  // claimed, not finished
    CScriptCheckFailure m_failure GUARDED_BY(m_mutex);
};

// One block's checks on the pool, from construction to Wait (or
// destruction): checks are added in block order and may start at once;
// Wait runs what is left on the calling thread alongside the workers and
// returns the first failure in the order of adding. Checks after a known
// failure are skipped (they cannot change the result). The destructor
// waits until no check runs any more, so nothing outlives the batch's
// owner, also when an exception leaves it.
class CScriptCheckBatch
{
public:
    explicit CScriptCheckBatch(CScriptCheckPool& pool);
    ~CScriptCheckBatch();
    CScriptCheckBatch(const CScriptCheckBatch&) = delete;
    CScriptCheckBatch& operator=(const CScriptCheckBatch&) = delete;

    void Add(std::vector<CScriptCheck>&& vChecks);
    // Returns once every check added is run or skipped and no thread runs
    // one. The batch stays open: more may be added and waited for.
    CScriptCheckFailure Wait();
    // The verdict of failure (a result of Wait): the exception its check
    // threw, rethrown, or the check's refusal (CScriptCheck::Report).
    bool Report(const CScriptCheckFailure& failure);

private:
    CScriptCheckPool& m_pool;
    std::unique_lock<std::mutex> m_batchLock;
};

// The pool that block connection uses.
CScriptCheckPool& ScriptCheckPool();

// Workers for this machine: its hardware threads minus one (the caller is
// the last), at most 15; 0 when the count is unknown.
int DefaultScriptCheckThreads();

#endif // LUMORA_VALIDATION_SCRIPTCHECK_H
