// WalletModel::sendCoins: the checks, then creation, the fee question and
// the commit under cs_main and cs_walletData, then the labels.
#include "gui/walletmodel.h"

#include "chain/chainstate.h"
#include "gui/servedlock.h"
#include "hub/ui_interface.h"
#include "primitives/script.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/amount.h"
#include "wallet/wallet.h"

#include <QSet>

#include <string>
#include <utility>
#include <vector>

namespace {

CDestination DestinationOf(const SendCoinsRecipient& rcp)
{
    return CDravelAddress(rcp.address.toStdString()).Get();
}

} // namespace

WalletModel::SendResult WalletModel::sendCoins(const QList<SendCoinsRecipient>& recipients)
{
    SendResult result;
    if (recipients.isEmpty())
        return result;

    QSet<QString> setAddress;
    qint64 total = 0;
    // A total beyond the money range can never be paid: it exceeds any
    // balance. The sum stops growing there, so it cannot overflow.
    bool fTotalInRange = true;
    for (const SendCoinsRecipient& rcp : recipients) {
        if (!validateAddress(rcp.address)) {
            result.status = SendInvalidAddress;
            return result;
        }
        setAddress.insert(rcp.address);
        if (rcp.amount <= 0) {
            result.status = SendInvalidAmount;
            return result;
        }
        if (fTotalInRange && rcp.amount <= MAX_AMOUNT - total)
            total += rcp.amount;
        else
            fTotalInRange = false;
    }
    if (recipients.size() > setAddress.size()) {
        result.status = SendDuplicateAddress;
        return result;
    }

    {
        ServedLock lock(cs_main, wallet->cs_walletData);
        result = sendCoinsLocked(recipients, total, fTotalInRange);
    }
    if (result.status != SendOK)
        return result;

    for (const SendCoinsRecipient& rcp : recipients) {
        const CDestination dest = DestinationOf(rcp);
        const std::string strLabel = rcp.label.toStdString();
        ServedLock lock(wallet->cs_walletData);
        const auto mi = wallet->mapAddressBook.find(dest);
        if (mi == wallet->mapAddressBook.end() || mi->second != strLabel)
            wallet->SetAddressBookName(dest, strLabel);
    }
    return result;
}

// Caller holds cs_main and wallet->cs_walletData (ServedLock in sendCoins).
WalletModel::SendResult WalletModel::sendCoinsLocked(const QList<SendCoinsRecipient>& recipients, qint64 total,
                                                     bool fTotalInRange) NO_THREAD_SAFETY_ANALYSIS
{
    SendResult result;
    // total <= balance below, so balance - total never overflows.
    const int64_t nBalance = wallet->GetBalance();
    if (!fTotalInRange || total > nBalance) {
        result.status = SendAmountExceedsBalance;
        return result;
    }
    const int64_t nFeeSetting = nTransactionFee;
    if (nFeeSetting > wallet->GetBalance() - total) {
        result.status = SendAmountWithFeeExceedsBalance;
        result.fee = nFeeSetting;
        return result;
    }

    std::vector<std::pair<CScript, int64_t>> vecSend;
    for (const SendCoinsRecipient& rcp : recipients) {
        CScript scriptPubKey;
        SetDestination(scriptPubKey, DestinationOf(rcp));
        vecSend.emplace_back(scriptPubKey, rcp.amount);
    }

    CWalletTx wtx; // bound to no wallet
    // Given back to the key pool when it goes (unless shutting down);
    // a commit has kept it.
    CReserveKey keyChange(wallet);
    int64_t nFeeRequired = 0;
    if (!wallet->CreateTransaction(vecSend, wtx, keyChange, nFeeRequired)) {
        if (nFeeRequired > wallet->GetBalance() - total) {
            result.status = SendAmountWithFeeExceedsBalance;
            result.fee = nFeeRequired;
        } else {
            result.status = SendCreationFailed;
        }
        return result;
    }
    if (!uiInterface.ThreadSafeAskFee(nFeeRequired, tr("Sending...").toStdString())) {
        result.status = SendAborted;
        return result;
    }
    if (!wallet->CommitTransaction(wtx, keyChange)) {
        result.status = SendCommitFailed;
        return result;
    }
    result.transactionId = QString::fromStdString(wtx.GetHash().GetHex());
    return result;
}
