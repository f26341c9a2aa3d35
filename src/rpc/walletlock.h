// The main wallet's data lock around one command.
//
// The dispatcher makes one CMainWalletLock right after taking cs_main and
// keeps it for exactly the handler call, so every handler runs under cs_main
// and then the main wallet's cs_walletData (the lock order). This is the one
// place that knows which wallet that is: pwalletMain, when there is one (a
// node started without a wallet, or a test, runs the commands without it).
#ifndef LUMORA_RPC_WALLETLOCK_H
#define LUMORA_RPC_WALLETLOCK_H

#include "chain/chainstate.h"

class CCriticalSection;

class CMainWalletLock
{
public:
    // The caller holds cs_main; pwalletMain does not change while it does.
    CMainWalletLock() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    ~CMainWalletLock();
    CMainWalletLock(const CMainWalletLock&) = delete;
    CMainWalletLock& operator=(const CMainWalletLock&) = delete;

private:
    CCriticalSection* pcs = nullptr;
};

#endif // LUMORA_RPC_WALLETLOCK_H
