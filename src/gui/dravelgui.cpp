/*
 * Builds the main window and routes events between its parts. The constructor creates the actions
 * first, because the menus, the toolbar and the tray share those same objects, then the pages and
 * the status bar, and the models arrive later through setClientModel and setWalletModel. Each
 * model's current values are pushed into the widgets once and its signals keep them current
 * afterwards. Page changes run through showPage, which keeps the checked tab, the visible page and
 * the Export target in step. The model pointers are shared state that may be null at any time, so
 * slots test them before use.
 */
#include "gui/dravelgui.h"

#include "gui/addressbookpage.h"
#include "gui/askpassphrasedialog.h"
#include "gui/aboutdialog.h"
#include "gui/clientmodel.h"
#include "gui/dravelgui_testing.h"
#include "gui/dravelunits.h"
#include "gui/exportfile.h"
#include "gui/guiutil.h"
#include "gui/macdockiconhandler.h"
#include "gui/miningpage.h"
#include "gui/notificator.h"
#include "gui/optionsdialog.h"
#include "gui/optionsmodel.h"
#include "gui/overviewpage.h"
#include "gui/rpcconsole.h"
#include "gui/sendcoinsdialog.h"
#include "gui/signverifymessagedialog.h"
#include "gui/transactiontablemodel.h"
#include "gui/transactionview.h"
#include "gui/walletmodel.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMovie>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace {

// Empty means that Qt is asked; a value replaces Qt's answer for windows built afterwards.
std::optional<bool> fTrayAvailableForTest;

// The argument of value_or is evaluated even when an override is set, so Qt is queried in both
// cases and only the result differs.
bool SystemTrayAvailable()
{
    return fTrayAvailableForTest.value_or(QSystemTrayIcon::isSystemTrayAvailable());
}

} // namespace

// Must be called before a window is constructed: createDockMenu reads the answer once, and a
// window keeps the tray decision it was built with. Passing std::nullopt goes back to Qt's own
// answer.
void SetSystemTrayAvailableForTest(std::optional<bool> fAvailable)
{
    fTrayAvailableForTest = fAvailable;
}

// The order of the steps matters. Menus, toolbar and tray need the actions, the notificator needs
// the tray decision, and the connections need the pages they join. No model is attached yet, so
// everything here has to work without one.
DravelGUI::DravelGUI(QWidget* parent) : QMainWindow(parent)
{
    resize(850, 550);
    setWindowTitle(tr("Lumora") + QStringLiteral(" - ") + tr("Wallet"));
    setUnifiedTitleAndToolBarOnMac(true);
    // This attribute and the font below belong to the whole application, so they also reach
    // dialogs and windows created elsewhere.
    QApplication::setAttribute(Qt::AA_DontShowIconsInMenus);
    QApplication::setFont(QFont(QStringLiteral("Arial"), 12));
    // Without this Qt delivers no drag events, and dragEnterEvent and dropEvent would not run.
    setAcceptDrops(true);

    createActions();
    createMenuBar();
    createToolBars();
    createDockMenu();
    // Created after createDockMenu because it receives trayIcon, which is still null there when no
    // tray is available.
    notificator = new Notificator(QApplication::applicationName(), trayIcon, this);

    createPages();
    createStatusBar();

    // Qt calls slots in the order they were connected: the history page is brought to the front
    // first, then the clicked transaction is focused in it.
    connect(overviewPage, &OverviewPage::transactionClicked, this, &DravelGUI::gotoHistoryPage);
    connect(overviewPage, &OverviewPage::transactionClicked, transactionView, &TransactionView::focusTransaction);
    // Connected by name, so a signal or slot that does not match shows up as a warning at run time
    // and not as a compile error.
    connect(transactionView, SIGNAL(doubleClicked(QModelIndex)), transactionView, SLOT(showDetails()));

    // Needs openRPCConsoleAction from createActions. The console is a child of the window, and Qt
    // deletes it along with the window.
    rpcConsole = new RPCConsole(this);
    connect(openRPCConsoleAction, &QAction::triggered, rpcConsole, &QWidget::show);

    connect(addressBookPage, &AddressBookPage::verifyMessage, this,
            [this](const QString& addr) { gotoVerifyMessageTab(addr); });
    connect(receiveCoinsPage, &AddressBookPage::signMessage, this,
            [this](const QString& addr) { gotoSignMessageTab(addr); });

    // Comes last because showPage touches the page stack, the tab actions and the Export action.
    // It also leaves Export disabled until a page that can export is chosen.
    gotoOverviewPage();
}

