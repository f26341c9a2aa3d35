// Signal handlers: SIGTERM and SIGINT request shutdown, SIGHUP asks for a
// log reopen, SIGPIPE is ignored.
#include "sanitizer.h"

#include "hub/shutdown.h"
#include "util/flags.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Saves the actions of the signals the node handles and restores them, and
// the flags, afterwards.
class SignalHandlerTest : public ::testing::Test
{
protected:
    static constexpr int vSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGPIPE};

    void SetUp() override
    {
        for (size_t i = 0; i < std::size(vSignals); ++i) ASSERT_EQ(sigaction(vSignals[i], nullptr, &m_saved[i]), 0);
        fRequestShutdown = false;
        fReopenDebugLog = false;
    }
    void TearDown() override
    {
        for (size_t i = 0; i < std::size(vSignals); ++i) sigaction(vSignals[i], &m_saved[i], nullptr);
        fRequestShutdown = false;
        fReopenDebugLog = false;
    }

private:
    struct sigaction m_saved[std::size(vSignals)];
};

TEST_F(SignalHandlerTest, InstallsHandlersWithoutFlags)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "ThreadSanitizer reports its own masks for the actions it intercepts";
    InstallSignalHandlers();
    struct Case
    {
        int nSignal;
        void (*pHandler)(int);
    };
    const Case vCases[] = {
        {SIGTERM, HandleSIGTERM}, {SIGINT, HandleSIGTERM}, {SIGHUP, HandleSIGHUP}, {SIGPIPE, SIG_IGN}};
    for (const Case& c : vCases) {
        struct sigaction sa {};
        ASSERT_EQ(sigaction(c.nSignal, nullptr, &sa), 0);
        EXPECT_EQ(sa.sa_handler, c.pHandler) << c.nSignal;
        EXPECT_EQ(sa.sa_flags & (SA_RESTART | SA_RESETHAND | SA_SIGINFO | SA_NODEFER), 0) << c.nSignal;
        for (int nOther : {SIGTERM, SIGINT, SIGHUP}) EXPECT_FALSE(sigismember(&sa.sa_mask, nOther));
    }
}

TEST_F(SignalHandlerTest, RaisedSignalsSetOnlyTheirFlag)
{
    InstallSignalHandlers();
    struct Case
    {
        int nSignal;
        bool fRequest;
        bool fReopen;
    };
    const Case vCases[] = {{SIGTERM, true, false}, {SIGINT, true, false}, {SIGHUP, false, true}};
    for (const Case& c : vCases) {
        fRequestShutdown = false;
        fReopenDebugLog = false;
        // Twice: a second signal changes nothing, and the handler stays installed.
        ASSERT_EQ(raise(c.nSignal), 0);
        ASSERT_EQ(raise(c.nSignal), 0);
        EXPECT_EQ(fRequestShutdown.load(), c.fRequest) << c.nSignal;
        EXPECT_EQ(fReopenDebugLog.load(), c.fReopen) << c.nSignal;
        EXPECT_FALSE(fShutdown) << c.nSignal;
    }
    // SIGPIPE no longer ends the process.
    EXPECT_EQ(raise(SIGPIPE), 0);
}

} // namespace
