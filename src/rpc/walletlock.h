// The main wallet's data lock around one command.
//
// The dispatcher makes one CMainWalletLock right after taking cs_main and
// keeps it for exactly the handler call, so every handler runs under cs_main
// and then the main wallet's cs_walletData (the lock order). This is the one
// place that knows which wallet that is: no main wallet exists in this build,
// so the lock holds nothing yet.
#ifndef LUMORA_RPC_WALLETLOCK_H
#define LUMORA_RPC_WALLETLOCK_H

#include "chain/chainstate.h"

class CMainWalletLock
{
public:
    // The caller holds cs_main.
    CMainWalletLock() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    ~CMainWalletLock();
    CMainWalletLock(const CMainWalletLock&) = delete;
    CMainWalletLock& operator=(const CMainWalletLock&) = delete;
};

#endif // LUMORA_RPC_WALLETLOCK_H
