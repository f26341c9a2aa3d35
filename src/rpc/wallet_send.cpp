// Payments from the main wallet and its fee settings: settxfee, setmininput,
// sendtoaddress, sendfrom and sendmany. Every check that can refuse a payment
// runs before the wallet is asked to pay, so a refused call changes nothing.
#include "jsonrpc/protocol.h"
#include "rpc/account_balance.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/amount.h"
#include "wallet/wallet.h"

#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shared by the help texts. It is a plain pointer, so the left side of each + must already be a
// std::string.
const char* const AMOUNT_NOTE = "<amount> is a real and is rounded to the nearest 0.00000001";

// A fee or minimum input: 0 exactly, else an amount AmountFromValue accepts.
int64_t SettingFromValue(const json::Value& value)
{
    // Zero is answered here and never reaches AmountFromValue, so a setting can be switched back
    // to 0 whatever that function makes of a zero amount.
    if (value.get_real() == 0.0)
        return 0;
    return AmountFromValue(value);
}

// Stores params[nIndex] under strKey in wtx's values when it is present, not
// null and not empty; a non-string fails with the JSON library's type error.
void StoreComment(const json::Array& params, size_t nIndex, const char* pszKey, CWalletTx& wtx)
{
    // Null counts as absent so that a caller can skip one optional text and still give the next:
    // null for [comment] followed by a [comment-to] stores only "to".
    if (params.size() <= nIndex || params[nIndex].is_null())
        return;
    const std::string& strValue = params[nIndex].get_str();
    if (!strValue.empty())
        wtx.mapTxValues[pszKey] = strValue;
}

// Pays through the wallet's one-payee path; -4 with the wallet's text when
// it refuses. The transaction's id in hex.
json::Value PayToDestination(const CDestination& dest, int64_t nAmount, CWalletTx& wtx)
{
    // An empty string means success. The wallet completes wtx through the reference, so its hash
    // may be read only after this call; taken earlier, it would not be the id of the payment.
    const std::string strError = pwalletMain->SendMoneyToDestination(dest, nAmount, wtx, false);
    if (!strError.empty())
        throw JSONRPCError(RPC_ERR_WALLET, strError);
    return wtx.GetHash().GetHex();
}

} // namespace

json::Value settxfee(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(std::string("settxfee <amount>\n") + AMOUNT_NOTE);
    // The value is converted before the assignment, so a rejected amount leaves the old fee in
    // force. Only the global changes here; this handler stores nothing on disk.
    nTransactionFee = SettingFromValue(params[0]);
    return true;
}

json::Value setmininput(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(std::string("setmininput <amount>\n") + AMOUNT_NOTE);
    nMinimumInputValue = SettingFromValue(params[0]);
    return true;
}

json::Value sendtoaddress(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 4)
        throw std::runtime_error(std::string("sendtoaddress <lumoraaddress> <amount> [comment] [comment-to]\n") +
                                 AMOUNT_NOTE + HelpRequiringPassphrase());

    // Parameters are converted before the wallet lock state is checked, so a mistyped address or
    // amount is reported even while the wallet is locked.
    const CDestination dest = AddressFromValue(params[0]).Get();
    const int64_t nAmount = AmountFromValue(params[1]);

    CWalletTx wtx(pwalletMain);
    // The texts are put on wtx before payment, so they are part of the record the wallet receives.
    // WalletTxToJSON later prints them under these same keys.
    StoreComment(params, 2, "comment", wtx);
    StoreComment(params, 3, "to", wtx);

    EnsureWalletIsUnlocked();
    return PayToDestination(dest, nAmount, wtx);
}

