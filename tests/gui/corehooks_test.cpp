// The desktop's hub handlers: what each does with and without a window, the
// fee thresholds, modal against queued delivery from a node thread, calls
// that the end of the window phase releases, a shutdown request that comes
// before the event loop, the splash texts, and a node thread that holds
// cs_main while its modal box is open.
#include "gui_test_util.h"

#include "debug_log_fixture.h"

#include "chain/chainstate.h"
#include "gui/clientmodel.h"
#include "gui/corehooks.h"
#include "gui/corehooks_testing.h"
#include "gui/dravelgui.h"
#include "gui/entry.h"
#include "hub/ui_interface.h"
#include "util/flags.h"
#include "wallet/wallet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QSplashScreen>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// A window whose slots record what reached them and on which thread (the
// hub handlers call the slots by name, so these stand in for the window's).
class RecordingGUI : public DravelGUI
{
    Q_OBJECT

public:
    // One entry for each slot run. The arguments are flattened into strText so that a test can
    // compare a single string: error("Note", "later", false) is stored as "Note|later" with fModal
    // false.
    struct Call
    {
        QString strSlot;
        QString strText;
        bool fModal = false;
        bool fOnGuiThread = false;
    };
    // Has no lock of its own. It relies on the slots running on the GUI thread, which is also
    // where the tests read and clear it.
    std::vector<Call> vCalls;
    bool fPayAnswer = false;

public Q_SLOTS:
    // A by-name lookup searches this class's meta-object before the base class's, so the name and
    // parameter types must stay as they are for a call to land here.
    void error(const QString& title, const QString& message, bool modal)
    {
        Record(QStringLiteral("error"), title + QLatin1Char('|') + message, modal);
    }
    // The answer travels back through payFee, so the caller's bool must outlive the slot. That is
    // why a node thread has to wait for this call instead of queueing it.
    void askFee(qint64 nFeeRequired, bool* payFee)
    {
        Record(QStringLiteral("askFee"), QString::number(nFeeRequired), true);
        *payFee = fPayAnswer;
    }
    void handleURI(QString strURI) { Record(QStringLiteral("handleURI"), strURI, true); }

private:
    void Record(const QString& strSlot, const QString& strText, bool fModal)
    {
        vCalls.push_back({strSlot, strText, fModal, QThread::currentThread() == qApp->thread()});
    }
};

// Waits (serving the GUI thread's events) until fn holds or 10 s passed.
template <typename Fn>
bool ServeUntil(Fn&& fn)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // serving a single event.
    while (!fn()) {
        if (timer.elapsed() > 10000)
            return false;
        // Returns at once when nothing is pending. The short sleep after it keeps the loop from
        // spinning and gives the node threads time to run.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Connects fresh handlers for each test and puts back the process-wide state they read (fee
// setting, daemon flag, window, splash, queued shutdown), so that no test depends on the one
// before it.
class CoreHooksTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        nTransactionFee = 0;
        fDaemon = false;
        hooks = std::make_unique<CoreHookConnections>();
    }

    void TearDown() override
    {
        // The windows are locals of the test bodies and already destroyed here, so the reference
        // is cleared before any event is served. Leftover events are then drained while the
        // handlers still exist.
        SetGuiRef(nullptr);
        QCoreApplication::processEvents();
        hooks.reset();
        splashref = nullptr;
        nTransactionFee = 0;
        fDaemon = false;
        // A shutdown request left set would carry over into the next test that looks at the flag
        // or runs the event loop.
        ResetShutdownQueuedForTest();
        DebugLogTest::TearDown();
    }

    // Runs fn on a node thread; its future.
    template <typename Fn>
    static auto OnNodeThread(Fn fn)
    {
        // The async policy forces a real second thread. A deferred call would run inside get() on
        // the GUI thread and would test the wrong path.
        return std::async(std::launch::async, std::move(fn));
    }

    std::unique_ptr<CoreHookConnections> hooks;
};

