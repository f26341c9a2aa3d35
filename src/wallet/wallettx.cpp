// CWalletTx: the record form's own entries, the cached sums, the spent flags,
// the confirmation test, the split into amounts, the request count and the
// write of the "tx" record.
#include "wallet/wallettx.h"

#include "util/amount.h"
#include "util/log.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <map>
#include <set>
#include <stdexcept>
#include <vector>

// Moves the record's own entries from the value map into members and then removes them from the
// map. The spent text has one character per output: "010" marks just output 1 as spent. Without
// that text, fAnySpent is applied to each output. vout must already be filled, as its size sets
// the number of flags in that case.
void CWalletTx::TakeRecordValues(uint8_t fAnySpent)
{
    const auto miAccount = mapTxValues.find(VALUE_FROM_ACCOUNT);
    strSendingAccount = miAccount != mapTxValues.end() ? miAccount->second : std::string();

    vSpentFlags.clear();
    const auto miSpent = mapTxValues.find(VALUE_SPENT);
    if (miSpent != mapTxValues.end()) {
        for (char c : miSpent->second)
            vSpentFlags.push_back(c != '0' ? 1 : 0);
    } else {
        vSpentFlags.assign(vout.size(), static_cast<char>(fAnySpent));
    }
    DropRecordValues();
}

// These entries belong to the stored form. Left in the map, they would be a second copy of the
// account and the flags, and it would go stale as the members change.
void CWalletTx::DropRecordValues()
{
    mapTxValues.erase(VALUE_FROM_ACCOUNT);
    mapTxValues.erase(VALUE_VERSION);
    mapTxValues.erase(VALUE_SPENT);
}

int64_t CWalletTx::GetCachedDebit() const
{
    // Without inputs there is nothing to debit, and the owner wallet is not consulted.
    if (vin.empty())
        return 0;
    if (fDebitSumValid)
        return nDebitSum;
    nDebitSum = pOwnerWallet->GetDebit(*this);
    fDebitSumValid = true;
    return nDebitSum;
}

bool CWalletTx::SpendsOwnCoins() const
{
    return GetCachedDebit() > 0;
}

int64_t CWalletTx::GetCredit(bool fUseCache) const
{
    // Tested before the cache and without filling it: maturity changes as the chain grows, and a
    // cached 0 would outlive it. Passing fUseCache as false forces a new sum, which is still
    // stored for later calls.
    if (IsCoinbase() && GetBlocksToMaturity() > 0)
        return 0;
    if (fUseCache && fCreditSumValid)
        return nCreditSum;
    nCreditSum = pOwnerWallet->GetCredit(*this);
    fCreditSumValid = true;
    return nCreditSum;
}

int64_t CWalletTx::GetAvailableCredit(bool fUseCache) const
{
    if (IsCoinbase() && GetBlocksToMaturity() > 0)
        return 0;
    if (fUseCache && fAvailableCreditSumValid)
        return nAvailableCreditSum;

    int64_t nCredit = 0;
    for (unsigned int i = 0; i < vout.size(); i++) {
        if (IsSpent(i))
            continue;
        const CTxOut& txout = vout[i];
        // Each value is checked before it is added and the total after each addition, which keeps
        // both terms within the range that rules out overflow. A throw leaves the cached sum
        // untouched.
        if (!MoneyRange(txout.nValue))
            throw std::runtime_error("CWallet::GetCredit() : value out of range");
        if (::IsMine(*pOwnerWallet, txout.scriptPubKey))
            nCredit += txout.nValue; // both terms <= MAX_AMOUNT: no overflow
        if (!MoneyRange(nCredit))
            throw std::runtime_error("CWalletTx::GetAvailableCredit() : value out of range");
    }
    nAvailableCreditSum = nCredit;
    fAvailableCreditSumValid = true;
    return nCredit;
}

int64_t CWalletTx::GetCachedChange() const
{
    if (fChangeSumValid)
        return nChangeSum;
    nChangeSum = pOwnerWallet->GetChange(*this);
    fChangeSumValid = true;
    return nChangeSum;
}

void CWalletTx::AttachToWallet(const CWallet* pwalletIn)
{
    // The sums depend on which keys the wallet owns, so those computed for a previous owner have
    // to go.
    pOwnerWallet = pwalletIn;
    ClearSums();
}