// The tray icon is a child object that is deleted only later, in the base class destructor; hiding
// it first takes it off the tray at once. Without a tray the pointer is null.
DravelGUI::~DravelGUI()
{
    if (trayIcon != nullptr)
        trayIcon->hide();
}

// Creates the actions as children of the window and connects most of them to their slots. Export
// is left unconnected, since its receiver depends on the current page and showPage sets it; the
// debug window action waits for the constructor to create the console.
void DravelGUI::createActions()
{
    tabGroup = new QActionGroup(this);
    tabGroup->setExclusive(true);

    // A null icon name gives an action with text only, as About Qt uses.
    auto makeAction = [this](const char* pszIcon, const QString& text, const QString& tip) {
        QAction* action = pszIcon != nullptr ? new QAction(QIcon(QString::fromLatin1(pszIcon)), text, this)
                                             : new QAction(text, this);
        action->setToolTip(tip);
        action->setStatusTip(tip);
        // By default Qt guesses a menu role from an action's text on macOS and may move the entry
        // to the application menu. NoRole stops that; Exit, the About entries and Options get
        // their explicit roles further down.
        action->setMenuRole(QAction::NoRole);
        return action;
    };
    // A checkable action in the exclusive group, so checking one tab unchecks the previous one.
    // The digit gives the Alt shortcut, for example 4 for History becomes Key_0 + 4, which is
    // Alt+4; 0, as for Mining, means no shortcut.
    auto makeTab = [&](const char* pszIcon, const QString& text, const QString& tip, int nDigit) {
        QAction* action = makeAction(pszIcon, text, tip);
        action->setCheckable(true);
        if (nDigit > 0)
            action->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + nDigit)));
        tabGroup->addAction(action);
        return action;
    };

    overviewAction = makeTab(":/icons/overview", tr("&Overview"), tr("Show general overview of wallet"), 1);
    miningAction = makeTab(":/icons/mining", tr("&Mining"), tr("Mining configuration"), 0);
    historyAction = makeTab(":/icons/history", tr("&History"), tr("Browse transaction history"), 4);
    addressBookAction = makeTab(":/icons/address-book", tr("&Address Book"),
                                tr("Edit the list of stored addresses and labels for sending"), 5);
    receiveCoinsAction = makeTab(":/icons/receiving_addresses", tr("&Receive"),
                                 tr("Show the list of addresses for receiving payments"), 3);
    sendCoinsAction = makeTab(":/icons/send", tr("&Send"), tr("Send coins to a Lumora address"), 2);
    signMessageAction = makeAction(":/icons/edit", tr("Sign &message..."),
                                   tr("Sign a message to prove you own a Dravel address"));
    // In the group but not checkable, like the verify action below: triggering it opens a dialog
    // and leaves the checked tab as it is.
    tabGroup->addAction(signMessageAction);
    verifyMessageAction = makeAction(":/icons/transaction_0", tr("&Verify message..."),
                                     tr("Verify a message to ensure it was signed with a specified Dravel address"));
    tabGroup->addAction(verifyMessageAction);

    quitAction = makeAction(":/icons/quit", tr("E&xit"), tr("Quit application"));
    quitAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quitAction->setMenuRole(QAction::QuitRole);
    aboutAction = makeAction(":/icons/dravel", tr("&About Lumora"), tr("Show information about Lumora"));
    aboutAction->setMenuRole(QAction::AboutRole);
    aboutQtAction = makeAction(nullptr, tr("About &Qt"), tr("Show information about Qt"));
    aboutQtAction->setMenuRole(QAction::AboutQtRole);
    optionsAction = makeAction(":/icons/options", tr("&Options..."), tr("Modify configuration options for Lumora"));
    optionsAction->setMenuRole(QAction::PreferencesRole);
    toggleHideAction = makeAction(":/icons/dravel", tr("Show/Hide &Lumora"), tr("Show or hide the Lumora window"));
    exportAction = makeAction(":/icons/export", tr("&Export..."), tr("Export the data in the current tab to a file"));
    encryptWalletAction = makeAction(":/icons/lock_closed", tr("&Encrypt Wallet..."), tr("Encrypt or decrypt wallet"));
    // Its check mark shows whether the wallet is encrypted. A click flips the mark before
    // encryptWallet runs, and setEncryptionStatus puts it back in line with the wallet.
    encryptWalletAction->setCheckable(true);
    backupWalletAction = makeAction(":/icons/filesave", tr("&Backup Wallet..."), tr("Backup wallet to another location"));
    changePassphraseAction = makeAction(":/icons/key", tr("&Change Passphrase..."),
                                        tr("Change the passphrase used for wallet encryption"));
    openRPCConsoleAction = makeAction(":/icons/debugwindow", tr("&Debug window"),
                                      tr("Open debugging and diagnostic console"));

    // The page actions bring a hidden or minimized window back first (from
    // the dock menu), except Mining, which is not in that menu.
    const struct {
        QAction* action;
        void (DravelGUI::*pfnGoto)();
    } pages[] = {
        {overviewAction, &DravelGUI::gotoOverviewPage},         {historyAction, &DravelGUI::gotoHistoryPage},
        {addressBookAction, &DravelGUI::gotoAddressBookPage},   {receiveCoinsAction, &DravelGUI::gotoReceiveCoinsPage},
        {sendCoinsAction, &DravelGUI::gotoSendCoinsPage},
    };
    for (const auto& page : pages) {
        // The lambda drops the checked flag that triggered carries. Connected directly, a tab's
        // true would arrive as fToggleHidden, and a click on a tab in a visible window would hide
        // it.
        connect(page.action, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
        // Connected second, so the window is visible again before its page changes.
        connect(page.action, &QAction::triggered, this, page.pfnGoto);
    }
    connect(miningAction, &QAction::triggered, this, &DravelGUI::gotoMiningPage);
    connect(signMessageAction, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
    // The lambda calls the slot with its default empty address; triggered carries a bool, which
    // does not convert to the QString parameter.
    connect(signMessageAction, &QAction::triggered, this, [this] { gotoSignMessageTab(); });
    connect(verifyMessageAction, &QAction::triggered, this, [this] { showNormalIfMinimized(); });
    connect(verifyMessageAction, &QAction::triggered, this, [this] { gotoVerifyMessageTab(); });

    connect(quitAction, &QAction::triggered, qApp, &QCoreApplication::quit);
    connect(aboutAction, &QAction::triggered, this, &DravelGUI::aboutClicked);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    connect(optionsAction, &QAction::triggered, this, &DravelGUI::optionsClicked);
    connect(toggleHideAction, &QAction::triggered, this, &DravelGUI::toggleHidden);
    // The new check state arrives as the status argument: a click on the unchecked entry passes
    // true and asks for encryption.
    connect(encryptWalletAction, &QAction::triggered, this, &DravelGUI::encryptWallet);
    connect(backupWalletAction, &QAction::triggered, this, &DravelGUI::backupWallet);
    connect(changePassphraseAction, &QAction::triggered, this, &DravelGUI::changePassphrase);
}

// The entries are the same QAction objects the toolbar and the tray use, so a change to their
// enabled state, check mark or icon shows in each place without further code. The actions must
// exist before this runs.
void DravelGUI::createMenuBar()
{
    // The window's own menu bar: this platform has no global one.
    appMenuBar = menuBar();

    QMenu* file = appMenuBar->addMenu(tr("&File"));
    file->addAction(backupWalletAction);
    file->addAction(exportAction);
    file->addAction(signMessageAction);
    file->addAction(verifyMessageAction);
    file->addSeparator();
    file->addAction(quitAction);

    QMenu* settings = appMenuBar->addMenu(tr("&Settings"));
    settings->addAction(encryptWalletAction);
    settings->addAction(changePassphraseAction);
    settings->addSeparator();
    settings->addAction(optionsAction);

    QMenu* help = appMenuBar->addMenu(tr("&Help"));
    help->addAction(openRPCConsoleAction);
    help->addSeparator();
    help->addAction(aboutAction);
    help->addAction(aboutQtAction);
}

void DravelGUI::createToolBars()
{
    QToolBar* toolbar = addToolBar(tr("Tabs toolbar"));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setMovable(false);
    toolbar->setFixedSize(500, 50);
    // The order here is independent of the order in the page stack, because showPage selects a
    // page by its pointer and not by an index.
    toolbar->addAction(overviewAction);
    toolbar->addAction(sendCoinsAction);
    toolbar->addAction(receiveCoinsAction);
    toolbar->addAction(historyAction);
    toolbar->addAction(addressBookAction);
    toolbar->addAction(miningAction);
}

// Fills the shared dock menu, then copies its entries to a tray menu if there is a tray. When
// there is none, trayIcon stays null for the window's lifetime, and code that uses it has to test
// for that.
void DravelGUI::createDockMenu()
{
    QMenu* dockMenu = MacDockIconHandler::instance()->dockMenu();
    // One window fills the menu at a time.
    dockMenu->clear();
    dockMenu->addAction(toggleHideAction);
    dockMenu->addSeparator();
    dockMenu->addAction(sendCoinsAction);
    dockMenu->addAction(receiveCoinsAction);
    dockMenu->addSeparator();
    dockMenu->addAction(signMessageAction);
    dockMenu->addAction(verifyMessageAction);
    dockMenu->addSeparator();
    dockMenu->addAction(optionsAction);
    dockMenu->addAction(openRPCConsoleAction);

    if (!SystemTrayAvailable())
        return;
    // The tray stands in for the dock: the dock menu's entries and Exit.
    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setToolTip(tr("Lumora client"));
    trayIcon->setIcon(QIcon(QStringLiteral(":/icons/dravel")));
    // setContextMenu does not take ownership, so the window is made the menu's parent and deletes
    // it.
    auto* trayMenu = new QMenu(this);
    // Adds the same action objects, not copies. It has to follow the filling of the dock menu,
    // since it takes the entries present at this moment.
    trayMenu->addActions(dockMenu->actions());
    trayMenu->addSeparator();
    trayMenu->addAction(quitAction);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the plain click. Other reasons, such as the request for the context menu,
        // must not hide or show the window.
        if (reason == QSystemTrayIcon::Trigger)
            toggleHidden();
    });
    trayIcon->show();
}

