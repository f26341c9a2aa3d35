// The main window: its state after construction; the action, menu, toolbar
// and tray-menu tables; page switching with the Export action rewired per
// page; the status bar's connections, synchronisation (the age texts as one
// table), mining and encryption; errors modal or notified; the fee
// question; coin URIs handed over or dropped; closing with and without a
// tray; and slots that still run while a node thread holds cs_main and
// waits for a modal box.
#include "gui_test_util.h"

#include "file_text.h"
#include "wallet_chain_fixture.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/status.h"
#include "crypto/key.h"
#include "gui/clientmodel.h"
#include "gui/corehooks.h"
#include "gui/dravelgui.h"
#include "gui/exportfile.h"
#include "gui/dravelgui_testing.h"
#include "gui/macdockiconhandler.h"
#include "gui/notificator_testing.h"
#include "gui/transactiontablemodel.h"
#include "gui/optionsmodel.h"
#include "gui/walletmodel.h"
#include "hub/ui_interface.h"
#include "net/peer.h"
#include "script/base58.h"
#include "util/flags.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QAbstractTableModel>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <thread>

namespace {

// The window's actions by text.
QAction* ActionNamed(QWidget& window, const QString& text)
{
    // Texts are compared whole, mnemonic ampersand included, so a caller passes "&Send" and not
    // "Send". The search covers the entire object tree below the window, and the first match wins;
    // no match gives nullptr.
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Turns a menu into one list that can be compared in a single step. Separators become "-", so the
// grouping of the entries is checked along with their order.
QStringList Texts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (const QAction* action : actions)
        texts.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// The status bar's four icons, left to right.
QList<QLabel*> StatusIcons(DravelGUI& window)
{
    // The icons are told from the progress label by their parent: they sit in a container inside
    // the status bar, while the label is a direct child of the bar. Tests index the result: 0
    // encryption, 1 mining, 2 connections, 3 blocks.
    QList<QLabel*> icons;
    for (QLabel* label : window.statusBar()->findChildren<QLabel*>())
        if (label->parentWidget() != window.statusBar())
            icons.append(label);
    return icons;
}

// Pixmaps have no comparison by content, so both sides are turned into images of the same 16x16
// rendering. The null check comes first because a missing resource would otherwise equal an empty
// label.
bool ShowsIcon(const QLabel* label, const char* pszIcon)
{
    const QPixmap pixmap = label->pixmap();
    return !pixmap.isNull() &&
           pixmap.toImage() == QIcon(QString::fromLatin1(pszIcon)).pixmap(16, 16).toImage();
}

// The meta object gives the name of the real class, not of the pointer's type. A page that is a
// plain container answers "QWidget", which is how the history page is recognised here.
QString CurrentPageClass(DravelGUI& window)
{
    QWidget* page = window.findChild<QStackedWidget*>()->currentWidget();
    return QString::fromLatin1(page->metaObject()->className());
}

// Builds the address from a fresh key, so it has a correct checksum and the URI is accepted where
// "lumora:notanaddress" is refused. The address differs from call to call, so a test has to keep
// the string if it needs it twice.
QString ValidUri()
{
    CKey key;
    key.MakeNewKey(true);
    return QStringLiteral("lumora:") + QString::fromStdString(CDravelAddress(key.GetPubKey().GetKeyID()).ToString()) +
           QStringLiteral("?amount=1.5");
}

// A best block of the given age (seconds) at nHeight for the test's time,
// with the earlier tip restored afterwards.
class FakeTip
{
public:
    FakeTip(qint64 nAgeSecs, int nHeight)
    {
        // The tip and the height are globals shared with node code, so both are swapped under one
        // hold of cs_main and no reader sees one without the other.
        LOCK(cs_main);
        pSavedBest = pindexBest;
        nSavedHeight = nBestHeight;
        // A negative age puts the block in the future: -30 gives a time 30 seconds from now.
        index.nTime = static_cast<unsigned int>(QDateTime::currentSecsSinceEpoch() - nAgeSecs);
        index.nBits = 0x1e0fffff;
        index.nBlockHeight = nHeight;
        pindexBest = &index;
        nBestHeight = nHeight;
        // Called after the swap here and after the restore in the destructor, so that a conclusion
        // about the initial download reached under one tip is not carried over to the other.
        ResetInitialBlockDownloadForTest();
    }
    ~FakeTip()
    {
        // Puts back what the constructor found. Several of these objects must therefore end in the
        // reverse order of their creation, which scopes give by themselves; otherwise an older
        // one's block would be left as the best one.
        LOCK(cs_main);
        pindexBest = pSavedBest;
        nBestHeight = nSavedHeight;
        ResetInitialBlockDownloadForTest();
    }
    // A copy would restore the tip a second time, and the global would still point at the index
    // inside the first object.
    FakeTip(const FakeTip&) = delete;
    FakeTip& operator=(const FakeTip&) = delete;

private:
    // pindexBest points at this member while the object lives, so nothing may keep that pointer
    // beyond the object's scope.
    CBlockIndex index;
    CBlockIndex* pSavedBest;
    int nSavedHeight;
};

// Sends notifications into a list the tests can read, and puts back the process-wide settings that
// single tests change. TearDown also runs after a failed ASSERT, so a test that stops early does
// not leave its network or tray setting to the next one.
class DravelGUITest : public GuiSettingsTest
{
protected:
    void SetUp() override
    {
        GuiSettingsTest::SetUp();
        // The recorder is given the address of the member, so it has to be taken away again in
        // TearDown, before the fixture and its list are destroyed.
        SetNotificationRecordForTest(&notifications);
        fSavedTestNet = fTestNet;
    }
    void TearDown() override
    {
        SetNotificationRecordForTest(nullptr);
        // The empty optional withdraws the forced answer, whichever of true or false a test had
        // set.
        SetSystemTrayAvailableForTest(std::nullopt);
        fTestNet = fSavedTestNet;
        GuiSettingsTest::TearDown();
    }

    QList<RecordedNotification> notifications;
    bool fSavedTestNet = false;
};

// No model is attached here, so this is what the window sets up on its own, before any status has
// been reported to it.
TEST_F(DravelGUITest, ConstructionState)
{
    DravelGUI window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lumora - Wallet"));
    EXPECT_EQ(window.size(), QSize(850, 550));
    EXPECT_TRUE(window.acceptDrops());
    EXPECT_TRUE(QApplication::testAttribute(Qt::AA_DontShowIconsInMenus));
    EXPECT_EQ(CurrentPageClass(window), QStringLiteral("OverviewPage"));
    EXPECT_TRUE(ActionNamed(window, QStringLiteral("&Overview"))->isChecked());
    EXPECT_FALSE(ActionNamed(window, QStringLiteral("&Export..."))->isEnabled());

    // The order matters beyond this test: the page switching test addresses the pages by these
    // indexes. Index 2 is the history page, a plain container, and of the two address book pages 3
    // is the address book and 4 the receiving addresses.
    const QStringList pages{QStringLiteral("OverviewPage"),    QStringLiteral("MiningPage"),
                            QStringLiteral("QWidget"),         QStringLiteral("AddressBookPage"),
                            QStringLiteral("AddressBookPage"), QStringLiteral("SendCoinsDialog")};
    auto* stack = window.findChild<QStackedWidget*>();
    ASSERT_EQ(stack->count(), pages.size());
    for (int i = 0; i < pages.size(); i++)
        EXPECT_EQ(QString::fromLatin1(stack->widget(i)->metaObject()->className()), pages[i]) << i;

    // The window is never shown in this test, so isVisible would be false for each child. isHidden
    // asks about the widget's own state instead.
    for (QWidget* widget : {static_cast<QWidget*>(window.findChild<QProgressBar*>())})
        EXPECT_TRUE(widget->isHidden());
    const QList<QLabel*> icons = StatusIcons(window);
    ASSERT_EQ(icons.size(), 4);
    // The movie is fetched again through the label in the next lines, so a missing one has to end
    // the test here rather than crash it.
    ASSERT_NE(icons[3]->movie(), nullptr);
    EXPECT_EQ(icons[3]->movie()->state(), QMovie::Running);
    EXPECT_TRUE(icons[3]->movie()->isValid()) << "the spinner resource";
    // Encryption, mining and connection icons stay blank until their setters are first called;
    // only the block icon starts with something to show.
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(icons[i]->pixmap().isNull()) << i;
}

TEST_F(DravelGUITest, ActionTable)
{
    DravelGUI window;
    // A row with a null icon name expects an action without an icon, and an empty key sequence
    // expects no shortcut. fTab means membership in the exclusive group, which is not the same as
    // having a page: the sign and verify actions are in the group but cannot be checked.
    const struct {
        const char* pszText;
        const char* pszIcon;
        const char* pszTip;
        QKeySequence shortcut;
        bool fCheckable;
        bool fTab;
        QAction::MenuRole role;
    } rows[] = {
        {"&Overview", ":/icons/overview", "Show general overview of wallet", QKeySequence(Qt::ALT | Qt::Key_1), true,
         true, QAction::NoRole},
        {"&Mining", ":/icons/mining", "Mining configuration", QKeySequence(), true, true, QAction::NoRole},
        {"&History", ":/icons/history", "Browse transaction history", QKeySequence(Qt::ALT | Qt::Key_4), true, true,
         QAction::NoRole},
        {"&Address Book", ":/icons/address-book", "Edit the list of stored addresses and labels for sending",
         QKeySequence(Qt::ALT | Qt::Key_5), true, true, QAction::NoRole},
        {"&Receive", ":/icons/receiving_addresses", "Show the list of addresses for receiving payments",
         QKeySequence(Qt::ALT | Qt::Key_3), true, true, QAction::NoRole},
        {"&Send", ":/icons/send", "Send coins to a Lumora address", QKeySequence(Qt::ALT | Qt::Key_2), true, true,
         QAction::NoRole},
        {"Sign &message...", ":/icons/edit", "Sign a message to prove you own a Dravel address", QKeySequence(), false,
         true, QAction::NoRole},
        {"&Verify message...", ":/icons/transaction_0",
         "Verify a message to ensure it was signed with a specified Dravel address", QKeySequence(), false, true,
         QAction::NoRole},
        {"E&xit", ":/icons/quit", "Quit application", QKeySequence(Qt::CTRL | Qt::Key_Q), false, false,
         QAction::QuitRole},
        {"&About Lumora", ":/icons/dravel", "Show information about Lumora", QKeySequence(), false, false,
         QAction::AboutRole},
        {"About &Qt", nullptr, "Show information about Qt", QKeySequence(), false, false, QAction::AboutQtRole},
        {"&Options...", ":/icons/options", "Modify configuration options for Lumora", QKeySequence(), false, false,
         QAction::PreferencesRole},
        {"Show/Hide &Lumora", ":/icons/dravel", "Show or hide the Lumora window", QKeySequence(), false, false,
         QAction::NoRole},
        {"&Export...", ":/icons/export", "Export the data in the current tab to a file", QKeySequence(), false, false,
         QAction::NoRole},
        {"&Encrypt Wallet...", ":/icons/lock_closed", "Encrypt or decrypt wallet", QKeySequence(), true, false,
         QAction::NoRole},
        {"&Backup Wallet...", ":/icons/filesave", "Backup wallet to another location", QKeySequence(), false, false,
         QAction::NoRole},
        {"&Change Passphrase...", ":/icons/key", "Change the passphrase used for wallet encryption", QKeySequence(),
         false, false, QAction::NoRole},
        {"&Debug window", ":/icons/debugwindow", "Open debugging and diagnostic console", QKeySequence(), false, false,
         QAction::NoRole},
    };
    // The group is reached through one of its members and then serves as the reference for the
    // fTab column.
    QActionGroup* tabGroup = ActionNamed(window, QStringLiteral("&Overview"))->actionGroup();
    ASSERT_NE(tabGroup, nullptr);
    EXPECT_TRUE(tabGroup->isExclusive());
    // Six checkable page actions plus sign and verify. An action added to the group needs both a
    // new row and a new count.
    EXPECT_EQ(tabGroup->actions().size(), 8);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszText);
        QAction* action = ActionNamed(window, QString::fromUtf8(row.pszText));
        ASSERT_NE(action, nullptr);
        // As a child of the window, the action is found by ActionNamed and is deleted together
        // with the window.
        EXPECT_EQ(action->parent(), &window);
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(row.pszTip));
        EXPECT_EQ(action->shortcut(), row.shortcut);
        EXPECT_EQ(action->isCheckable(), row.fCheckable);
        EXPECT_EQ(action->actionGroup() == tabGroup, row.fTab);
        EXPECT_EQ(action->menuRole(), row.role);
        if (row.pszIcon == nullptr)
            EXPECT_TRUE(action->icon().isNull());
        else
            EXPECT_EQ(action->icon().pixmap(16, 16).toImage(),
                      QIcon(QString::fromLatin1(row.pszIcon)).pixmap(16, 16).toImage());
        // Two icons from the same missing resource would render as equal empty images and pass the
        // comparison above, so a row that names an icon also requires one that is not null.
        EXPECT_FALSE(action->icon().isNull() && row.pszIcon != nullptr) << "resource missing";
    }
}

