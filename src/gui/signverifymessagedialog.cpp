#include "gui/signverifymessagedialog.h"

SignVerifyMessageDialog::SignVerifyMessageDialog(QWidget* parent) : QDialog(parent) {}

void SignVerifyMessageDialog::setModel(WalletModel*) {}

void SignVerifyMessageDialog::setAddress_SM(const QString&) {}

void SignVerifyMessageDialog::setAddress_VM(const QString&) {}

void SignVerifyMessageDialog::showTab_SM(bool) {}

void SignVerifyMessageDialog::showTab_VM(bool) {}