// Builds the six pages and the separate sign/verify dialog. Pages created without a parent get one
// when the stack takes them in, so Qt deletes all of them with the window.
void DravelGUI::createPages()
{
    overviewPage = new OverviewPage();
    miningPage = new MiningPage(this);
    transactionsPage = new QWidget(this);
    auto* vbox = new QVBoxLayout();
    transactionView = new TransactionView(this);
    vbox->addWidget(transactionView);
    transactionsPage->setLayout(vbox);
    // Two instances of one class serve as address book and receive page; the tab argument tells
    // sending addresses from receiving ones.
    addressBookPage = new AddressBookPage(AddressBookPage::ModeEdit, AddressBookPage::TabSending);
    receiveCoinsPage = new AddressBookPage(AddressBookPage::ModeEdit, AddressBookPage::TabReceiving);
    sendCoinsPage = new SendCoinsDialog(this);
    // Not added to the stack: it opens as a dialog of its own, which is why the sign and verify
    // slots do not use showPage.
    signVerifyMessageDialog = new SignVerifyMessageDialog(this);

    centralWidget = new QStackedWidget(this);
    centralWidget->addWidget(overviewPage);
    centralWidget->addWidget(miningPage);
    centralWidget->addWidget(transactionsPage);
    centralWidget->addWidget(addressBookPage);
    centralWidget->addWidget(receiveCoinsPage);
    centralWidget->addWidget(sendCoinsPage);
    setCentralWidget(centralWidget);
}

