// The history page: the wallet's transactions with filters, details and
// export. (Stands in with an empty page until the view itself joins.)
#ifndef LUMORA_GUI_TRANSACTIONVIEW_H
#define LUMORA_GUI_TRANSACTIONVIEW_H

#include <QModelIndex>
#include <QWidget>

class WalletModel;

class TransactionView : public QWidget
{
    Q_OBJECT

public:
    explicit TransactionView(QWidget* parent = nullptr);

    void setModel(WalletModel* model);

Q_SIGNALS:
    void doubleClicked(const QModelIndex& index);

public Q_SLOTS:
    void exportClicked();
    void focusTransaction(const QModelIndex& index);

private Q_SLOTS:
    void showDetails();
};

#endif // LUMORA_GUI_TRANSACTIONVIEW_H