TEST_F(DravelGUITest, MenusToolbarAndTrayMenu)
{
    // The answer must be forced before the window is built, because the tray icon is looked up
    // right after construction and has to exist by then.
    SetSystemTrayAvailableForTest(true);
    DravelGUI window;
    QMenuBar* bar = window.menuBar();
    const QList<QAction*> menus = bar->actions();
    // The inner parentheses keep the commas of the braced list from being read as further macro
    // arguments. This check is an ASSERT because the three menus are indexed below.
    ASSERT_EQ(Texts(menus), (QStringList{QStringLiteral("&File"), QStringLiteral("&Settings"), QStringLiteral("&Help")}));
    EXPECT_EQ(Texts(menus[0]->menu()->actions()),
              (QStringList{QStringLiteral("&Backup Wallet..."), QStringLiteral("&Export..."),
                           QStringLiteral("Sign &message..."), QStringLiteral("&Verify message..."),
                           QStringLiteral("-"), QStringLiteral("E&xit")}));
    EXPECT_EQ(Texts(menus[1]->menu()->actions()),
              (QStringList{QStringLiteral("&Encrypt Wallet..."), QStringLiteral("&Change Passphrase..."),
                           QStringLiteral("-"), QStringLiteral("&Options...")}));
    EXPECT_EQ(Texts(menus[2]->menu()->actions()),
              (QStringList{QStringLiteral("&Debug window"), QStringLiteral("-"), QStringLiteral("&About Lumora"),
                           QStringLiteral("About &Qt")}));

    auto* toolbar = window.findChild<QToolBar*>();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("Tabs toolbar"));
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_EQ(toolbar->size(), QSize(500, 50));
    EXPECT_EQ(Texts(toolbar->actions()),
              (QStringList{QStringLiteral("&Overview"), QStringLiteral("&Send"), QStringLiteral("&Receive"),
                           QStringLiteral("&History"), QStringLiteral("&Address Book"), QStringLiteral("&Mining")}));

    auto* tray = window.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    ASSERT_NE(tray->contextMenu(), nullptr);
    EXPECT_EQ(Texts(tray->contextMenu()->actions()),
              (QStringList{QStringLiteral("Show/Hide &Lumora"), QStringLiteral("-"), QStringLiteral("&Send"),
                           QStringLiteral("&Receive"), QStringLiteral("-"), QStringLiteral("Sign &message..."),
                           QStringLiteral("&Verify message..."), QStringLiteral("-"), QStringLiteral("&Options..."),
                           QStringLiteral("&Debug window"), QStringLiteral("-"), QStringLiteral("E&xit")}));

    // A click on the tray icon brings a hidden window back (the offscreen
    // platform reports every window covered, so a second click raises it).
    window.hide();
    // The signal is emitted by hand in place of a click on a real tray icon. Trigger stands for
    // the plain click, which has to bring the hidden window back.
    Q_EMIT tray->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(window.isVisible());
    // Context is the reason given when the menu is asked for. It must not toggle the window, so
    // the window stays visible.
    Q_EMIT tray->activated(QSystemTrayIcon::Context);
    EXPECT_TRUE(window.isVisible());
}

