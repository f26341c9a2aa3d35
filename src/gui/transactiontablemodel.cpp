// The rows of the transaction table and how they follow the wallet; the
// texts, colours and icons of the cells are in transactiontablemodel_format.cpp.
#include "gui/transactiontablemodel.h"

#include "gui/addresstablemodel.h"
#include "gui/guiutil.h"
#include "gui/optionsmodel.h"
#include "gui/transactiondesc.h"
#include "gui/transactionrecord.h"
#include "gui/walletmodel.h"
#include "util/log.h"
#include "wallet/wallet.h"

#include <QColor>
#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// Lets the sorted rows be searched by bare hash: lower_bound compares record with hash,
// upper_bound hash with record.
struct TxLessThan
{
    bool operator()(const TransactionRecord& a, const TransactionRecord& b) const { return a.txHash < b.txHash; }
    bool operator()(const TransactionRecord& a, const uint256& b) const { return a.txHash < b; }
    bool operator()(const uint256& a, const TransactionRecord& b) const { return a < b.txHash; }
};

} // namespace

// Holds the rows and the waiting notifications for the model. Once views may be attached, each
// change to the rows has to sit between the parent's matching begin and end calls, or be followed
// by dataChanged when rows are rewritten in place.
class TransactionTablePriv
{
public:
    TransactionTablePriv(CWallet* walletIn, TransactionTableModel* parentIn) : wallet(walletIn), parent(parentIn) {}

    // Neither pointer is owned; the parent owns this object and so outlives it.
    CWallet* wallet;
    TransactionTableModel* parent;
    // Ordered by txHash; the records of one transaction adjacent, in
    // decomposition order.
    QList<TransactionRecord> cachedWallet;
    // The first load happened.
    bool fLoaded = false;
    // Notifications that wait for the locks, in arrival order.
    std::deque<std::pair<uint256, int>> vPending;
    // A row was read while its status was due and the locks were busy.
    mutable bool fStatusDue = false;

