// The program's main window: six pages in a stack (overview, mining,
// history, address book, receive, send), the actions that switch them and
// the wallet's actions (backup, encryption, passphrase change), the menu bar,
// the toolbar, the dock menu (shown on the tray icon where a tray exists),
// and the status bar's view of the node: encryption, mining, connections and
// the chain's synchronisation. Events become notifications (payments,
// non-modal errors, unusable URIs); coin URIs may be dropped on it.
//
// The entry builds it before the node starts and shows it once the client
// and wallet models are attached (in that order); both are detached again
// before they are destroyed, and the slots that need one then do nothing.
// The node's messages, fee questions and URIs reach error, askFee and
// handleURI through the hub handlers (gui/corehooks.h), called by name on
// the GUI thread. Texts are translated in the context "DravelGUI".
//
// GUI thread only. The window never waits for cs_main or a wallet lock: a
// node thread may hold one while the window runs a box for it (the models'
// reads do not wait).
#ifndef LUMORA_GUI_DRAVELGUI_H
#define LUMORA_GUI_DRAVELGUI_H

#include <QMainWindow>
#include <QModelIndex>
#include <QString>

class AddressBookPage;
class ClientModel;
class MiningPage;
class Notificator;
class OverviewPage;
class QAction;
class QActionGroup;
class QLabel;
class QMenuBar;
class QMovie;
class QProgressBar;
class QStackedWidget;
class QSystemTrayIcon;
class RPCConsole;
class SendCoinsDialog;
class SignVerifyMessageDialog;
class TransactionView;
class WalletModel;

class DravelGUI : public QMainWindow
{
    Q_OBJECT

public:
    explicit DravelGUI(QWidget* parent = nullptr);
    ~DravelGUI() override;

    // Attach a model (not owned), or detach it with null. The client model
    // comes first. Detaching the client model also detaches the mining
    // page, which stops a running pool miner.
    void setClientModel(ClientModel* clientModel);
    void setWalletModel(WalletModel* walletModel);

    // Ends the debug console's command executor once the event loop has
    // ended: queued commands are dropped, a running one finishes, and its
    // thread is joined. Called after the window's hub reference is cleared,
    // so a box the running command raises gets the no-window answer.
    void stopConsole();

public Q_SLOTS:
    void setNumConnections(int count);
    // count: the best chain's height; nTotalBlocks: the peers' height.
    void setNumBlocks(int count, int nTotalBlocks);
    void setMining(bool mining, int hashrate);
    void setEncryptionStatus(int status);

    // modal: a critical box owned by the window with the title, the message
    // and one OK button, returning once it is closed; otherwise a critical
    // notification.
    void error(const QString& title, const QString& message, bool modal);
    // Asks whether to pay nFeeRequired base units (a question box owned by
    // the window, Yes and Cancel, Yes the default); *payFee becomes true
    // exactly when Yes was chosen.
    void askFee(qint64 nFeeRequired, bool* payFee);
    // A coin URI handed to the window: to the send page when it takes it,
    // else a warning notification.
    void handleURI(QString strURI);

protected:
    // With a tray icon closing hides the window (the tray brings it back);
    // without one it quits the program, which then shuts the node down in
    // order.
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;

private Q_SLOTS:
    void gotoOverviewPage();
    void gotoMiningPage();
    void gotoHistoryPage();
    void gotoAddressBookPage();
    void gotoReceiveCoinsPage();
    void gotoSendCoinsPage();
    void gotoSignMessageTab(QString addr = QString());
    void gotoVerifyMessageTab(QString addr = QString());

    void optionsClicked();
    void aboutClicked();
    // The first of the rows inserted into the transaction table (or, for
    // the tests, into the item model that announced them) as a
    // notification, unless the chain is in its initial download.
    void incomingTransaction(const QModelIndex& parent, int start, int end);
    void encryptWallet(bool status);
    void backupWallet();
    void changePassphrase();
    void unlockWallet();

    void showNormalIfMinimized(bool fToggleHidden = false);
    void toggleHidden();

private:
    void createActions();
    void createMenuBar();
    void createToolBars();
    void createDockMenu();
    void createPages();
    void createStatusBar();
    // Switches to page with its action checked and the Export action set up
    // for it: connected to exportReceiver's exportClicked(), or disabled
    // when null.
    void showPage(QWidget* page, QAction* action, QObject* exportReceiver);
    void notifyUnusableURI();

    ClientModel* clientModel = nullptr;
    WalletModel* walletModel = nullptr;

    QStackedWidget* centralWidget = nullptr;
    OverviewPage* overviewPage = nullptr;
    MiningPage* miningPage = nullptr;
    QWidget* transactionsPage = nullptr;
    TransactionView* transactionView = nullptr;
    AddressBookPage* addressBookPage = nullptr;
    AddressBookPage* receiveCoinsPage = nullptr;
    SendCoinsDialog* sendCoinsPage = nullptr;
    SignVerifyMessageDialog* signVerifyMessageDialog = nullptr;
    RPCConsole* rpcConsole = nullptr;

    QAction* overviewAction = nullptr;
    QAction* miningAction = nullptr;
    QAction* historyAction = nullptr;
    QAction* addressBookAction = nullptr;
    QAction* receiveCoinsAction = nullptr;
    QAction* sendCoinsAction = nullptr;
    QAction* signMessageAction = nullptr;
    QAction* verifyMessageAction = nullptr;
    QAction* quitAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* toggleHideAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* encryptWalletAction = nullptr;
    QAction* backupWalletAction = nullptr;
    QAction* changePassphraseAction = nullptr;
    QAction* openRPCConsoleAction = nullptr;
    QActionGroup* tabGroup = nullptr;

    QMenuBar* appMenuBar = nullptr;
    QLabel* labelEncryptionIcon = nullptr;
    QLabel* labelMiningIcon = nullptr;
    QLabel* labelConnectionsIcon = nullptr;
    QLabel* labelBlocksIcon = nullptr;
    QLabel* progressBarLabel = nullptr;
    QProgressBar* progressBar = nullptr;
    QMovie* syncIconMovie = nullptr;

    Notificator* notificator = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
};

#endif // LUMORA_GUI_DRAVELGUI_H
