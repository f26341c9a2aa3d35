// Transaction listing commands.
#include "rpc/wallet_listing.h"

#include "chain/blockindex.h"
#include "chain/locator.h"
#include "jsonrpc/protocol.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "script/base58.h"
#include "util/amount.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <limits>
#include <list>
#include <map>
#include <stdexcept>
#include <utility>

namespace {

// The running total of one address or account; nConf is the lowest depth
// seen, INT_MAX while none is.
struct CTallyItem
{
    // Starts at zero, so a tally built only to show an address without payments reports an amount
    // of 0.
    int64_t nAmount = 0;
    int nConf = std::numeric_limits<int>::max();
};

// Turns the INT_MAX marker into 0 for output. The marker has to stay inside the tallies, because
// std::min needs a start value that no real depth exceeds; starting at 0 would pin each total at 0
// confirmations.
int ConfirmationsOf(const CTallyItem& item)
{
    return item.nConf == std::numeric_limits<int>::max() ? 0 : item.nConf;
}

// The label of a destination in the wallet's address book, or "".
std::string LabelOf(const CWallet& wallet, const CDestination& dest) EXCLUSIVE_LOCKS_REQUIRED(wallet.cs_walletData)
{
    // Uses find rather than operator[], so looking up an unknown destination adds no entry to the
    // address book. An unlabelled destination therefore falls under the account named "".
    const auto mi = wallet.mapAddressBook.find(dest);
    return mi != wallet.mapAddressBook.end() ? mi->second : std::string();
}

} // namespace

void WalletTxToJSON(const CWalletTx& wtx, json::Object& entry)
{
    const int nConfirms = wtx.GetDepthInMainChain();
    entry.emplace_back("confirmations", nConfirms);
    // At depth 0 the transaction has no main-chain block to name, so both block members are left
    // out instead of being given placeholder values.
    if (nConfirms != 0) {
        entry.emplace_back("blockhash", wtx.hashBlock.GetHex());
        entry.emplace_back("blockindex", wtx.nIndexInBlock);
    }
    entry.emplace_back("txid", wtx.GetHash().GetHex());
    entry.emplace_back("time", wtx.GetTxTime());
    for (const auto& [strKey, strValue] : wtx.mapTxValues)
        entry.emplace_back(strKey, strValue);
}

void ListTransactions(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, bool fLong,
                      json::Array& ret)
{
    int64_t nGeneratedImmature = 0, nGeneratedMature = 0, nFee = 0;
    std::string strSentAccount;
    std::list<std::pair<CDestination, int64_t>> listReceived, listSent;
    // Fills all six variables in one call. The amounts arrive as positive numbers, and the send
    // entries below flip the signs for output.
    wtx.GetAmounts(nGeneratedImmature, nGeneratedMature, listReceived, listSent, nFee, strSentAccount);
    const bool fAllAccounts = strAccount == "*";

    // Generated coins carry no label and are booked on the "" account, so a request for a named
    // account skips this block.
    if (nGeneratedMature + nGeneratedImmature != 0 && (fAllAccounts || strAccount.empty())) {
        json::Object entry;
        entry.emplace_back("account", std::string());
        if (nGeneratedImmature != 0) {
            // Immature coins at depth 0 have no block in the main chain supporting them, which is
            // what separates "orphan" from "immature".
            entry.emplace_back("category", wtx.GetDepthInMainChain() != 0 ? "immature" : "orphan");
            entry.emplace_back("amount", ValueFromAmount(nGeneratedImmature));
        } else {
            entry.emplace_back("category", "generate");
            entry.emplace_back("amount", ValueFromAmount(nGeneratedMature));
        }
        if (fLong)
            WalletTxToJSON(wtx, entry);
        ret.emplace_back(std::move(entry));
    }

    // Sends are filtered by the sending account, not by the labels of the payees. nMinDepth plays
    // no part here: outgoing payments are listed at any depth.
    if ((!listSent.empty() || nFee != 0) && (fAllAccounts || strAccount == strSentAccount)) {
        for (const auto& [dest, nAmount] : listSent) {
            json::Object entry;
            entry.emplace_back("account", strSentAccount);
            entry.emplace_back("address", CDravelAddress(dest).ToString());
            entry.emplace_back("category", "send");
            entry.emplace_back("amount", ValueFromAmount(-nAmount));
            // The fee belongs to the whole transaction and is repeated on each entry. With two
            // payees and a fee of 1, both entries show -1, so adding up the "fee" members would
            // count it twice.
            entry.emplace_back("fee", ValueFromAmount(-nFee));
            if (fLong)
                WalletTxToJSON(wtx, entry);
            ret.emplace_back(std::move(entry));
        }
    }

    // LabelOf needs the wallet lock taken in this block. Callers such as gettransaction already
    // hold it on the same thread, so the lock has to stay re-entrant.
    if (!listReceived.empty() && wtx.GetDepthInMainChain() >= nMinDepth) {
        const CWallet& wallet = *pwalletMain;
        LOCK(wallet.cs_walletData);
        for (const auto& [dest, nAmount] : listReceived) {
            const std::string strLabel = LabelOf(wallet, dest);
            // Filters per output, since one transaction can pay addresses with different labels;
            // only the matching outputs give an entry.
            if (!fAllAccounts && strLabel != strAccount)
                continue;
            json::Object entry;
            entry.emplace_back("account", strLabel);
            entry.emplace_back("address", CDravelAddress(dest).ToString());
            entry.emplace_back("category", "receive");
            entry.emplace_back("amount", ValueFromAmount(nAmount));
            if (fLong)
                WalletTxToJSON(wtx, entry);
            ret.emplace_back(std::move(entry));
        }
    }
}

