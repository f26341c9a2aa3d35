// The dialogs' pictures of gui_pictures: a transaction's details, the new
// receiving address, the passphrase question, Options, the debug window's
// two tabs and About. A dialog that the window runs modally is shown here
// without blocking, grabbed and closed (rejected: nothing it offers is done).
#include "gui_pictures.h"

#include "chain/chainstate.h"
#include "gui/aboutdialog.h"
#include "gui/addresstablemodel.h"
#include "gui/askpassphrasedialog.h"
#include "gui/editaddressdialog.h"
#include "gui/optionsdialog.h"
#include "gui/rpcconsole.h"
#include "gui/transactiondescdialog.h"
#include "gui/transactionrecord.h"
#include "gui/transactiontablemodel.h"
#include "gui/walletmodel.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTextEdit>

#include <cstdio>
#include <functional>

namespace {

// Shows dialog, lets it lay out and paint, writes it as pszName and closes
// it.
bool ShowAndSave(QDialog& dialog, const QDir& outDir, const char* pszName)
{
    dialog.show();
    Serve(300);
    const bool fOk = Save(dialog, outDir, pszName);
    dialog.close();
    Serve(50);
    return fOk;
}

// Serves the event loop until fnDone holds, at most nMs; whether it held.
bool ServeUntil(const std::function<bool()>& fnDone, int nMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!fnDone()) {
        if (timer.elapsed() > nMs)
            return false;
        Serve(20);
    }
    return true;
}

// The details of the oldest payment received with an address (the one with
// the most confirmations: the lowest sort key of the status column).
bool DetailsPicture(WalletModel& wallet, const QDir& outDir)
{
    TransactionTableModel* table = wallet.getTransactionTableModel();
    QModelIndex oldest;
    for (int row = 0; row < table->rowCount(); row++) {
        const QModelIndex index = table->index(row, TransactionTableModel::ColumnStatus);
        if (index.data(TransactionTableModel::RoleType).toInt() != TransactionRecord::KindRecvWithAddress)
            continue;
        if (!oldest.isValid() || index.data(Qt::EditRole).toString() < oldest.data(Qt::EditRole).toString())
            oldest = index;
    }
    if (!oldest.isValid()) {
        std::fprintf(stderr, "gui_pictures: the history holds no receipt\n");
        return false;
    }
    TransactionDescDialog dialog(oldest);
    return ShowAndSave(dialog, outDir, "details.png");
}

bool NewAddressPicture(QWidget& window, WalletModel& wallet, const QDir& outDir)
{
    EditAddressDialog dialog(EditAddressDialog::ModeNewReceiving, &window);
    dialog.setModel(wallet.getAddressTableModel());
    Named<QLineEdit>(dialog, "labelEdit")->setText(QStringLiteral("Market stall"));
    return ShowAndSave(dialog, outDir, "newaddress.png");
}

// Encryption asked for, both new passphrase fields holding a few letters.
bool PassphrasePicture(QWidget& window, WalletModel& wallet, const QDir& outDir)
{
    AskPassphraseDialog dialog(AskPassphraseDialog::ModeEncrypt, &window);
    dialog.setModel(&wallet);
    for (const char* pszField : {"passEdit2", "passEdit3"})
        Named<QLineEdit>(dialog, pszField)->setText(QStringLiteral("lantern"));
    return ShowAndSave(dialog, outDir, "passphrase.png");
}

bool OptionsPicture(OptionsModel& options, const QDir& outDir)
{
    OptionsDialog dialog;
    dialog.setModel(&options);
    Named<QTabWidget>(dialog, "tabWidget")->setCurrentIndex(0);
    return ShowAndSave(dialog, outDir, "options.png");
}

bool AboutPicture(ClientModel& client, const QDir& outDir)
{
    AboutDialog dialog;
    dialog.setModel(&client);
    return ShowAndSave(dialog, outDir, "aboutdialog.png");
}

// The window's debug window: the console after two commands, then the
// information tab.
bool ConsolePictures(QWidget& window, const QDir& outDir)
{
    RPCConsole* console = window.findChild<RPCConsole*>();
    Trigger(window, "&Debug window");
    QTabWidget* tabs = Named<QTabWidget>(*console, "tabWidget");
    tabs->setCurrentWidget(Named<QWidget>(*console, "tab_console"));
    QLineEdit* line = Named<QLineEdit>(*console, "lineEdit");
    QTextEdit* messages = Named<QTextEdit>(*console, "messagesWidget");
    int nHeight = 0;
    {
        LOCK(cs_main);
        nHeight = nBestHeight;
    }
    const struct {
        const char* pszCommand;
        QString strReply; // a text the reply shows
    } commands[] = {
        {"getblockcount", QString::number(nHeight)},
        {"getinfo", QStringLiteral("\"difficulty\"")},
    };
    for (const auto& command : commands) {
        line->setText(QString::fromLatin1(command.pszCommand));
        Q_EMIT line->returnPressed();
        const QString strEcho = QString::fromLatin1(command.pszCommand);
        const bool fReplied = ServeUntil(
            [&] {
                const QString strText = messages->toPlainText();
                const qsizetype nEcho = strText.lastIndexOf(strEcho);
                return nEcho >= 0 && strText.indexOf(command.strReply, nEcho + strEcho.size()) >= 0;
            },
            10000);
        if (!fReplied) {
            std::fprintf(stderr, "gui_pictures: the console did not answer %s\n", command.pszCommand);
            console->hide();
            return false;
        }
    }
    Serve(300);
    bool fOk = Save(*console, outDir, "console.png");
    tabs->setCurrentWidget(Named<QWidget>(*console, "tab_info"));
    Serve(300);
    fOk = Save(*console, outDir, "information.png") && fOk;
    console->hide();
    return fOk;
}

} // namespace

bool DialogPictures(QWidget& window, const PictureModels& models, const QDir& outDir)
{
    bool fOk = DetailsPicture(models.wallet, outDir);
    fOk = NewAddressPicture(window, models.wallet, outDir) && fOk;
    fOk = PassphrasePicture(window, models.wallet, outDir) && fOk;
    fOk = OptionsPicture(models.options, outDir) && fOk;
    fOk = ConsolePictures(window, outDir) && fOk;
    fOk = AboutPicture(models.client, outDir) && fOk;
    return fOk;
}