// Creates the labels and the bar that the status setters write to. It must run before a model is
// attached, because setClientModel and setWalletModel call those setters at once.
void DravelGUI::createStatusBar()
{
    auto* frameBlocks = new QFrame();
    frameBlocks->setContentsMargins(0, 0, 0, 0);
    frameBlocks->setMinimumWidth(80);
    frameBlocks->setMaximumWidth(80);
    auto* frameBlocksLayout = new QHBoxLayout(frameBlocks);
    frameBlocksLayout->setContentsMargins(3, 0, 3, 0);
    frameBlocksLayout->setSpacing(3);
    labelEncryptionIcon = new QLabel();
    labelMiningIcon = new QLabel();
    labelConnectionsIcon = new QLabel();
    labelBlocksIcon = new QLabel();
    // A stretch before the first icon and after each one spreads them evenly. The pixmaps are 16
    // pixels wide, so four take 64 of the 74 pixels left inside the side margins of 3.
    frameBlocksLayout->addStretch();
    for (QLabel* label : {labelEncryptionIcon, labelMiningIcon, labelConnectionsIcon, labelBlocksIcon}) {
        frameBlocksLayout->addWidget(label);
        frameBlocksLayout->addStretch();
    }

    progressBarLabel = new QLabel();
    progressBarLabel->setVisible(false);
    progressBar = new QProgressBar();
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setVisible(false);

    // Widgets added this way are covered while a temporary message, such as an action's status
    // tip, is shown. The icon frame is added as permanent and stays visible then.
    statusBar()->addWidget(progressBarLabel);
    statusBar()->addWidget(progressBar);
    statusBar()->addPermanentWidget(frameBlocks);

    // qtbase reads no MNG: the spinner is a GIF under the same name.
    syncIconMovie = new QMovie(QStringLiteral(":/movies/update_spinner"), QByteArray(), this);
    labelBlocksIcon->setMovie(syncIconMovie);
    // Runs from the start, since no node has reported a height yet; setNumBlocks swaps it for a
    // still icon once the chain is current.
    syncIconMovie->start();
}

