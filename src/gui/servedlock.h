// Critical sections taken by the GUI thread without stalling its event
// loop. A node thread may hold cs_main or a wallet's cs_walletData while it
// waits for the window (a modal message box, the fee question: the JSON-RPC
// dispatcher holds both around every command, block acceptance holds
// cs_main while it warns of low disk space). Were the GUI thread to wait
// for such a lock, neither could go on. ServedLock instead tries the locks,
// and while one is busy serves the GUI thread's posted events (the calls
// node threads wait for, timers; never user input) and tries again.
//
// For the few GUI actions that must hold a node lock (a send, an address
// book edit). Reads that may do without (polls, cells) use TRY_LOCK and keep
// their last values instead.
#ifndef LUMORA_GUI_SERVEDLOCK_H
#define LUMORA_GUI_SERVEDLOCK_H

#include "util/sync.h"

class SCOPED_CAPABILITY ServedLock
{
public:
    // Holds cs once this returns. GUI thread.
    explicit ServedLock(CCriticalSection& cs) ACQUIRE(cs);
    // Holds cs1, then cs2 (in that order, as the lock order has them) once
    // this returns; while cs2 is busy cs1 is let go again, so the other
    // holder of cs2 may take cs1. GUI thread.
    ServedLock(CCriticalSection& cs1, CCriticalSection& cs2) ACQUIRE(cs1, cs2);
    ~ServedLock() RELEASE();
    ServedLock(const ServedLock&) = delete;
    ServedLock& operator=(const ServedLock&) = delete;

private:
    CCriticalSection* pcs1;
    CCriticalSection* pcs2; // null for one lock
};

#endif // LUMORA_GUI_SERVEDLOCK_H
