// The texts, colours and icons of the transaction table's cells and header.
#include "gui/transactiontablemodel.h"

#include "gui/addresstablemodel.h"
#include "gui/dravelunits.h"
#include "gui/guiutil.h"
#include "gui/optionsmodel.h"
#include "gui/transactionrecord.h"
#include "gui/walletmodel.h"

#include <QColor>
#include <QIcon>

#include <algorithm>
#include <iterator>

namespace {

// Indexed directly by column number, so the entries have to stay in the order of the columns.
// columnAlignment takes its upper bound from the size of this array, so a column added without an
// entry is aligned left instead of reading past the end.
const int column_alignments[] = {
    Qt::AlignLeft | Qt::AlignVCenter,  // status
    Qt::AlignLeft | Qt::AlignVCenter,  // date
    Qt::AlignLeft | Qt::AlignVCenter,  // type
    Qt::AlignLeft | Qt::AlignVCenter,  // address
    Qt::AlignRight | Qt::AlignVCenter, // amount
};

// True only when the amount counts in the balance and is also mature. formatTxAmount puts brackets
// around amounts that fail either test.
bool IsFinalForBalance(const TransactionRecord* wtx)
{
    return wtx->status.includedInBalance && wtx->status.maturity == TransactionRecordStatus::MaturityMature;
}

} // namespace

int TransactionTableModel::columnAlignment(int column)
{
    if (column < 0 || column >= static_cast<int>(std::size(column_alignments)))
        return Qt::AlignLeft | Qt::AlignVCenter;
    return column_alignments[column];
}

// Falls back to the Coin unit when no wallet model or options model is attached, so amounts can
// still be formatted then.
int TransactionTableModel::displayUnit() const
{
    if (walletModel == nullptr || walletModel->getOptionsModel() == nullptr)
        return DravelUnits::Coin;
    return walletModel->getOptionsModel()->getDisplayUnit();
}

// Joins label and address for one cell. An address X1 labelled Alice gives "Alice (X1)" in a
// tooltip or when the options ask for addresses. Without a label the result is "(X1)" whatever the
// options say, so the row can still be told apart.
QString TransactionTableModel::lookupAddress(const std::string& address, bool tooltip) const
{
    const QString strAddress = QString::fromStdString(address);
    QString label;
    if (walletModel != nullptr && walletModel->getAddressTableModel() != nullptr)
        label = walletModel->getAddressTableModel()->labelForAddress(strAddress);
    QString description;
    if (!label.isEmpty())
        description += label + QLatin1Char(' ');
    const bool fDisplayAddresses =
        walletModel != nullptr && walletModel->getOptionsModel() != nullptr &&
        walletModel->getOptionsModel()->getDisplayAddresses();
    if (label.isEmpty() || fDisplayAddresses || tooltip)
        description += QStringLiteral("(") + strAddress + QStringLiteral(")");
    return description;
}

// Builds one line from the state and, for generated records, appends a second one on maturity. A
// state outside the listed cases leaves the first line empty, and a mature block adds no second
// line.
QString TransactionTableModel::formatTxStatus(const TransactionRecord* wtx) const
{
    QString status;
    switch (wtx->status.state) {
    case TransactionRecordStatus::StateOpenUntilDate:
        // openValue has two meanings, told apart by the state: a point in time here, a number of
        // blocks in the next case.
        status = tr("Open until %1").arg(GUIUtil::dateTimeStr(static_cast<qint64>(wtx->status.openValue)));
        break;
    case TransactionRecordStatus::StateOpenUntilBlock:
        status = tr("Open for %n block(s)", "", static_cast<int>(wtx->status.openValue));
        break;
    case TransactionRecordStatus::StateOffline:
        status = tr("Offline (%1 confirmations)").arg(wtx->status.depth);
        break;
    case TransactionRecordStatus::StateUnconfirmed:
        // The 3 is only text. Whether a transaction is confirmed is read from status.state, so
        // changing the number here changes no rule. A depth of 1 reads "Unconfirmed (1 of 3
        // confirmations)".
        status = tr("Unconfirmed (%1 of %2 confirmations)").arg(wtx->status.depth).arg(3);
        break;
    case TransactionRecordStatus::StateConfirmed:
        status = tr("Confirmed (%1 confirmations)").arg(wtx->status.depth);
        break;
    default:
        break;
    }
    if (wtx->kind == TransactionRecord::KindGenerated) {
        switch (wtx->status.maturity) {
        case TransactionRecordStatus::MaturityImmature:
            status += QStringLiteral("\n") + tr("Mined balance will be available when it matures in %n more block(s)",
                                                "", wtx->status.blocksUntilMature);
            break;
        case TransactionRecordStatus::MaturityWarning:
            status += QStringLiteral("\n") +
                      tr("This block was not received by any other nodes and will probably not be accepted!");
            break;
        case TransactionRecordStatus::MaturityNotAccepted:
            status += QStringLiteral("\n") + tr("Generated but not accepted");
            break;
        default:
            break;
        }
    }
    return status;
}