// The old model is disconnected before the pointer changes, so its later signals cannot reach this
// window. The new pointer is stored before any setter runs, because setNumBlocks reads the member
// and not an argument.
void DravelGUI::setClientModel(ClientModel* clientModelIn)
{
    if (clientModel != nullptr)
        disconnect(clientModel, nullptr, this, nullptr);
    clientModel = clientModelIn;
    if (clientModel == nullptr) {
        // Before the node shuts down: a pool miner must not outlive it.
        miningPage->setModel(nullptr);
        return;
    }

    if (clientModel->isTestNet()) {
        setWindowTitle(windowTitle() + QLatin1Char(' ') + tr("[testnet]"));
        MacDockIconHandler::instance()->setIcon(QIcon(QStringLiteral(":icons/dravel_testnet")));
        if (trayIcon != nullptr) {
            trayIcon->setToolTip(tr("Lumora client") + QLatin1Char(' ') + tr("[testnet]"));
            trayIcon->setIcon(QIcon(QStringLiteral(":/icons/toolbar_testnet")));
            toggleHideAction->setIcon(QIcon(QStringLiteral(":/icons/toolbar_testnet")));
        }
        aboutAction->setIcon(QIcon(QStringLiteral(":/icons/toolbar_testnet")));
    }

    // Each value is pushed once and its signal connected after that, since a signal reports later
    // changes only and the status bar would otherwise stay blank until the first one.
    setNumConnections(clientModel->getNumConnections());
    connect(clientModel, &ClientModel::numConnectionsChanged, this, &DravelGUI::setNumConnections);
    setNumBlocks(clientModel->getNumBlocks(), clientModel->getNumBlocksOfPeers());
    connect(clientModel, &ClientModel::numBlocksChanged, this, &DravelGUI::setNumBlocks);
    // No mining state is read from the model here: the icon starts as inactive and changes with
    // the first miningChanged.
    setMining(false, 0);
    connect(clientModel, &ClientModel::miningChanged, this, &DravelGUI::setMining);
    connect(clientModel, &ClientModel::error, this, &DravelGUI::error);

    rpcConsole->setClientModel(clientModel);
    addressBookPage->setOptionsModel(clientModel->getOptionsModel());
    receiveCoinsPage->setOptionsModel(clientModel->getOptionsModel());
}