TEST_F(DravelGUITest, NoTrayWithoutASystemTray)
{
    // With no tray the window must not create the icon object at all, hidden or otherwise.
    SetSystemTrayAvailableForTest(false);
    DravelGUI window;
    EXPECT_EQ(window.findChild<QSystemTrayIcon*>(), nullptr);
}

// Each page action shows its page, and Export goes to that page's export
// only (or is off).
TEST_F(DravelGUITest, PageSwitchingRewiresExport)
{
    DravelGUI window;
    auto* stack = window.findChild<QStackedWidget*>();
    QAction* exportAction = ActionNamed(window, QStringLiteral("&Export..."));
    QObject* transactionView = nullptr;
    // The transaction view is not a page itself but sits inside the plain container at index 2, so
    // it is looked for by class name in the whole tree.
    for (QObject* object : window.findChildren<QObject*>())
        if (QString::fromLatin1(object->metaObject()->className()) == QLatin1String("TransactionView"))
            transactionView = object;
    ASSERT_NE(transactionView, nullptr);
    QObject* addressBook = stack->widget(3);
    QObject* receive = stack->widget(4);
    // A null exportReceiver means that Export is disabled on that page and wired to none of the
    // three receivers. The rows start away from the overview, the page shown at first, so each
    // trigger is a real change of page.
    const struct {
        const char* pszAction;
        int nPage;
        QObject* exportReceiver;
    } rows[] = {
        {"&History", 2, transactionView}, {"&Address Book", 3, addressBook}, {"&Receive", 4, receive},
        {"&Send", 5, nullptr},            {"&Mining", 1, nullptr},           {"&Overview", 0, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pszAction);
        QAction* action = ActionNamed(window, QString::fromUtf8(row.pszAction));
        action->trigger();
        EXPECT_TRUE(action->isChecked());
        EXPECT_EQ(stack->currentIndex(), row.nPage);
        EXPECT_EQ(exportAction->isEnabled(), row.exportReceiver != nullptr);
        // All three receivers are asked on each page, so a leftover connection to another page
        // would also show. Text signatures match only connections made in the same SIGNAL and SLOT
        // form: if the window connected by member pointers, the answer would be false for each
        // receiver, even with a working export.
        for (QObject* receiver : {transactionView, addressBook, receive}) {
            // Disconnecting answers whether the connection was there; the
            // next switch wires it again.
            const bool fConnected =
                QObject::disconnect(exportAction, SIGNAL(triggered()), receiver, SLOT(exportClicked()));
            EXPECT_EQ(fConnected, receiver == row.exportReceiver) << receiver->metaObject()->className();
        }
    }
}

TEST_F(DravelGUITest, ConnectionIcons)
{
    DravelGUI window;
    // The rows sit on the edges of the steps: 0 has its own icon, 1 to 3 share one, 4 to 6 the
    // next, 7 to 9 the next, and anything else gets the last. That is why -1 shows the same icon
    // as 10.
    const struct {
        int nCount;
        const char* pszIcon;
    } rows[] = {{0, ":/icons/connect_0"},  {1, ":/icons/connect_1"},  {3, ":/icons/connect_1"},
                {4, ":/icons/connect_2"},  {6, ":/icons/connect_2"},  {7, ":/icons/connect_3"},
                {9, ":/icons/connect_3"},  {10, ":/icons/connect_4"}, {-1, ":/icons/connect_4"}};
    QLabel* icon = StatusIcons(window)[2];
    for (const auto& row : rows) {
        window.setNumConnections(row.nCount);
        EXPECT_TRUE(ShowsIcon(icon, row.pszIcon)) << row.nCount;
        // For the negative count only the icon is laid down; its tooltip is left open.
        if (row.nCount >= 0) {
            EXPECT_EQ(icon->toolTip(), QStringLiteral("%1 active connection(s) to Lumora network").arg(row.nCount));
        }
    }
}

TEST_F(DravelGUITest, MiningIcon)
{
    DravelGUI window;
    QLabel* icon = StatusIcons(window)[1];
    window.setMining(true, 1234);
    EXPECT_TRUE(ShowsIcon(icon, ":/icons/mining_active"));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Mine Lumoras at 1234 hashes per second"));
    // The same rate is passed again to show that it plays no part once mining is off: the tooltip
    // no longer contains a number.
    window.setMining(false, 1234);
    EXPECT_TRUE(ShowsIcon(icon, ":/icons/mining_inactive"));
    EXPECT_EQ(icon->toolTip(), QStringLiteral("Not mining Lumoras"));
}