void AcentryToJSON(const CAccountingEntry& acentry, const std::string& strAccount, json::Array& ret)
{
    // Repeats the account test on each entry, so the result does not depend on how the caller
    // selected its list.
    if (strAccount != "*" && strAccount != acentry.strAccountName)
        return;
    json::Object entry;
    entry.emplace_back("account", acentry.strAccountName);
    entry.emplace_back("category", "move");
    entry.emplace_back("time", acentry.nEntryTime);
    entry.emplace_back("amount", ValueFromAmount(acentry.nAmount));
    entry.emplace_back("otheraccount", acentry.strCounterpartAccount);
    entry.emplace_back("comment", acentry.strEntryComment);
    ret.emplace_back(std::move(entry));
}

json::Value ListReceived(const json::Array& params, bool fByAccounts)
{
    // Both parameters are optional and read by position, so [includeempty] can only be given
    // together with [minconf]. A minconf of 0 also lets in transactions that are not in a block
    // yet.
    const int nMinDepth = params.size() > 0 ? params[0].get_int() : 1;
    const bool fIncludeEmpty = params.size() > 1 ? params[1].get_bool() : false;

    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);

    std::map<CDravelAddress, CTallyItem> mapTally;
    // First pass: gathers totals per address from the transactions alone. Labels come in only in
    // the second pass, which walks the address book.
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (wtx.IsCoinbase() || !IsFinal(wtx))
            continue;
        const int nDepth = wtx.GetDepthInMainChain();
        if (nDepth < nMinDepth)
            continue;
        for (const CTxOut& txout : wtx.vout) {
            CDestination dest;
            // Skips outputs whose script yields no destination as well as those paying someone
            // else. Change that returns to an own address is tallied like any other own output.
            if (!ExtractDestination(txout.scriptPubKey, dest) || !IsMine(wallet, dest))
                continue;
            // The first output for an address creates a fresh item, so nConf goes from INT_MAX to
            // that depth. Outputs at depths 12 and then 3 leave 3, the depth of the most recent
            // payment.
            CTallyItem& item = mapTally[CDravelAddress(dest)];
            item.nAmount = SaturatingAdd(item.nAmount, txout.nValue);
            item.nConf = std::min(item.nConf, nDepth);
        }
    }

    json::Array ret;
    std::map<std::string, CTallyItem> mapAccountTally;
    // Second pass: the address book decides what is reported, so a tallied address without an
    // entry there appears in neither form of the reply.
    for (const auto& [dest, strAccount] : wallet.mapAddressBook) {
        const CDravelAddress address(dest);
        const auto it = mapTally.find(address);
        if (it == mapTally.end() && !fIncludeEmpty)
            continue;
        // An address without payments gets a default item: amount 0 and the INT_MAX marker, which
        // ConfirmationsOf later prints as 0.
        const CTallyItem item = it != mapTally.end() ? it->second : CTallyItem();
        if (fByAccounts) {
            // Several addresses may share one label, so account rows can be written only after the
            // whole book has been walked. Merging works on the raw marker: addresses at INT_MAX
            // and 7 give 7, while an account with no payments keeps INT_MAX.
            CTallyItem& accountItem = mapAccountTally[strAccount];
            accountItem.nAmount = SaturatingAdd(accountItem.nAmount, item.nAmount);
            accountItem.nConf = std::min(accountItem.nConf, item.nConf);
            continue;
        }
        json::Object obj;
        obj.emplace_back("address", address.ToString());
        obj.emplace_back("account", strAccount);
        obj.emplace_back("amount", ValueFromAmount(item.nAmount));
        obj.emplace_back("confirmations", ConfirmationsOf(item));
        ret.emplace_back(std::move(obj));
    }

    if (fByAccounts) {
        for (const auto& [strAccount, item] : mapAccountTally) {
            json::Object obj;
            obj.emplace_back("account", strAccount);
            obj.emplace_back("amount", ValueFromAmount(item.nAmount));
            obj.emplace_back("confirmations", ConfirmationsOf(item));
            ret.emplace_back(std::move(obj));
        }
    }
    return ret;
}