    // Announces nothing itself, so a caller with views attached must wrap it in a model reset. No
    // sort follows the loop: the hash order that updateWallet's bisection relies on comes from the
    // iteration order of mapWallet.
    void refreshWallet() EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet->cs_walletData)
    {
        OutputDebugStringF("refreshWallet\n");
        cachedWallet.clear();
        // One row per transaction is only a first estimate, as a transaction can give several rows
        // or none.
        cachedWallet.reserve(static_cast<qsizetype>(wallet->mapWallet.size()));
        for (const auto& item : wallet->mapWallet) {
            if (TransactionRecord::showTransaction(item.second))
                cachedWallet.append(TransactionRecord::decomposeTransaction(wallet, item.second));
        }
        fLoaded = true;
    }

    // The first load (announced as a reset when it comes late) and then the
    // waiting notifications, when both locks are free now; otherwise
    // everything stays waiting.
    void processPending()
    {
        // Leaves without touching a lock when there is nothing to do, which keeps an idle tick
        // cheap.
        if (fLoaded && vPending.empty())
            return;
        // Both locks stay held until the function returns, so the load and the whole queue see one
        // state of the wallet.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain)
            return;
        TRY_LOCK(wallet->cs_walletData, lockWallet);
        if (!lockWallet)
            return;
        if (!fLoaded) {
            parent->beginResetModel();
            refreshWallet();
            parent->endResetModel();
            // They came before the load, which already shows them.
            vPending.clear();
        }
        while (!vPending.empty()) {
            // Copied, because pop_front destroys the element a reference would point to.
            const std::pair<uint256, int> next = vPending.front();
            vPending.pop_front();
            updateWallet(next.first, next.second);
        }
    }

    // Brings the rows of one transaction in line with the wallet. The passed status is only a
    // starting point: what the wallet holds and what the model shows decide what is really done.
    // Both locks must already be held.
    void updateWallet(const uint256& hash, int status) EXCLUSIVE_LOCKS_REQUIRED(cs_main, wallet->cs_walletData)
    {
        OutputDebugStringF("updateWallet %s %i\n", hash.GetHex().c_str(), status);
        const auto mi = wallet->mapWallet.find(hash);
        const bool inWallet = mi != wallet->mapWallet.end();
        // The two bounds enclose the transaction's run of rows. With rows of hashes A, A, C,
        // looking for A gives 0 and 2, while B gives 2 and 2: an empty run whose position is where
        // B has to be inserted.
        const auto lower = std::lower_bound(cachedWallet.begin(), cachedWallet.end(), hash, TxLessThan());
        const auto upper = std::upper_bound(cachedWallet.begin(), cachedWallet.end(), hash, TxLessThan());
        const int lowerIndex = static_cast<int>(lower - cachedWallet.begin());
        const int upperIndex = static_cast<int>(upper - cachedWallet.begin());
        const bool inModel = lower != upper;
        // The test of inWallet comes first because the iterator must not be dereferenced at the
        // end of the map.
        const bool showTransaction = inWallet && TransactionRecord::showTransaction(mi->second);

        // An update can mean that a transaction starts or stops being shown. A coinbase that
        // reaches depth 2 without rows becomes CT_NEW here; one that falls below depth 2 while it
        // has rows becomes CT_DELETED.
        if (status == CT_UPDATED) {
            if (showTransaction && !inModel)
                status = CT_NEW;
            if (!showTransaction && inModel)
                status = CT_DELETED;
        }

        OutputDebugStringF("   inWallet=%i inModel=%i Index=%i-%i showTransaction=%i derivedStatus=%i\n",
                           inWallet ? 1 : 0, inModel ? 1 : 0, lowerIndex, upperIndex, showTransaction ? 1 : 0,
                           status);

        switch (status) {
        case CT_NEW: {
            // Inserting again would give the transaction a second set of rows.
            if (inModel) {
                OutputDebugStringF("Warning: updateWallet: Got CT_NEW, but transaction is already in model\n");
                break;
            }
            if (!inWallet) {
                OutputDebugStringF("Warning: updateWallet: Got CT_NEW, but transaction is not in wallet\n");
                break;
            }
            // A coinbase below depth 2 is left out without a warning; an update that arrives once
            // it is deeper adds it.
            if (!showTransaction)
                break;
            const QList<TransactionRecord> toInsert = TransactionRecord::decomposeTransaction(wallet, mi->second);
            // A coinbase with no output for the wallet gives no records, and the range announced
            // below would then end before it starts.
            if (toInsert.isEmpty())
                break;
            // Qt takes an inclusive last row: three records at position 4 are announced as rows 4
            // to 6.
            parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex + static_cast<int>(toInsert.size()) - 1);
            int insertIdx = lowerIndex;
            // Inserting at rising positions keeps decomposition order, and the position found by
            // bisection keeps the hash order.
            for (const TransactionRecord& rec : toInsert)
                cachedWallet.insert(insertIdx++, rec);
            parent->endInsertRows();
            break;
        }
        case CT_DELETED:
            if (!inModel) {
                OutputDebugStringF("Warning: updateWallet: Got CT_DELETED, but transaction is not in model\n");
                break;
            }
            // The run excludes upperIndex while Qt's range includes its last row, hence the minus
            // one.
            parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
            cachedWallet.erase(cachedWallet.begin() + lowerIndex, cachedWallet.begin() + upperIndex);
            parent->endRemoveRows();
            break;
        case CT_UPDATED:
            // Shown and in the model (else it is neither): a key import or a
            // new label can change how it decomposes.
            if (inModel && showTransaction)
                replaceRun(lowerIndex, upperIndex, TransactionRecord::decomposeTransaction(wallet, mi->second));
            break;
        default:
            break;
        }
    }

    // Rows [lowerIndex, upperIndex) become records, when they differ: rows
    // both have are rewritten in place, the rest inserted or removed.
    void replaceRun(int lowerIndex, int upperIndex, const QList<TransactionRecord>& records)
    {
        const int nOld = upperIndex - lowerIndex;
        const int nNew = static_cast<int>(records.size());
        // Different counts end the comparison at once, so records is never read past its end.
        bool fSame = nOld == nNew;
        for (int i = 0; fSame && i < nOld; i++)
            fSame = cachedWallet[lowerIndex + i].sameIdentity(records[i]);
        // Keeping equal rows saves their computed status and spares the views a needless change.
        if (fSame)
            return;
        // With the run at row 10, 3 old and 5 new records rewrite rows 10 to 12 and insert 13 and
        // 14; 3 old and 2 new rewrite 10 and 11 and remove 12.
        const int nCommon = std::min(nOld, nNew);
        // The new records come with a default status, which index() recomputes when the row is
        // next read.
        for (int i = 0; i < nCommon; i++)
            cachedWallet[lowerIndex + i] = records[i];
        if (nCommon > 0)
            Q_EMIT parent->dataChanged(parent->index(lowerIndex, 0),
                                       parent->index(lowerIndex + nCommon - 1, parent->columnCount() - 1));
        if (nNew > nOld) {
            parent->beginInsertRows(QModelIndex(), lowerIndex + nOld, lowerIndex + nNew - 1);
            for (int i = nOld; i < nNew; i++)
                cachedWallet.insert(lowerIndex + i, records[i]);
            parent->endInsertRows();
        } else if (nNew < nOld) {
            parent->beginRemoveRows(QModelIndex(), lowerIndex + nNew, upperIndex - 1);
            // Removes only the tail; the rows before it already hold their new records.
            cachedWallet.erase(cachedWallet.begin() + lowerIndex + nNew, cachedWallet.begin() + upperIndex);
            parent->endRemoveRows();
        }
    }

    int size() const { return static_cast<int>(cachedWallet.size()); }

    // The record of row idx, its status refreshed when due and the locks
    // are free; null outside the rows.
    TransactionRecord* index(int idx)
    {
        if (idx < 0 || idx >= size())
            return nullptr;
        // Points into the list, so it must not be kept across an insertion, a removal or a reload.
        TransactionRecord* rec = &cachedWallet[idx];
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain) {
            // The caller gets the row with its old status; the flag makes a later tick announce
            // the rows again so that views come back for it.
            fStatusDue = true;
            return rec;
        }
        // nBestHeight is compared under cs_main alone, so a row that is up to date never needs the
        // wallet lock.
        if (!rec->statusUpdateNeeded())
            return rec;
        TRY_LOCK(wallet->cs_walletData, lockWallet);
        if (!lockWallet) {
            fStatusDue = true;
            return rec;
        }
        const auto mi = wallet->mapWallet.find(rec->txHash);
        // A transaction already gone from the wallet keeps its last status until its rows are
        // removed.
        if (mi != wallet->mapWallet.end())
            rec->updateStatus(mi->second);
        return rec;
    }

    // Takes the locks anew, since index() released them before it returned the record. Busy locks
    // give the placeholder page, while a transaction no longer in the wallet gives an empty
    // string.
    QString describe(const TransactionRecord* rec)
    {
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain)
            return TransactionDesc::notAvailableHTML();
        TRY_LOCK(wallet->cs_walletData, lockWallet);
        if (!lockWallet)
            return TransactionDesc::notAvailableHTML();
        const auto mi = wallet->mapWallet.find(rec->txHash);
        if (mi == wallet->mapWallet.end())
            return QString();
        return TransactionDesc::toHTML(wallet, mi->second);
    }
};

