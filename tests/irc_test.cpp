// IRC seeding: the nickname codec, the waits between connection cycles, the
// cases in which the thread does not run, one whole cycle against a fake
// server on 127.0.0.1 (greeting, NICK and USER, the welcome, USERHOST and the
// re-nick, JOIN and WHO, PING answered unlogged, WHO replies and JOIN notices
// turned into addresses, lines that yield none), and the thread's end on
// shutdown while the server is silent or unreachable.
#include "fake_line_server.h"
#include "file_text.h"
#include "net_fixture.h"
#include "wait.h"

#include "net/irc.h"
#include "net/seeds.h"
#include "script/base58.h"
#include "util/threads.h"

#include <chrono>
#include <thread>

namespace {

// Waits (bounded) until the log holds strText; the log read so far.
template <typename LogFn>
std::string WaitForLine(LogFn&& fnLog, const std::string& strText)
{
    std::string strLog;
    for (int i = 0; i < 500; i++) {
        strLog += fnLog();
        if (strLog.find(strText) != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return strLog;
}

} // namespace

// 1.2.3.4 port 17020 is the 6 bytes 01 02 03 04 42 7c; the first character
// of a nickname is not looked at; other networks have no nickname.
TEST(IRCCodec, NicknamesBothWays)
{
    EXPECT_EQ(EncodeAddress(CService("1.2.3.4", 17020)), "u4HUtbpJb6vssx");
    for (const char* pszName : {"u4HUtbpJb6vssx", "x4HUtbpJb6vssx", "44HUtbpJb6vssx"}) {
        CService addr;
        ASSERT_TRUE(DecodeAddress(pszName, addr)) << pszName;
        EXPECT_EQ(addr.ToStringIPPort(), "1.2.3.4:17020");
    }
    EXPECT_EQ(EncodeAddress(CService("[2001:db8::1]:17020")), "");
    EXPECT_EQ(EncodeAddress(CService("5wyqrzbvrdsumnok.onion", 17020)), "");

    // Wrong checksum, a payload of 5 or 7 bytes, nothing at all.
    const std::string str5 = "u" + EncodeBase58Check(std::vector<unsigned char>{1, 2, 3, 4, 0x42});
    const std::string str7 = "u" + EncodeBase58Check(std::vector<unsigned char>{1, 2, 3, 4, 0x42, 0x7c, 0});
    for (const std::string& pszName : {std::string("u4HUtbpJb6vssy"), str5, str7, std::string(), std::string("u")}) {
        CService addr;
        EXPECT_FALSE(DecodeAddress(pszName, addr)) << pszName;
    }
}

// Both waits start at 10 and grow to n x 11 / 10 + 60; a connection of more
// than 20 minutes first divides both by 3.
TEST(IRCCodec, WaitsBetweenCycles)
{
    CIRCWaits waits;
    EXPECT_EQ(waits.AfterError(), 71);
    EXPECT_EQ(waits.AfterError(), 138);
    EXPECT_EQ(waits.AfterError(), 211);
    EXPECT_EQ(waits.AfterCycle(5 * 60), 71);

    CIRCWaits longCycle;
    EXPECT_EQ(longCycle.AfterCycle(25 * 60), 63);
    EXPECT_EQ(longCycle.nErrorWait, 3);
    EXPECT_EQ(longCycle.AfterCycle(20 * 60), 129);
}

class IRCSeedTest : public PeerTest
{
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        mapArgs["-irc"] = "1";
    }
    void TearDown() override
    {
        fShutdown = true;
        WakeSleepingThreads();
        if (m_thread.joinable())
            m_thread.join();
        fShutdown = false;
        SetIRCServerForTest(std::nullopt);
        PeerTest::TearDown();
    }

    void StartThread(const CService& addrServer)
    {
        SetIRCServerForTest(CIRCServer{addrServer, ""});
        m_thread = std::thread([] { ThreadIRCSeed(nullptr); });
    }

    // Sets fShutdown and times the thread's end.
    std::chrono::milliseconds StopThread()
    {
        const auto start = std::chrono::steady_clock::now();
        fShutdown = true;
        WakeSleepingThreads();
        m_thread.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    }

    std::thread m_thread;
};

// With a -connect option, without listening, or with -irc off the thread
// ends at once.
TEST_F(IRCSeedTest, DoesNotRunWithConnectWithoutListeningOrSwitchedOff)
{
    SetIRCServerForTest(CIRCServer{CService("127.0.0.1", 1), ""});
    for (int nCase = 0; nCase < 3; nCase++) {
        SCOPED_TRACE(nCase);
        mapArgs["-irc"] = "1";
        mapArgs.erase("-connect");
        fNoListen = false;
        if (nCase == 0)
            mapArgs["-connect"] = "";
        if (nCase == 1)
            fNoListen = true;
        if (nCase == 2)
            mapArgs["-irc"] = "0";
        NewLog();
        ThreadIRCSeed2();
        EXPECT_EQ(NewLog(), "");
    }
}

// One connection cycle against a fake server.
TEST_F(IRCSeedTest, OneCycleAgainstAFakeServer)
{
    const std::string strSelf = EncodeAddress(CService("203.0.113.44", GetListenPort()));
    const std::string strJoiner = EncodeAddress(CService("5.6.7.8", 27020));
    FakeLineServer server([&](FakeLineServer& s) {
        s.Write(":irc.test NOTICE AUTH :*** Looking up your hostname...\r\n"
                ":irc.test NOTICE AUTH :*** Couldn't look up your hostname\r\n");
        if (s.ReadLineStarting("USER ").empty())
            return;
        s.Write(":irc.test 001 x :Welcome\r\n:irc.test 004 x irc.test v1 o o\r\n");
        if (s.ReadLineStarting("USERHOST ").empty())
            return;
        s.Write(":irc.test 302 x :x=+user@203.0.113.44\r\n");
        if (s.ReadLineStarting("WHO ").empty())
            return;
        s.Write("PING :irc.test\r\n");
        if (s.ReadLineStarting("PONG").empty())
            return;
        s.Write(":irc.test 352 me #lumoraTEST9 user host irc.test u4HUtbpJb6vssx H :0 real\r\n"
                ":irc.test 352 me #lumoraTEST9 user host\r\n"
                ":uNotANickname!user@host JOIN :#lumoraTEST9\r\n"
                ": JOIN :#lumoraTEST9\r\n"
                "u4HUtbpJb6vssx JOIN :#lumoraTEST9\r\n"
                ":" + strJoiner + "!user@host JOIN :#lumoraTEST9\r\n");
    });
    StartThread(server.Address());
    const std::string strLog = WaitForLine([&] { return NewLog(); }, "IRC waiting 71 seconds to reconnect\n");
    EXPECT_LT(StopThread(), std::chrono::milliseconds(1500));
    ASSERT_TRUE(WaitUntil([&] { return server.Done(); }, 5000));

    // What the node sent, in order.
    std::string strReceived = server.Received();
    const std::vector<std::string> vExpected = {"NICK x", "USER x", "USERHOST x", "NICK " + strSelf + "\n",
                                                "JOIN #lumoraTEST9\n", "WHO #lumoraTEST9\n", "PONG :irc.test\n"};
    size_t nPos = 0;
    for (const std::string& strPart : vExpected) {
        nPos = strReceived.find(strPart, nPos);
        ASSERT_NE(nPos, std::string::npos) << strPart << " in\n" << strReceived;
    }

    for (const std::string& strLine :
         {std::string("GetIPFromIRC() got userhost 203.0.113.44\n"), std::string("GetIPFromIRC() returned 203.0.113.44\n"),
          std::string("IRC got who\n"), std::string("IRC got new address: 1.2.3.4:17020\n"),
          std::string("IRC decode failed\n"), std::string("IRC got new address: 5.6.7.8:27020\n"),
          "IRC SENDING: NICK " + strSelf + "\r\n"})
        EXPECT_NE(strLog.find(strLine), std::string::npos) << strLine << " in\n" << strLog;
    EXPECT_EQ(strLog.find("PONG"), std::string::npos);
    EXPECT_EQ(strLog.find("PING"), std::string::npos);
    EXPECT_EQ(Count(strLog, "IRC got join\n"), 2u);
    EXPECT_EQ(Count(strLog, "IRC got who\n"), 1u);
    EXPECT_EQ(addrman.size(), 2);
    LocalServiceInfo info;
    ASSERT_TRUE(GetLocalInfoForTest(CNetAddr("203.0.113.44"), info));
    EXPECT_EQ(info.nLocalScore, LOCAL_SCORE_IRC);
    EXPECT_EQ(vnThreadsRunning[TK_IRC_SEED], 0);
}

// A server that accepts and stays silent, or none at all: the thread sees
// fShutdown within about a second of its receive time-out or in its wait.
TEST_F(IRCSeedTest, EndsOnShutdownWhileTheServerIsSilentOrAway)
{
    {
        FakeLineServer server([](FakeLineServer& s) { s.WaitForClose(); });
        StartThread(server.Address());
        ASSERT_TRUE(WaitUntil([&] { return server.Accepted(); }, 5000));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(vnThreadsRunning[TK_IRC_SEED], 1);
        EXPECT_LT(StopThread(), std::chrono::milliseconds(2500));
        EXPECT_EQ(vnThreadsRunning[TK_IRC_SEED], 0);
    }
    fShutdown = false;
    uint16_t nDeadPort;
    {
        LoopbackListener listener;
        nDeadPort = listener.Port();
    }
    NewLog();
    StartThread(CService("127.0.0.1", nDeadPort));
    const std::string strLog = WaitForLine([&] { return NewLog(); }, "IRC waiting 71 seconds to reconnect\n");
    EXPECT_NE(strLog.find("IRC connect failed\n"), std::string::npos) << strLog;
    EXPECT_LT(StopThread(), std::chrono::milliseconds(1000));
    EXPECT_NE(NewLog().find("ThreadIRCSeed exited\n"), std::string::npos);
}
