/*
 * Supplies what the GUI tests share: a message handler that turns model findings into test
 * failures, a timer that answers modal dialogs, a thread that holds a lock, and two fixtures. The
 * handler, the fixtures and the proxy helper work on process-wide state (Qt's message handler, the
 * settings path, the argument maps, node globals). So each fixture saves or clears that state in
 * SetUp and undoes it in TearDown. OptionsNodeTest wraps GuiSettingsTest, and its calls to the
 * base are ordered so that the base saves the arguments before they are changed.
 */
#include "gui_test_util.h"

#include "db/db.h"
#include "gui/optionsmodel_testing.h"
#include "net/localaddr.h"
#include "netbase/proxy.h"
#include "net/discover.h"
#include "wallet/wallet.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QVariant>
#include <QWidget>

#include <cstring>

namespace {

// The handler that was active before ours. It is null until installation has returned, hence the
// check before forwarding.
QtMessageHandler pfnQtHandler = nullptr;

void GuiTestMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The offscreen platform's note on every top-level window.
    if (message == QLatin1String("This plugin does not support propagateSizeHints()"))
        return;
    // Debug and info messages of the tester's category are not findings and fall through to Qt's
    // handler.
    if (type != QtDebugMsg && type != QtInfoMsg && context.category != nullptr &&
        std::strcmp(context.category, "qt.modeltest") == 0) {
        ADD_FAILURE() << "QAbstractItemModelTester: " << message.toStdString();
        return;
    }
    if (pfnQtHandler != nullptr)
        pfnQtHandler(type, context, message);
}

// Closes a dialog nobody answered.
void Dismiss(QWidget* widget)
{
    if (QDialog* dialog = qobject_cast<QDialog*>(widget))
        dialog->reject();
    else
        widget->close();
}

QString HomeConfigDir()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME");
}

} // namespace

void PrintTo(const QString& str, std::ostream* os)
{
    *os << '"' << str.toStdString() << '"';
}

void PrintTo(const QVariant& value, std::ostream* os)
{
    *os << value.metaType().name() << '(' << value.toString().toStdString() << ')';
}

void InstallGuiTestMessageHandler()
{
    // Must run only once: a second call would store GuiTestMessageHandler as its own predecessor,
    // and forwarding would then recurse without end.
    pfnQtHandler = qInstallMessageHandler(&GuiTestMessageHandler);
}

void AttachModelTester(QAbstractItemModel* model)
{
    // Warning mode reports through the message handler, which fails the test and lets it go on;
    // Fatal mode would abort the whole program.
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Warning, model);
}

ModalAnswerer::ModalAnswerer(std::deque<Answer> answersIn, int nTimeoutMsIn)
    : answers(std::move(answersIn)), nTimeoutMs(nTimeoutMsIn)
{
    connect(&timer, &QTimer::timeout, this, &ModalAnswerer::Tick);
    // The timer also fires inside the nested event loop of a dialog's exec(), which is where the
    // test is stuck while a box is open.
    timer.start(10);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::Tick()
{
    // Counts ticks, not clock time, so late ticks stretch the timeout. With 10000 ms, a dialog
    // answered at 50 fails at 10060, the first tick where the difference exceeds 10000.
    nElapsedMs += 10;
    QWidget* dialog = QApplication::activeModalWidget();
    if (dialog == nullptr || !dialog->isVisible())
        return;
    if (dialog == pLastAnswered) {
        if (nElapsedMs - nLastAnsweredMs > nTimeoutMs) {
            ADD_FAILURE() << "the answer left the dialog \"" << dialog->windowTitle().toStdString() << "\" open";
            Dismiss(dialog);
        }
        return;
    }
    // Noted before the answer runs, so that a dialog the answer leaves open goes to the timeout
    // branch and does not use up a second answer.
    pLastAnswered = dialog;
    nLastAnsweredMs = nElapsedMs;
    if (answers.empty()) {
        ADD_FAILURE() << "a modal dialog no answer was given for: \"" << dialog->windowTitle().toStdString() << "\"";
        Dismiss(dialog);
        return;
    }
    const Answer answer = std::move(answers.front());
    answers.pop_front();
    answer(dialog);
}

ModalAnswerer::Answer ModalAnswerer::Accept()
{
    return [](QWidget* widget) {
        QDialog* dialog = qobject_cast<QDialog*>(widget);
        // A failed ASSERT only leaves this lambda; the dialog stays open until the timeout in Tick
        // dismisses it.
        ASSERT_NE(dialog, nullptr) << "not a dialog";
        dialog->accept();
    };
}

ModalAnswerer::Answer ModalAnswerer::Reject()
{
    return [](QWidget* widget) {
        QDialog* dialog = qobject_cast<QDialog*>(widget);
        ASSERT_NE(dialog, nullptr) << "not a dialog";
        dialog->reject();
    };
}

ModalAnswerer::Answer ModalAnswerer::Press(QMessageBox::StandardButton standardButton)
{
    return [standardButton](QWidget* widget) {
        QMessageBox* box = qobject_cast<QMessageBox*>(widget);
        ASSERT_NE(box, nullptr) << "not a message box";
        QAbstractButton* button = box->button(standardButton);
        ASSERT_NE(button, nullptr) << "the box has no such button";
        button->click();
    };
}

NodeLockHolder::NodeLockHolder(CCriticalSection& cs)
{
    // The caller must not hold cs here: the thread could never take it, and the constructor would
    // wait forever for fTaken.
    thread = std::thread([this, &cs] {
        LOCK(cs);
        std::unique_lock<std::mutex> lock(mutex);
        fTaken = true;
        cond.notify_all();
        // Waiting gives up mutex but not cs, which stays locked until the lambda ends.
        cond.wait(lock, [this] { return fRelease; });
    });
    std::unique_lock<std::mutex> lock(mutex);
    cond.wait(lock, [this] { return fTaken; });
}

NodeLockHolder::~NodeLockHolder()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        fRelease = true;
    }
    cond.notify_all();
    // After the join cs is free again, and the thread no longer uses the members about to be
    // destroyed.
    thread.join();
}

