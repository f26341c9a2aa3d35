// The relock deadline.
#include "wallet/relock.h"

CCriticalSection cs_nWalletUnlockTime;
int64_t nWalletUnlockTime = 0;
