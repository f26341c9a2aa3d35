/*
 * Binds the main wallet into the key source and miner switch hooks at start-up, and clears both at
 * shutdown before stopping the wallet's threads.
 */
#include "node/wiring.h"

#include "mining/miner.h"
#include "net/messages.h"
#include "net/start.h"
#include "wallet/relock.h"
#include "wallet/wallet.h"
#include "wallet/walletflush.h"

void ConnectMainWallet()
{
    // The lambdas keep this pointer, not the global, so they must be unhooked before the wallet is
    // deleted.
    CWallet* pwallet = pwalletMain;
    SetCheckOrderKeySource([pwallet](CPubKey& key) { return pwallet->GetKeyFromPool(key, true); });
    SetMinerSwitch([pwallet](bool fGenerate) { GenerateDravels(fGenerate, pwallet); });
}

void StopMainWalletThreads()
{
    SetCheckOrderKeySource(nullptr);
    SetMinerSwitch(nullptr);
    StopWalletUnlockThreads();
    StopWalletFlushThread();
}