// Calls the setter with one status after the other on a single window, so each row also checks the
// change from the row before it.
TEST_F(DravelGUITest, EncryptionStatusTable)
{
    DravelGUI window;
    // isVisible is true only if the parents are visible too, so the window has to be shown for the
    // fShown column to mean anything.
    window.show();
    QLabel* icon = StatusIcons(window)[0];
    QAction* encrypt = ActionNamed(window, QStringLiteral("&Encrypt Wallet..."));
    QAction* change = ActionNamed(window, QStringLiteral("&Change Passphrase..."));
    // The order of the rows is part of the test. The unknown value 7 is expected to leave the
    // unlocked state of the row before it, and the unencrypted row only hides the icon, so its
    // picture and tooltip are still those of the unlocked state. Moving a row changes what the
    // following ones must expect.
    const struct {
        int nStatus;
        bool fShown;
        const char* pszIcon;
        const char* pszTip;
        // For an encrypted wallet the encrypt action is checked but disabled, so it only displays
        // the state, and the passphrase can be changed. For an unencrypted wallet it is the other
        // way round.
        bool fEncryptChecked, fEncryptEnabled, fChangeEnabled;
    } rows[] = {
        {WalletModel::StatusLocked, true, ":/icons/lock_closed",
         "Wallet is <b>encrypted</b> and currently <b>locked</b>", true, false, true},
        {WalletModel::StatusUnlocked, true, ":/icons/lock_open",
         "Wallet is <b>encrypted</b> and currently <b>unlocked</b>", true, false, true},
        {7, true, ":/icons/lock_open", "Wallet is <b>encrypted</b> and currently <b>unlocked</b>", true, false,
         true}, // any other value changes nothing
        {WalletModel::StatusUnencrypted, false, ":/icons/lock_open",
         "Wallet is <b>encrypted</b> and currently <b>unlocked</b>", false, true, false}, // the tooltip stays
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.nStatus);
        window.setEncryptionStatus(row.nStatus);
        EXPECT_EQ(icon->isVisible(), row.fShown);
        EXPECT_TRUE(ShowsIcon(icon, row.pszIcon));
        EXPECT_EQ(icon->toolTip(), QString::fromUtf8(row.pszTip));
        EXPECT_EQ(encrypt->isChecked(), row.fEncryptChecked);
        EXPECT_EQ(encrypt->isEnabled(), row.fEncryptEnabled);
        EXPECT_EQ(change->isEnabled(), row.fChangeEnabled);
    }
}

// A client model whose connection count stays at n: the peer list is held
// busy by a node thread, so the model answers the last notification.
class ConnectedClientModel
{
public:
    explicit ConnectedClientModel(int nConnections) : model(nullptr)
    {
        // The count is reported first and the lock taken afterwards; from then on the model cannot
        // read the real peer list and keeps answering with nConnections.
        model.updateNumConnections(nConnections);
        holder = std::make_unique<NodeLockHolder>(cs_vNodes);
    }
    // Public so that a test can attach the model to a window and report a different count later,
    // which works while the lock is still held.
    ClientModel model;

private:
    // Declared after the model and so destroyed before it: the peer list is released while the
    // model still exists.
    std::unique_ptr<NodeLockHolder> holder;
};

struct SyncRow
{
    // nCount is passed to the window and also used as the height of the fake tip; nTotal is the
    // height the peers are said to have.
    int nCount, nTotal;
    qint64 nAgeSecs;
    // The label and the bar depend on being behind the peers. fCatchingUp can also be true without
    // them, when the newest block is merely old.
    bool fLabelShown, fBarShown, fCatchingUp;
    QString strAgeText; // empty: no age line
};

