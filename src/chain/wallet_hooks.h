// The chain's side of the wallets: the calls the chain makes on every
// registered wallet, the set of registered wallets and the functions that
// forward one chain event to all of them.
//
// Ownership: the set holds plain pointers. The chain never owns, copies or
// deletes a registered wallet; whoever registers a wallet unregisters it
// before destroying it (start-up registers the main wallet right after
// loading it; shutdown unregisters it after the network threads stopped).
//
// Locking: every walk over the set and every change of it runs under
// cs_main, so a wallet stays registered, and alive, for the whole of a walk
// that reached it. cs_setpwalletRegistered guards the set itself and is
// innermost: it is held only to change the set or to take the list a walk
// visits, never while a wallet is called, so a caller may hold a wallet's
// lock (the JSON-RPC handlers do) and no lock order runs through the
// registry. The forwarding functions take cs_setpwalletRegistered
// themselves; their callers hold cs_main.
#ifndef LUMORA_CHAIN_WALLET_HOOKS_H
#define LUMORA_CHAIN_WALLET_HOOKS_H

#include "chain/chainstate.h"
#include "chain/txmempool.h"
#include "util/sync.h"

#include <cstdint>
#include <set>
#include <vector>

class CBlock;
class CBlockLocator;
class CTransaction;
class CWalletTx;
class uint256;

// What the chain, the memory pool and the network call on a wallet. The
// wallet implements it; every call takes the wallet's own lock inside.
class CWalletInterface
{
public:
    CWalletInterface() = default;
    CWalletInterface(const CWalletInterface&) = delete;
    CWalletInterface& operator=(const CWalletInterface&) = delete;
    virtual ~CWalletInterface() = default;

    // Stores tx (with the Merkle branch of pblock, NULL for a loose
    // transaction) when it involves the wallet, or when the wallet holds it
    // and fUpdate is set; otherwise refreshes the spent flags of the coins
    // it spends. fFindBlock has no effect. Callers ignore the result.
    virtual bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate,
                                          bool fFindBlock) = 0;
    // Records the new best chain position ("bestblock").
    virtual void SetBestChain(const CBlockLocator& loc) = 0;
    // Tells the user interface that the wallet transaction hashTx (if the
    // wallet holds it) changed.
    virtual void UpdatedTransaction(const uint256& hashTx) = 0;
    // Total value of the wallet's own outputs that tx spends (0 for none).
    // Throws std::runtime_error when a running sum leaves the amount range.
    virtual int64_t GetDebit(const CTransaction& tx) const = 0;
    // Counts one request for hash when the wallet tracks it.
    virtual void Inventory(const uint256& hash) = 0;
    // Relays the wallet's unconfirmed transactions when its own timer says so.
    virtual void ResendWalletTransactions() = 0;
    // Copies the wallet transaction hashTx into wtxOut; false when absent.
    virtual bool GetTransaction(const uint256& hashTx, CWalletTx& wtxOut) const = 0;
    // GetTransaction's answer, and when true the transaction's fSentByMe
    // flag (this wallet created and sent it) in fSentByMe. For the layers
    // below the wallet, which cannot hold a CWalletTx.
    virtual bool GetSentByMe(const uint256& hashTx, bool& fSentByMe) const = 0;
    // Ends the block's line of the block-tree print with the wallet's part.
    virtual void PrintWallet(const CBlock& block) = 0;
};

extern CCriticalSection cs_setpwalletRegistered ACQUIRED_AFTER(cs_main);
// The wallets that receive chain events, ordered by address.
extern std::set<CWalletInterface*> setpwalletRegistered GUARDED_BY(cs_setpwalletRegistered);

// Adds pwallet to / removes it from setpwalletRegistered (no effect when it
// is already in / not in it). Take cs_main, then cs_setpwalletRegistered:
// once UnregisterWallet returns, no walk is still calling pwallet.
void RegisterWallet(CWalletInterface* pwallet);
void UnregisterWallet(CWalletInterface* pwallet);

// Offers tx to every registered wallet: AddToWalletIfInvolvingMe(tx,
// pblock, fUpdate, false).
void SyncWithWallets(const CTransaction& tx, const CBlock* pblock, bool fUpdate) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// CWalletInterface::SetBestChain(loc) on every registered wallet.
void SetBestChainOnWallets(const CBlockLocator& loc) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// CWalletInterface::UpdatedTransaction(hashTx) on every registered wallet.
void UpdatedTransactionOnWallets(const uint256& hashTx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// CWalletInterface::Inventory(hash) on every registered wallet.
void InventoryOnWallets(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// CWalletInterface::ResendWalletTransactions on every registered wallet.
void ResendWalletTransactionsOnWallets() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// CWalletInterface::PrintWallet(block) on every registered wallet.
void PrintWallets(const CBlock& block) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// True when a registered wallet returns GetDebit(tx) > 0 (asked in set
// order, stopping at the first). Exceptions of GetDebit propagate.
bool IsFromMeOnWallets(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The first registered wallet that holds hashTx copies it into wtxOut;
// false when none does.
bool GetTransactionFromWallets(const uint256& hashTx, CWalletTx& wtxOut) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The fSentByMe flag of hashTx in the first registered wallet that holds
// it; false when none does.
bool IsSentByMeOnWallets(const uint256& hashTx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// Whether any wallet is registered.
bool AnyWalletRegistered();

#endif // LUMORA_CHAIN_WALLET_HOOKS_H