// Both sending kinds share one text, while the two receiving kinds keep their own. A kind without
// a case gives a null string, which leaves the type line of the tooltip empty.
QString TransactionTableModel::formatTxType(const TransactionRecord* wtx) const
{
    switch (wtx->kind) {
    case TransactionRecord::KindRecvWithAddress:
        return tr("Received with");
    case TransactionRecord::KindRecvFromOther:
        return tr("Received from");
    case TransactionRecord::KindSendToAddress:
    case TransactionRecord::KindSendToOther:
        return tr("Sent to");
    case TransactionRecord::KindSendToSelf:
        return tr("Payment to yourself");
    case TransactionRecord::KindGenerated:
        return tr("Mined");
    default:
        return QString();
    }
}

// Only the kinds with an address go through the address book. For the two "other" kinds the stored
// text is shown as it is, and tooltip has no effect.
QString TransactionTableModel::formatTxToAddress(const TransactionRecord* wtx, bool tooltip) const
{
    switch (wtx->kind) {
    case TransactionRecord::KindRecvWithAddress:
    case TransactionRecord::KindSendToAddress:
        return lookupAddress(wtx->address, tooltip);
    case TransactionRecord::KindRecvFromOther:
    case TransactionRecord::KindSendToOther:
        return QString::fromStdString(wtx->address);
    default:
        return tr("(n/a)");
    }
}

// credit and debit are added, so outgoing money gives a negative net only if debit is stored as a
// negative number: credit 2 and debit -5 make -3 before formatting.
QString TransactionTableModel::formatTxAmount(const TransactionRecord* wtx, bool showUnconfirmed) const
{
    QString str = DravelUnits::format(displayUnit(), wtx->credit + wtx->debit);
    if (showUnconfirmed && !IsFinalForBalance(wtx))
        str = QStringLiteral("[") + str + QStringLiteral("]");
    return str;
}

// Joins status, type and address and escapes the joined text as a whole. The qt tag goes in front
// only after the escaping, since it has to reach Qt as a tag to make the tooltip rich text.
QString TransactionTableModel::formatTooltip(const TransactionRecord* rec) const
{
    QString tooltip = formatTxStatus(rec) + QStringLiteral("\n") + formatTxType(rec);
    // The kinds left out would only add "(n/a)". Passing true shows the address even beside a
    // label.
    if (rec->kind == TransactionRecord::KindRecvFromOther || rec->kind == TransactionRecord::KindSendToOther ||
        rec->kind == TransactionRecord::KindSendToAddress || rec->kind == TransactionRecord::KindRecvWithAddress)
        tooltip += QStringLiteral(" ") + formatTxToAddress(rec, true);
    // Labels and the free "to" and "from" texts come from the wallet and
    // peers: always plain text, never markup.
    return QStringLiteral("<qt/>") + GUIUtil::HtmlEscape(tooltip, true);
}

