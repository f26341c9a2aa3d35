#include "chain/wallet_hooks.h"

CCriticalSection cs_setpwalletRegistered;
std::set<CWalletInterface*> setpwalletRegistered;

void RegisterWallet(CWalletInterface* pwallet)
{
    LOCK(cs_setpwalletRegistered);
    setpwalletRegistered.insert(pwallet);
}

void UnregisterWallet(CWalletInterface* pwallet)
{
    LOCK(cs_setpwalletRegistered);
    setpwalletRegistered.erase(pwallet);
}

void SyncWithWallets(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        pwallet->AddToWalletIfInvolvingMe(tx, pblock, fUpdate, false);
}

void SetBestChainOnWallets(const CBlockLocator& loc)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        pwallet->SetBestChain(loc);
}

void UpdatedTransactionOnWallets(const uint256& hashTx)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        pwallet->UpdatedTransaction(hashTx);
}

void InventoryOnWallets(const uint256& hash)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        pwallet->Inventory(hash);
}

void ResendWalletTransactionsOnWallets()
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        pwallet->ResendWalletTransactions();
}

void PrintWallets(const CBlock& block)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        pwallet->PrintWallet(block);
}

bool IsFromMeOnWallets(const CTransaction& tx)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        if (pwallet->GetDebit(tx) > 0) return true;
    return false;
}

bool GetTransactionFromWallets(const uint256& hashTx, CWalletTx& wtxOut)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered)
        if (pwallet->GetTransaction(hashTx, wtxOut)) return true;
    return false;
}

bool IsSentByMeOnWallets(const uint256& hashTx)
{
    LOCK(cs_setpwalletRegistered);
    for (CWalletInterface* pwallet : setpwalletRegistered) {
        bool fSentByMe = false;
        if (pwallet->GetSentByMe(hashTx, fSentByMe))
            return fSentByMe;
    }
    return false;
}