TEST_F(DravelGUITest, SynchronisationDisplay)
{
    DravelGUI window;
    // Needed for the isVisible checks on the label and the bar, which would be false in a window
    // that is not shown.
    window.show();
    auto* bar = window.findChild<QProgressBar*>();
    QLabel* blocks = StatusIcons(window)[3];
    QLabel* label = nullptr;
    // The opposite choice to StatusIcons: the progress label is the one whose parent is the status
    // bar itself.
    for (QLabel* candidate : window.statusBar()->findChildren<QLabel*>())
        if (candidate->parentWidget() == window.statusBar())
            label = candidate;
    ASSERT_NE(label, nullptr);

    // The pairs of ages lie on both sides of each limit. Units change at 60, 3600 and 86400
    // seconds and the number is rounded down, so 5399 s is 1 hour and 86399 s is 23 hours.
    // Catching up begins at 5400 s, 90 minutes, even at full height: 5399 is up to date and 5400
    // is not. A future block gives no age line, and being ahead, 50 of 40, does not count as
    // behind.
    const SyncRow rows[] = {
        {250, 1000, 100, true, true, true, QStringLiteral("1 minute(s) ago")},
        {42, 42, 5399, false, false, false, QStringLiteral("1 hour(s) ago")},
        {42, 42, 5400, false, false, true, QStringLiteral("1 hour(s) ago")},
        {42, 42, -30, false, false, false, QString()}, // a block from the future
        {42, 42, 59, false, false, false, QStringLiteral("59 second(s) ago")},
        {42, 42, 60, false, false, false, QStringLiteral("1 minute(s) ago")},
        {42, 42, 3599, false, false, false, QStringLiteral("59 minute(s) ago")},
        {42, 42, 3600, false, false, false, QStringLiteral("1 hour(s) ago")},
        {42, 42, 86399, false, false, true, QStringLiteral("23 hour(s) ago")},
        {42, 42, 86400, false, false, true, QStringLiteral("1 day(s) ago")},
        {50, 40, 10, false, false, false, QStringLiteral("10 second(s) ago")}, // ahead of the peers
    };
    for (const SyncRow& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1/%2 %3 s").arg(row.nCount).arg(row.nTotal).arg(row.nAgeSecs).toStdString());
        // The tip has to be in place before the model is attached and the numbers are set, since
        // the age in the tooltip is taken from it.
        FakeTip fakeTip(row.nAgeSecs, row.nCount);
        // Any count above zero would do. With no connections the progress widgets stay hidden, as
        // the last part of this test shows, and the first row could not see them.
        ConnectedClientModel client(8);
        window.setClientModel(&client.model);
        window.setNumBlocks(row.nCount, row.nTotal);
        EXPECT_EQ(label->isVisible(), row.fLabelShown);
        EXPECT_EQ(bar->isVisible(), row.fBarShown);
        const QString tip = blocks->toolTip();
        EXPECT_TRUE(tip.startsWith(QLatin1String("<nobr>")) && tip.endsWith(QLatin1String("</nobr>"))) << tip.toStdString();
        EXPECT_EQ(tip.contains(QLatin1String("Catching up...<br>")), row.fCatchingUp) << tip.toStdString();
        EXPECT_EQ(tip.contains(QLatin1String("Up to date.<br>")), !row.fCatchingUp) << tip.toStdString();
        // One label shows either the spinner or a still picture. The first rows alternate between
        // catching up and up to date on the same window, so starting the spinner again after a
        // still picture is covered too.
        EXPECT_EQ(blocks->movie() != nullptr, row.fCatchingUp);
        if (!row.fCatchingUp) {
            EXPECT_TRUE(ShowsIcon(blocks, ":/icons/synced"));
        }
        EXPECT_TRUE(tip.contains(QLatin1String("Difficulty ")));
        if (row.strAgeText.isEmpty()) {
            EXPECT_FALSE(tip.contains(QLatin1String("Last received block"))) << tip.toStdString();
        } else {
            // The pattern includes the closing tag, so the age sentence must be the last one in
            // the tooltip.
            EXPECT_TRUE(tip.contains(QStringLiteral("<br>Last received block was generated %1.</nobr>")
                                         .arg(row.strAgeText)))
                << tip.toStdString();
        }
        // Just one row is behind its peers, 250 of 1000, so the numbers are written out: 1000 -
        // 250 = 750 remaining and 250 / 1000 = 25.00%. A second such row would need these texts
        // derived from nCount and nTotal.
        if (row.nCount < row.nTotal) {
            EXPECT_EQ(label->text(), QStringLiteral("Synchronizing with network..."));
            EXPECT_EQ(bar->format(), QStringLiteral("~750 block(s) remaining"));
            EXPECT_EQ(bar->maximum(), 1000);
            EXPECT_EQ(bar->value(), 250);
            EXPECT_TRUE(tip.contains(QLatin1String("Downloaded 250 of 1000 blocks of transaction history (25.00% done)."))) << tip.toStdString();
        } else {
            EXPECT_TRUE(tip.contains(QStringLiteral("Downloaded %1 blocks of transaction history.").arg(row.nCount)));
        }
        // The three widgets carry the same text, including in the rows where the label and the bar
        // are hidden.
        EXPECT_EQ(label->toolTip(), tip);
        EXPECT_EQ(bar->toolTip(), tip);
        // The model ends with this pass of the loop while the window lives on, so it is detached
        // first; otherwise the window would keep a pointer to a destroyed model.
        window.setClientModel(nullptr);
    }

    // Without connections only the progress widgets go, even when behind.
    FakeTip fakeTip(10, 250);
    ConnectedClientModel client(8);
    window.setClientModel(&client.model);
    window.setNumBlocks(250, 1000);
    // Makes sure that the bar really was visible, so that its disappearance below is due to the
    // lost connections.
    ASSERT_TRUE(bar->isVisible());
    const QString strTip = blocks->toolTip();
    // Reports zero to the same model. The heights passed next are unchanged, 250 of 1000, so the
    // connection count is the only difference between the two calls.
    client.model.updateNumConnections(0);
    window.setNumBlocks(250, 1000);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(label->isVisible());
    // The account of the blocks stays as it was with eight connections, although nothing is being
    // downloaded any more.
    EXPECT_EQ(blocks->toolTip(), strTip);
    window.setClientModel(nullptr);
}

TEST_F(DravelGUITest, TestNetworkTitleAndIcons)
{
    fTestNet = true;
    // The window replaces the icon of the whole application on the test network, so the present
    // one is kept for the comparison and the clean-up at the end.
    const QImage appIcon = QApplication::windowIcon().pixmap(32, 32).toImage();
    {
        DravelGUI window;
        ClientModel client(nullptr);
        window.setClientModel(&client);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Lumora - Wallet [testnet]"));
        const QImage testnet = QIcon(QStringLiteral(":/icons/toolbar_testnet")).pixmap(16, 16).toImage();
        EXPECT_EQ(ActionNamed(window, QStringLiteral("&About Lumora"))->icon().pixmap(16, 16).toImage(), testnet);
        // The application icon is compared at 32x32, the same size at which the earlier one was
        // saved, while the action's icon is compared at 16x16.
        EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(),
                  QIcon(QStringLiteral(":/icons/dravel_testnet")).pixmap(32, 32).toImage());
        // The client is declared after the window and so destroyed before it; the window has to
        // let go of it first.
        window.setClientModel(nullptr);
    }
    fTestNet = false;
    // A second window under the main network shows that the suffix follows fTestNet at run time
    // and does not stick from the first window.
    DravelGUI window;
    ClientModel client(nullptr);
    window.setClientModel(&client);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lumora - Wallet"));
    window.setClientModel(nullptr);
    // An empty dock image is the application's own again.
    MacDockIconHandler::instance()->setIcon(QIcon(QStringLiteral(":/icons/dravel_testnet")));
    MacDockIconHandler::instance()->setIcon(QIcon());
    EXPECT_EQ(QApplication::windowIcon().pixmap(32, 32).toImage(), appIcon);
    // The icon belongs to the application and outlives both windows, so later tests would
    // otherwise start from whatever was set here.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(appIcon)));
}

TEST_F(DravelGUITest, ErrorsAreBoxedWhenModalElseNotified)
{
    DravelGUI window;
    QString strBox;
    // The handler has to be in place before the call, because error with a modal box returns only
    // after the box has been closed. The handler runs inside that nested event loop and ends it by
    // clicking OK.
    ModalAnswerer answerer({[&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &window);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_EQ(box->defaultButton(), static_cast<QAbstractButton*>(box->button(QMessageBox::Ok)));
        // Title and text are joined with a bar so that one comparison covers both. The string is
        // read after error has returned, when the handler has already run.
        strBox = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    }});
    window.error(QStringLiteral("Disk"), QStringLiteral("Low disk space"), true);
    EXPECT_EQ(strBox, QStringLiteral("Disk|Low disk space"));
    EXPECT_TRUE(notifications.isEmpty());

    // The markup in the text has to arrive in the notification unchanged, neither escaped nor
    // stripped.
    window.error(QStringLiteral("Peer"), QStringLiteral("odd <b>peer</b>"), false);
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications[0].cls, Notificator::ClassCritical);
    EXPECT_EQ(notifications[0].title, QStringLiteral("Peer"));
    EXPECT_EQ(notifications[0].text, QStringLiteral("odd <b>peer</b>"));
    EXPECT_TRUE(notifications[0].icon.isNull());
    EXPECT_EQ(notifications[0].millisTimeout, 10000);
    // No prepared answer is left over, so the box did open for the modal error.
    EXPECT_EQ(answerer.Remaining(), 0u);
}

