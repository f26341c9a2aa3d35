// Pictures of the real window for the README: gui_pictures <output folder>
// runs the node in this process on a temporary test-network data directory
// (the main fixture chain imported, a wallet of fixture keys, the clock just
// after the tip, nothing contacted), shows the window offscreen and writes
// to the folder: window.png (as it opens), the pages overview.png,
// history.png (with the date range shown), addressbook.png, receive.png,
// send.png (two recipients) and mining.png (after a pool run of the stand-in
// miner), sign.png (a signed message on the sign tab), and the dialogs
// (gui_pictures_dialogs.cpp) details.png (a transaction's details),
// newaddress.png, passphrase.png (encryption asked for), options.png,
// console.png and information.png (the debug window's tabs) and
// aboutdialog.png. Its settings store is temporary too.
#include "fixture_keys.h"
#include "gui_pictures.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "gui/clientmodel.h"
#include "gui/corehooks.h"
#include "gui/dravelgui.h"
#include "gui/dravelamountfield.h"
#include "gui/optionsmodel.h"
#include "gui/sendcoinsdialog.h"
#include "gui/sendcoinsentry.h"
#include "gui/signverifymessagedialog.h"
#include "gui/walletmodel.h"
#include "node/init.h"
#include "node/shutdown.h"
#include "script/base58.h"
#include "util/args.h"
#include "util/system.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

static void InitResources()
{
    Q_INIT_RESOURCE(dravel);
}

void Serve(int nMs)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < nMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}

bool Save(QWidget& widget, const QDir& dir, const char* pszName)
{
    const QString strPath = dir.filePath(QString::fromLatin1(pszName));
    if (!widget.grab().save(strPath, "PNG")) {
        std::fprintf(stderr, "gui_pictures: cannot write %s\n", qPrintable(strPath));
        return false;
    }
    return true;
}

void Trigger(QWidget& window, const char* pszText)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QLatin1String(pszText))
            action->trigger();
}

QString AddressOf(int nKey)
{
    return QString::fromStdString(CDravelAddress(FixtureKey(nKey).GetPubKey().GetKeyID()).ToString());
}