bool CWalletTx::IsSpent(unsigned int nOut) const
{
    if (nOut >= vout.size())
        throw std::runtime_error("CWalletTx::IsSpent() : nOut out of range");
    // An output without a flag counts as unspent: with three outputs and one flag, outputs 1 and 2
    // are unspent. An output that does not exist throws instead.
    return nOut < vSpentFlags.size() && vSpentFlags[nOut] != 0;
}

void CWalletTx::MarkSpent(unsigned int nOut)
{
    if (nOut >= vout.size())
        throw std::runtime_error("CWalletTx::MarkSpent() : nOut out of range");
    // Brings the flags to one per output, adding zeros for missing ones, so the index below is
    // valid.
    vSpentFlags.resize(vout.size());
    if (vSpentFlags[nOut] == 0) {
        vSpentFlags[nOut] = 1;
        // Of the cached sums, the available credit is the one that leaves out spent outputs, so
        // the others stay valid. Marking an output again keeps the cache.
        fAvailableCreditSumValid = false;
    }
}

bool CWalletTx::MergeSpentFlags(const std::vector<char>& vOther)
{
    bool fChanged = false;
    // Flags are set here but not cleared, over the length both lists share. Own flags 0,1,0 merged
    // with 1,0 give 1,1,0 and return true, which tells the caller that the record has changed.
    for (size_t i = 0; i < vOther.size() && i < vSpentFlags.size(); i++) {
        if (vOther[i] != 0 && vSpentFlags[i] == 0) {
            vSpentFlags[i] = 1;
            fChanged = true;
            fAvailableCreditSumValid = false;
        }
    }
    return fChanged;
}

// A final transaction in the main chain counts as confirmed. An unconfirmed one counts if it
// spends the wallet's coins and the same holds for its unconfirmed ancestors. Example: this spends
// A, A is unconfirmed but ours, and A spends B at depth 3. B ends its branch and the result is
// true.
bool CWalletTx::IsConfirmed() const
{
    if (!IsFinal(*this))
        return false;
    if (GetDepthInMainChain() >= 1)
        return true;
    if (!SpendsOwnCoins())
        return false;

    // Every unconfirmed ancestor it needs must be carried, final and spend
    // the wallet's own coins. Each ancestor is visited once.
    std::map<uint256, const CMerkleTx*> mapPrev;
    // The map points into vPrevTxs, which must not change while the walk uses it.
    for (const CMerkleTx& tx : vPrevTxs)
        mapPrev.emplace(tx.GetHash(), &tx);
    std::set<uint256> setQueued;
    std::vector<const CMerkleTx*> vWorkQueue;
    vWorkQueue.reserve(vPrevTxs.size() + 1);
    vWorkQueue.push_back(this);
    // Goes by index because the body appends to the vector. This transaction is the first item and
    // passes through the same tests.
    for (size_t i = 0; i < vWorkQueue.size(); i++) {
        const CMerkleTx& tx = *vWorkQueue[i];
        if (!IsFinal(tx))
            return false;
        if (tx.GetDepthInMainChain() >= 1)
            continue;
        if (pOwnerWallet->GetDebit(tx) <= 0)
            return false;
        for (const CTxIn& txin : tx.vin) {
            const auto mi = mapPrev.find(txin.prevout.hash);
            // An input of an unconfirmed transaction whose parent is not carried cannot be judged,
            // so the answer is false.
            if (mi == mapPrev.end())
                return false;
            // Ancestors can share parents. Without the set, a parent would be queued again for
            // each path that leads to it.
            if (setQueued.insert(txin.prevout.hash).second)
                vWorkQueue.push_back(mi->second);
        }
    }
    return true;
}

int CWalletTx::GetRequestCount() const
{
    LOCK(pOwnerWallet->cs_walletData);
    const std::map<uint256, int>& mapCounts = pOwnerWallet->mapRequestCounts;
    // Coinbase counts are kept under the block's hash, other counts under the transaction's own.
    // -1 means that no count is known, which differs from a known count of 0.
    if (IsCoinbase()) {
        if (hashBlock == 0)
            return -1;
        const auto mi = mapCounts.find(hashBlock);
        return mi != mapCounts.end() ? mi->second : -1;
    }
    const auto mi = mapCounts.find(GetHash());
    if (mi == mapCounts.end())
        return -1;
    int nRequests = mi->second;
    // A transaction in a block with no requests of its own takes the block's count: 0 with a block
    // count of 3 gives 3. If the block has no count either, 1 is returned.
    if (nRequests == 0 && hashBlock != 0) {
        const auto miBlock = mapCounts.find(hashBlock);
        nRequests = miBlock != mapCounts.end() ? miBlock->second : 1;
    }
    return nRequests;
}