// Returns an icon or a plain colour, both of which Qt's views can draw as a decoration. Generated
// records are judged by maturity alone and never reach the switch on state.
QVariant TransactionTableModel::txStatusDecoration(const TransactionRecord* wtx) const
{
    if (wtx->kind == TransactionRecord::KindGenerated) {
        switch (wtx->status.maturity) {
        case TransactionRecordStatus::MaturityImmature: {
            const int64_t nTotal = wtx->status.depth + wtx->status.blocksUntilMature;
            // Splits the way to maturity into four steps. Depth 30 with 90 blocks to go gives 30 *
            // 4 / 120 + 1 = 2, so transaction_2. With no blocks to go the formula gives 5, which
            // the min below cuts to 4. A total of 0 would divide by zero and gets step 1.
            const int64_t part = nTotal > 0 ? wtx->status.depth * 4 / nTotal + 1 : 1;
            return QIcon(QStringLiteral(":/icons/transaction_%1").arg(std::min<int64_t>(part, 4)));
        }
        case TransactionRecordStatus::MaturityMature:
            return QIcon(QStringLiteral(":/icons/transaction_confirmed"));
        default:
            return QIcon(QStringLiteral(":/icons/transaction_0"));
        }
    }
    switch (wtx->status.state) {
    case TransactionRecordStatus::StateOpenUntilBlock:
    case TransactionRecordStatus::StateOpenUntilDate:
        return QColor(64, 64, 255);
    case TransactionRecordStatus::StateOffline:
        return QColor(192, 192, 192);
    case TransactionRecordStatus::StateUnconfirmed:
        switch (wtx->status.depth) {
        case 0:
            return QIcon(QStringLiteral(":/icons/transaction_0"));
        case 1:
            return QIcon(QStringLiteral(":/icons/transaction_1"));
        default:
            return QIcon(QStringLiteral(":/icons/transaction_2"));
        }
    case TransactionRecordStatus::StateConfirmed:
        return QIcon(QStringLiteral(":/icons/transaction_confirmed"));
    default:
        return QColor(0, 0, 0);
    }
}

QVariant TransactionTableModel::txAddressDecoration(const TransactionRecord* wtx) const
{
    switch (wtx->kind) {
    case TransactionRecord::KindGenerated:
        return QIcon(QStringLiteral(":/icons/tx_mined"));
    case TransactionRecord::KindRecvWithAddress:
    case TransactionRecord::KindRecvFromOther:
        return QIcon(QStringLiteral(":/icons/tx_input"));
    case TransactionRecord::KindSendToAddress:
    case TransactionRecord::KindSendToOther:
        return QIcon(QStringLiteral(":/icons/tx_output"));
    default:
        return QIcon(QStringLiteral(":/icons/tx_inout"));
    }
}

// Grey marks an address without a label as well as payments to yourself and mined rows. An invalid
// QVariant leaves the colour to the view. Without an address table model the label counts as
// empty, so address rows turn grey too.
QVariant TransactionTableModel::addressColor(const TransactionRecord* wtx) const
{
    switch (wtx->kind) {
    case TransactionRecord::KindSendToAddress:
    case TransactionRecord::KindRecvWithAddress: {
        const QString label = walletModel != nullptr && walletModel->getAddressTableModel() != nullptr
                                  ? walletModel->getAddressTableModel()->labelForAddress(
                                        QString::fromStdString(wtx->address))
                                  : QString();
        if (label.isEmpty())
            return QColor(140, 140, 140);
        return QVariant();
    }
    case TransactionRecord::KindSendToSelf:
    case TransactionRecord::KindGenerated:
        return QColor(140, 140, 140);
    default:
        return QVariant();
    }
}

QVariant TransactionTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The range check guards the index into columnTitles below. Vertical headers get no data.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnTitles.size())
        return QVariant();
    if (role == Qt::DisplayRole)
        return columnTitles[section];
    if (role == Qt::TextAlignmentRole)
        return columnAlignment(section);
    if (role == Qt::ToolTipRole) {
        switch (section) {
        case ColumnStatus:
            return tr("Transaction status. Hover over this field to show number of confirmations.");
        case ColumnDate:
            return tr("Date and time that the transaction was received.");
        case ColumnType:
            return tr("Type of transaction.");
        case ColumnAddress:
            return tr("Destination address of transaction.");
        case ColumnAmount:
            return tr("Amount removed from or added to balance.");
        default:
            return QVariant();
        }
    }
    return QVariant();
}
