/*
 * Takes one or two locks by trying them over and over, running the GUI thread's events between
 * tries. Both constructors leave the loop to Serve.
 */
#include "gui/servedlock.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <thread>

namespace {

// Between two tries while nothing is posted.
constexpr auto RETRY_PAUSE = std::chrono::milliseconds(1);

// Takes cs1 and cs2 (when given) without waiting: both or neither.
bool TryBoth(CCriticalSection& cs1, CCriticalSection* pcs2) NO_THREAD_SAFETY_ANALYSIS
{
    if (!cs1.try_lock())
        return false;
    if (pcs2 == nullptr || pcs2->try_lock())
        return true;
    // False has to mean that nothing is held, because Serve runs events next and they may need
    // cs1.
    cs1.unlock();
    return false;
}

void Serve(CCriticalSection& cs1, CCriticalSection* pcs2)
{
    while (!TryBoth(cs1, pcs2)) {
        // There is no time limit: this goes on for as long as another thread keeps a lock.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::this_thread::sleep_for(RETRY_PAUSE);
    }
}

} // namespace

ServedLock::ServedLock(CCriticalSection& cs) NO_THREAD_SAFETY_ANALYSIS : pcs1(&cs), pcs2(nullptr)
{
    Serve(*pcs1, pcs2);
}

ServedLock::ServedLock(CCriticalSection& cs1, CCriticalSection& cs2) NO_THREAD_SAFETY_ANALYSIS : pcs1(&cs1),
                                                                                                  pcs2(&cs2)
{
    Serve(*pcs1, pcs2);
}

ServedLock::~ServedLock() NO_THREAD_SAFETY_ANALYSIS
{
    if (pcs2 != nullptr)
        pcs2->unlock();
    pcs1->unlock();
}