void DravelGUI::stopConsole()
{
    rpcConsole->stopExecutorAndWait();
}

// Expects the client model to be attached already, because the mining page is handed clientModel
// here. With null it disconnects the old model and returns before the pages are touched.
void DravelGUI::setWalletModel(WalletModel* walletModelIn)
{
    if (walletModel != nullptr) {
        disconnect(walletModel, nullptr, this, nullptr);
        // The transaction table is a sender of its own, so disconnecting the wallet model alone
        // would leave incomingTransaction connected to it.
        if (walletModel->getTransactionTableModel() != nullptr)
            disconnect(walletModel->getTransactionTableModel(), nullptr, this, nullptr);
    }
    walletModel = walletModelIn;
    if (walletModel == nullptr)
        return;

    connect(walletModel, &WalletModel::error, this, &DravelGUI::error);

    transactionView->setModel(walletModel);
    overviewPage->setModel(walletModel);
    addressBookPage->setModel(walletModel->getAddressTableModel());
    receiveCoinsPage->setModel(walletModel->getAddressTableModel());
    sendCoinsPage->setModel(walletModel);
    signVerifyMessageDialog->setModel(walletModel);
    miningPage->setModel(clientModel);

    setEncryptionStatus(walletModel->getEncryptionStatus());
    connect(walletModel, &WalletModel::encryptionStatusChanged, this, &DravelGUI::setEncryptionStatus);

    // Rows the table already holds raise no notification, because rowsInserted reports only
    // insertions made after the connection.
    if (QAbstractItemModel* transactions = walletModel->getTransactionTableModel())
        connect(transactions, &QAbstractItemModel::rowsInserted, this, &DravelGUI::incomingTransaction);

    // Emitted on the GUI thread: the emit returns once the dialog closed.
    connect(walletModel, &WalletModel::requireUnlock, this, &DravelGUI::unlockWallet);
}

void DravelGUI::error(const QString& title, const QString& message, bool modal)
{
    if (modal)
        QMessageBox::critical(this, title, message, QMessageBox::Ok, QMessageBox::Ok);
    else
        notificator->notify(Notificator::ClassCritical, title, message);
}

// payFee must point to a valid bool and is written only after the box has closed. Closing it with
// Escape counts as Cancel and gives false. The fee is shown in whole-coin units, whatever display
// unit the user has chosen.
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

void DravelGUI::notifyUnusableURI()
{
    notificator->notify(Notificator::ClassWarning, tr("URI handling"),
                        tr("URI can not be parsed! This can be caused by an invalid Lumora address or malformed "
                           "URI parameters."));
}

// The send page both judges the URI and takes its contents; the window comes forward only after it
// has accepted.
void DravelGUI::handleURI(QString strURI)
{
    if (sendCoinsPage->handleURI(strURI)) {
        showNormalIfMinimized();
        gotoSendCoinsPage();
    } else {
        notifyUnusableURI();
    }
}

