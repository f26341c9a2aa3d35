// CWallet: which inputs, outputs and transactions are the wallet's, the
// wallet-side sums, storing and merging transactions, the spent flags of the
// coins they spend, request counts and the balances.
#include "wallet/wallet.h"

#include "netbase/timedata.h"
#include "primitives/block.h"
#include "util/amount.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "validation/tx_check.h"

#include <limits>
#include <stdexcept>

// Decides which coins and transactions belong to the wallet, stores those transactions in
// mapWallet, and derives the balances from that map. AddToWalletIfInvolvingMe filters a
// transaction and passes a wrapped copy to AddToWallet, which merges it with any stored entry,
// writes it out if something changed, and then has WalletUpdateSpent flag the coins its inputs
// consume. An input carries no value or script, so ownership and debit come from looking up the
// previous transaction in mapWallet. Where both locks are needed, cs_main is named before
// cs_walletData.
bool CWallet::IsMine(const CTxIn& txin) const
{
    LOCK(cs_walletData);
    const auto mi = mapWallet.find(txin.prevout.hash);
    if (mi == mapWallet.end())
        return false;
    const CWalletTx& prev = mi->second;
    return txin.prevout.n < prev.vout.size() && ::IsMine(*this, prev.vout[txin.prevout.n].scriptPubKey);
}

bool CWallet::IsMine(const CTransaction& tx) const
{
    // Read once, so every output is held to the same threshold. The bound is inclusive: with a
    // minimum of 1000, an own output of 1000 counts and one of 999 does not.
    const int64_t nMinimum = nMinimumInputValue.load(std::memory_order_relaxed);
    for (const CTxOut& txout : tx.vout)
        if (::IsMine(*this, txout.scriptPubKey) && txout.nValue >= nMinimum)
            return true;
    return false;
}

int64_t CWallet::GetDebit(const CTxIn& txin) const
{
    LOCK(cs_walletData);
    const auto mi = mapWallet.find(txin.prevout.hash);
    if (mi == mapWallet.end())
        return 0;
    const CWalletTx& prev = mi->second;
    // The index comes from the spending transaction, so it is checked before use: with two stored
    // outputs, index 2 yields 0.
    if (txin.prevout.n < prev.vout.size() && ::IsMine(*this, prev.vout[txin.prevout.n].scriptPubKey))
        return prev.vout[txin.prevout.n].nValue;
    return 0;
}

int64_t CWallet::GetDebit(const CTransaction& tx) const
{
    int64_t nDebit = 0;
    for (const CTxIn& txin : tx.vin) {
        nDebit = SaturatingAdd(nDebit, GetDebit(txin));
        if (!MoneyRange(nDebit))
            throw std::runtime_error("CWallet::GetDebit() : value out of range");
    }
    return nDebit;
}

int64_t CWallet::GetCredit(const CTransaction& tx) const
{
    int64_t nCredit = 0;
    for (const CTxOut& txout : tx.vout) {
        // Checked before ownership, so an out-of-range output throws even when it pays someone
        // else. It also means both terms of the plain addition below have passed MoneyRange.
        if (!MoneyRange(txout.nValue))
            throw std::runtime_error("CWallet::GetCredit() : value out of range");
        if (::IsMine(*this, txout.scriptPubKey))
            nCredit += txout.nValue;
        if (!MoneyRange(nCredit))
            throw std::runtime_error("CWallet::GetCredit() : value out of range");
    }
    return nCredit;
}

bool CWallet::IsChange(const CTxOut& txout) const
{
    CDestination address;
    if (!ExtractDestination(txout.scriptPubKey, address) || !::IsMine(*this, address))
        return false;
    LOCK(cs_walletData);
    // An own address counts as change only while it has no address book entry, so adding one
    // alters later GetChange results.
    return mapAddressBook.count(address) == 0;
}

