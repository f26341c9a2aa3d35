// Helpers of the GUI tests: model checks, answers to modal dialogs, a node
// thread that holds a lock, and a fixture with a clean settings store in the
// test's own home.
//
// Everything here runs on the GUI thread, inside the one QApplication of
// gui_test_main.cpp.
#ifndef LUMORA_TESTS_GUI_GUI_TEST_UTIL_H
#define LUMORA_TESTS_GUI_GUI_TEST_UTIL_H

#include "util/args.h"
#include "util/sync.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <ostream>
#include <thread>

class QAbstractItemModel;
class QVariant;
class QWidget;

// GoogleTest shows these as text.
void PrintTo(const QString& str, std::ostream* os);
void PrintTo(const QVariant& value, std::ostream* os);

// Turns the findings of QAbstractItemModelTester (warnings of the category
// "qt.modeltest") into failures of the running test; other messages go to
// Qt's handler. Called once by main.
void InstallGuiTestMessageHandler();

// Checks model with a QAbstractItemModelTester for as long as the model
// lives (the tester is its child): every inconsistency it finds, now or
// after any later change, fails the running test.
void AttachModelTester(QAbstractItemModel* model);

// Answers the modal dialogs that the code under test opens, in the order
// given: every 10 ms the widget QApplication::activeModalWidget() shows, when
// it is one not yet answered, goes to the next answer, which must close it.
// A dialog that finds no answer left, or stays open nTimeoutMs after it was
// seen, fails the test and is rejected, so that no test hangs in a box.
class ModalAnswerer : public QObject
{
public:
    using Answer = std::function<void(QWidget* dialog)>;

    explicit ModalAnswerer(std::deque<Answer> answers, int nTimeoutMs = 10000);
    ~ModalAnswerer() override;

    // Answers not yet used.
    size_t Remaining() const { return answers.size(); }

    // Common answers: accept, reject, press a message box's button.
    static Answer Accept();
    static Answer Reject();
    static Answer Press(QMessageBox::StandardButton button);

private:
    void Tick();

    std::deque<Answer> answers;
    const int nTimeoutMs;
    QTimer timer;
    QPointer<QWidget> pLastAnswered;
    int nLastAnsweredMs = 0;
    int nElapsedMs = 0;
};

// A node thread that holds cs from construction (which returns once it
// does) until destruction, as a node thread does while it waits for the
// window: what the GUI thread does meanwhile must not wait for cs.
class NodeLockHolder
{
public:
    explicit NodeLockHolder(CCriticalSection& cs);
    ~NodeLockHolder();
    NodeLockHolder(const NodeLockHolder&) = delete;
    NodeLockHolder& operator=(const NodeLockHolder&) = delete;

private:
    std::mutex mutex;
    std::condition_variable cond;
    bool fTaken = false;
    bool fRelease = false;
    std::thread thread;
};

// A test with a clean desktop settings store under the identity the entry
// sets ("Lumora", "Lumora") in the test's own home, and the options restored
// afterwards (the options model soft-sets some).
class GuiSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Points the store at a place that cannot be written: every sync fails
    // (also as root) until TearDown.
    void MakeSettingsUnwritable();
    // Back to the test home's store, which is kept as it was.
    void MakeSettingsWritable();

private:
    ArgsMap savedArgs;
    MultiArgsMap savedMultiArgs;
};

// The IPv4 proxy and the name proxy unset.
void ClearProxies();

// A settings test whose options reach a node of its own (the options model
// and dialog): a data directory of its own (dataDir, as -datadir), the UPnP
// mapping counted (MapPortCalls) instead of started, and the node's fee,
// UPnP and detach flags, proxies and IPv4 limit cleared, then restored or
// cleared again afterwards.
class OptionsNodeTest : public GuiSettingsTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // The UPnP mapping calls since SetUp.
    static int MapPortCalls();

    QTemporaryDir dataDir;

private:
    int64_t nSavedFee = 0;
    bool fSavedUPnP = false;
};

#endif // LUMORA_TESTS_GUI_GUI_TEST_UTIL_H