TEST_F(DravelGUITest, AskFeeYesOrCancel)
{
    DravelGUI window;
    // Runs the question once for each answer, with a new answerer each time, as each one is
    // prepared for a single box.
    for (const QMessageBox::StandardButton button : {QMessageBox::Yes, QMessageBox::Cancel}) {
        QString strText;
        ModalAnswerer answerer({[&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Confirm transaction fee"));
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
            strText = box->text();
            box->button(button)->click();
        }});
        // Starts from the opposite of the expected result, false for Yes and true for Cancel, so
        // askFee has to write the variable in both cases for the check to pass.
        bool fPay = button != QMessageBox::Yes;
        // The amount is in the smallest unit: 150000000 divided by 100000000 gives the 1.50 LUMR
        // in the text.
        window.askFee(150000000, &fPay);
        EXPECT_EQ(fPay, button == QMessageBox::Yes);
        EXPECT_EQ(strText, QStringLiteral("This transaction is over the size limit.  You can still send it for a fee "
                                          "of 1.50 LUMR, which goes to the nodes that process your transaction and "
                                          "helps to support the network.  Do you want to pay the fee?"));
    }
}

// Plays a whole drag on the window: first the entry, then the drop. With fWithUrls false the data
// holds plain text, which must be refused on entry.
void Drop(DravelGUI& window, const QList<QUrl>& urls, bool fWithUrls = true)
{
    // The two events hold only a pointer to this object, so it has to live until both have been
    // delivered. sendEvent returns after delivery, which makes a local variable sufficient.
    QMimeData data;
    if (fWithUrls)
        data.setUrls(urls);
    else
        data.setText(QStringLiteral("plain text"));
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    EXPECT_EQ(enter.isAccepted(), fWithUrls);
    // The drop is sent even when the entry was refused, so the window also has to cope with a drop
    // that carries no URLs. Whether it accepts that one is not checked.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    if (fWithUrls) {
        EXPECT_TRUE(drop.isAccepted());
    }
}

TEST_F(DravelGUITest, CoinUrisHandedOverOrDropped)
{
    DravelGUI window;
    // Made once and used both for the direct call and for the drop, since another call would give
    // a different address.
    const QString strUsable = ValidUri();
    const QString strWarning = QStringLiteral("URI can not be parsed! This can be caused by an invalid Lumora address "
                                              "or malformed URI parameters.");

    window.handleURI(QStringLiteral("lumora:notanaddress"));
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications[0].cls, Notificator::ClassWarning);
    EXPECT_EQ(notifications[0].title, QStringLiteral("URI handling"));
    EXPECT_EQ(notifications[0].text, strWarning);
    // A refused URI must leave the user on the page where they were; only the usable one below
    // leads to the send page.
    EXPECT_EQ(CurrentPageClass(window), QStringLiteral("OverviewPage"));
    window.handleURI(strUsable);
    EXPECT_EQ(CurrentPageClass(window), QStringLiteral("SendCoinsDialog"));
    // Still the one warning from the bad URI, so a usable one is taken over without any
    // notification.
    EXPECT_EQ(notifications.size(), 1);

    // Many, files, or none: at most one warning a drop.
    const struct {
        // One usable URI is enough for the send page, and the bad one beside it then causes no
        // warning. With none usable there is a single warning however many were bad: the third
        // drop has three bad coin URIs beside a file and a web link and still gives one.
        QList<QUrl> urls;
        bool fWithUrls;
        bool fSendPage;
        int nWarnings;
    } drops[] = {
        {{QUrl(QStringLiteral("lumora:bad")), QUrl(strUsable)}, true, true, 0},
        {{QUrl(QStringLiteral("lumora:bad")), QUrl(QStringLiteral("lumora:worse"))}, true, false, 1},
        {{QUrl::fromLocalFile(QStringLiteral("/tmp/wallet.dat")), QUrl(QStringLiteral("http://example.invalid/")),
          QUrl(QStringLiteral("lumora:a")), QUrl(QStringLiteral("lumora:b")), QUrl(QStringLiteral("lumora:c"))},
         true, false, 1},
        {{}, false, false, 0},
    };
    for (const auto& drop : drops) {
        SCOPED_TRACE(drop.urls.size());
        // Goes back to the overview and empties the list, because the send page or a warning left
        // from the drop before would falsify the next row.
        ActionNamed(window, QStringLiteral("&Overview"))->trigger();
        notifications.clear();
        Drop(window, drop.urls, drop.fWithUrls);
        EXPECT_EQ(CurrentPageClass(window) == QLatin1String("SendCoinsDialog"), drop.fSendPage);
        EXPECT_EQ(notifications.size(), drop.nWarnings);
    }
}

// Closing quits the program without a tray (nothing could bring a hidden
// window back) and hides the window with one.
TEST_F(DravelGUITest, CloseQuitsWithoutATrayAndHidesWithOne)
{
    // As the entry has it.
    QApplication::setQuitOnLastWindowClosed(false);
    // With that setting off, Qt does not end the loop merely because the last window closed, so
    // the exit code 0 expected below is owed to the window's own handling of the close.
    for (const bool fTray : {false, true}) {
        SCOPED_TRACE(fTray);
        // Has to come before the window in each pass, as the window decides about its tray icon
        // when it is built.
        SetSystemTrayAvailableForTest(fTray);
        DravelGUI window;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // The close is put off until exec is running. A quit requested before the loop has started
        // would be lost, and the loop would then run until the fallback.
        QTimer::singleShot(0, &window, [&window] { window.close(); });
        // The loop ends with 0 when the close quit it, else with 7; the
        // timer goes with the run, so that it ends no later loop.
        QTimer fallback;
        fallback.setSingleShot(true);
        QObject::connect(&fallback, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        // With a tray the fallback is the expected end, so it is short: one second in which the
        // window must not quit. Without a tray it is only an upper limit for a run that should end
        // much sooner.
        fallback.start(fTray ? 1000 : 30000);
        EXPECT_EQ(QCoreApplication::exec(), fTray ? 7 : 0);
        // The window is gone from the screen in both cases; the exit code is what tells hiding
        // from quitting.
        EXPECT_TRUE(window.isHidden());
    }
    // Back to Qt's default, since the setting belongs to the application and would reach later
    // tests.
    QApplication::setQuitOnLastWindowClosed(true);
}

// Block acceptance holds cs_main while it waits for its modal box: the
// window's slots and the models' reads still run meanwhile.
TEST_F(DravelGUITest, SlotsRunWhileANodeThreadHoldsCsMainInAModalBox)
{
    DravelGUI window;
    ClientModel client(nullptr);
    window.setClientModel(&client);
    window.show();
    // The hooks carry the node's calls on uiInterface to the window set in the next line. Both
    // must be ready before the node thread starts, or its message would have nowhere to go.
    CoreHookConnections hooks;
    SetGuiRef(&window);

    // A plain bool is enough: the handler that sets it and the wait that reads it both run in the
    // GUI thread.
    bool fDrove = false;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Low disk space"));
        // Confirms the situation the test is about. From here on, any call that waited for cs_main
        // would hang for good: the node thread keeps the lock until the box is answered, and the
        // box is answered at the end of this very handler.
        TRY_LOCK(cs_main, lockMain);
        EXPECT_FALSE(lockMain) << "the node thread holds cs_main";
        client.updateTimer();
        window.setNumBlocks(client.getNumBlocks(), client.getNumBlocksOfPeers());
        window.setNumConnections(3);
        ActionNamed(window, QStringLiteral("&History"))->trigger();
        // A message that is not modal becomes a notification, so it opens no second box on top of
        // the open one. It is the single notification counted at the end.
        window.error(QStringLiteral("Other"), QStringLiteral("not modal"), false);
        fDrove = true;
        box->button(QMessageBox::Ok)->click();
    }});
    // Takes the part of block acceptance: the lock is held across the call, and the modal box
    // makes that call wait for the user's answer.
    std::thread node([] {
        LOCK(cs_main);
        uiInterface.ThreadSafeMessageBox("Low disk space", "Disk", CClientUIInterface::BOX_MODAL);
    });
    // The wait keeps processing events, which the box needs in order to appear and be answered.
    // Joining the thread directly would block the GUI thread while the node thread waits for it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fDrove; }, 20000));
    node.join();
    EXPECT_EQ(CurrentPageClass(window), QStringLiteral("QWidget"));
    ASSERT_EQ(notifications.size(), 1);
    // The hooks must not keep a reference to the window, which is destroyed when this test ends.
    SetGuiRef(nullptr);
    window.setClientModel(nullptr);
}