json::Value listreceivedbyaddress(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "listreceivedbyaddress [minconf=1] [includeempty=false]\n"
            "[minconf] is the minimum number of confirmations before payments are included.\n"
            "[includeempty] whether to include addresses that haven't received any payments.\n"
            "Returns an array of objects containing:\n"
            "  \"address\" : receiving address\n"
            "  \"account\" : the account of the receiving address\n"
            "  \"amount\" : total amount received by the address\n"
            "  \"confirmations\" : number of confirmations of the most recent transaction included");
    // ListReceived reads and defaults the parameters itself; this handler checks only their
    // number. The flag selects one row per address.
    return ListReceived(params, false);
}

json::Value listreceivedbyaccount(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "listreceivedbyaccount [minconf=1] [includeempty=false]\n"
            "[minconf] is the minimum number of confirmations before payments are included.\n"
            "[includeempty] whether to include accounts that haven't received any payments.\n"
            "Returns an array of objects containing:\n"
            "  \"account\" : the account of the receiving addresses\n"
            "  \"amount\" : total amount received by addresses with this account\n"
            "  \"confirmations\" : number of confirmations of the most recent transaction included");
    return ListReceived(params, true);
}

json::Value listtransactions(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 3)
        throw std::runtime_error(
            "listtransactions [account] [count=10] [from=0]\n"
            "Returns up to [count] most recent transactions skipping the first [from] transactions for account "
            "[account].");

    // Without an account the "*" wildcard applies. That differs from passing "", which selects the
    // default account alone.
    const std::string strAccount = params.size() > 0 ? params[0].get_str() : std::string("*");
    const int nCount = params.size() > 1 ? params[1].get_int() : 10;
    const int nFrom = params.size() > 2 ? params[2].get_int() : 0;
    // Both values are cast to size_t below, where a negative number would turn into a huge one, so
    // they are refused here.
    if (nCount < 0)
        throw JSONRPCError(RPC_ERR_PARAMETER, "Negative count");
    if (nFrom < 0)
        throw JSONRPCError(RPC_ERR_PARAMETER, "Negative from");

    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    std::list<CAccountingEntry> listEntries;
    {
        // The inner scope closes the database handle as soon as the entries are read, before the
        // listing is built.
        CWalletDB walletdb(wallet.strWalletFileName);
        walletdb.ListAccountCreditDebit(strAccount, listEntries);
    }

    // The time line: equal times keep the wallet transactions (in map order)
    // before the moves (in the order read).
    using Item = std::pair<const CWalletTx*, const CAccountingEntry*>;
    // Holds pointers into mapWallet and listEntries, so neither may lose elements while the time
    // line is in use. The wallet lock covers the first; the second is a local list that is not
    // touched again.
    std::multimap<int64_t, Item> mapTimeLine;
    for (const auto& [hash, wtx] : wallet.mapWallet)
        mapTimeLine.emplace(wtx.GetTxTime(), Item(&wtx, nullptr));
    for (const CAccountingEntry& acentry : listEntries)
        mapTimeLine.emplace(acentry.nEntryTime, Item(nullptr, &acentry));

    // Newest first, only as far as the window reaches.
    const int64_t nWanted = int64_t{nCount} + nFrom;
    json::Array collected;
    // Walking backwards starts at the latest time. One item may add no entry, when the account
    // does not match, or several, when a transaction has many outputs.
    for (auto it = mapTimeLine.rbegin(); it != mapTimeLine.rend(); ++it) {
        if (it->second.first != nullptr)
            ListTransactions(*it->second.first, strAccount, 0, true, collected);
        if (it->second.second != nullptr)
            AcentryToJSON(*it->second.second, strAccount, collected);
        // Tested after a whole transaction, so collected can overshoot. With count 2 and from 1,
        // nWanted is 3; a first transaction giving 4 entries ends the loop with 4.
        if (static_cast<int64_t>(collected.size()) >= nWanted)
            break;
    }

    // Positions count entries, not transactions. In that case nSkip is 1 and nKeep is min(2, 3) =
    // 2, so entries 1 and 2 are returned. Clamping nSkip first keeps the subtraction for nKeep
    // from wrapping below zero.
    const size_t nSkip = std::min(static_cast<size_t>(nFrom), collected.size());
    const size_t nKeep = std::min(static_cast<size_t>(nCount), collected.size() - nSkip);
    json::Array ret(std::make_move_iterator(collected.begin() + nSkip),
                    std::make_move_iterator(collected.begin() + nSkip + nKeep));
    // The window must be cut before this, while index 0 is still the newest entry. Reversing also
    // flips the entries within one transaction, so its receives come before its sends.
    std::reverse(ret.begin(), ret.end()); // oldest first
    return ret;
}

