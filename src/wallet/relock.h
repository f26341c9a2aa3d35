// The main wallet's relock deadline after an unlock with a timeout.
//
// nWalletUnlockTime is the time in milliseconds (GetTimeMillis scale) at
// which the unlocked wallet is locked again, 0 when no relock is pending.
// Readers and writers hold cs_nWalletUnlockTime.
//
// Lock order: cs_main, the wallet's cs_walletData, cs_nWalletUnlockTime, the
// key store's cs_keyData.
#ifndef LUMORA_WALLET_RELOCK_H
#define LUMORA_WALLET_RELOCK_H

#include "util/sync.h"

#include <cstdint>

extern CCriticalSection cs_nWalletUnlockTime;
extern int64_t nWalletUnlockTime GUARDED_BY(cs_nWalletUnlockTime);

#endif // LUMORA_WALLET_RELOCK_H
