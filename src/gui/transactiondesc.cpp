/*
 * Turns one wallet transaction into an HTML details page by joining fragments from small helpers.
 * toHTML locks the wallet data and calls Page, which takes credit, debit and their difference once
 * and hands them down, so that the sections work from the same figures. Helpers for optional
 * sections return an empty string when they have nothing to show. An amount outside the range
 * throws std::runtime_error, and toHTML then drops the partial page for a short one that still
 * names the transaction.
 */
#include "gui/transactiondesc.h"

#include "chain/txdb.h"
#include "gui/dravelunits.h"
#include "gui/guiutil.h"
#include "gui/transactionrecord.h"
#include "netbase/timedata.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/amount.h"
#include "util/flags.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"

#include <QCoreApplication>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

// These free functions have no tr() of their own, so the translation context is spelled out here.
QString Tr(const char* pszText)
{
    return QCoreApplication::translate("TransactionDesc", pszText);
}

// n selects the plural form and also replaces %n in the text.
QString TrN(const char* pszText, int n)
{
    return QCoreApplication::translate("TransactionDesc", pszText, nullptr, n);
}

// Callers negate the amount themselves to show a debit; fPlus is set for the net amount line
// alone.
QString Coins(int64_t nAmount, bool fPlus = false)
{
    return DravelUnits::formatWithUnit(DravelUnits::Coin, nAmount, fPlus);
}

// "<b>caption:</b> value<br>"
QString FieldLine(const char* pszCaption, const QString& value)
{
    // The caption is translated but the value goes in as it is, so callers must escape wallet text
    // first.
    return QStringLiteral("<b>") + Tr(pszCaption) + QStringLiteral(":</b> ") + value + QStringLiteral("<br>");
}

// A missing key and an empty value look the same to callers, which test isEmpty(). The text is
// returned raw and must be escaped before it enters the page.
QString ValueOf(const CWalletTx& wtx, const char* pszKey)
{
    const auto mi = wtx.mapTxValues.find(pszKey);
    return mi == wtx.mapTxValues.end() ? QString() : QString::fromStdString(mi->second);
}

// The label of dest followed by a space, escaped; empty without a label.
QString LabelPrefix(const CWallet* wallet, const CDestination& dest) EXCLUSIVE_LOCKS_REQUIRED(wallet->cs_walletData)
{
    const auto mi = wallet->mapAddressBook.find(dest);
    if (mi == wallet->mapAddressBook.end() || mi->second.empty())
        return QString();
    return GUIUtil::HtmlEscape(mi->second) + QStringLiteral(" ");
}

// The wallet's credit of one output; the wallet's range error beyond the
// amount range.
int64_t OutputCredit(const CWallet* wallet, const CTxOut& txout)
{
    // The range is checked before ownership, so an output that pays someone else also throws when
    // its value is out of range.
    if (!MoneyRange(txout.nValue))
        throw std::runtime_error("CWallet::GetCredit() : value out of range");
    return IsMine(*wallet, txout.scriptPubKey) ? txout.nValue : 0;
}

// A Debit line per own input and a Credit line per own output.
QString InputOutputLines(const CWallet* wallet, const CWalletTx& wtx)
{
    // Nothing is netted here: an own input of 5 and an own output of 3 give a Debit of -5 and a
    // Credit of 3, not a single -2.
    QString str;
    for (const CTxIn& txin : wtx.vin)
        if (wallet->IsMine(txin))
            str += FieldLine("Debit", Coins(-wallet->GetDebit(txin)));
    for (const CTxOut& txout : wtx.vout)
        if (IsMine(*wallet, txout.scriptPubKey))
            str += FieldLine("Credit", Coins(OutputCredit(wallet, txout)));
    return str;
}