void GuiSettingsTest::SetUp()
{
    savedArgs = mapArgs;
    savedMultiArgs = mapMultiArgs;
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
    // setPath affects only QSettings objects created afterwards, so it has to come before the one
    // below.
    MakeSettingsWritable();
    QSettings settings;
    settings.clear();
    ASSERT_TRUE(settings.fileName().startsWith(HomeConfigDir() + QLatin1Char('/'))) << "not the test's own store";
}

void GuiSettingsTest::TearDown()
{
    // A test may have left the store blocked; clearing must reach the home store.
    MakeSettingsWritable();
    QSettings settings;
    settings.clear();
    settings.sync();
    mapArgs = savedArgs;
    mapMultiArgs = savedMultiArgs;
}

void GuiSettingsTest::MakeSettingsUnwritable()
{
    // A regular file where the store's folder would have to be; a new one
    // each time, since QSettings keeps what a store could not write.
    static int nStores = 0;
    const QString strBlocked = QDir(HomeConfigDir()).filePath(QStringLiteral("blocked-%1").arg(++nStores));
    QFile file(strBlocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, strBlocked);
}

void GuiSettingsTest::MakeSettingsWritable()
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, HomeConfigDir());
}

namespace {

int nMapPortCalls = 0;

void RecordMapPort()
{
    ++nMapPortCalls;
}

} // namespace

void ClearProxies()
{
    SetProxy(NET_IP4, CService(), 0);
    SetNameProxy(CService(), 0);
}

void OptionsNodeTest::SetUp()
{
    // The base saves mapArgs first; otherwise the temporary -datadir would be restored as if it
    // were original.
    GuiSettingsTest::SetUp();
    ASSERT_TRUE(dataDir.isValid());
    mapArgs["-datadir"] = dataDir.path().toStdString();
    ClearDatadirCache();
    nMapPortCalls = 0;
    SetMapPortForTest(&RecordMapPort);
    nSavedFee = nTransactionFee;
    fSavedUPnP = fUseUPnP;
    nTransactionFee = 0;
    fUseUPnP = false;
    drvdb.SetDetachFiles(false);
    ClearProxies();
    SetLimited(NET_IP4, false);
}

void OptionsNodeTest::TearDown()
{
    drvdb.Close();
    ClearProxies();
    SetLimited(NET_IP4, false);
    drvdb.SetDetachFiles(false);
    nTransactionFee = nSavedFee;
    fUseUPnP = fSavedUPnP;
    SetMapPortForTest(nullptr);
    GuiSettingsTest::TearDown();
    // Comes after the base has restored mapArgs, so the next lookup cannot return the temporary
    // directory.
    ClearDatadirCache();
}

int OptionsNodeTest::MapPortCalls()
{
    return nMapPortCalls;
}