TEST_F(CoreHooksTest, WithoutAWindowMessagesGoToTheLogAndFeesAreDeclined)
{
    ::testing::internal::CaptureStderr();
    uiInterface.ThreadSafeMessageBox("the wallet is fine", "Lumora", CClientUIInterface::BOX_OK);
    uiInterface.ThreadSafeMessageBox("rpcuser=u\nrpcpassword=secret42", "Error",
                                     CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL);
    // get() blocks the GUI thread without serving events, so this returns only because a modal
    // message with no window needs nothing from that thread.
    OnNodeThread([] { uiInterface.ThreadSafeMessageBox("from a thread", "Note", CClientUIInterface::BOX_MODAL); })
        .get();
    const std::string strStderr = ::testing::internal::GetCapturedStderr();
    // Standard error carries the text unchanged, while the log masks the value after rpcpassword=,
    // as the checks below show.
    EXPECT_EQ(strStderr, "Lumora: the wallet is fine\nError: rpcuser=u\nrpcpassword=secret42\nNote: from a thread\n");
    const std::string strLog = NewLog();
    EXPECT_TRUE(Contains(strLog, "Lumora: the wallet is fine\n")) << strLog;
    EXPECT_TRUE(Contains(strLog, "Error: rpcuser=u\nrpcpassword=********\n")) << strLog;
    EXPECT_FALSE(Contains(strLog, "secret42"));

    // Fees of 0 and 1 lie under the threshold and would be accepted if a window were set. Without
    // one, even they are declined.
    for (int64_t nFee : {int64_t(0), int64_t(1), ASK_FEE_THRESHOLD * 5})
        EXPECT_FALSE(uiInterface.ThreadSafeAskFee(nFee, "Sending..."));
    EXPECT_FALSE(OnNodeThread([] { return uiInterface.ThreadSafeAskFee(1, ""); }).get());
    EXPECT_NO_THROW(uiInterface.ThreadSafeHandleURI("lumora:x"));
    EXPECT_NO_THROW(uiInterface.InitMessage("Loading wallet..."));
}

struct FeeCase
{
    // Also becomes the test's name suffix, so it must be unique and use only letters, digits and
    // underscores.
    const char* pszCase;
    int64_t nFee;
    int64_t nFeeSetting;
    bool fDaemon;
    // Whether the window must be asked. When false, the expected answer is true: the fee is
    // accepted without a question.
    bool fAsked;
};

// Found by googletest through argument-dependent lookup, so a failure prints the case's name and
// not the raw bytes of the struct.
void PrintTo(const FeeCase& c, std::ostream* os)
{
    *os << c.pszCase;
}

class AskFeeThresholdTest : public CoreHooksTest, public ::testing::WithParamInterface<FeeCase>
{
};

TEST_P(AskFeeThresholdTest, AsksOnlyForLargeFeesAboveTheSetting)
{
    const FeeCase& c = GetParam();
    RecordingGUI window;
    SetGuiRef(&window);
    nTransactionFee = c.nFeeSetting;
    fDaemon = c.fDaemon;
    // Both answers are tried, so a case that must not ask is shown to return true even when the
    // window would have said no.
    for (bool fPay : {false, true}) {
        window.vCalls.clear();
        window.fPayAnswer = fPay;
        const bool fAnswer = uiInterface.ThreadSafeAskFee(c.nFee, "Sending...");
        EXPECT_EQ(window.vCalls.size(), c.fAsked ? 1u : 0u);
        EXPECT_EQ(fAnswer, c.fAsked ? fPay : true);
    }
}

// A question needs a fee of at least the threshold, above the setting, and no daemon mode. With
// the threshold at 100000000, a fee of 100000000 asks at setting 0 but not at setting 100000000,
// where 100000001 is the first to ask.
INSTANTIATE_TEST_SUITE_P(
    Thresholds, AskFeeThresholdTest,
    ::testing::Values(FeeCase{"below_one_coin", ASK_FEE_THRESHOLD - 1, 0, false, false},
                      FeeCase{"one_coin", ASK_FEE_THRESHOLD, 0, false, true},
                      FeeCase{"equal_to_the_setting", ASK_FEE_THRESHOLD, ASK_FEE_THRESHOLD, false, false},
                      FeeCase{"above_the_setting", ASK_FEE_THRESHOLD + 1, ASK_FEE_THRESHOLD, false, true},
                      FeeCase{"headless", ASK_FEE_THRESHOLD * 10, 0, true, false}),
    [](const ::testing::TestParamInfo<FeeCase>& info) { return std::string(info.param.pszCase); });

