// The history page: the wallet's transactions under a row of filters (date
// preset, kind, search text, minimum amount), an optional date-range bar, a
// context menu on the rows, the details dialog and the export of the shown
// rows to a comma-separated file.
//
// GUI thread only.
#ifndef LUMORA_GUI_TRANSACTIONVIEW_H
#define LUMORA_GUI_TRANSACTIONVIEW_H

#include <QDate>
#include <QDateTime>
#include <QModelIndex>
#include <QWidget>

#include <utility>

class QComboBox;
class QDateTimeEdit;
class QFrame;
class QLineEdit;
class QMenu;
class QTableView;
class TransactionFilterProxy;
class WalletModel;

class TransactionView : public QWidget
{
    Q_OBJECT

public:
    explicit TransactionView(QWidget* parent = nullptr);

    void setModel(WalletModel* model);

    // Date presets, the data of the date selector's items.
    enum DateEnum {
        All = 0,
        Today = 1,
        ThisWeek = 2,
        ThisMonth = 3,
        LastMonth = 4,
        ThisYear = 5,
        Range = 6,
    };

    // The range a preset stands for on the day today (Range has none: the
    // bar's dates give it).
    static std::pair<QDateTime, QDateTime> presetRange(int preset, const QDate& today);

    // The minimum amount a text of the minimum field asks for in unit: 0
    // when it is empty or no number; a number too large for an amount asks
    // for more than any row has.
    static qint64 minimumAmount(int unit, const QString& text);

Q_SIGNALS:
    void doubleClicked(const QModelIndex& index);

public Q_SLOTS:
    void chooseDate(int idx);
    void chooseType(int idx);
    void changedPrefix(const QString& prefix);
    void changedAmount(const QString& amount);
    void exportClicked();
    // index is of the transaction table itself.
    void focusTransaction(const QModelIndex& index);

private Q_SLOTS:
    void contextualMenu(const QPoint& point);
    void dateRangeChanged();
    void showDetails();
    void copyAddress();
    void editLabel();
    void copyLabel();
    void copyAmount();

private:
    QWidget* createDateRangeWidget();

    WalletModel* model = nullptr;
    TransactionFilterProxy* transactionProxyModel = nullptr;
    QTableView* transactionView;
    QComboBox* dateWidget;
    QComboBox* typeWidget;
    QLineEdit* addressWidget;
    QLineEdit* amountWidget;
    QMenu* contextMenu;
    QFrame* dateRangeWidget;
    QDateTimeEdit* dateFrom;
    QDateTimeEdit* dateTo;
};

#endif // LUMORA_GUI_TRANSACTIONVIEW_H