int64_t CWallet::GetChange(const CTransaction& tx) const
{
    int64_t nChange = 0;
    for (const CTxOut& txout : tx.vout) {
        if (!MoneyRange(txout.nValue))
            throw std::runtime_error("CWallet::GetChange() : value out of range");
        if (IsChange(txout))
            nChange += txout.nValue;
        if (!MoneyRange(nChange))
            throw std::runtime_error("CWallet::GetChange() : value out of range");
    }
    return nChange;
}

bool CWallet::AddToWallet(const CWalletTx& wtxIn)
{
    const uint256 hash = wtxIn.GetHash();
    LOCK2(cs_main, cs_walletData);

    // emplace leaves an existing entry untouched, so wtx is then the stored copy and wtxIn is
    // merged into it field by field below.
    const auto ret = mapWallet.emplace(hash, wtxIn);
    CWalletTx& wtx = ret.first->second;
    wtx.AttachToWallet(this);
    const bool fInsertedNew = ret.second;
    bool fUpdated = false;
    if (fInsertedNew) {
        wtx.nReceivedTime = static_cast<uint32_t>(GetAdjustedTime());
    } else {
        // A zero block hash means no block is known and must not overwrite a stored one.
        if (wtxIn.hashBlock != 0 && wtxIn.hashBlock != wtx.hashBlock) {
            wtx.hashBlock = wtxIn.hashBlock;
            fUpdated = true;
        }
        if (wtxIn.nIndexInBlock != -1 &&
            (wtxIn.vMerklePath != wtx.vMerklePath || wtxIn.nIndexInBlock != wtx.nIndexInBlock)) {
            wtx.vMerklePath = wtxIn.vMerklePath;
            wtx.nIndexInBlock = wtxIn.nIndexInBlock;
            fUpdated = true;
        }
        if (wtxIn.fSentByMe && !wtx.fSentByMe) {
            wtx.fSentByMe = true;
            fUpdated = true;
        }
        fUpdated |= wtx.MergeSpentFlags(wtxIn.vSpentFlags);
    }

    OutputDebugStringF("AddToWallet %s  %s%s\n", hash.ToShortString(10).c_str(), fInsertedNew ? "new" : "",
                       fUpdated ? "update" : "");

    // A failed write returns before any coin is marked spent or any listener is notified.
    if ((fInsertedNew || fUpdated) && !wtx.WriteToDisk())
        return false;

    WalletUpdateSpent(wtx);
    NotifyTransactionChanged(this, hash, fInsertedNew ? CT_NEW : CT_UPDATED);
    return true;
}

bool CWallet::AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate, bool fFindBlock)
{
    (void)fFindBlock;
    const uint256 hash = tx.GetHash();
    // Held across the lookup and the insertion so that fExisted stays true to the map. AddToWallet
    // takes both locks again on this thread, so they must allow re-entry.
    LOCK2(cs_main, cs_walletData);
    const bool fExisted = mapWallet.count(hash) > 0;
    if (fExisted && !fUpdate)
        return false;
    if (fExisted || IsMine(tx) || GetDebit(tx) > 0) {
        CWalletTx wtx(this, tx);
        if (pblock != nullptr)
            wtx.SetMerkleBranch(pblock);
        return AddToWallet(wtx);
    }
    // Inputs are still checked here because a zero debit does not rule out an own coin: spending
    // one worth 0 gives GetDebit 0, yet it has to be flagged.
    WalletUpdateSpent(tx);
    return false;
}

void CWallet::WalletUpdateSpent(const CTransaction& tx)
{
    LOCK2(cs_main, cs_walletData);
    for (const CTxIn& txin : tx.vin) {
        const auto mi = mapWallet.find(txin.prevout.hash);
        if (mi == mapWallet.end())
            continue;
        CWalletTx& prev = mi->second;
        if (txin.prevout.n >= prev.vout.size())
            continue; // no such output: nothing of the wallet's is spent
        // Skipping coins already flagged makes repeated calls harmless: no second write or
        // notification.
        if (prev.IsSpent(txin.prevout.n) || !::IsMine(*this, prev.vout[txin.prevout.n].scriptPubKey))
            continue;
        OutputDebugStringF("WalletUpdateSpent found spent coin %sLU %s\n", FormatMoney(prev.GetCredit()).c_str(),
                           prev.GetHash().ToString().c_str());
        prev.MarkSpent(txin.prevout.n);
        prev.WriteToDisk();
        NotifyTransactionChanged(this, txin.prevout.hash, CT_UPDATED);
    }
}