// A small item model with the transaction table's columns; rows are added
// in batches, each announced once.
class SmallTransactionModel : public QAbstractTableModel
{
public:
    // The amount is in the smallest unit and negative for money sent, as in -25000000 for -0.25.
    struct Row
    {
        QString date, type, address;
        qint64 amount;
    };

    void addRows(const QList<Row>& batch)
    {
        // The last index is inclusive: two rows added to an empty model are announced as 0 to 1. A
        // batch must not be empty, as the last index would then lie before the first, which Qt
        // does not allow.
        beginInsertRows(QModelIndex(), static_cast<int>(rows.size()), static_cast<int>(rows.size() + batch.size() - 1));
        rows.append(batch);
        endInsertRows();
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // In a flat table no row has children, so a valid parent must answer zero; the same goes
        // for the columns.
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 5; }
    // Each column answers only the roles given for it: the texts for display, the address also a
    // picture, and the amount as a raw number for editing. Other requests get an empty value, so a
    // reader asking for the wrong role finds nothing instead of something plausible.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Row& row = rows.at(index.row());
        switch (index.column()) {
        case TransactionTableModel::ColumnDate:
            return role == Qt::DisplayRole ? QVariant(row.date) : QVariant();
        case TransactionTableModel::ColumnType:
            return role == Qt::DisplayRole ? QVariant(row.type) : QVariant();
        case TransactionTableModel::ColumnAddress:
            if (role == Qt::DecorationRole)
                return QIcon(QStringLiteral(":/icons/send"));
            return role == Qt::DisplayRole ? QVariant(row.address) : QVariant();
        case TransactionTableModel::ColumnAmount:
            // The raw number leaves the sign and the formatting to the window, which is what the
            // notification texts check.
            return role == Qt::EditRole ? QVariant(row.amount) : QVariant();
        default:
            return QVariant();
        }
    }

private:
    QList<Row> rows;
};

// The window with both models over a wallet of fixture keys.
class DravelGUIWalletTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        SetNotificationRecordForTest(&notifications);
        // Built in the order of dependence: the options are used by both models, and the window
        // comes last because it is given the models. TearDown goes the other way.
        options = std::make_unique<OptionsModel>();
        client = std::make_unique<ClientModel>(options.get());
        wallet = std::make_unique<WalletModel>(&Wallet(), options.get());
        window = std::make_unique<DravelGUI>();
        window->setClientModel(client.get());
        window->setWalletModel(wallet.get());
    }
    void TearDown() override
    {
        // The window lets go of its models before it is destroyed, as the entry also does with the
        // client model. The wallet model goes before the base class takes down the wallet it
        // points to.
        window->setClientModel(nullptr);
        window->setWalletModel(nullptr);
        window.reset();
        wallet.reset();
        client.reset();
        options.reset();
        SetNotificationRecordForTest(nullptr);
        WalletChainTest::TearDown();
    }

    QList<RecordedNotification> notifications;
    std::unique_ptr<OptionsModel> options;
    std::unique_ptr<ClientModel> client;
    std::unique_ptr<WalletModel> wallet;
    std::unique_ptr<DravelGUI> window;
};

TEST_F(DravelGUIWalletTest, OnlyTheFirstOfTheInsertedRowsIsAnnouncedAndNotDuringTheDownload)
{
    SmallTransactionModel transactions;
    // A connection made by signature text is checked only at run time, and a misspelt slot would
    // just return false. Without this ASSERT the last part, which expects no notification, could
    // pass for the wrong reason.
    ASSERT_TRUE(QObject::connect(&transactions, SIGNAL(rowsInserted(QModelIndex,int,int)), window.get(),
                                 SLOT(incomingTransaction(QModelIndex,int,int))));
    {
        // A tip one minute old keeps the window out of the initial download state. The inner scope
        // restores the real tip before the old one is set further down.
        FakeTip tip(60, 42);
        // Two rows in a single insertion. The second, with address "other", must not appear in a
        // notification, so the two batches of this block give two notifications in total.
        transactions.addRows({{QStringLiteral("28.12.26 10:00"), QStringLiteral("Received with"),
                               QStringLiteral("(mxAddress)"), 150000000},
                              {QStringLiteral("28.12.26 10:01"), QStringLiteral("Sent to"), QStringLiteral("other"),
                               -1}});
        transactions.addRows({{QStringLiteral("28.12.26 10:02"), QStringLiteral("Sent to"),
                               QStringLiteral("Shop (mxShop)"), -25000000}});
    }
    ASSERT_EQ(notifications.size(), 2);
    // The sign of the amount chooses the title: 150000000 becomes "+1.50" and "Incoming
    // transaction", -25000000 becomes "-0.25" and "Sent transaction".
    EXPECT_EQ(notifications[0].cls, Notificator::ClassInformation);
    EXPECT_EQ(notifications[0].title, QStringLiteral("Incoming transaction"));
    EXPECT_EQ(notifications[0].text, QStringLiteral("Date: 28.12.26 10:00\nAmount: +1.50 LUMR\nType: Received "
                                                    "with\nAddress: (mxAddress)\n"));
    // The picture comes from the address column's decoration in the model above.
    EXPECT_FALSE(notifications[0].icon.isNull());
    EXPECT_EQ(notifications[0].millisTimeout, 10000);
    EXPECT_EQ(notifications[1].title, QStringLiteral("Sent transaction"));
    EXPECT_EQ(notifications[1].text, QStringLiteral("Date: 28.12.26 10:02\nAmount: -0.25 LUMR\nType: Sent "
                                                    "to\nAddress: Shop (mxShop)\n"));

    // The chain's initial download: a tip just taken that is days old.
    FakeTip oldTip(5 * 86400, 42);
    notifications.clear();
    // The signal is still connected and the row is an ordinary one, so the silence is owed to the
    // tip's age of five days.
    transactions.addRows({{QStringLiteral("d"), QStringLiteral("t"), QStringLiteral("a"), 5}});
    EXPECT_TRUE(notifications.isEmpty());
}