// Tries the sources in order: mined coins, the stored "from" text, then, for a net gain, the
// wallet address that received it. The first that applies decides the result, which may be empty.
QString Origin(const CWallet* wallet, const CWalletTx& wtx, int64_t nNet)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet->cs_walletData)
{
    if (wtx.IsCoinbase())
        return FieldLine("Source", Tr("Generated"));
    const QString strFrom = ValueOf(wtx, "from");
    if (!strFrom.isEmpty())
        return FieldLine("From", GUIUtil::HtmlEscape(strFrom));
    if (nNet <= 0)
        return QString();
    for (const CTxOut& txout : wtx.vout) {
        if (!IsMine(*wallet, txout.scriptPubKey))
            continue;
        // Only the first own output is looked at.
        CDestination address;
        // This returns instead of continuing, so a first own output without a usable address ends
        // the search even if a later one has an address.
        if (!ExtractDestination(txout.scriptPubKey, address) || !IsMine(*wallet, address))
            return QString();
        const auto mi = wallet->mapAddressBook.find(address);
        // No address book entry means no line at all, while an entry with an empty label still
        // gets the "own address" line below.
        if (mi == wallet->mapAddressBook.end())
            return QString();
        QString str = FieldLine("From", Tr("unknown"));
        str += QStringLiteral("<b>") + Tr("To") + QStringLiteral(":</b> ") +
               GUIUtil::HtmlEscape(CDravelAddress(address).ToString());
        if (!mi->second.empty())
            str += QStringLiteral(" (") + Tr("own address") + QStringLiteral(", ") + Tr("label") +
                   QStringLiteral(": ") + GUIUtil::HtmlEscape(mi->second) + QStringLiteral(")");
        else
            str += QStringLiteral(" (") + Tr("own address") + QStringLiteral(")");
        return str + QStringLiteral("<br>");
    }
    return QString();
}

// The stored text is shown even if it does not parse as an address; validity decides only whether
// a label is looked up. Amounts tests the same key and then leaves out its own To lines, so the
// recipient is not listed twice.
QString StoredRecipient(const CWallet* wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(wallet->cs_walletData)
{
    const auto mi = wtx.mapTxValues.find("to");
    if (mi == wtx.mapTxValues.end() || mi->second.empty())
        return QString();
    QString str = QStringLiteral("<b>") + Tr("To") + QStringLiteral(":</b> ");
    const CDravelAddress address(mi->second);
    if (address.IsValid())
        str += LabelPrefix(wallet, address.Get());
    return str + GUIUtil::HtmlEscape(mi->second) + QStringLiteral("<br>");
}

// The cases are tested in order: mined coins without credit, a net gain, inputs not all ours, and
// last a payment made wholly by this wallet. Example of the last: own inputs of 10, 7 paid out and
// 2.5 back as change give nCredit 2.5, nDebit 10 and nNet -7.5. The page shows a Debit of -7 and a
// fee of -0.5 (10 - 9.5), which add up to the net amount.
QString Amounts(const CWallet* wallet, const CWalletTx& wtx, int64_t nCredit, int64_t nDebit, int64_t nNet)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet->cs_walletData)
{
    // The wallet's credit is 0 here, so the value is summed straight from the outputs to show what
    // is still to mature.
    if (wtx.IsCoinbase() && nCredit == 0) {
        int64_t nUnmatured = 0;
        for (const CTxOut& txout : wtx.vout)
            nUnmatured += OutputCredit(wallet, txout);
        QString str = QStringLiteral("<b>") + Tr("Credit") + QStringLiteral(":</b> ");
        // A block count to maturity makes sense only while the generating block is in the main
        // chain; at depth 0 or below the amount is replaced by "not accepted".
        if (wtx.GetDepthInMainChain() > 0)
            str += Coins(nUnmatured) + QStringLiteral(" (") +
                   TrN("matures in %n more block(s)", wtx.GetBlocksToMaturity()) + QStringLiteral(")");
        else
            str += QStringLiteral("(") + Tr("not accepted") + QStringLiteral(")");
        return str + QStringLiteral("<br>");
    }
    // One line covers every net gain, whoever owns the inputs: credit 8 and debit 3 show as Credit
    // 5.
    if (nNet > 0)
        return FieldLine("Credit", Coins(nNet));

    bool fAllFromMe = true;
    for (const CTxIn& txin : wtx.vin)
        fAllFromMe = fAllFromMe && wallet->IsMine(txin);
    bool fAllToMe = true;
    for (const CTxOut& txout : wtx.vout)
        fAllToMe = fAllToMe && IsMine(*wallet, txout.scriptPubKey);
    // nDebit counts own inputs only, so with foreign inputs present nDebit minus the outputs would
    // not be the fee. The plain per-input and per-output lines are shown instead.
    if (!fAllFromMe)
        return InputOutputLines(wallet, wtx);

    // First, so that every output value is known to lie in the range.
    const int64_t nTxFee = nDebit - GetValueOut(wtx);
    QString str;
    // With a stored "to" the recipient line is already on the page; the loop then adds just the
    // Debit lines.
    const bool fStoredTo = !ValueOf(wtx, "to").isEmpty();
    for (const CTxOut& txout : wtx.vout) {
        // Outputs back to the wallet are passed over as no payment. If all outputs are ours the
        // loop prints nothing, and the fAllToMe block below supplies the lines.
        if (IsMine(*wallet, txout.scriptPubKey))
            continue;
        CDestination address;
        if (!fStoredTo && ExtractDestination(txout.scriptPubKey, address))
            str += QStringLiteral("<b>") + Tr("To") + QStringLiteral(":</b> ") + LabelPrefix(wallet, address) +
                   GUIUtil::HtmlEscape(CDravelAddress(address).ToString()) + QStringLiteral("<br>");
        str += FieldLine("Debit", Coins(-txout.nValue));
    }
    if (fAllToMe) {
        // For a payment to oneself the change is taken out to leave the amount moved: nCredit 9
        // with change 4 gives 5, shown as Debit -5 and Credit 5. The two cancel, so the net amount
        // is just the fee.
        const int64_t nChange = wtx.GetCachedChange();
        const int64_t nValue = nCredit - nChange;
        str += FieldLine("Debit", Coins(-nValue));
        str += FieldLine("Credit", Coins(nValue));
    }
    if (nTxFee > 0)
        str += FieldLine("Transaction fee", Coins(-nTxFee));
    return str;
}

