// Account, address and balance commands and the account routines they share
// with the payment commands.
#include "rpc/wallet_accounts.h"

#include "jsonrpc/protocol.h"
#include "netbase/timedata.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "util/amount.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <list>
#include <stdexcept>
#include <utility>

namespace {

// The optional minconf parameter at nIndex, 1 when absent.
int MinDepthParam(const json::Array& params, size_t nIndex)
{
    return params.size() > nIndex ? params[nIndex].get_int() : 1;
}

int64_t Subtract(int64_t nTotal, int64_t nAmount)
{
    // Goes through SaturatingAdd like the additions, so sums and differences treat overflow the
    // same way: Subtract(5, 2) adds -2 and gives 3.
    return SaturatingAdd(nTotal, -nAmount);
}

} // namespace

// The lock is held from reading the record to writing the new one, so the key judged unused is the
// key returned. setaccount calls this with cs_walletData already held, so the lock has to be
// re-entrant.
CDravelAddress GetAccountAddress(const std::string& strAccount, bool fForceNew)
{
    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    CWalletDB walletdb(wallet.strWalletFileName);
    CAccount account;
    // The result is not looked at: whether the account has a usable key is decided by
    // vchPubKey.IsValid() below, and an account without one gets its first key there.
    walletdb.ReadAccount(strAccount, account);

    bool fKeyUsed = false;
    if (account.vchPubKey.IsValid()) {
        CScript scriptPubKey;
        SetDestination(scriptPubKey, account.vchPubKey.GetKeyID());
        // Walks every output of every wallet transaction, so the cost grows with the wallet. Depth
        // is not considered: a payment that is still unconfirmed already retires the address.
        for (const auto& [hash, wtx] : wallet.mapWallet)
            for (const CTxOut& txout : wtx.vout)
                if (txout.scriptPubKey == scriptPubKey)
                    fKeyUsed = true;
    }

    if (!account.vchPubKey.IsValid() || fForceNew || fKeyUsed) {
        // The key is drawn before the label and the record are written, so an empty pool throws
        // with both unchanged. The new key replaces the old one in account, which is then written
        // back whole.
        if (!wallet.GetKeyFromPool(account.vchPubKey, false))
            throw JSONRPCError(RPC_ERR_KEYPOOL_EMPTY, "Error: Keypool ran out, please call keypoolrefill first");
        wallet.SetAddressBookName(account.vchPubKey.GetKeyID(), strAccount);
        walletdb.WriteAccount(strAccount, account);
    }
    return CDravelAddress(account.vchPubKey.GetKeyID());
}

void GetAccountAddresses(const std::string& strAccount, std::set<CDestination>& setAddress)
{
    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    for (const auto& [dest, strName] : wallet.mapAddressBook)
        if (strName == strAccount)
            setAddress.insert(dest);
}

json::Value getnewaddress(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getnewaddress [account]\n"
            "Returns a new Lumora address for receiving payments.  If [account] is specified (recommended), it is "
            "added to the address book so payments received with the address will be credited to [account].");

    std::string strAccount;
    // Without a parameter the name stays empty, and the new address is labelled with the default
    // account.
    if (!params.empty())
        strAccount = AccountFromValue(params[0]);

    // Only an unlocked wallet is topped up. A locked one hands out the keys already in its pool
    // until none is left, and then the call below throws.
    if (!pwalletMain->IsLocked())
        pwalletMain->TopUpKeyPool();

    CPubKey newKey;
    if (!pwalletMain->GetKeyFromPool(newKey, false))
        throw JSONRPCError(RPC_ERR_KEYPOOL_EMPTY, "Error: Keypool ran out, please call keypoolrefill first");
    const CKeyID keyID = newKey.GetKeyID();
    // Only the label is written, not the account record as in GetAccountAddress, so the address
    // that getaccountaddress reports for the account does not change.
    pwalletMain->SetAddressBookName(keyID, strAccount);
    return CDravelAddress(keyID).ToString();
}

json::Value getaccountaddress(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaccountaddress <account>\n"
            "Returns the current Lumora address for receiving payments to this account.");
    const std::string strAccount = AccountFromValue(params[0]);
    // Repeated calls give the same address until it is paid. The first call for an account, or the
    // first after a payment, takes a key from the pool, so this query can change the wallet and
    // can fail on an empty pool.
    return GetAccountAddress(strAccount).ToString();
}

