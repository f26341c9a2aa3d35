#include "gui/askpassphrasedialog.h"

AskPassphraseDialog::AskPassphraseDialog(Mode, QWidget* parent) : QDialog(parent) {}

void AskPassphraseDialog::setModel(WalletModel*) {}

int AskPassphraseDialog::exec()
{
    return QDialog::Rejected;
}
