// The main wallet's relock after an unlock with a timeout (walletpassphrase):
// the deadline nWalletUnlockTime, the one way to lock the wallet that also
// cancels a pending relock, and the two threads an unlock starts (the
// key-pool top-up and the relock timer).
//
// nWalletUnlockTime is the time in milliseconds (GetTimeMillis scale) at
// which the timer locks the unlocked wallet again, 0 when no relock is
// pending. Every road that locks a wallet whose relock may be pending goes
// through LockWalletAndCancelRelock: walletlock, a failed passphrase change
// (CWallet::ChangeWalletPassphrase) and the desktop's lock. So a locked wallet
// has no deadline, and the deadline after an unlock is exactly the one its own
// timeout gives, never an older one.
//
// Threads: both are detached and counted, and use the wallet pointer they
// were started with; StopWalletUnlockThreads returns only once every one has
// ended. Shutdown calls it before it deletes the wallet. A timer woken by that
// stop ends without touching the wallet.
//
// Lock order: cs_main, the wallet's cs_walletData, cs_nWalletUnlockTime, the
// key store's cs_keyData. Every lock here is taken under the wallet's
// cs_walletData, so it never falls inside a wallet operation (a key-pool
// top-up, a signature): the timer waits holding only cs_nWalletUnlockTime
// and, once due, takes cs_walletData and then cs_nWalletUnlockTime again.
#ifndef LUMORA_WALLET_RELOCK_H
#define LUMORA_WALLET_RELOCK_H

#include "util/sync.h"

#include <cstdint>

class CWallet;

extern CCriticalSection cs_nWalletUnlockTime;
extern int64_t nWalletUnlockTime GUARDED_BY(cs_nWalletUnlockTime);

// nNowMs plus nTimeoutSeconds seconds in milliseconds, held at the int64
// maximum instead of overflowing; a timeout of 0 or below gives nNowMs (the
// wallet locks at once).
int64_t RelockDeadline(int64_t nNowMs, int64_t nTimeoutSeconds);

// Locks an encrypted wallet and, when the pending relock is this wallet's,
// cancels it (nWalletUnlockTime = 0, the waiting timer wakes and ends without
// locking), both under the wallet's cs_walletData and cs_nWalletUnlockTime.
// False, nothing changed, for a plain wallet. The caller may hold cs_main and
// the wallet's cs_walletData, not cs_nWalletUnlockTime or cs_keyData.
bool LockWalletAndCancelRelock(CWallet& wallet);

// After an unlock of pwallet with a timeout: sets the deadline
// RelockDeadline(now, nTimeoutSeconds), replacing any earlier one, and starts
// the top-up thread ("dravel-key-top": TopUpKeyPool once; an exception is
// reported under "ThreadTopUpKeyPool()" and ends that thread only) and the
// relock timer ("dravel-lock-wa": locks the wallet at the deadline through
// the same lock, unless the relock was cancelled or replaced first). A
// thread that cannot be created is logged as "Error: pthread_create()
// returned <errno>" and skipped; without the timer no deadline stays set.
// Starts nothing once StopWalletUnlockThreads has run. The caller may hold
// cs_main and the wallet's cs_walletData (the top-up waits for them).
void StartWalletUnlockThreads(CWallet* pwallet, int64_t nTimeoutSeconds);

// For shutdown, before the wallet is deleted: no thread starts from now on,
// the waiting timer is woken and ends without touching the wallet, and the
// call returns once every started thread has ended. The caller holds neither
// cs_main nor the wallet's cs_walletData.
void StopWalletUnlockThreads();

// Test hooks.
// Waits at most nTimeoutMs until every started thread has ended; true when
// none runs.
bool WaitForWalletUnlockThreads(int64_t nTimeoutMs);
// Gives the timer a fixed clock in milliseconds (0: the real clock again) and
// wakes it to look at it.
void SetRelockClockForTest(int64_t nMockMs);
// Stops and waits as StopWalletUnlockThreads, then lets threads start again
// with no deadline, no pending wallet and the real clock.
void ResetWalletUnlockThreadsForTest();

#endif // LUMORA_WALLET_RELOCK_H
