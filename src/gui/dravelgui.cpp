#include "gui/dravelgui.h"

#include "gui/dravelunits.h"
#include "hub/ui_interface.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>

DravelGUI::DravelGUI(QWidget* parent) : QMainWindow(parent)
{
    resize(850, 550);
    setWindowTitle(tr("Lumora") + QStringLiteral(" - ") + tr("Wallet"));
}

void DravelGUI::setClientModel(ClientModel* clientModelIn)
{
    clientModel = clientModelIn;
}

void DravelGUI::setWalletModel(WalletModel* walletModelIn)
{
    walletModel = walletModelIn;
}

void DravelGUI::error(const QString& title, const QString& message, bool modal)
{
    if (modal)
        QMessageBox::critical(this, title, message, QMessageBox::Ok, QMessageBox::Ok);
    else
        noui_ThreadSafeMessageBox(message.toStdString(), title.toStdString(), 0);
}

void DravelGUI::askFee(qint64 nFeeRequired, bool* payFee)
{
    const QString strMessage =
        tr("This transaction is over the size limit.  You can still send it for a fee of %1, which goes to the "
           "nodes that process your transaction and helps to support the network.  Do you want to pay the fee?")
            .arg(DravelUnits::formatWithUnit(DravelUnits::Coin, nFeeRequired));
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Confirm transaction fee"), strMessage,
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes);
    *payFee = answer == QMessageBox::Yes;
}

void DravelGUI::handleURI(QString)
{
}

void DravelGUI::closeEvent(QCloseEvent* event)
{
    QMainWindow::closeEvent(event);
    QCoreApplication::quit();
}
