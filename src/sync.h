// Critical sections: recursive mutexes held for the length of a scope.
//
//   LOCK(cs_main);                 // waits
//   TRY_LOCK(cs_main, lockMain);   // does not wait; test lockMain
//
// Shared data is declared GUARDED_BY(cs) and functions that expect a lock to
// be held EXCLUSIVE_LOCKS_REQUIRED(cs), so clang checks every caller.
#ifndef LUMORA_SYNC_H
#define LUMORA_SYNC_H

#include "threadsafety.h"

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

// Scoped holder of a CCriticalSection; either waits for the lock or only tries.
class SCOPED_CAPABILITY CCriticalBlock
{
public:
    explicit CCriticalBlock(CCriticalSection& cs) ACQUIRE(cs) : m_cs(cs), m_owns(true) { m_cs.lock(); }
    CCriticalBlock(CCriticalSection& cs, bool fTry) ACQUIRE(cs) : m_cs(cs), m_owns(fTry ? cs.try_lock() : (cs.lock(), true)) {}
    ~CCriticalBlock() RELEASE()
    {
        if (m_owns) m_cs.unlock();
    }
    CCriticalBlock(const CCriticalBlock&) = delete;
    CCriticalBlock& operator=(const CCriticalBlock&) = delete;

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
#define TRY_LOCK(cs, name) CCriticalBlock name(cs, true)

#endif