json::Value listaccounts(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "listaccounts [minconf=1]\n"
            "Returns Object that has account names as keys, account balances as values.");
    const int nMinDepth = params.size() > 0 ? params[0].get_int() : 1;

    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    std::map<std::string, int64_t> mapAccountBalances;
    // Seeds each label of an own address with 0, so accounts without any movement still appear.
    // Labels of foreign payees are not seeded.
    for (const auto& [dest, strName] : wallet.mapAddressBook)
        if (IsMine(wallet, dest))
            mapAccountBalances[strName] = 0;

    for (const auto& [hash, wtx] : wallet.mapWallet) {
        int64_t nGeneratedImmature = 0, nGeneratedMature = 0, nFee = 0;
        std::string strSentAccount;
        std::list<std::pair<CDestination, int64_t>> listReceived, listSent;
        wtx.GetAmounts(nGeneratedImmature, nGeneratedMature, listReceived, listSent, nFee, strSentAccount);
        // The reference stays valid while more accounts are inserted below, because std::map does
        // not move its elements. A new account name is created here with 0.
        int64_t& nSentBalance = mapAccountBalances[strSentAccount];
        nSentBalance = SaturatingAdd(nSentBalance, -nFee);
        for (const auto& sent : listSent)
            nSentBalance = SaturatingAdd(nSentBalance, -sent.second);
        // Only credits wait for minconf; sends and fees above count at once. With minconf 6,
        // receiving 10 at depth 3 and sending 4 with no fee gives -4, so balances may be negative.
        // Immature generated coins are not counted at all.
        if (wtx.GetDepthInMainChain() >= nMinDepth) {
            int64_t& nDefault = mapAccountBalances[""];
            nDefault = SaturatingAdd(nDefault, nGeneratedMature);
            for (const auto& [dest, nAmount] : listReceived) {
                int64_t& nBalance = mapAccountBalances[LabelOf(wallet, dest)];
                nBalance = SaturatingAdd(nBalance, nAmount);
            }
        }
    }

    std::list<CAccountingEntry> listEntries;
    {
        CWalletDB walletdb(wallet.strWalletFileName);
        walletdb.ListAccountCreditDebit("*", listEntries);
    }
    // Moves between accounts have no confirmations, so they count whatever minconf is.
    for (const CAccountingEntry& acentry : listEntries) {
        int64_t& nBalance = mapAccountBalances[acentry.strAccountName];
        nBalance = SaturatingAdd(nBalance, acentry.nAmount);
    }

    json::Object ret;
    for (const auto& [strAccount, nBalance] : mapAccountBalances)
        ret.emplace_back(strAccount, ValueFromAmount(nBalance));
    return ret;
}

