// The notifier: its choice of back end (a notification service running or
// startable on the bus, else none), the arguments of Notify on the bus with
// and without "body-markup", a server that never answers holding nothing
// up, and without a back end a box for critical notifications only.
//
// Each test runs a private dbus-daemon of its own (a session bus in a
// temporary folder), with a fake notification server of ours on a second
// connection of this process.
#include "gui_test_util.h"

#include "gui/notificator.h"
#include "gui/notificator_testing.h"

#include <QAbstractButton>
#include <QDBusConnection>
#include <QDir>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace {

// The fake server takes this name on the private bus. The service file written in StartBus and the
// server's interface name spell it out again, and all of them must agree.
const QString SERVICE = QStringLiteral("org.freedesktop.Notifications");

// One recorded call. The fields are filled by position in the server's Notify, in this order and
// not in the order of the D-Bus arguments, so a field moved here must be moved there too.
struct NotifyCall
{
    QString app, icon, summary, body;
    uint replaces;
    QStringList actions;
    QVariantMap hints;
    int timeout;
};

} // namespace

// Records every Notify; answers GetCapabilities with capabilities. A silent
// server answers neither.
class FakeNotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    QStringList capabilities;
    bool fSilent = false;
    QList<NotifyCall> calls;
    // Lets a test wait until a new notifier has asked, by comparing with the count from before it
    // was created.
    int nCapabilityQuestions = 0;

public Q_SLOTS:
    // Qt passes the message itself for a trailing QDBusMessage parameter, which isn't part of the
    // D-Bus signature. Marking the reply as delayed stops Qt from sending the return value, and as
    // no reply follows later, the caller is left waiting.
    QStringList GetCapabilities(const QDBusMessage& message)
    {
        nCapabilityQuestions++;
        if (fSilent)
            message.setDelayedReply(true);
        return capabilities;
    }
    // Records the call even when silent, so tests can count calls that get no answer. The id
    // returned is the number of calls so far, starting at 1.
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout, const QDBusMessage& message)
    {
        calls.append({app, icon, summary, body, replaces, actions, hints, timeout});
        if (fSilent)
            message.setDelayedReply(true);
        return static_cast<uint>(calls.size());
    }
};

namespace {

// Runs a private bus for each test and keeps track of every connection made to it. A test calls
// StartBus first, then StartServer if it wants a live service, and creates its notifier last,
// because the notifier picks its back end when it is constructed.
class NotificatorTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The override goes first, so that it no longer names a connection by the time the
        // connections are closed.
        SetNotificationBusForTest(QString());
        for (const QString& name : vConnections)
            QDBusConnection::disconnectFromBus(name);
        // Waiting after the kill reaps the daemon, so the process object isn't destroyed while its
        // child still runs. The check covers tests in which the daemon failed to start.
        if (daemon.state() != QProcess::NotRunning) {
            daemon.kill();
            daemon.waitForFinished();
        }
    }

    // Starts the private bus; with fActivatable it lists the notification
    // service as one it can start. Makes the notifiers use a client
    // connection to it.
    void StartBus(bool fActivatable = false)
    {
        ASSERT_TRUE(dir.isValid());
        // Created in both cases because the bus configuration names this folder; without a service
        // file in it the bus has nothing to start.
        QDir(dir.path()).mkpath(QStringLiteral("services"));
        if (fActivatable) {
            QFile service(dir.filePath(QStringLiteral("services/org.freedesktop.Notifications.service")));
            ASSERT_TRUE(service.open(QIODevice::WriteOnly));
            // Listing the service is enough for these tests, so the command behind it is one that
            // does nothing and exits.
            service.write("[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=/bin/true\n");
        }
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // Both %1 are replaced by the temporary folder, which keeps the socket and the service
        // files apart from the desktop's own bus. The policy lets any connection own names and
        // send to any other, which the fake server needs to take its name.
        config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                    "<servicedir>%1/services</servicedir><policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                    "<allow own=\"*\"/></policy></busconfig>")
                         .arg(dir.path())
                         .toUtf8());
        // Closed before the daemon starts, since the text may still sit in the file's buffer until
        // then.
        config.close();
        // Without forking, the daemon stays the direct child of this process and the kill in
        // TearDown reaches it. It prints its address to standard output, descriptor 1, where it is
        // read below.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon.waitForStarted()) << "dbus-daemon (scripts/install-deps.sh installs it)";
        // The printed address is also the sign that the bus is ready for connections, so no fixed
        // delay is needed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon.canReadLine(); }, 10000));
        strAddress = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_TRUE(Connect(QStringLiteral("client")).isConnected());
        // The last name is the client connection made one line above; a server connection added
        // later doesn't change the notifiers' choice.
        SetNotificationBusForTest(vConnections.last());
    }

    // Qt hands back the existing connection when a name is used twice, so the static counter keeps
    // names unique across all tests in the process: "lumora-test-client-1", then
    // "lumora-test-server-2". The name is noted before connecting, so TearDown drops it even if
    // that fails.
    QDBusConnection Connect(const QString& strRole)
    {
        static int nConnections = 0;
        const QString name = QStringLiteral("lumora-test-%1-%2").arg(strRole).arg(++nConnections);
        vConnections.append(name);
        return QDBusConnection::connectToBus(strAddress, name);
    }

    // The fake server on a connection of its own.
    void StartServer()
    {
        QDBusConnection bus = Connect(QStringLiteral("server"));
        ASSERT_TRUE(bus.isConnected());
        // The object is registered before the service name is taken, so nobody can find the name
        // and call an object that isn't there yet.
        ASSERT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                                       QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(bus.registerService(SERVICE));
    }

    QTemporaryDir dir;
    QProcess daemon;
    QString strAddress;
    QStringList vConnections;
    FakeNotificationServer server;
};

