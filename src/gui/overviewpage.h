// The window's first page: the wallet's balances and number of
// transactions, and its six most recent transactions; a click on one is
// passed on to open it in the history.
//
// GUI thread only.
#ifndef LUMORA_GUI_OVERVIEWPAGE_H
#define LUMORA_GUI_OVERVIEWPAGE_H

#include <QAbstractItemDelegate>
#include <QColor>
#include <QModelIndex>
#include <QWidget>

#include <utility>

class QFrame;
class QHBoxLayout;
class QLabel;
class QListView;
class TransactionFilterProxy;
class WalletModel;

// Paints one recent transaction: its icon, date, amount and address.
class TxViewDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    explicit TxViewDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The colour and text an amount is painted in: red below 0, else
    // textColour when confirmed, else grey; a plus sign for positive
    // amounts, in brackets while not confirmed.
    static std::pair<QColor, QString> amountLook(qint64 amount, bool confirmed, const QColor& textColour, int unit);

    int currentUnit;
};

class Ui_OverviewPage
{
public:
    QHBoxLayout* horizontalLayout = nullptr;
    QFrame* frame = nullptr;
    QLabel* label_5 = nullptr;
    QLabel* labelWalletStatus = nullptr;
    QLabel* label = nullptr;
    QLabel* labelBalance = nullptr;
    QLabel* label_3 = nullptr;
    QLabel* labelUnconfirmed = nullptr;
    QLabel* labelImmatureText = nullptr;
    QLabel* labelImmature = nullptr;
    QLabel* label_2 = nullptr;
    QLabel* labelNumTransactions = nullptr;
    QLabel* label_wallet_bgcoin = nullptr;
    QLabel* label_6 = nullptr;
    QFrame* frame_2 = nullptr;
    QLabel* label_4 = nullptr;
    QLabel* labelTransactionsStatus = nullptr;
    QListView* listTransactions = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewPage(QWidget* parent = nullptr);
    ~OverviewPage() override;

    void setModel(WalletModel* model);
    void showOutOfSyncWarning(bool fShow);

public Q_SLOTS:
    void setBalance(qint64 balance, qint64 unconfirmedBalance, qint64 immatureBalance);
    void setNumTransactions(int count);

Q_SIGNALS:
    // index is of the transaction table itself.
    void transactionClicked(const QModelIndex& index);

private Q_SLOTS:
    void updateDisplayUnit();
    void handleTransactionClicked(const QModelIndex& index);

private:
    Ui_OverviewPage* ui;
    WalletModel* model = nullptr;
    qint64 lastShownBalance = -1;
    qint64 lastShownUnconfirmed = -1;
    qint64 lastShownImmature = -1;
    TxViewDelegate* txdelegate;
    TransactionFilterProxy* filter = nullptr;
};

#endif // LUMORA_GUI_OVERVIEWPAGE_H