// The window's own question: Yes pays, Cancel declines.
TEST_F(CoreHooksTest, TheWindowAsksWithYesAndCancel)
{
    DravelGUI window;
    SetGuiRef(&window);
    QString strTitle, strText;
    auto look = [&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        strTitle = box->windowTitle();
        strText = box->text();
        // defaultButton() returns a QPushButton and button() a QAbstractButton, so the cast brings
        // both to one pointer type for the comparison.
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::Yes));
    };
    // Must exist before the first question, because ThreadSafeAskFee does not return until its
    // dialog is answered. The answers are used in order, one for each dialog.
    ModalAnswerer answerer({[&](QWidget* dialog) {
                                look(dialog);
                                ModalAnswerer::Press(QMessageBox::Yes)(dialog);
                            },
                            ModalAnswerer::Press(QMessageBox::Cancel)});
    EXPECT_TRUE(uiInterface.ThreadSafeAskFee(2 * ASK_FEE_THRESHOLD, "Sending..."));
    EXPECT_FALSE(uiInterface.ThreadSafeAskFee(2 * ASK_FEE_THRESHOLD, "Sending..."));
    EXPECT_EQ(answerer.Remaining(), 0u);
    EXPECT_EQ(strTitle, QStringLiteral("Confirm transaction fee"));
    EXPECT_TRUE(strText.contains(QStringLiteral("for a fee of 2.00 LUMR,"))) << strText.toStdString();
}

TEST_F(CoreHooksTest, NodeThreadsWaitForModalCallsAndNotForOthers)
{
    RecordingGUI window;
    SetGuiRef(&window);

    // Queued: the thread returns before the GUI thread has seen anything.
    OnNodeThread([] { uiInterface.ThreadSafeMessageBox("later", "Note", CClientUIInterface::BOX_OK); }).get();
    // No events were served since the post, so the record is still empty although the thread has
    // already finished.
    EXPECT_TRUE(window.vCalls.empty());
    ASSERT_TRUE(ServeUntil([&] { return window.vCalls.size() == 1; }));
    EXPECT_EQ(window.vCalls[0].strText, QStringLiteral("Note|later"));
    EXPECT_FALSE(window.vCalls[0].fModal);

    // Blocking: each returns only after the GUI thread ran the slot.
    window.fPayAnswer = true;
    auto box = OnNodeThread(
        [] { uiInterface.ThreadSafeMessageBox("now", "Lumora", CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL); });
    auto fee = OnNodeThread([] { return uiInterface.ThreadSafeAskFee(3 * ASK_FEE_THRESHOLD, ""); });
    auto uri = OnNodeThread([] { uiInterface.ThreadSafeHandleURI("lumora:abc"); });
    // Gives the three threads time to reach their calls. The GUI thread serves nothing meanwhile,
    // so none of them may be finished afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(box.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(fee.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(uri.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    // One queued message from before plus the three blocking calls makes four.
    ASSERT_TRUE(ServeUntil([&] { return window.vCalls.size() == 4; }));
    box.get();
    EXPECT_TRUE(fee.get());
    uri.get();
    for (const RecordingGUI::Call& call : window.vCalls)
        EXPECT_TRUE(call.fOnGuiThread) << call.strSlot.toStdString();
    // The three threads race, so their order is not fixed. The texts are sorted before comparing,
    // and index 0, the earlier queued message, is skipped.
    std::vector<QString> vTexts;
    for (size_t i = 1; i < window.vCalls.size(); i++)
        vTexts.push_back(window.vCalls[i].strSlot + QLatin1Char(':') + window.vCalls[i].strText);
    std::sort(vTexts.begin(), vTexts.end());
    EXPECT_EQ(vTexts, (std::vector<QString>{QStringLiteral("askFee:300000000"), QStringLiteral("error:Lumora|now"),
                                            QStringLiteral("handleURI:lumora:abc")}));
}