json::Value sendfrom(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() < 3 || params.size() > 6)
        throw std::runtime_error(
            std::string("sendfrom <fromaccount> <tolumoraaddress> <amount> [minconf=1] [comment] [comment-to]\n") +
            AMOUNT_NOTE + HelpRequiringPassphrase());

    const std::string strAccount = AccountFromValue(params[0]);
    const CDestination dest = AddressFromValue(params[1]).Get();
    const int64_t nAmount = AmountFromValue(params[2]);
    const int nMinDepth = params.size() > 3 ? params[3].get_int() : 1;

    CWalletTx wtx(pwalletMain);
    // Must be set before wtx is handed to the wallet, so that the payment carries its sending
    // account from the start.
    wtx.strSendingAccount = strAccount;
    StoreComment(params, 4, "comment", wtx);
    StoreComment(params, 5, "to", wtx);

    EnsureWalletIsUnlocked();

    // Only the amount is compared, since the fee is not known yet: an account holding exactly 10
    // may send 10. minconf governs this balance alone and is not passed on to the payment.
    if (nAmount > GetAccountBalance(strAccount, nMinDepth))
        throw JSONRPCError(RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");

    return PayToDestination(dest, nAmount, wtx);
}

json::Value sendmany(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 4)
        throw std::runtime_error(
            std::string("sendmany <fromaccount> {address:amount,...} [minconf=1] [comment]\n"
                        "amounts are double-precision floating point numbers") +
            HelpRequiringPassphrase());

    const std::string strAccount = AccountFromValue(params[0]);
    const json::Object& sendTo = params[1].get_obj();
    const int nMinDepth = params.size() > 2 ? params[2].get_int() : 1;

    CWalletTx wtx(pwalletMain);
    wtx.strSendingAccount = strAccount;
    StoreComment(params, 3, "comment", wtx);

    // Duplicates are found by comparing parsed addresses rather than the member names.
    std::set<CDravelAddress> setAddress;
    std::vector<std::pair<CScript, int64_t>> vecSend;
    // Each amount is at most 500000000 coins and the total stays within the
    // money range, so the sum never overflows.
    int64_t nTotalAmount = 0;
    // The loop only validates and collects. A bad member anywhere in the object throws before
    // anything is paid, so there is no partial payment.
    for (const json::Pair& member : sendTo) {
        const CDravelAddress address(member.name);
        if (!address.IsValid())
            throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Invalid Lumora address:" + member.name);
        if (!setAddress.insert(address).second)
            throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter, duplicated address: " + member.name);

        CScript scriptPubKey;
        SetDestination(scriptPubKey, address.Get());
        const int64_t nAmount = AmountFromValue(member.value);
        nTotalAmount += nAmount;
        // Checked after each addition rather than once at the end, which is what keeps the next
        // addition within bounds.
        if (!MoneyRange(nTotalAmount))
            throw JSONRPCError(RPC_ERR_TYPE, "Invalid amount");
        vecSend.emplace_back(std::move(scriptPubKey), nAmount);
    }

    EnsureWalletIsUnlocked();

    // Tests the sum of all payees, because together they form one transaction charged to one
    // account.
    if (nTotalAmount > GetAccountBalance(strAccount, nMinDepth))
        throw JSONRPCError(RPC_ERR_INSUFFICIENT_FUNDS, "Account has insufficient funds");

    // The same key object goes through CreateTransaction and then CommitTransaction, so it has to
    // outlive both calls.
    CReserveKey keyChange(pwalletMain);
    int64_t nFeeRequired = 0;
    if (!pwalletMain->CreateTransaction(vecSend, wtx, keyChange, nFeeRequired)) {
        // The fee reported by the failed attempt selects the message. Sending 10 with a fee of 1
        // from a balance of 10 gives 11 > 10, "Insufficient funds"; with a balance of 20 the cause
        // lies elsewhere and the general error is used.
        if (SaturatingAdd(nTotalAmount, nFeeRequired) > pwalletMain->GetBalance())
            throw JSONRPCError(RPC_ERR_INSUFFICIENT_FUNDS, "Insufficient funds");
        throw JSONRPCError(RPC_ERR_WALLET, "Transaction creation failed");
    }
    // Building the transaction does not send it; this second step does, and the id is returned
    // only once it succeeds.
    if (!pwalletMain->CommitTransaction(wtx, keyChange))
        throw JSONRPCError(RPC_ERR_WALLET, "Transaction commit failed");

    return wtx.GetHash().GetHex();
}