// Only a drag accepted here leads to a dropEvent. The test is for URLs of any kind; whether they
// are coin URIs is decided at the drop.
void DravelGUI::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void DravelGUI::dropEvent(QDropEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        int nValidUrisFound = 0;
        const QList<QUrl> uris = event->mimeData()->urls();
        // Each URL is offered to the send page, and one success is enough: of three dropped links
        // with one valid, the count is 1, the send page opens and no warning appears for the other
        // two.
        for (const QUrl& uri : uris)
            if (sendCoinsPage->handleURI(uri.toString()))
                nValidUrisFound++;
        if (nValidUrisFound > 0)
            gotoSendCoinsPage();
        else
            notifyUnusableURI();
    }
    event->acceptProposedAction();
}

void DravelGUI::closeEvent(QCloseEvent* event)
{
    // The base class accepts the event, which hides the window and does not delete it.
    QMainWindow::closeEvent(event);
    // Without a tray a hidden window could not be brought back.
    if (trayIcon == nullptr)
        QCoreApplication::quit();
}

void DravelGUI::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
}

// The single place where pages change. page must already be in the stack and action in the tab
// group; a null exportReceiver means that the page has nothing to export.
void DravelGUI::showPage(QWidget* page, QAction* action, QObject* exportReceiver)
{
    // Needed when code switches the page, as a click on an overview transaction does. setChecked
    // does not emit triggered, so the goto slots are not called again.
    action->setChecked(true);
    centralWidget->setCurrentWidget(page);
    // Drops the previous page's receiver; otherwise one click on Export would also export each
    // page visited before.
    disconnect(exportAction, &QAction::triggered, nullptr, nullptr);
    exportAction->setEnabled(exportReceiver != nullptr);
    // Connected by name because the receivers have different classes and arrive here as plain
    // QObject pointers; each must have an exportClicked() slot.
    if (exportReceiver != nullptr)
        connect(exportAction, SIGNAL(triggered()), exportReceiver, SLOT(exportClicked()));
}

void DravelGUI::gotoOverviewPage()
{
    showPage(overviewPage, overviewAction, nullptr);
}

void DravelGUI::gotoMiningPage()
{
    showPage(miningPage, miningAction, nullptr);
}

void DravelGUI::gotoHistoryPage()
{
    showPage(transactionsPage, historyAction, transactionView);
}

void DravelGUI::gotoAddressBookPage()
{
    showPage(addressBookPage, addressBookAction, addressBookPage);
}

void DravelGUI::gotoReceiveCoinsPage()
{
    showPage(receiveCoinsPage, receiveCoinsAction, receiveCoinsPage);
}

void DravelGUI::gotoSendCoinsPage()
{
    showPage(sendCoinsPage, sendCoinsAction, nullptr);
}

// An empty address, as the menu entry passes, leaves the dialog's address untouched. The receive
// page passes the address to sign with.
void DravelGUI::gotoSignMessageTab(QString addr)
{
    signVerifyMessageDialog->showTab_SM(true);
    if (!addr.isEmpty())
        signVerifyMessageDialog->setAddress_SM(addr);
}

void DravelGUI::gotoVerifyMessageTab(QString addr)
{
    signVerifyMessageDialog->showTab_VM(true);
    if (!addr.isEmpty())
        signVerifyMessageDialog->setAddress_VM(addr);
}

void DravelGUI::optionsClicked()
{
    if (clientModel == nullptr || clientModel->getOptionsModel() == nullptr)
        return;
    OptionsDialog dlg;
    dlg.setModel(clientModel->getOptionsModel());
    dlg.exec();
}

void DravelGUI::aboutClicked()
{
    AboutDialog dlg;
    dlg.setModel(clientModel);
    dlg.exec();
}

