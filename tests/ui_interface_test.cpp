// The notification hub: combiners, firing without handlers, the headless
// front end and StartShutdown.
#include "debug_log_fixture.h"
#include "hub/shutdown.h"
#include "hub/ui_interface.h"

#include <boost/signals2/last_value.hpp>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Disconnects every handler of the global hub before and after each test.
class UIInterfaceTest : public DebugLogTest
{
protected:
    // The base fixture is set up first and torn down last, so the hub is emptied while the debug
    // log fixture is still in place.
    void SetUp() override
    {
        DebugLogTest::SetUp();
        DisconnectAll();
    }
    void TearDown() override
    {
        // Test handlers capture local variables by reference; one left connected would refer to
        // variables that no longer exist when the next test fires the signal.
        DisconnectAll();
        DebugLogTest::TearDown();
    }
    // The hub is one global object and its signals are cleared one by one. A signal missing from
    // this list would carry its handlers over into the next test.
    static void DisconnectAll()
    {
        uiInterface.ThreadSafeMessageBox.disconnect_all_slots();
        uiInterface.ThreadSafeAskFee.disconnect_all_slots();
        uiInterface.ThreadSafeHandleURI.disconnect_all_slots();
        uiInterface.InitMessage.disconnect_all_slots();
        uiInterface.QueueShutdown.disconnect_all_slots();
        uiInterface.Translate.disconnect_all_slots();
        uiInterface.NotifyBlocksChanged.disconnect_all_slots();
        uiInterface.NotifyNumConnectionsChanged.disconnect_all_slots();
    }
};

TEST_F(UIInterfaceTest, SignalsWithoutHandlersDoNothing)
{
    EXPECT_NO_THROW(uiInterface.ThreadSafeMessageBox("msg", "Lumora", CClientUIInterface::BOX_MODAL));
    EXPECT_NO_THROW(uiInterface.ThreadSafeHandleURI("lumora:addr"));
    EXPECT_NO_THROW(uiInterface.InitMessage("Loading..."));
    EXPECT_NO_THROW(uiInterface.NotifyBlocksChanged());
    EXPECT_NO_THROW(uiInterface.NotifyNumConnectionsChanged(3));
    // A missing answer comes back as an empty optional, so the caller can tell it from a
    // translation that is an empty string.
    EXPECT_FALSE(uiInterface.Translate("text").has_value());
    EXPECT_NO_THROW(StartShutdown());
}

TEST_F(UIInterfaceTest, AskFeeTakesLastAnswerAndFailsWithoutHandler)
{
    // A plain bool has no value for "nobody answered", so firing without a handler throws and the
    // caller must be ready for that.
    EXPECT_THROW(uiInterface.ThreadSafeAskFee(100000, "Sending..."), boost::signals2::no_slots_error);

    std::vector<int64_t> vFeesSeen;
    uiInterface.ThreadSafeAskFee.connect([&](int64_t nFee, const std::string&) {
        vFeesSeen.push_back(nFee);
        return true;
    });
    EXPECT_TRUE(uiInterface.ThreadSafeAskFee(100000, "Sending..."));
    // Stores the fee negated, so the shared list shows which handler ran and in what order.
    uiInterface.ThreadSafeAskFee.connect([&](int64_t nFee, const std::string&) {
        vFeesSeen.push_back(-nFee);
        return false;
    });
    // The first handler adds 5 and returns true, the second adds -5 and returns false; the later
    // answer is the result.
    EXPECT_FALSE(uiInterface.ThreadSafeAskFee(5, "Sending..."));
    // Every handler ran, in connection order.
    EXPECT_EQ(vFeesSeen, (std::vector<int64_t>{100000, 5, -5}));
}

TEST_F(UIInterfaceTest, TranslateTakesLastAnswerAfterCallingAll)
{
    int nCalls = 0;
    uiInterface.Translate.connect([&](const char* psz) {
        ++nCalls;
        return std::string("A ") + psz;
    });
    uiInterface.Translate.connect([&](const char* psz) {
        ++nCalls;
        return std::string("B ") + psz;
    });
    // Both handlers run, but the "A word" of the first is dropped and the second one's answer is
    // returned.
    std::optional<std::string> answer = uiInterface.Translate("word");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, "B word");
    EXPECT_EQ(nCalls, 2);
}

TEST_F(UIInterfaceTest, StartShutdownFiresQueueShutdownEachTime)
{
    int nQueued = 0;
    // The connection is kept so that this handler can be removed on its own later, which shows
    // that the count stops at 2.
    boost::signals2::connection c = uiInterface.QueueShutdown.connect([&] { ++nQueued; });
    StartShutdown();
    StartShutdown();
    EXPECT_EQ(nQueued, 2);
    EXPECT_FALSE(fShutdown); // a request only: nothing is torn down
    c.disconnect();
    StartShutdown();
    EXPECT_EQ(nQueued, 2);
}

TEST_F(UIInterfaceTest, HeadlessFrontEndPrintsCaptionThenMessage)
{
    noui_connect();
    EXPECT_EQ(uiInterface.ThreadSafeMessageBox.num_slots(), 1u);
    EXPECT_EQ(uiInterface.ThreadSafeAskFee.num_slots(), 1u);
    // The headless front end leaves these signals without handlers and relies on firing them being
    // harmless, as SignalsWithoutHandlersDoNothing checks.
    EXPECT_TRUE(uiInterface.ThreadSafeHandleURI.empty());
    EXPECT_TRUE(uiInterface.InitMessage.empty());
    EXPECT_TRUE(uiInterface.QueueShutdown.empty());
    EXPECT_TRUE(uiInterface.Translate.empty());
    EXPECT_TRUE(uiInterface.NotifyBlocksChanged.empty());
    EXPECT_TRUE(uiInterface.NotifyNumConnectionsChanged.empty());

    ::testing::internal::CaptureStderr();
    // Modal or not, the headless box returns at once.
    uiInterface.ThreadSafeMessageBox("Error loading blkindex.dat", "Lumora",
                                     CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL);
    std::string strErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(strErr, "Lumora: Error loading blkindex.dat\n");
    // The whole log file is compared, so the message must be there once, with no prefix and
    // nothing else around it.
    EXPECT_EQ(ReadFile(LogPath()), "Lumora: Error loading blkindex.dat\n");

    // There is nobody to ask, so the headless handler accepts the fee.
    EXPECT_TRUE(uiInterface.ThreadSafeAskFee(1000000, "Sending..."));
}

TEST_F(UIInterfaceTest, HeadlessMessageIsNotAFormat)
{
    noui_connect();
    ::testing::internal::CaptureStderr();
    // Used as a printf format, this text would make %s and %n look for arguments that were never
    // passed. The expected output keeps every character and adds only the caption and a newline,
    // on stderr and in the log alike.
    uiInterface.ThreadSafeMessageBox("100% sure %s %n", "Lumora", CClientUIInterface::BOX_OK);
    std::string strErr = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(strErr, "Lumora: 100% sure %s %n\n");
    EXPECT_EQ(ReadFile(LogPath()), "Lumora: 100% sure %s %n\n");
}

} // namespace