TEST_F(DravelGUIWalletTest, ACancelledEncryptionLeavesTheActionUnchecked)
{
    QAction* encrypt = ActionNamed(*window, QStringLiteral("&Encrypt Wallet..."));
    // The starting state matters, because the action is checkable: triggering it checks it before
    // the passphrase dialog is even answered. The window has to undo that after a cancel.
    ASSERT_FALSE(encrypt->isChecked());
    ASSERT_TRUE(encrypt->isEnabled());
    // The passphrase dialog, where it shows, is cancelled.
    ModalAnswerer answerer({ModalAnswerer::Reject()});
    encrypt->trigger();
    EXPECT_FALSE(encrypt->isChecked());
    EXPECT_TRUE(encrypt->isEnabled());
    // Asks the wallet model as well, so that the unchecked action is known to agree with the
    // wallet and not just with the menu.
    EXPECT_EQ(wallet->getEncryptionStatus(), WalletModel::StatusUnencrypted);
    EXPECT_FALSE(ActionNamed(*window, QStringLiteral("&Change Passphrase..."))->isEnabled());
}

// The backup's file question answered with each name in turn (an empty one
// is a cancel); the caption each question had is kept.
struct CFileAnswers {
    // Answers are used up from the front; once the list is empty, each further question counts as
    // cancelled.
    QStringList vNames;
    QStringList vCaptions;
    CFileAnswers()
    {
        // The callback keeps a pointer to this object, so it must not be copied or moved while
        // installed, and the destructor has to remove it. There is one callback for the program,
        // so a second object would replace the first one's.
        GUIUtil::setExportFileNameAnswer([this](const QString& caption) {
            vCaptions << caption;
            return vNames.isEmpty() ? QString() : vNames.takeFirst();
        });
    }
    ~CFileAnswers() { GUIUtil::setExportFileNameAnswer(nullptr); }
};

TEST_F(DravelGUIWalletTest, BackupToAFileOrAFailureBox)
{
    QAction* backup = ActionNamed(*window, QStringLiteral("&Backup Wallet..."));
    const std::filesystem::path target = m_dir / "backup-copy";
    CFileAnswers answers;
    // The first name can be written. The second lies in a folder that does not exist, which makes
    // the copy fail. Nothing is left for the third trigger, which is therefore the cancelled one.
    answers.vNames << QString::fromStdString(target.string())
                   << QString::fromStdString((m_dir / "no-such-folder" / "w.dat").string());
    backup->trigger();
    EXPECT_TRUE(std::filesystem::exists(target)) << "used unchanged, no suffix added";

    {
        QString strBox;
        ModalAnswerer answerer({[&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->icon(), QMessageBox::Warning);
            EXPECT_EQ(box->parentWidget(), window.get());
            strBox = box->windowTitle() + QLatin1Char('|') + box->text();
            box->button(QMessageBox::Ok)->click();
        }});
        // Returns only after the failure box has been closed by the handler, so the text can be
        // compared straight away.
        backup->trigger();
        EXPECT_EQ(strBox, QStringLiteral("Backup Failed|There was an error trying to save the wallet data to the new "
                                         "location."));
        EXPECT_EQ(answerer.Remaining(), 0u);
    }

    // Cancelled: nothing, no box.
    {
        // No answer is prepared, since a cancelled file question must not lead to a success or
        // failure box.
        ModalAnswerer none({});
        backup->trigger();
    }
    // Three captions for three triggers: the cancelled run did ask for a file and then stopped,
    // rather than never having asked.
    EXPECT_EQ(answers.vCaptions, QStringList(3, QStringLiteral("Backup Wallet")));
}

TEST_F(DravelGUIWalletTest, OptionsAndAboutRunTheirDialogs)
{
    // Where the dialogs show, they are closed.
    ModalAnswerer answerer({ModalAnswerer::Reject(), ModalAnswerer::Reject()});
    // Each trigger blocks while its dialog is open, so the test passes simply by getting through
    // both lines. One rejection is prepared for each dialog.
    ActionNamed(*window, QStringLiteral("&Options..."))->trigger();
    ActionNamed(*window, QStringLiteral("&About Lumora"))->trigger();
    SUCCEED();
}

TEST_F(DravelGUIWalletTest, DetachingTheClientModelStopsThePoolMiner)
{
    // The entry detaches the client model when the event loop has ended,
    // before the node shuts down: a running pool miner goes with it.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string strLog = dir.filePath(QStringLiteral("standin.log")).toStdString();
    // A child process receives the environment as it is when started, so the variable has to be
    // set before the start button is pressed.
    qputenv("LUMORA_STANDIN_LOG", QByteArray::fromStdString(strLog));
    mapArgs["-minerd"] = LUMORA_STANDIN_MINER;
    ActionNamed(*window, QStringLiteral("&Mining"))->trigger();
    window->findChild<QComboBox*>(QStringLiteral("typeBox"))->setCurrentIndex(1);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("startButton")), Qt::LeftButton);
    // Starting the process takes time and happens outside this thread. The "-P" line in the log
    // shows that the miner is running and has written its arguments, so the log can be read for
    // the process number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadWholeFile(strLog).find("-P\n") != std::string::npos; }, 20000));
    const std::string strStart = ReadWholeFile(strLog);
    // The log opens with four characters before the process number; stoi reads the digits and
    // stops at the first character that is not one.
    const pid_t pid = std::stoi(strStart.substr(4));
    // Signal 0 sends nothing and only asks whether the process exists. This makes sure that it was
    // alive before the model is detached.
    ASSERT_EQ(kill(pid, 0), 0);

    window->setClientModel(nullptr);
    qunsetenv("LUMORA_STANDIN_LOG");
    // A child that has ended but was not yet collected still answers signal 0, so kill alone is
    // not enough. waitpid with WNOHANG gives 0 only while the child is running; it gives the
    // process number if it has just ended and -1 if it was already collected.
    int status = 0;
    EXPECT_TRUE(kill(pid, 0) != 0 || waitpid(pid, &status, WNOHANG) != 0) << "the miner was reaped";
    // The page stopped; the detached model is not called any more.
    EXPECT_EQ(window->findChild<QPushButton*>(QStringLiteral("startButton"))->text(), QStringLiteral("Start Mining"));
}

} // namespace