TEST_F(NotificatorTest, TheBusServiceWhenRunningOrStartableElseNone)
{
    StartBus();
    EXPECT_EQ(Notificator(QStringLiteral("Lumora"), nullptr, nullptr).mode(), Notificator::ModeNone);
    StartServer();
    // A new notifier is needed to see the server, as the one above chose its mode before the
    // server existed.
    EXPECT_EQ(Notificator(QStringLiteral("Lumora"), nullptr, nullptr).mode(), Notificator::ModeFreedesktop);

    // No bus at all.
    SetNotificationBusForTest(QStringLiteral("lumora-test-never-connected"));
    EXPECT_EQ(Notificator(QStringLiteral("Lumora"), nullptr, nullptr).mode(), Notificator::ModeNone);
}

TEST_F(NotificatorTest, AStartableServiceCounts)
{
    StartBus(true);
    // No server was started: the service file alone makes the bus list the name as startable, and
    // that must be enough.
    EXPECT_EQ(Notificator(QStringLiteral("Lumora"), nullptr, nullptr).mode(), Notificator::ModeFreedesktop);
}

TEST_F(NotificatorTest, NotifyArgumentsWithAndWithoutMarkup)
{
    StartBus();
    StartServer();
    // Holds everything that escaping touches, a tag, an ampersand and quotes, plus a line break
    // that must stay as it is in both cases.
    const QString strText = QStringLiteral("Label <b>x</b> & \"y\"\nnext");
    const struct {
        QStringList capabilities;
        QString strBody;
    } cases[] = {
        {{QStringLiteral("body"), QStringLiteral("body-markup")},
         QStringLiteral("Label &lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;\nnext")},
        {{QStringLiteral("body")}, strText},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.capabilities.join(QLatin1Char(',')).toStdString());
        server.capabilities = c.capabilities;
        server.calls.clear();
        // The count runs on from one case to the next, so the wait below compares with this value
        // and not with zero.
        const int nAsked = server.nCapabilityQuestions;
        Notificator notificator(QStringLiteral("Lumora-testnet"), nullptr, nullptr);
        ASSERT_EQ(notificator.mode(), Notificator::ModeFreedesktop);
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.nCapabilityQuestions > nAsked; }, 10000));
        // The notifier has read the answer once its watcher is gone.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return notificator.findChildren<QDBusPendingCallWatcher*>().isEmpty(); }, 10000));
        // Notifying before the answer was read would escape the text in either case, and the one
        // without "body-markup" would fail.
        notificator.notify(Notificator::ClassInformation, QStringLiteral("Incoming"), strText);
        notificator.notify(Notificator::ClassWarning, QStringLiteral("URI handling"), QStringLiteral("w"), QIcon(),
                           2500);
        notificator.notify(Notificator::ClassCritical, QStringLiteral("Error"), QStringLiteral("c"));
        // The calls are sent without waiting, and the server's slots run on this thread, so they
        // arrive while the event loop runs in here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 3; }, 10000));

        const NotifyCall& first = server.calls[0];
        EXPECT_EQ(first.app, QStringLiteral("Lumora-testnet"));
        EXPECT_EQ(first.replaces, 0u);
        EXPECT_EQ(first.icon, QStringLiteral("dialog-information"));
        EXPECT_EQ(first.summary, QStringLiteral("Incoming"));
        EXPECT_EQ(first.body, c.strBody);
        EXPECT_TRUE(first.actions.isEmpty());
        EXPECT_EQ(first.timeout, 10000);
        // The second call passed 2500 itself; the other two gave no timeout and must show the
        // default of 10000. Urgency rises from 0 for information to 2 for critical.
        const struct {
            const char* pszIcon;
            int nUrgency;
            int nTimeout;
        } classes[] = {{"dialog-information", 0, 10000}, {"dialog-warning", 1, 2500}, {"dialog-error", 2, 10000}};
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(server.calls[i].icon, QString::fromLatin1(classes[i].pszIcon));
            EXPECT_EQ(server.calls[i].hints.value(QStringLiteral("urgency")).toInt(), classes[i].nUrgency);
            EXPECT_EQ(server.calls[i].timeout, classes[i].nTimeout);
        }
    }
}