TransactionTableModel::TransactionTableModel(CWallet* walletIn, WalletModel* parent)
    : QAbstractTableModel(parent), wallet(walletIn), walletModel(parent),
      priv(std::make_unique<TransactionTablePriv>(walletIn, this))
{
    // The titles must follow the order of the Column values, and their number is also the column
    // count.
    columnTitles << QString() << tr("Date") << tr("Type") << tr("Address") << tr("Amount");
    {
        // No reset is announced, as no view can be attached during construction. If a lock is
        // busy, fLoaded stays false and processPending does the load later.
        TRY_LOCK(cs_main, lockMain);
        if (lockMain) {
            TRY_LOCK(wallet->cs_walletData, lockWallet);
            if (lockWallet)
                priv->refreshWallet();
        }
    }
    // A child of the model, so Qt deletes the timer along with it.
    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &TransactionTableModel::updateConfirmations);
    timer->start(TICK_INTERVAL_MS);
    if (walletModel != nullptr && walletModel->getOptionsModel() != nullptr)
        connect(walletModel->getOptionsModel(), &OptionsModel::displayUnitChanged, this,
                &TransactionTableModel::updateDisplayUnit);
}

// Defined here because the unique_ptr can only delete TransactionTablePriv where that class is
// complete.
TransactionTableModel::~TransactionTableModel() = default;

void TransactionTableModel::updateTransaction(const QString& hash, int status)
{
    uint256 updated;
    updated.SetHex(hash.toStdString());
    // Queued even when the locks are free, so it cannot overtake notifications that already wait.
    priv->vPending.emplace_back(updated, status);
    priv->processPending();
}