namespace {

// The send page with two recipients filled in.
bool SendPicture(QWidget& window, const QDir& outDir)
{
    Trigger(window, "&Send");
    SendCoinsDialog* page = window.findChild<SendCoinsDialog*>();
    page->addEntry();
    const struct {
        int nKey;
        const char* pszLabel;
        const char* pszAmount;
    } recipients[] = {{9001, "Rent", "12.5"}, {9002, "Bakery", "0.75"}};
    const QList<SendCoinsEntry*> entries = page->findChildren<SendCoinsEntry*>();
    for (int i = 0; i < 2 && i < entries.size(); ++i) {
        Named<QLineEdit>(*entries[i], "payTo")->setText(AddressOf(recipients[i].nKey));
        Named<QLineEdit>(*entries[i], "addAsLabel")->setText(QString::fromLatin1(recipients[i].pszLabel));
        Named<DravelAmountField>(*entries[i], "payAmount")->setText(QString::fromLatin1(recipients[i].pszAmount));
    }
    Serve(300);
    const bool fOk = Save(window, outDir, "send.png");
    page->clear();
    return fOk;
}

// The sign tab after signing with one of the wallet's keys.
bool SignPicture(QWidget& window, const QDir& outDir)
{
    Trigger(window, "Sign &message...");
    SignVerifyMessageDialog* dialog = window.findChild<SignVerifyMessageDialog*>();
    dialog->setAddress_SM(AddressOf(142));
    Named<QPlainTextEdit>(*dialog, "messageIn_SM")->setPlainText(QStringLiteral("I control this address."));
    Serve(300); // the focus has settled: it would clear the status
    Q_EMIT Named<QPushButton>(*dialog, "signMessageButton_SM")->clicked();
    Serve(100);
    const bool fOk = Save(*dialog, outDir, "sign.png");
    dialog->hide();
    return fOk;
}

void SetArg(const std::string& strName, const std::string& strValue)
{
    mapArgs[strName] = strValue;
    mapMultiArgs[strName] = {strValue};
}

// The window's phase: pictures taken, models detached, the console's
// executor joined; whether every picture was written.
bool TakePictures(const QDir& outDir, OptionsModel& options)
{
    {
        LOCK2(cs_main, pwalletMain->cs_walletData);
        for (int nKey : {134, 135, 136, 137, 138, 139, 142, 241, 242})
            pwalletMain->AddKey(FixtureKey(nKey));
        pwalletMain->ScanForWalletTransactions(pindexGenesisBlock, true);
        SetMockTime(pindexBest->GetBlockTime() + 60);
    }
    DravelGUI window;
    SetGuiRef(&window);
    ClientModel clientModel(&options);
    WalletModel walletModel(pwalletMain, &options);
    window.setClientModel(&clientModel);
    window.setWalletModel(&walletModel);
    window.show();
    Serve(1500);
    bool fOk = Save(window, outDir, "window.png");

    const auto showTab = [&window](const char* pszText) {
        Trigger(window, pszText);
        Serve(300);
    };
    showTab("&Overview");
    fOk = Save(window, outDir, "overview.png") && fOk;
    showTab("&History");
    QComboBox* dates = Named<QComboBox>(window, "dateWidget");
    dates->setCurrentIndex(dates->findData(6)); // "Range..."
    Q_EMIT dates->activated(dates->currentIndex());
    Serve(300);
    fOk = Save(window, outDir, "history.png") && fOk;
    showTab("&Address Book");
    fOk = Save(window, outDir, "addressbook.png") && fOk;
    showTab("&Receive");
    fOk = Save(window, outDir, "receive.png") && fOk;

    fOk = SendPicture(window, outDir) && fOk;
    fOk = SignPicture(window, outDir) && fOk;
    fOk = DialogPictures(window, {clientModel, walletModel, options}, outDir) && fOk;

    Trigger(window, "&Mining");
    Named<QComboBox>(window, "typeBox")->setCurrentIndex(1);
    Named<QSpinBox>(window, "threadsBox")->setValue(2);
    Named<QLineEdit>(window, "serverLine")->setText(QStringLiteral("pool.example.invalid"));
    Named<QLineEdit>(window, "portLine")->setText(QStringLiteral("9332"));
    Named<QLineEdit>(window, "usernameLine")->setText(QStringLiteral("worker1"));
    QPushButton* start = Named<QPushButton>(window, "startButton");
    Q_EMIT start->pressed();
    Serve(3500);
    fOk = Save(window, outDir, "mining.png") && fOk;
    Q_EMIT start->pressed();
    Serve(300);

    window.hide();
    window.setClientModel(nullptr);
    window.setWalletModel(nullptr);
    SetGuiRef(nullptr);
    window.stopConsole();
    return fOk;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "Usage: gui_pictures <output folder>\n");
        return 1;
    }
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen"));
    qputenv("XDG_CONFIG_HOME", QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    InitResources();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setApplicationName(QStringLiteral("Lumora-testnet"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QDir outDir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(outDir.path()))
        return 1;

    const QString strData = QDir(home.path()).filePath(QStringLiteral("data"));
    QDir().mkpath(strData);
    SetArg("-datadir", strData.toStdString());
    SetArg("-loadblock", LUMORA_FIXTURE_MAIN);
    SetArg("-minerd", LUMORA_STANDIN_MINER);
    for (const char* pszOff : {"-listen", "-irc", "-dnsseed", "-upnp", "-discover", "-server"})
        SetArg(pszOff, "0");
    SetArg("-testnet", "1");

    CoreHookConnections hooks;
    OptionsModel options;
    if (!AppInit2()) {
        std::fprintf(stderr, "gui_pictures: the node did not start\n");
        ExitProcessNow(1);
    }
    const bool fOk = TakePictures(outDir, options);
    Shutdown(nullptr);
    ExitProcessNow(fOk ? 0 : 1);
}