void CWalletTx::GetAmounts(int64_t& nGeneratedImmature, int64_t& nGeneratedMature,
                           std::list<std::pair<CDestination, int64_t>>& listReceived,
                           std::list<std::pair<CDestination, int64_t>>& listSent, int64_t& nFee,
                           std::string& strSentAccount) const
{
    nGeneratedImmature = nGeneratedMature = nFee = 0;
    listReceived.clear();
    listSent.clear();
    strSentAccount = strSendingAccount;

    if (IsCoinbase()) {
        // The wallet is asked directly here, because this class's GetCredit returns 0 while the
        // coinbase is immature. A coinbase fills one of the two generated amounts and leaves the
        // lists empty.
        if (GetBlocksToMaturity() > 0)
            nGeneratedImmature = pOwnerWallet->GetCredit(*this);
        else
            nGeneratedMature = GetCredit();
        return;
    }

    const int64_t nDebit = GetCachedDebit();
    const bool fSent = nDebit > 0;
    // What the inputs bring in less what the outputs pay out: inputs of 100 with outputs of 60 and
    // 39 give a fee of 1.
    if (fSent)
        nFee = nDebit - GetValueOut(*this);

    for (const CTxOut& txout : vout) {
        CDestination address;
        // An unrecognised script is logged and still handled below, so its amount is not dropped
        // from the lists.
        if (!ExtractDestination(txout.scriptPubKey, address))
            OutputDebugStringF("CWalletTx::GetAmounts: Unknown transaction type found, txid %s\n",
                               GetHash().ToString().c_str());
        if (fSent) {
            // Change is left out of both lists. A payment to an own address that is not change
            // appears in both, as sent and as received.
            if (pOwnerWallet->IsChange(txout))
                continue;
            listSent.emplace_back(address, txout.nValue);
        }
        if (::IsMine(*pOwnerWallet, txout.scriptPubKey))
            listReceived.emplace_back(address, txout.nValue);
    }
}

void CWalletTx::GetAccountAmounts(const std::string& strAccount, int64_t& nGenerated, int64_t& nReceived,
                                  int64_t& nSent, int64_t& nFee) const
{
    nGenerated = nReceived = nSent = nFee = 0;

    int64_t nGeneratedImmature = 0, nGeneratedMature = 0, nAllFee = 0;
    std::string strSentAccount;
    std::list<std::pair<CDestination, int64_t>> listReceived, listSent;
    GetAmounts(nGeneratedImmature, nGeneratedMature, listReceived, listSent, nAllFee, strSentAccount);

    // Generated coins belong to the account with the empty name, and immature ones are left out.
    // Sent amounts and the fee go to the sending account alone.
    if (strAccount.empty())
        nGenerated = nGeneratedMature;
    if (strAccount == strSentAccount) {
        for (const auto& entry : listSent)
            nSent += entry.second;
        nFee = nAllFee;
    }
    LOCK(pOwnerWallet->cs_walletData);
    for (const auto& entry : listReceived) {
        // Received amounts follow the address's label. An address missing from the book counts for
        // the empty account; one labelled "shop" counts when strAccount is "shop".
        const auto mi = pOwnerWallet->mapAddressBook.find(entry.first);
        if (mi != pOwnerWallet->mapAddressBook.end()) {
            if (mi->second == strAccount)
                nReceived += entry.second;
        } else if (strAccount.empty()) {
            nReceived += entry.second;
        }
    }
}

bool CWalletTx::WriteToDisk() const
{
    if (pOwnerWallet == nullptr)
        return false;
    // A wallet without a file has nothing to write, which counts as success. A transaction without
    // an owner fails.
    if (!pOwnerWallet->fHasWalletFile)
        return true;
    LOCK(pOwnerWallet->cs_walletData);
    // While the wallet has a transaction handle open, the write goes through it so that it becomes
    // part of that transaction. Otherwise a temporary handle is opened for this one record.
    if (pOwnerWallet->pActiveTxnDB != nullptr)
        return pOwnerWallet->pActiveTxnDB->WriteTx(GetHash(), *this);
    return CWalletDB(pOwnerWallet->strWalletFileName).WriteTx(GetHash(), *this);
}
