#include "node/wiring.h"

#include "net/messages.h"
#include "wallet/relock.h"
#include "wallet/wallet.h"
#include "wallet/walletflush.h"

void ConnectMainWallet()
{
    CWallet* pwallet = pwalletMain;
    SetCheckOrderKeySource([pwallet](CPubKey& key) { return pwallet->GetKeyFromPool(key, true); });
}

void StopMainWalletThreads()
{
    SetCheckOrderKeySource(nullptr);
    StopWalletUnlockThreads();
    StopWalletFlushThread();
}
