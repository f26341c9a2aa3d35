// Critical sections: recursive mutexes held for the length of a scope.
//
//   LOCK(cs_main);                 // waits
//   TRY_LOCK(cs_main, lockMain);   // does not wait; test lockMain:
//   if (!lockMain) return;          // guarded data only where it is true
//
// Shared data is declared GUARDED_BY(cs) and functions that expect a lock to
// be held EXCLUSIVE_LOCKS_REQUIRED(cs), so clang checks every caller.
#ifndef LUMORA_UTIL_SYNC_H
#define LUMORA_UTIL_SYNC_H

#include "util/threadsafety.h"

#include <mutex>

class CAPABILITY("mutex") CCriticalSection
{
public:
    CCriticalSection() = default;
    CCriticalSection(const CCriticalSection&) = delete;
    CCriticalSection& operator=(const CCriticalSection&) = delete;

    void lock() ACQUIRE() { m_mutex.lock(); }
    void unlock() RELEASE() { m_mutex.unlock(); }
    bool try_lock() TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// Scoped holder of a CCriticalSection: either waits for the lock (LOCK), or
// starts deferred and only tries (TRY_LOCK, through TryEnter).
class SCOPED_CAPABILITY CCriticalBlock
{
public:
    explicit CCriticalBlock(CCriticalSection& cs) ACQUIRE(cs) : m_cs(cs), m_owns(true) { m_cs.lock(); }
    // Holds nothing yet; TryEnter may take the lock.
    CCriticalBlock(CCriticalSection& cs, std::defer_lock_t) LOCKS_EXCLUDED(cs) : m_cs(cs), m_owns(false) {}
    ~CCriticalBlock() RELEASE()
    {
        if (m_owns) m_cs.unlock();
    }
    CCriticalBlock(const CCriticalBlock&) = delete;
    CCriticalBlock& operator=(const CCriticalBlock&) = delete;

    // Takes the lock when it is free (or already held by this thread) without
    // waiting; true when this block now holds it. Call at most once.
    bool TryEnter() TRY_ACQUIRE(true)
    {
        m_owns = m_cs.try_lock();
        return m_owns;
    }

    explicit operator bool() const { return m_owns; }

private:
    CCriticalSection& m_cs;
    bool m_owns;
};

#define LUMORA_CONCAT_(a, b) a##b
#define LUMORA_CONCAT(a, b) LUMORA_CONCAT_(a, b)
#define LOCK(cs) CCriticalBlock LUMORA_CONCAT(criticalblock, __LINE__)(cs)
#define LOCK2(cs1, cs2) \
    CCriticalBlock LUMORA_CONCAT(criticalblock1_, __LINE__)(cs1); \
    CCriticalBlock LUMORA_CONCAT(criticalblock2_, __LINE__)(cs2)
// Declares the bool name: true when the lock was taken. The analysis knows
// the lock is held only where name was tested true, so touching guarded data
// after an unchecked TRY_LOCK is a compile error under -Wthread-safety.
#define TRY_LOCK(cs, name)                                                        \
    CCriticalBlock LUMORA_CONCAT(name, _block)(cs, std::defer_lock);              \
    const bool name = LUMORA_CONCAT(name, _block).TryEnter()

#endif
