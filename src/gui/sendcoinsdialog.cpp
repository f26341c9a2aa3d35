#include "gui/sendcoinsdialog.h"

#include "gui/coinuri.h"

SendCoinsDialog::SendCoinsDialog(QWidget* parent) : QDialog(parent) {}

void SendCoinsDialog::setModel(WalletModel*) {}

bool SendCoinsDialog::handleURI(const QString& uri)
{
    SendCoinsRecipient rcp;
    return GUIUtil::parseDravelURI(uri, &rcp);
}
