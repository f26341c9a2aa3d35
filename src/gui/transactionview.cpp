#include "gui/transactionview.h"

TransactionView::TransactionView(QWidget* parent) : QWidget(parent) {}

void TransactionView::setModel(WalletModel*) {}

void TransactionView::exportClicked() {}

void TransactionView::focusTransaction(const QModelIndex&) {}

void TransactionView::showDetails() {}
