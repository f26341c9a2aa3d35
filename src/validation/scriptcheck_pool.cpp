// The pool of script-check threads and its batches (validation/scriptcheck.h).
#include "validation/scriptcheck.h"

#include "util/log.h"
#include "util/system.h"

#include <algorithm>
#include <optional>
#include <system_error>

namespace {

// The most workers a pool runs.
constexpr int MAX_SCRIPT_CHECK_THREADS = 15;

} // namespace

CScriptCheckPool::~CScriptCheckPool() { Stop(); }

int CScriptCheckPool::Start(int nWorkers)
{
    CScriptCheckLock control(m_controlMutex);
    StopWorkers();
    // A request for 20 gives 15 workers, and -3 gives none.
    nWorkers = std::clamp(nWorkers, 0, MAX_SCRIPT_CHECK_THREADS);
    for (int i = 0; i < nWorkers; i++) {
        try {
            m_vThreads.emplace_back([this] { WorkerMain(); });
        } catch (const std::system_error& e) {
            OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
            break;
        }
    }
    CScriptCheckLock lock(m_mutex);
    // Counts the threads that really started: if the fourth creation fails, the value is 3.
    m_nWorkers = static_cast<int>(m_vThreads.size());
    return m_nWorkers;
}

void CScriptCheckPool::Stop()
{
    CScriptCheckLock control(m_controlMutex);
    StopWorkers();
}

void CScriptCheckPool::StopWorkers()
{
    {
        CScriptCheckLock lock(m_mutex);
        // Set under m_mutex, so a worker cannot test the flag, miss the notification and then
        // sleep. The mutex is released before the joins because workers need it to leave their
        // loop.
        m_fStop = true;
    }
    m_cvWork.notify_all();
    for (std::thread& thread : m_vThreads)
        thread.join();
    m_vThreads.clear();
    CScriptCheckLock lock(m_mutex);
    // Cleared only after every join; earlier, a worker could miss the stop and its join would
    // never return. A later Start needs it false.
    m_fStop = false;
    m_nWorkers = 0;
}

int CScriptCheckPool::Workers()
{
    CScriptCheckLock lock(m_mutex);
    return m_nWorkers;
}

void CScriptCheckPool::WorkerMain()
{
    RenameThread("lumora-scriptch");
    {
        CScriptCheckLock lock(m_mutex);
        while (!m_fStop) {
            // The mutex stays held from a false RunOne until the wait releases it, so checks added
            // in between cannot go unnoticed.
            if (!RunOne())
                lock.Wait(m_cvWork);
        }
    }
    OutputDebugStringF("ThreadScriptCheck exited\n");
}

bool CScriptCheckPool::RunOne()
{
    // Checks are claimed in order, so once a failure is known every
    // unclaimed check comes after it and cannot change the result.
    if (m_nNext >= m_checks.size() || m_failure.Failed())
        return false;
    const size_t nIndex = m_nNext++;
    // The reference outlives the unlock below because the batch destructor clears the deque only
    // once m_nRunning is 0.
    const CScriptCheck& check = m_checks[nIndex];
    m_nRunning++;

    m_mutex.unlock();
    ScriptCheckResult result = ScriptCheckResult::Invalid;
    std::exception_ptr pException;
    // An exception must not escape here: it would end a worker's thread function, and m_nRunning
    // would never be counted down.
    try {
        result = check();
    } catch (...) {
        pException = std::current_exception();
    }
    m_mutex.lock();

    m_nRunning--;
    // The lowest index wins, whatever the finishing order. If check 7 fails first and check 4
    // later, 4 replaces 7; the other way round, 7 is ignored. NONE is the largest size_t, so the
    // first failure is always recorded.
    if ((pException || result != ScriptCheckResult::Valid) && nIndex < m_failure.nIndex) {
        m_failure.nIndex = nIndex;
        m_failure.result = result;
        m_failure.pException = pException;
    }
    if (m_nRunning == 0)
        m_cvIdle.notify_all();
    return true;
}

// Holds m_batchMutex for the batch's whole life, so a second batch on the same pool blocks here
// until the first is destroyed.
CScriptCheckBatch::CScriptCheckBatch(CScriptCheckPool& pool) : m_pool(pool), m_batchLock(pool.m_batchMutex) {}

CScriptCheckBatch::~CScriptCheckBatch()
{
    CScriptCheckLock lock(m_pool.m_mutex);
    // Marks every remaining check as claimed, so RunOne starts nothing more while the running ones
    // finish.
    m_pool.m_nNext = m_pool.m_checks.size();
    while (m_pool.m_nRunning > 0)
        lock.Wait(m_pool.m_cvIdle);
    m_pool.m_checks.clear();
    m_pool.m_nNext = 0;
    m_pool.m_failure = CScriptCheckFailure();
}

void CScriptCheckBatch::Add(std::vector<CScriptCheck>&& vChecks)
{
    if (vChecks.empty())
        return;
    int nWorkers;
    {
        CScriptCheckLock lock(m_pool.m_mutex);
        for (CScriptCheck& check : vChecks)
            m_pool.m_checks.push_back(std::move(check));
        nWorkers = m_pool.m_nWorkers;
    }
    // Wakes as many workers as there are new checks, not all of them.
    if (vChecks.size() >= static_cast<size_t>(nWorkers)) {
        // Moving the elements out leaves vChecks its size, so the count still holds. With 8
        // workers, 3 checks wake 3 and 8 or more wake all.
        m_pool.m_cvWork.notify_all();
    } else {
        for (size_t i = 0; i < vChecks.size(); i++)
            m_pool.m_cvWork.notify_one();
    }
}

CScriptCheckFailure CScriptCheckBatch::Wait()
{
    CScriptCheckLock lock(m_pool.m_mutex);
    while (true) {
        if (m_pool.RunOne())
            continue;
        // A known failure alone does not end the wait: a check still running has a lower index if
        // it was claimed earlier, and may replace it.
        if (m_pool.m_nRunning == 0)
            break;
        lock.Wait(m_pool.m_cvIdle);
    }
    return m_pool.m_failure;
}

bool CScriptCheckBatch::Report(const CScriptCheckFailure& failure)
{
    if (failure.pException)
        std::rethrow_exception(failure.pException);
    // A copy lets the report run without m_mutex. The failure must come from this batch while it
    // is open; for an index of NONE, at() throws.
    std::optional<CScriptCheck> check;
    {
        CScriptCheckLock lock(m_pool.m_mutex);
        check.emplace(m_pool.m_checks.at(failure.nIndex));
    }
    return check->Report(failure.result);
}

CScriptCheckPool& ScriptCheckPool()
{
    static CScriptCheckPool pool;
    return pool;
}

int DefaultScriptCheckThreads()
{
    const int nHardware = static_cast<int>(std::thread::hardware_concurrency());
    // 8 hardware threads give 7 and 32 give 15; an unknown count, reported as 0, becomes -1 and is
    // clamped to 0.
    return std::clamp(nHardware - 1, 0, MAX_SCRIPT_CHECK_THREADS);
}
