#include "rpc/walletlock.h"

#include "wallet/wallet.h"

// The lock is taken conditionally (there may be no wallet), which the
// compiler's lock analysis cannot follow; the constructor and destructor pair
// it exactly.
CMainWalletLock::CMainWalletLock() NO_THREAD_SAFETY_ANALYSIS
{
    if (pwalletMain != nullptr) {
        pcs = &pwalletMain->cs_walletData;
        pcs->lock();
    }
}

CMainWalletLock::~CMainWalletLock() NO_THREAD_SAFETY_ANALYSIS
{
    if (pcs != nullptr)
        pcs->unlock();
}