void TransactionTableModel::updateConfirmations()
{
    priv->processPending();
    int nHeight = 0;
    {
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain)
            return;
        nHeight = nBestHeight;
    }
    // An unchanged height still goes on when some row was read with a status that could not be
    // refreshed.
    if (nHeight == lastSeenHeight && !priv->fStatusDue)
        return;
    lastSeenHeight = nHeight;
    // Cleared before the signals: a view that reads rows in response may find the locks busy and
    // set the flag again, and clearing it afterwards would lose that.
    priv->fStatusDue = false;
    emitColumnChanged(ColumnStatus);
    emitColumnChanged(ColumnAddress);
}

void TransactionTableModel::updateDisplayUnit()
{
    emitColumnChanged(ColumnAmount);
}

void TransactionTableModel::emitColumnChanged(int column)
{
    // Without rows the last row would be -1 and the signal would carry invalid indexes.
    if (priv->size() == 0)
        return;
    Q_EMIT dataChanged(index(0, column), index(priv->size() - 1, column));
}

int TransactionTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : priv->size();
}

int TransactionTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columnTitles.size());
}

QModelIndex TransactionTableModel::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || row >= priv->size() || column < 0 || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QVariant TransactionTableModel::data(const QModelIndex& index, int role) const
{
    // Roles beyond the program's own are turned away before any lock is tried; an index of another
    // model, such as a proxy, is rejected too.
    if (!index.isValid() || index.model() != this || role > RoleFormattedAmount)
        return QVariant();
    // Although data() is const, this read may recompute the row's status, so every role below
    // works from the freshest status available.
    const TransactionRecord* rec = priv->index(index.row());
    if (rec == nullptr)
        return QVariant();
    const int column = index.column();

    switch (role) {
    case Qt::DecorationRole:
        if (column == ColumnStatus)
            return txStatusDecoration(rec);
        if (column == ColumnAddress)
            return txAddressDecoration(rec);
        return QVariant();
    case Qt::DisplayRole:
        switch (column) {
        case ColumnDate:
            return rec->time ? GUIUtil::dateTimeStr(static_cast<qint64>(rec->time)) : QString();
        case ColumnType:
            return formatTxType(rec);
        case ColumnAddress:
            return formatTxToAddress(rec, false);
        case ColumnAmount:
            return formatTxAmount(rec);
        default:
            return QVariant();
        }
    // Values for sorting and editing rather than display: the order key, the seconds and the net
    // amount, where the display role gives formatted text.
    case Qt::EditRole:
        switch (column) {
        case ColumnStatus:
            return QString::fromStdString(rec->status.orderKey);
        case ColumnDate:
            return static_cast<qint64>(rec->time);
        case ColumnType:
            return formatTxType(rec);
        case ColumnAddress:
            return formatTxToAddress(rec, true);
        case ColumnAmount:
            // Debits are stored as negative numbers, so the net is a sum: credit 39 and debit -40
            // give -1.
            return static_cast<qint64>(rec->credit + rec->debit);
        default:
            return QVariant();
        }
    case Qt::ToolTipRole:
        return formatTooltip(rec);
    case Qt::TextAlignmentRole:
        return columnAlignment(column);
    case Qt::ForegroundRole:
        // Grey is tested first, so an amount outside the balance is never red, even when negative.
        if (!rec->status.includedInBalance)
            return QColor(128, 128, 128);
        if (column == ColumnAddress)
            return addressColor(rec);
        if (column == ColumnAmount && rec->credit + rec->debit < 0)
            return QColor(255, 0, 0);
        return QVariant();
    case RoleType:
        return rec->kind;
    case RoleDate:
        return QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(rec->time));
    case RoleLongDescription:
        return priv->describe(rec);
    case RoleAddress:
        return QString::fromStdString(rec->address);
    case RoleLabel:
        return walletModel != nullptr && walletModel->getAddressTableModel() != nullptr
                   ? walletModel->getAddressTableModel()->labelForAddress(QString::fromStdString(rec->address))
                   : QString();
    case RoleAmount:
        return static_cast<qint64>(rec->credit + rec->debit);
    case RoleTxHash:
        return QString::fromStdString(rec->getTxID());
    case RoleConfirmed:
        // Maturity holds back generated rows only, since updateStatus does not compute it for the
        // other kinds.
        return rec->status.includedInBalance && (rec->kind != TransactionRecord::KindGenerated ||
                                                 rec->status.maturity == TransactionRecordStatus::MaturityMature);
    case RoleFormattedAmount:
        return formatTxAmount(rec, false);
    default:
        return QVariant();
    }
}
