// The window's first page: balances and the most recent transactions.
// (Stands in with an empty page until the page itself joins.)
#ifndef LUMORA_GUI_OVERVIEWPAGE_H
#define LUMORA_GUI_OVERVIEWPAGE_H

#include <QModelIndex>
#include <QWidget>

class WalletModel;

class OverviewPage : public QWidget
{
    Q_OBJECT

public:
    explicit OverviewPage(QWidget* parent = nullptr);

    void setModel(WalletModel* model);
    void showOutOfSyncWarning(bool fShow);

Q_SIGNALS:
    void transactionClicked(const QModelIndex& index);
};

#endif // LUMORA_GUI_OVERVIEWPAGE_H
