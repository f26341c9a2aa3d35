/*
 * Keeps the set of registered wallets and passes chain events and queries on to them. Each
 * forwarding function first takes a copy of the set through RegisteredWallets, then calls the
 * wallets from that copy with cs_setpwalletRegistered already released. Events go to the whole
 * list, while queries stop at the first wallet that settles the answer.
 */
#include "chain/wallet_hooks.h"

CCriticalSection cs_setpwalletRegistered;
std::set<CWalletInterface*> setpwalletRegistered;

namespace {

// The wallets a walk visits, in set order. The caller holds cs_main, so the
// list stays valid (no wallet is unregistered) while it walks.
std::vector<CWalletInterface*> RegisteredWallets() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    LOCK(cs_setpwalletRegistered);
    return std::vector<CWalletInterface*>(setpwalletRegistered.begin(), setpwalletRegistered.end());
}

} // namespace

void RegisterWallet(CWalletInterface* pwallet)
{
    LOCK2(cs_main, cs_setpwalletRegistered);
    setpwalletRegistered.insert(pwallet);
}

void UnregisterWallet(CWalletInterface* pwallet)
{
    // A walk runs on a copied list, so cs_setpwalletRegistered alone would not stop it from
    // calling a wallet just removed; cs_main does.
    LOCK2(cs_main, cs_setpwalletRegistered);
    setpwalletRegistered.erase(pwallet);
}

void SyncWithWallets(const CTransaction& tx, const CBlock* pblock, bool fUpdate)
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        pwallet->AddToWalletIfInvolvingMe(tx, pblock, fUpdate, false);
}

void SetBestChainOnWallets(const CBlockLocator& loc)
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        pwallet->SetBestChain(loc);
}

void UpdatedTransactionOnWallets(const uint256& hashTx)
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        pwallet->UpdatedTransaction(hashTx);
}

void InventoryOnWallets(const uint256& hash)
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        pwallet->Inventory(hash);
}

void ResendWalletTransactionsOnWallets()
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        pwallet->ResendWalletTransactions();
}

void PrintWallets(const CBlock& block)
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        pwallet->PrintWallet(block);
}

bool IsFromMeOnWallets(const CTransaction& tx)
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        if (pwallet->GetDebit(tx) > 0) return true;
    return false;
}

bool GetTransactionFromWallets(const uint256& hashTx, CWalletTx& wtxOut)
{
    for (CWalletInterface* pwallet : RegisteredWallets())
        if (pwallet->GetTransaction(hashTx, wtxOut)) return true;
    return false;
}

bool IsSentByMeOnWallets(const uint256& hashTx)
{
    for (CWalletInterface* pwallet : RegisteredWallets()) {
        bool fSentByMe = false;
        // The first wallet holding the transaction decides, even when its flag is false; later
        // wallets are asked only if this one lacks it.
        if (pwallet->GetSentByMe(hashTx, fSentByMe))
            return fSentByMe;
    }
    return false;
}

bool AnyWalletRegistered()
{
    // Reads the set directly and calls no wallet, so cs_main is not needed.
    LOCK(cs_setpwalletRegistered);
    return !setpwalletRegistered.empty();
}