json::Value setaccount(const json::Array& params, bool fHelp)
{
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error(
            "setaccount <lumoraaddress> <account>\n"
            "Sets the account associated with the given address.");

    const CDravelAddress address = AddressFromValue(params[0]);
    std::string strAccount;
    // If the account is left out, the address moves to the default account "".
    if (params.size() > 1)
        strAccount = AccountFromValue(params[1]);

    // Moving an account's current receiving address away gives that account
    // a new one.
    CWallet& wallet = *pwalletMain;
    // Held from the lookup to the relabelling, so the label cannot change between finding the old
    // account and replacing it. GetAccountAddress takes the same lock again inside.
    LOCK(wallet.cs_walletData);
    const CDestination dest = address.Get();
    const auto mi = wallet.mapAddressBook.find(dest);
    if (mi != wallet.mapAddressBook.end()) {
        // A copy, because GetAccountAddress may change address-book labels while the name is still
        // needed for the second call.
        const std::string strOldAccount = mi->second;
        // The first call may itself replace the key. If address A is current and unpaid, it
        // returns A, the comparison holds and the forced call draws B. If A was already paid, it
        // returns the new B, the comparison fails and no second key is spent. Either way A is no
        // longer current. The new account is not compared with the old, so setting the same
        // account again also replaces an unpaid current address.
        if (address == GetAccountAddress(strOldAccount))
            GetAccountAddress(strOldAccount, true);
    }
    // Comes last, so that an empty key pool throws above while the address still has its old
    // label.
    wallet.SetAddressBookName(dest, strAccount);
    return json::Value();
}

json::Value getaccount(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaccount <lumoraaddress>\n"
            "Returns the account associated with the given address.");
    const CDravelAddress address = AddressFromValue(params[0]);
    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    const auto mi = wallet.mapAddressBook.find(address.Get());
    // An address missing from the book gives the empty string, the same answer as one labelled
    // with the default account.
    return mi != wallet.mapAddressBook.end() ? mi->second : std::string();
}

json::Value getaddressesbyaccount(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "getaddressesbyaccount <account>\n"
            "Returns the list of addresses for the given account.");
    const std::string strAccount = AccountFromValue(params[0]);
    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    json::Array result;
    // Ownership is not tested, so addresses of other people that were labelled with this account
    // are listed too. An unknown account gives an empty array.
    for (const auto& [dest, strName] : wallet.mapAddressBook)
        if (strName == strAccount)
            result.emplace_back(CDravelAddress(dest).ToString());
    return result;
}

json::Value getreceivedbyaddress(const json::Array& params, bool fHelp)
{
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error(
            "getreceivedbyaddress <lumoraaddress> [minconf=1]\n"
            "Returns the total amount received by <lumoraaddress> in transactions with at least [minconf] "
            "confirmations.");

    const CDravelAddress address = AddressFromValue(params[0]);
    CWallet& wallet = *pwalletMain;
    CScript scriptPubKey;
    SetDestination(scriptPubKey, address.Get());
    // An address the wallet does not own is answered with 0, not an error. This happens before
    // minconf is read, so a minconf of the wrong type is not noticed for such an address.
    if (!IsMine(wallet, scriptPubKey))
        return ValueFromAmount(0);
    const int nMinDepth = MinDepthParam(params, 1);

    // Coinbases never count, nor pay-to-public-key outputs of the address's
    // key: only outputs of exactly the address's script.
    LOCK(wallet.cs_walletData);
    int64_t nAmount = 0;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (wtx.IsCoinbase() || !IsFinal(wtx))
            continue;
        // Each matching output counts, so a transaction that pays the address twice adds both
        // values. The depth is looked up only once the script matches.
        for (const CTxOut& txout : wtx.vout)
            if (txout.scriptPubKey == scriptPubKey && wtx.GetDepthInMainChain() >= nMinDepth)
                nAmount = SaturatingAdd(nAmount, txout.nValue);
    }
    return ValueFromAmount(nAmount);
}

json::Value getreceivedbyaccount(const json::Array& params, bool fHelp)
{
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error(
            "getreceivedbyaccount <account> [minconf=1]\n"
            "Returns the total amount received by addresses with <account> in transactions with at least "
            "[minconf] confirmations.");

    const int nMinDepth = MinDepthParam(params, 1);
    const std::string strAccount = AccountFromValue(params[0]);
    std::set<CDestination> setAddress;
    // The account's addresses are collected once, so that the scan below needs just a set lookup
    // per output. An unknown account leaves the set empty and the total 0.
    GetAccountAddresses(strAccount, setAddress);

    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    int64_t nAmount = 0;
    for (const auto& [hash, wtx] : wallet.mapWallet) {
        if (wtx.IsCoinbase() || !IsFinal(wtx))
            continue;
        for (const CTxOut& txout : wtx.vout) {
            CDestination dest;
            // Compares extracted destinations, not exact scripts as getreceivedbyaddress does, so
            // different scripts that yield the same destination all count here. The IsMine test
            // keeps out labelled addresses that belong to others.
            if (ExtractDestination(txout.scriptPubKey, dest) && IsMine(wallet, dest) &&
                setAddress.count(dest) > 0 && wtx.GetDepthInMainChain() >= nMinDepth)
                nAmount = SaturatingAdd(nAmount, txout.nValue);
        }
    }
    return ValueFromAmount(nAmount);
}