bool CWallet::EraseFromWallet(const uint256& hash)
{
    if (!fHasWalletFile)
        return false;
    LOCK(cs_walletData);
    // The record is erased only if the map held the hash; an unknown hash still returns true.
    if (mapWallet.erase(hash) > 0)
        CWalletDB(strWalletFileName).EraseTx(hash);
    return true;
}

void CWallet::MarkDirty()
{
    LOCK(cs_walletData);
    for (auto& entry : mapWallet)
        entry.second.ClearSums();
}

void CWallet::Inventory(const uint256& hash)
{
    LOCK(cs_walletData);
    const auto mi = mapRequestCounts.find(hash);
    // Only hashes already being tracked are counted; an unknown one is not added.
    if (mi != mapRequestCounts.end())
        mi->second++;
}

bool CWallet::GetTransaction(const uint256& hashTx, CWalletTx& wtxOut) const
{
    LOCK(cs_walletData);
    const auto mi = mapWallet.find(hashTx);
    if (mi == mapWallet.end())
        return false;
    // Copied out so the caller can use it after the lock is released; on false, wtxOut is left as
    // it was.
    wtxOut = mi->second;
    return true;
}

bool CWallet::GetSentByMe(const uint256& hashTx, bool& fSentByMe) const
{
    LOCK(cs_walletData);
    const auto mi = mapWallet.find(hashTx);
    if (mi == mapWallet.end())
        return false;
    fSentByMe = mi->second.fSentByMe;
    return true;
}

int64_t CWallet::SumAvailableCredit(bool fConfirmed) const
{
    LOCK2(cs_main, cs_walletData);
    int64_t nTotal = 0;
    for (const auto& entry : mapWallet) {
        const CWalletTx& wtx = entry.second;
        // Each transaction falls into exactly one of the two balances: one that is final but
        // unconfirmed, or confirmed but not final, counts as unconfirmed.
        if ((IsFinal(wtx) && wtx.IsConfirmed()) == fConfirmed)
            nTotal = SaturatingAdd(nTotal, wtx.GetAvailableCredit());
    }
    return nTotal;
}

int64_t CWallet::GetBalance() const
{
    return SumAvailableCredit(true);
}

int64_t CWallet::GetUnconfirmedBalance() const
{
    return SumAvailableCredit(false);
}

int64_t CWallet::GetImmatureBalance() const
{
    LOCK2(cs_main, cs_walletData);
    int64_t nTotal = 0;
    for (const auto& entry : mapWallet) {
        const CWalletTx& wtx = entry.second;
        // A coinbase at depth 1 is left out; it joins this sum from depth 2 until no blocks to
        // maturity remain.
        if (wtx.IsCoinbase() && wtx.GetBlocksToMaturity() > 0 && wtx.GetDepthInMainChain() >= 2)
            nTotal = SaturatingAdd(nTotal, GetCredit(wtx));
    }
    return nTotal;
}

void CWallet::PrintWallet(const CBlock& block)
{
    {
        LOCK2(cs_main, cs_walletData);
        if (!block.vtx.empty()) {
            const auto mi = mapWallet.find(block.vtx[0].GetHash());
            if (mi != mapWallet.end()) {
                const CWalletTx& wtx = mi->second;
                OutputDebugStringF("    mine:  %d  %d  %lld", wtx.GetDepthInMainChain(), wtx.GetBlocksToMaturity(),
                                   static_cast<long long>(wtx.GetCredit()));
            }
        }
    }
    // Outside the condition, so the line is ended even when the block is empty or its first
    // transaction is not in the wallet.
    OutputDebugStringF("\n");
}