// Once the window phase has ended, a blocking call still waiting and one
// that arrives later get the answer without a window; what was posted for
// the window is not delivered to it.
TEST_F(CoreHooksTest, TheEndOfTheWindowPhaseReleasesWaitingCalls)
{
    RecordingGUI window;
    SetGuiRef(&window);
    ::testing::internal::CaptureStderr();
    auto fee = OnNodeThread([] { return uiInterface.ThreadSafeAskFee(5 * ASK_FEE_THRESHOLD, ""); });
    auto box = OnNodeThread(
        [] { uiInterface.ThreadSafeMessageBox("pending", "Lumora", CClientUIInterface::BOX_MODAL); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(fee.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    // No events are served between this and the waits below, so the threads are released by the
    // cleared reference and not by a slot that ran.
    SetGuiRef(nullptr);
    ASSERT_EQ(fee.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(fee.get());
    ASSERT_EQ(box.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    box.get();
    EXPECT_FALSE(OnNodeThread([] { return uiInterface.ThreadSafeAskFee(5 * ASK_FEE_THRESHOLD, ""); }).get());
    OnNodeThread([] { uiInterface.ThreadSafeMessageBox("late", "Lumora", CClientUIInterface::BOX_MODAL); }).get();

    // Several rounds give any call still posted a chance to arrive, which would show up in vCalls.
    for (int i = 0; i < 5; i++)
        QCoreApplication::processEvents();
    EXPECT_TRUE(window.vCalls.empty());
    // The order is fixed because box.get() returned before the late message was sent.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Lumora: pending\nLumora: late\n");
    const std::string strLog = NewLog();
    EXPECT_TRUE(Contains(strLog, "Lumora: pending\n"));
    EXPECT_TRUE(Contains(strLog, "Lumora: late\n"));
}

TEST_F(CoreHooksTest, AShutdownRequestBeforeTheLoopIsKept)
{
    OnNodeThread([] { uiInterface.QueueShutdown(); }).get();
    EXPECT_TRUE(ShutdownQueued());
    // Start-up serves events before the loop runs: there the quit finds no
    // loop to end.
    QCoreApplication::processEvents();
    // If the request were lost, the loop would run on until this timer ends it after 10 s. The 5 s
    // bound below tells the two endings apart.
    bool fWatchdog = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        fWatchdog = true;
        QCoreApplication::exit(1);
    });
    watchdog.start(10000);
    QElapsedTimer timer;
    timer.start();
    RunEventLoop(*qApp);
    EXPECT_FALSE(fWatchdog) << "the event loop did not end";
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(CoreHooksTest, SplashShowsStartUpTextsAndCoreTextsAreTranslatable)
{
    EXPECT_EQ(uiInterface.Translate("Loading wallet..."), std::optional<std::string>("Loading wallet..."));
    QSplashScreen splash(QPixmap(16, 16));
    // The splash exists but splashref does not point to it yet, so the text must not reach it.
    uiInterface.InitMessage("not shown");
    EXPECT_TRUE(splash.message().isEmpty());
    splashref = &splash;
    uiInterface.InitMessage("Loading block index...");
    EXPECT_EQ(splash.message(), QStringLiteral("Loading block index..."));
    // From a node thread the text arrives through the event queue, so events must be served before
    // it shows. The call above, on the GUI thread, took effect at once.
    OnNodeThread([] { uiInterface.InitMessage("Loading addresses..."); }).get();
    ASSERT_TRUE(ServeUntil([&] { return splash.message() == QStringLiteral("Loading addresses..."); }));
}

// A node thread holds cs_main while its modal box is open: the GUI thread
// keeps serving events and painting, the client model keeps polling (with
// its last values), and the box can be answered, which lets the thread go.
TEST_F(CoreHooksTest, ANodeThreadHoldingTheChainLockCanBeAnswered)
{
    DravelGUI window;
    window.show();
    SetGuiRef(&window);
    ClientModel clientModel(nullptr);
    const int nHeightBefore = clientModel.getNumBlocks();

    int nTicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { nTicks++; });
    ticker.start(20);
    // Atomic because the node thread writes it while the GUI thread reads it. The plain variables
    // around it are touched on the GUI thread only.
    std::atomic<bool> fHolding{false};
    bool fPolled = false, fPainted = false;
    ModalAnswerer answerer({[&](QWidget* dialog) {
        EXPECT_TRUE(fHolding);
        const int nTicksBefore = nTicks;
        // Three more ticks of the 20 ms timer, about 60 ms, can only come if the GUI thread still
        // serves events with the box open.
        ASSERT_TRUE(ServeUntil([&] { return nTicks >= nTicksBefore + 3; }));
        // Must not wait for cs_main. The holder keeps that lock until the box is answered, and the
        // answer comes from this same thread further down, so waiting here would deadlock.
        clientModel.updateTimer();
        fPolled = clientModel.getNumBlocks() == nHeightBefore && clientModel.GetDifficulty() > 0;
        fPainted = !window.grab().isNull();
        ModalAnswerer::Press(QMessageBox::Ok)(dialog);
    }});
    // The lock lasts to the end of the lambda, so it is held for the whole time the box is open.
    auto holder = OnNodeThread([&] {
        LOCK(cs_main);
        fHolding = true;
        uiInterface.ThreadSafeMessageBox("Disk space is low!", "Lumora",
                                         CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL);
        fHolding = false;
    });
    // Polls with a zero wait while serving events. A plain get() would block the GUI thread, and
    // the box could never open or be answered.
    ASSERT_TRUE(ServeUntil([&] { return holder.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    holder.get();
    EXPECT_EQ(answerer.Remaining(), 0u);
    EXPECT_TRUE(fPolled);
    EXPECT_TRUE(fPainted);
}

} // namespace

#include "corehooks_test.moc"