// Runs for each rowsInserted signal and reads the inserted row through the model, so a batch of
// rows gives one notification. It needs both models: the wallet for the display unit, the client
// for the download state.
void DravelGUI::incomingTransaction(const QModelIndex& parent, int start, int)
{
    if (walletModel == nullptr || clientModel == nullptr)
        return;
    // sender() is set only while a signal is being delivered; on a direct call it is null and the
    // wallet's own table is used.
    const QAbstractItemModel* ttm = qobject_cast<const QAbstractItemModel*>(sender());
    if (ttm == nullptr)
        ttm = walletModel->getTransactionTableModel();
    if (ttm == nullptr || walletModel->getOptionsModel() == nullptr)
        return;
    // EditRole gives the amount as a number, where the display text could not be tested for its
    // sign. Below zero is reported as sent, zero and above as incoming.
    const qint64 amount =
        ttm->data(ttm->index(start, TransactionTableModel::ColumnAmount, parent), Qt::EditRole).toLongLong();
    // During the initial download old transactions arrive in bulk, and each would raise a
    // notification.
    if (clientModel->inInitialBlockDownload())
        return;
    const QString date = ttm->index(start, TransactionTableModel::ColumnDate, parent).data().toString();
    const QString type = ttm->index(start, TransactionTableModel::ColumnType, parent).data().toString();
    const QString address = ttm->index(start, TransactionTableModel::ColumnAddress, parent).data().toString();
    const QIcon icon =
        qvariant_cast<QIcon>(ttm->index(start, TransactionTableModel::ColumnAddress, parent).data(Qt::DecorationRole));
    notificator->notify(Notificator::ClassInformation,
                        amount < 0 ? tr("Sent transaction") : tr("Incoming transaction"),
                        tr("Date: %1\nAmount: %2\nType: %3\nAddress: %4\n")
                            .arg(date)
                            .arg(DravelUnits::formatWithUnit(walletModel->getOptionsModel()->getDisplayUnit(), amount,
                                                             true))
                            .arg(type)
                            .arg(address),
                        icon);
}

void DravelGUI::encryptWallet(bool status)
{
    if (walletModel == nullptr)
        return;
    AskPassphraseDialog dlg(status ? AskPassphraseDialog::ModeEncrypt : AskPassphraseDialog::ModeDecrypt, this);
    dlg.setModel(walletModel);
    dlg.exec();
    // The click has already flipped the check mark, so it is set again from the wallet's real
    // state, which matters when the dialog was cancelled.
    setEncryptionStatus(walletModel->getEncryptionStatus());
}

void DravelGUI::backupWallet()
{
    const QString saveDir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString filename = GUIUtil::askSaveFileName(this, tr("Backup Wallet"), saveDir, tr("Wallet Data (*.dat)"));
    // The model is tested after the file dialog returns, so a wallet detached while it was open is
    // noticed. An empty name ends the backup without a message.
    if (filename.isEmpty() || walletModel == nullptr)
        return;
    if (!walletModel->backupWallet(filename))
        QMessageBox::warning(this, tr("Backup Failed"),
                             tr("There was an error trying to save the wallet data to the new location."));
}

void DravelGUI::changePassphrase()
{
    if (walletModel == nullptr)
        return;
    AskPassphraseDialog dlg(AskPassphraseDialog::ModeChangePassphrase, this);
    dlg.setModel(walletModel);
    dlg.exec();
}

// Asks only when the wallet is locked, so a request that arrives when it is unlocked or
// unencrypted opens no dialog.
void DravelGUI::unlockWallet()
{
    if (walletModel == nullptr || walletModel->getEncryptionStatus() != WalletModel::StatusLocked)
        return;
    AskPassphraseDialog dlg(AskPassphraseDialog::ModeUnlock, this);
    dlg.setModel(walletModel);
    dlg.exec();
}

// The tests run from least to most visible, and only a window that is shown, not minimized and not
// covered gets as far as hiding. With fToggleHidden set, a click on the tray first raises a
// covered window, and the next click hides it.
void DravelGUI::showNormalIfMinimized(bool fToggleHidden)
{
    if (isHidden()) {
        show();
        activateWindow();
    } else if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (GUIUtil::isObscured(this)) {
        raise();
        activateWindow();
    } else if (fToggleHidden) {
        hide();
    }
}

void DravelGUI::toggleHidden()
{
    showNormalIfMinimized(true);
}