json::Value listsinceblock(const json::Array& params, bool fHelp)
{
    if (fHelp)
        throw std::runtime_error(
            "listsinceblock [blockhash] [target-confirmations]\n"
            "Get all transactions in blocks since block [blockhash], or all transactions if omitted");

    // The reference block: the given block when it is on the main chain,
    // else the main-chain block its locator resolves to (the genesis block
    // for a hash not in the index).
    const CBlockIndex* pindexRef = nullptr;
    // Without a block hash pindexRef stays null, which becomes the -1 marker below and lists the
    // whole wallet.
    if (params.size() > 0) {
        uint256 hashRef;
        hashRef.SetHex(params[0].get_str());
        CBlockLocator locator;
        const auto mi = mapBlockIndex.find(hashRef);
        if (mi != mapBlockIndex.end() && mi->second != nullptr)
            locator.Set(mi->second);
        pindexRef = locator.GetBlockIndex();
    }

    int nTargetConfirms = 1;
    if (params.size() > 1) {
        nTargetConfirms = params[1].get_int();
        if (nTargetConfirms < 1)
            throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter");
    }

    // The depth of a transaction in the reference block itself. With the best height at 100 and
    // the reference at 95 this is 6: depth 6 is left out, while block 96 (depth 5) and unconfirmed
    // transactions (depth 0) are listed.
    const int64_t nRefDepth = pindexRef != nullptr ? int64_t{nBestHeight} - pindexRef->nBlockHeight + 1 : -1;
    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    json::Array transactions;
    for (const auto& [hash, wtx] : wallet.mapWallet)
        if (nRefDepth == -1 || wtx.GetDepthInMainChain() < nRefDepth)
            ListTransactions(wtx, "*", 0, true, transactions);

    uint256 hashLastBlock;
    if (nTargetConfirms == 1) {
        hashLastBlock = hashBestChain;
    } else {
        // The height whose block has exactly nTargetConfirms confirmations: best height 100 and
        // target 6 give 95. Passing that block back as [blockhash] lists everything from 96 on
        // again, so a caller keeps seeing transactions until they reach 6 confirmations.
        const int64_t nTargetHeight = int64_t{nBestHeight} + 1 - nTargetConfirms;
        const CBlockIndex* pindex = pindexBest;
        // When the chain is shorter than the target, the walk runs off its start and the reply
        // carries an all-zero hash.
        while (pindex != nullptr && pindex->nBlockHeight > nTargetHeight)
            pindex = pindex->pprev;
        hashLastBlock = pindex != nullptr ? pindex->GetBlockHash() : uint256(0);
    }

    json::Object ret;
    ret.emplace_back("transactions", std::move(transactions));
    ret.emplace_back("lastblock", hashLastBlock.GetHex());
    return ret;
}

json::Value gettransaction(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "gettransaction <txid>\n"
            "Get detailed information about in-wallet transaction <txid>");

    uint256 hash;
    hash.SetHex(params[0].get_str());
    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    const auto mi = wallet.mapWallet.find(hash);
    if (mi == wallet.mapWallet.end())
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Invalid or non-wallet transaction id");
    // A reference into mapWallet, valid because the wallet lock is held until the reply is
    // complete.
    const CWalletTx& wtx = mi->second;

    const int64_t nCredit = wtx.GetCredit();
    const int64_t nDebit = wtx.GetCachedDebit();
    const int64_t nNet = nCredit - nDebit;
    const bool fPaid = wtx.SpendsOwnCoins();
    // Negative by construction: outputs minus inputs. Spending 100 on 60 to a payee and 39 in
    // change gives 99 - 100 = -1.
    const int64_t nFee = fPaid ? GetValueOut(wtx) - nDebit : 0;

    json::Object entry;
    // Takes the fee out of the net change. In that example nNet is 39 - 100 = -61, and -61 - (-1)
    // = -60, the amount paid out.
    entry.emplace_back("amount", ValueFromAmount(nNet - nFee));
    if (fPaid)
        entry.emplace_back("fee", ValueFromAmount(nFee));
    WalletTxToJSON(wtx, entry);
    json::Array details;
    // The short form is enough, since the transaction's own members were already added to entry;
    // nMinDepth 0 keeps unconfirmed receipts in the details.
    ListTransactions(wtx, "*", 0, false, details);
    entry.emplace_back("details", std::move(details));
    return entry;
}
