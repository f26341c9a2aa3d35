/*
 * Filters transaction rows and, on request, stacks a second proxy on top that cuts the result to
 * its first rows. Each filter setter stores its criterion and invalidates the filter;
 * filterAcceptsRow then tests the rows again. The row signals this causes reach RowLimitProxy,
 * which passes them on as resets. The limit is applied after sorting and filtering, so it never
 * takes part in filterAcceptsRow.
 */
#include "gui/transactionfilterproxy.h"

#include "gui/transactiontablemodel.h"

#include <QAbstractProxyModel>

#include <algorithm>
#include <cstdlib>

// The first n rows of a flat source model. Every change of the source's
// rows is announced as a reset of these few rows: simple, and always
// consistent with the count.
class RowLimitProxy : public QAbstractProxyModel
{
public:
    RowLimitProxy(QAbstractItemModel* source, int nLimitIn, QObject* parent)
        : QAbstractProxyModel(parent), nLimit(nLimitIn)
    {
        // Set first, because rowCount, columnCount and the mappings all go through sourceModel().
        setSourceModel(source);
        // Qt requires beginResetModel and endResetModel in pairs, so every "about to" signal
        // connected here needs its finishing signal connected as well.
        const auto begin = [this] { beginResetModel(); };
        const auto end = [this] { endResetModel(); };
        connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(source, &QAbstractItemModel::rowsInserted, this, end);
        connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(source, &QAbstractItemModel::rowsRemoved, this, end);
        connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        connect(source, &QAbstractItemModel::rowsMoved, this, end);
        connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(source, &QAbstractItemModel::layoutChanged, this, end);
        connect(source, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(source, &QAbstractItemModel::modelReset, this, end);
        connect(source, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
        connect(source, &QAbstractItemModel::columnsInserted, this, end);
        connect(source, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
        connect(source, &QAbstractItemModel::columnsRemoved, this, end);
        connect(source, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    const int nShown = rowCount();
                    // Changes are clipped to the visible rows: with 5 rows shown, a change of rows
                    // 3 to 9 is passed on as 3 to 4, and one starting at row 5 is dropped.
                    if (topLeft.row() >= nShown)
                        return;
                    const int nLast = std::min(bottomRight.row(), nShown - 1);
                    Q_EMIT dataChanged(index(topLeft.row(), topLeft.column()), index(nLast, bottomRight.column()),
                                       roles);
                });
        connect(source, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }

    // nLimit changes between the two calls, so views drop their old indexes before they see the
    // new row count.
    void setLimit(int nLimitIn)
    {
        beginResetModel();
        nLimit = nLimitIn;
        endResetModel();
    }

    // A negative limit means all rows. A limit of 5 over 3 source rows gives 3, and a limit of 0
    // gives none.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.isValid())
            return 0;
        const int nSource = sourceModel()->rowCount();
        return nLimit < 0 ? nSource : std::min(nSource, nLimit);
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : sourceModel()->columnCount();
    }
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override
    {
        if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
            return QModelIndex();
        // The model is flat, so row and column identify a cell and no internal pointer is stored.
        return createIndex(row, column);
    }
    QModelIndex parent(const QModelIndex&) const override { return QModelIndex(); }
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override
    {
        return !parent.isValid() && rowCount() > 0;
    }
    // An index of another model is refused, since its row number would mean nothing here. Rows
    // need no translation because the limit only cuts off the end.
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override
    {
        if (!proxyIndex.isValid() || proxyIndex.model() != this)
            return QModelIndex();
        return sourceModel()->index(proxyIndex.row(), proxyIndex.column());
    }
    // A source row past the limit has no counterpart: with a limit of 5, source row 5 maps to an
    // invalid index.
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override
    {
        if (!sourceIndex.isValid() || sourceIndex.row() >= rowCount())
            return QModelIndex();
        return index(sourceIndex.row(), sourceIndex.column());
    }

private:
    int nLimit;
};

const QDateTime TransactionFilterProxy::MIN_DATE = QDateTime::fromSecsSinceEpoch(0);
const QDateTime TransactionFilterProxy::MAX_DATE = QDateTime::fromSecsSinceEpoch(0xFFFFFFFF);

// The starting criteria let through every kind and amount dated within the two bounds; the empty
// search text is contained in any string. The limit starts at -1, for all rows.
TransactionFilterProxy::TransactionFilterProxy(QObject* parent)
    : QSortFilterProxyModel(parent), dateFrom(MIN_DATE), dateTo(MAX_DATE), typeFilter(ALL_TYPES), minAmount(0),
      limitRows(-1)
{
}

// The bounds are not reordered: if from is later than to, no row passes.
void TransactionFilterProxy::setDateRange(const QDateTime& from, const QDateTime& to)
{
    dateFrom = from;
    dateTo = to;
    invalidateFilter();
}

void TransactionFilterProxy::setAddressPrefix(const QString& addrPrefixIn)
{
    addrPrefix = addrPrefixIn;
    invalidateFilter();
}

void TransactionFilterProxy::setTypeFilter(quint32 modes)
{
    typeFilter = modes;
    invalidateFilter();
}

void TransactionFilterProxy::setMinAmount(qint64 minimum)
{
    minAmount = minimum;
    invalidateFilter();
}

// The limit is kept even before the limited model exists, and limitedModel() hands it over on
// creation.
void TransactionFilterProxy::setLimit(int limit)
{
    limitRows = limit;
    if (limited != nullptr)
        limited->setLimit(limit);
}

// Created on first use, then the same object is returned every time, also for a limit of -1. This
// proxy is its parent and deletes it.
QAbstractItemModel* TransactionFilterProxy::limitedModel()
{
    if (limited == nullptr)
        limited = new RowLimitProxy(this, limitRows, this);
    return limited;
}

// Takes an index of either model: one of the limited model is mapped back, one of this proxy is
// returned unchanged, and any other gives an invalid index.
QModelIndex TransactionFilterProxy::mapToFiltered(const QModelIndex& limitedIndex) const
{
    if (limited != nullptr && limitedIndex.model() == limited)
        return limited->mapToSource(limitedIndex);
    return limitedIndex.model() == this ? limitedIndex : QModelIndex();
}

bool TransactionFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    const int type = index.data(TransactionTableModel::RoleType).toInt();
    const QDateTime datetime = index.data(TransactionTableModel::RoleDate).toDateTime();
    const QString address = index.data(TransactionTableModel::RoleAddress).toString();
    const QString label = index.data(TransactionTableModel::RoleLabel).toString();
    // The sign is dropped so that the minimum applies to both directions: an amount of -3 passes a
    // minimum of 2.
    const qint64 amount = std::llabs(index.data(TransactionTableModel::RoleAmount).toLongLong());

    // TYPE takes the kind modulo 32, so kinds 1 and 33 would share a bit in the mask.
    if (!(TYPE(type) & typeFilter))
        return false;
    if (datetime < dateFrom || dateTo < datetime)
        return false;
    if (!address.contains(addrPrefix, Qt::CaseInsensitive) && !label.contains(addrPrefix, Qt::CaseInsensitive))
        return false;
    return amount >= minAmount;
}
