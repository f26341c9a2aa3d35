// The filtering and sorting proxy over the transaction table, for the
// history page and the overview's recent transactions.
//
// A row passes when its kind's bit is set in the type mask, its date lies in
// [date from, date to] (both inclusive), its address or else its label
// contains the search text in any case, and its absolute amount is at least
// the minimum.
//
// The proxy itself reports every row that passes. With a row limit its
// limitedModel() shows exactly the first n of them in sort order and
// announces each change of its rows (as a reset of those few rows), so that
// views never see a count that disagrees with the announcements.
//
// GUI thread only.
#ifndef LUMORA_GUI_TRANSACTIONFILTERPROXY_H
#define LUMORA_GUI_TRANSACTIONFILTERPROXY_H

#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QString>

#include <cstdint>

class TransactionFilterProxy : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TransactionFilterProxy(QObject* parent = nullptr);

    // Local date-times of Unix time 0 and 0xFFFFFFFF.
    static const QDateTime MIN_DATE;
    static const QDateTime MAX_DATE;
    // Every kind.
    static const quint32 ALL_TYPES = 0xFFFFFFFF;

    static quint32 TYPE(int kind) { return 1u << (static_cast<unsigned>(kind) % 32); }

    void setDateRange(const QDateTime& from, const QDateTime& to);
    void setAddressPrefix(const QString& addrPrefix);
    void setTypeFilter(quint32 modes);
    void setMinAmount(qint64 minimum);
    // limitedModel() shows at most limit rows, the first in sort order; -1
    // for all.
    void setLimit(int limit);
    int limit() const { return limitRows; }
    // The model to show: this proxy, or with a limit the first rows of it.
    // Its indexes map to this proxy's with mapToFiltered.
    QAbstractItemModel* limitedModel();
    QModelIndex mapToFiltered(const QModelIndex& limitedIndex) const;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:

    QDateTime dateFrom;
    QDateTime dateTo;
    QString addrPrefix;
    quint32 typeFilter;
    qint64 minAmount;
    int limitRows;
    class RowLimitProxy* limited = nullptr;
};

#endif // LUMORA_GUI_TRANSACTIONFILTERPROXY_H