json::Value getbalance(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error(
            "getbalance [account] [minconf=1]\n"
            "If [account] is not specified, returns the server's total available balance.\n"
            "If [account] is specified, returns the balance in the account.");

    // The call without parameters takes the wallet's own GetBalance figure, while "*" is summed up
    // below by different rules, so the two results need not agree.
    if (params.empty())
        return ValueFromAmount(pwalletMain->GetBalance());

    const int nMinDepth = MinDepthParam(params, 1);
    // "*" has to be caught before AccountFromValue, which refuses it as an account name.
    if (params[0].get_str() == "*") {
        // The whole wallet, counted per transaction: what it received at
        // the depth, less what it sent and paid in fees, plus mature
        // generated coins. Moves sum to zero over all accounts.
        CWallet& wallet = *pwalletMain;
        LOCK(wallet.cs_walletData);
        int64_t nBalance = 0;
        for (const auto& [hash, wtx] : wallet.mapWallet) {
            if (!IsFinal(wtx))
                continue;
            int64_t nGeneratedImmature = 0, nGeneratedMature = 0, nFee = 0;
            std::string strSentAccount;
            std::list<std::pair<CDestination, int64_t>> listReceived, listSent;
            wtx.GetAmounts(nGeneratedImmature, nGeneratedMature, listReceived, listSent, nFee, strSentAccount);
            // Only receipts wait for the depth; sent amounts and fees are taken off at any depth.
            // With minconf 1, a receipt of 50 at depth 6 and a payment of 20 with fee 1 at depth 0
            // give 50 - 20 - 1 = 29, and anything the payment itself lists as received is added
            // once it reaches depth 1.
            if (wtx.GetDepthInMainChain() >= nMinDepth)
                for (const auto& received : listReceived)
                    nBalance = SaturatingAdd(nBalance, received.second);
            for (const auto& sent : listSent)
                nBalance = Subtract(nBalance, sent.second);
            // nGeneratedMature is added without regard to minconf. The immature amount and the
            // sending account are filled by GetAmounts but not used here.
            nBalance = SaturatingAdd(Subtract(nBalance, nFee), nGeneratedMature);
        }
        return ValueFromAmount(nBalance);
    }

    const std::string strAccount = AccountFromValue(params[0]);
    return ValueFromAmount(GetAccountBalance(strAccount, nMinDepth));
}

// Pure bookkeeping between two account names: no transaction is created and no balance is
// consulted, so the source account may go below zero. All parameters are read before the database
// transaction opens, so a bad one throws with nothing begun.
json::Value movecmd(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() < 3 || params.size() > 5)
        throw std::runtime_error(
            "move <fromaccount> <toaccount> <amount> [minconf=1] [comment]\n"
            "Move from one account in your wallet to another.");

    const std::string strFrom = AccountFromValue(params[0]);
    const std::string strTo = AccountFromValue(params[1]);
    // Input of zero or less is refused, so a negative amount cannot turn the direction of the move
    // around.
    const int64_t nAmount = AmountFromValue(params[2]);
    if (params.size() > 3)
        (void)params[3].get_int(); // read for its type only
    std::string strComment;
    if (params.size() > 4)
        strComment = params[4].get_str();

    // Both entries go into one database transaction: the file holds both or
    // neither. Closing the handle aborts a transaction still open.
    CWalletDB walletdb(pwalletMain->strWalletFileName);
    if (!walletdb.TxnBegin())
        throw JSONRPCError(RPC_ERR_DATABASE, "database error");

    // Read once, so that both halves of the move carry the same time.
    const int64_t nNow = GetAdjustedTime();

    CAccountingEntry debit;
    debit.strAccountName = strFrom;
    // The two entries mirror each other: moving 2.5 coins writes -250000000 for the source and
    // 250000000 for the target, each naming the other as counterpart.
    debit.nAmount = -nAmount;
    debit.nEntryTime = nNow;
    debit.strCounterpartAccount = strTo;
    debit.strEntryComment = strComment;

    CAccountingEntry credit;
    credit.strAccountName = strTo;
    credit.nAmount = nAmount;
    credit.nEntryTime = nNow;
    credit.strCounterpartAccount = strFrom;
    credit.strEntryComment = strComment;

    // If the debit cannot be written, the credit is not tried; a failure of either undoes both.
    if (!walletdb.WriteAccountingEntry(debit) || !walletdb.WriteAccountingEntry(credit)) {
        walletdb.TxnRollback();
        throw JSONRPCError(RPC_ERR_DATABASE, "database error");
    }
    if (!walletdb.TxnCommit())
        throw JSONRPCError(RPC_ERR_DATABASE, "database error");
    return true;
}