// A server that never answers: notify returns at once every time (a call
// that waited would stall for the bus's 25 s timeout, since the server runs
// on this thread), and the text, its capabilities unknown, is escaped.
TEST_F(NotificatorTest, ASilentServerHoldsNothingUp)
{
    StartBus();
    StartServer();
    // Set before the notifier exists, so that its very first question about capabilities already
    // goes unanswered.
    server.fSilent = true;
    // If this list reached the notifier, the text would go out unescaped as "a<b". The escaped
    // body below thus shows that it acted without an answer.
    server.capabilities = {QStringLiteral("body")};
    QElapsedTimer timer;
    timer.start();
    Notificator notificator(QStringLiteral("Lumora"), nullptr, nullptr);
    for (int i = 0; i < 3; i++)
        notificator.notify(Notificator::ClassInformation, QStringLiteral("t"), QStringLiteral("a<b"));
    // Far below a single 25 s timeout, yet wide enough for a slow machine.
    EXPECT_LT(timer.elapsed(), 5000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.calls.size() == 3; }, 10000));
    EXPECT_EQ(server.calls[0].body, QStringLiteral("a&lt;b"));
}

TEST_F(NotificatorTest, WithoutABackEndOnlyCriticalShowsABox)
{
    StartBus();
    QWidget parent;
    Notificator notificator(QStringLiteral("Lumora"), nullptr, &parent);
    ASSERT_EQ(notificator.mode(), Notificator::ModeNone);
    QString strSeen;
    // The box is modal, so notify doesn't return until it is closed. The handler is set up
    // beforehand, checks the box from inside that call, saves its text and then presses OK to let
    // the test go on.
    ModalAnswerer answerer({[&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->parentWidget(), &parent);
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        strSeen = box->windowTitle() + QLatin1Char('|') + box->text();
        box->button(QMessageBox::Ok)->click();
    }});
    // A box for either of these two would use up the single handler and fail its check for the
    // critical icon.
    notificator.notify(Notificator::ClassWarning, QStringLiteral("w"), QStringLiteral("dropped"));
    notificator.notify(Notificator::ClassInformation, QStringLiteral("i"), QStringLiteral("dropped"));
    notificator.notify(Notificator::ClassCritical, QStringLiteral("Error"), QStringLiteral("shown"));
    EXPECT_EQ(strSeen, QStringLiteral("Error|shown"));
    // Nothing remaining means that the handler was used, so the box really appeared.
    EXPECT_EQ(answerer.Remaining(), 0u);
}

} // namespace

#include "notificator_test.moc"