// The value starts on its own line below the caption. An empty value drops the caption too.
QString MultiLineValue(const CWalletTx& wtx, const char* pszKey, const char* pszCaption)
{
    const QString strValue = ValueOf(wtx, pszKey);
    if (strValue.isEmpty())
        return QString();
    return QStringLiteral("<br><b>") + Tr(pszCaption) + QStringLiteral(":</b><br>") +
           GUIUtil::HtmlEscape(strValue, true) + QStringLiteral("<br>");
}

// Lists the own amounts without netting, then the transaction's text dump, then each input's
// previous output as read from disk.
QString DebugSection(const CWallet* wallet, const CWalletTx& wtx)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet->cs_walletData)
{
    QString str = QStringLiteral("<hr><br>") + Tr("Debug information") + QStringLiteral("<br><br>");
    str += InputOutputLines(wallet, wtx);
    str += QStringLiteral("<br><b>") + Tr("Transaction") + QStringLiteral(":</b><br>");
    str += GUIUtil::HtmlEscape(wtx.ToString(), true);

    str += QStringLiteral("<br><b>") + Tr("Inputs") + QStringLiteral(":</b><ul>");
    // An input whose previous transaction cannot be read is left out; so
    // are all of them when the block index database cannot be opened.
    std::unique_ptr<CTxDB> ptxdb;
    try {
        ptxdb = std::make_unique<CTxDB>("r");
    } catch (const std::runtime_error&) {
        // The list was opened above, so this early return has to close it.
        return str + QStringLiteral("</ul>");
    }
    for (const CTxIn& txin : wtx.vin) {
        const COutPoint& prevout = txin.prevout;
        CTransaction prev;
        // The index comes from the spending transaction and must be checked against the one read:
        // with two outputs, n = 1 is the last that can be used and n = 2 is skipped.
        if (!ptxdb->ReadDiskTx(prevout.hash, prev) || prevout.n >= prev.vout.size())
            continue;
        const CTxOut& vout = prev.vout[prevout.n];
        str += QStringLiteral("<li>");
        CDestination address;
        if (ExtractDestination(vout.scriptPubKey, address))
            str += LabelPrefix(wallet, address) + QString::fromStdString(CDravelAddress(address).ToString());
        str += QStringLiteral(" ") + Tr("Amount") + QStringLiteral("=") + Coins(vout.nValue) +
               QStringLiteral(" IsMine=") + (IsMine(*wallet, vout.scriptPubKey) ? Tr("true") : Tr("false")) +
               QStringLiteral("</li>");
    }
    return str + QStringLiteral("</ul>");
}

// Builds the page in display order. The sums come before any text, and an exception from them or
// from a later helper discards everything built so far.
QString Page(const CWallet* wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet->cs_walletData)
{
    const int64_t nTime = wtx.GetTxTime();
    const int64_t nCredit = wtx.GetCredit(true);
    const int64_t nDebit = wtx.GetCachedDebit();
    const int64_t nNet = nCredit - nDebit;

    QString str;
    str.reserve(4000);
    str += QStringLiteral("<html><font face='verdana, arial, helvetica, sans-serif'>");

    str += QStringLiteral("<b>") + Tr("Status") + QStringLiteral(":</b> ") + TransactionDesc::FormatTxStatus(wtx);
    // 0 means not yet broadcast and a positive count is shown; a negative count adds no text.
    const int nRequests = wtx.GetRequestCount();
    if (nRequests == 0)
        str += Tr(", has not been successfully broadcast yet");
    else if (nRequests > 0)
        str += TrN(", broadcast through %n node(s)", nRequests);
    str += QStringLiteral("<br>");

    // A time of 0 keeps the Date line but leaves its value empty.
    str += FieldLine("Date", nTime ? GUIUtil::dateTimeStr(nTime) : QString());
    str += Origin(wallet, wtx, nNet);
    str += StoredRecipient(wallet, wtx);
    str += Amounts(wallet, wtx, nCredit, nDebit, nNet);
    str += FieldLine("Net amount", Coins(nNet, true));
    str += MultiLineValue(wtx, "message", "Message");
    str += MultiLineValue(wtx, "comment", "Comment");
    str += FieldLine("Transaction ID", QString::fromStdString(wtx.GetHash().GetHex()));

    // The 90 is part of the translated text, not computed. Changing this string also changes the
    // key under which its translations are found.
    if (wtx.IsCoinbase())
        str += QStringLiteral("<br>") +
               Tr("Generated coins must mature 90 blocks before they can be spent. When you generated this block, "
                  "it was broadcast to the network to be added to the block chain. If it fails to get into the "
                  "chain, its state will change to \"not accepted\" and it won't be spendable. This may "
                  "occasionally happen if another node generates a block within a few seconds of yours.") +
               QStringLiteral("<br>");
    if (fDebug)
        str += DebugSection(wallet, wtx);
    str += QStringLiteral("</font></html>");
    return str;
}

} // namespace

// The order of the tests matters: a transaction that is not final reports when it opens, whatever
// its depth, and "offline" takes precedence over the confirmation count.
QString TransactionDesc::FormatTxStatus(const CWalletTx& wtx)
{
    if (!IsFinal(wtx)) {
        // Below the limit nLockTime is a block height, compared with the best height; from the
        // limit upwards it is a Unix time and shown as a date.
        if (wtx.nLockTime < LOCKTIME_HEIGHT_LIMIT)
            return TrN("Open for %n block(s)", static_cast<int>(OpenBlocksLeft(wtx.nLockTime, nBestHeight)));
        return Tr("Open until %1").arg(GUIUtil::dateTimeStr(static_cast<qint64>(wtx.nLockTime)));
    }
    const int nDepth = wtx.GetDepthInMainChain();
    // Both conditions are needed: old enough, and a request count of exactly 0. A negative count
    // does not make it offline.
    if (GetAdjustedTime() - static_cast<int64_t>(wtx.nReceivedTime) > TransactionRecord::OFFLINE_AGE &&
        wtx.GetRequestCount() == 0)
        return Tr("%1/offline").arg(nDepth);
    // Depth 6 is the first shown as "6 confirmations"; depth 5 is still "5/unconfirmed".
    if (nDepth > 5)
        return Tr("%1 confirmations").arg(nDepth);
    return Tr("%1/unconfirmed").arg(nDepth);
}

// The lock is taken outside the try block, so it is still held while the handler reads wtx.
// Exceptions other than std::runtime_error pass through to the caller.
QString TransactionDesc::toHTML(CWallet* wallet, CWalletTx& wtx)
{
    LOCK(wallet->cs_walletData);
    try {
        return Page(wallet, wtx);
    } catch (const std::runtime_error& e) {
        // The id does not depend on the amounts, so it can be shown even when their sums fail.
        return QStringLiteral("<html><font face='verdana, arial, helvetica, sans-serif'>") +
               Tr("The amounts of this transaction cannot be read: %1").arg(GUIUtil::HtmlEscape(std::string(e.what()))) +
               QStringLiteral("<br>") + FieldLine("Transaction ID", QString::fromStdString(wtx.GetHash().GetHex())) +
               QStringLiteral("</font></html>");
    }
}

// Reads no wallet or chain state, so it needs no lock.
QString TransactionDesc::notAvailableHTML()
{
    return QStringLiteral("<html>") + Tr("Transaction details are not available yet.") + QStringLiteral("</html>");
}
