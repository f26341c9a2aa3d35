// The network's start and stop in this process: StartNode and StopNode
// repeated (the threads' start and exit lines, no "still running", the last
// dump in a peers file that reads back, a peer accepted meanwhile), StopNode
// with nothing running, its "still running" lines in their order, its
// unbounded wait for the message handler, and the miner switch with -gen.
#include "free_port.h"
#include "net_fixture.h"
#include "scripted_peer.h"
#include "wait.h"

#include "net/addrdb.h"
#include "net/discover.h"
#include "net/outbound.h"
#include "net/sockethandler.h"
#include "net/start.h"
#include "util/threads.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

class StartStopTest : public PeerTest
{
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        fDiscover = false;
        fUseUPnP = false;
        m_nSavedWait = SetStopNodeWaitForTest(20 * 1000);
    }
    void TearDown() override
    {
        SetStopNodeWaitForTest(m_nSavedWait);
        SetMinerSwitch(nullptr);
        CloseListenSocketsForTest();
        DeleteDisconnectedPeersForTest();
        ResetOutboundStateForTest();
        delete semOutbound;
        semOutbound = nullptr;
        fShutdown = false;
        PeerTest::TearDown();
    }

    std::string WaitForLog(const std::string& strText)
    {
        WaitUntil([&] {
            m_strLog += NewLog();
            return m_strLog.find(strText) != std::string::npos;
        });
        return m_strLog;
    }

    int64_t m_nSavedWait = 0;
    std::string m_strLog;
};

// Three runs of start and stop, each ending in order with every thread's
// exit line and a peers file that holds the addresses known.
TEST_F(StartStopTest, RepeatedStartAndStop)
{
    mapArgs["-dnsseed"] = "1";
    const uint16_t nPort = FindFreePort();
    std::string strError;
    ASSERT_TRUE(BindListenPort(CService("127.0.0.1", nPort), strError)) << strError;
    addrman.Add(CAddress(CService("203.0.113.77", 27020), SERVICE_FULL_NODE), CNetAddr("203.0.113.250"));

    for (int nRun = 0; nRun < 3; nRun++) {
        SCOPED_TRACE(nRun);
        delete semOutbound;
        semOutbound = nullptr;
        fShutdown = false;
        m_strLog.clear();
        NewLog();
        std::thread(StartNode, nullptr).join();
        for (const char* pszLine : {"ThreadSocketHandler started\n", "ThreadMessageHandler started\n",
                                    "ThreadOpenConnections started\n", "ThreadOpenAddedConnections started\n",
                                    "ThreadDNSAddressSeed started\n", "Flushed 1 addresses to peers.dat  "})
            ASSERT_NE(WaitForLog(pszLine).find(pszLine), std::string::npos) << pszLine << m_strLog;

        ScriptedPeer peer;
        ASSERT_TRUE(peer.Connect("127.0.0.1", nPort));
        ASSERT_NE(WaitForLog("accepted connection 127.0.0.1:").find("accepted connection"), std::string::npos);

        const std::string strStart = m_strLog;
        ASSERT_TRUE(StopNode());
        EXPECT_EQ(nThreadsAlive, 0);
        const std::string strStop = NewLog();
        EXPECT_TRUE(strStop.starts_with("StopNode()\n")) << strStop;
        for (const char* pszLine :
             {"ThreadSocketHandler exited\n", "ThreadOpenConnections exited\n", "ThreadMessageHandler exited\n",
              "ThreadOpenAddedConnections exited\n", "ThreadDumpAddress exited\n", "ThreadIRCSeed exited\n",
              "ThreadDNSAddressSeed exited\n"})
            EXPECT_NE((strStart + strStop).find(pszLine), std::string::npos) << pszLine << strStart << strStop;
        EXPECT_EQ(strStop.find("still running"), std::string::npos) << strStop;
        EXPECT_NE(strStop.find("Flushed 1 addresses to peers.dat  "), std::string::npos) << strStop;

        CAddrMan addrRead;
        ASSERT_TRUE(CAddrDB().Read(addrRead));
        EXPECT_EQ(addrRead.size(), 1);
    }
    ASSERT_NE(pnodeLocalHost, nullptr);
    EXPECT_EQ(pnodeLocalHost->addrPeer.ToStringIPPort(), "127.0.0.1:0");
    EXPECT_EQ(FindNode(CService("127.0.0.1", 0)), nullptr);
}

// With nothing running StopNode returns after its short pause and the dump.
TEST_F(StartStopTest, StopWithNothingRunning)
{
    NewLog();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopNode());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    const std::string strLog = NewLog();
    EXPECT_TRUE(strLog.starts_with("StopNode()\nFlushed 0 addresses to peers.dat  ")) << strLog;
    EXPECT_TRUE(fShutdown);
}

// A gateway discovery that hangs (a network without an answering gateway)
// does not hold the stop up: StopNode returns within its bounded end wait,
// and the thread, once its discovery returns, ends without mapping.
TEST_F(StartStopTest, StopDoesNotWaitForUpnpDiscovery)
{
    std::atomic<bool> fDiscovering{false}, fRelease{false};
    SetUPnPDiscoverForTest([&] {
        fDiscovering = true;
        while (!fRelease)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    fUseUPnP = true;
    MapPort();
    ASSERT_TRUE(WaitUntil([&] { return fDiscovering.load(); }));
    MapPort(); // a thread exists already: no second one

    NewLog();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(StopNode());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(NewLog().find("ThreadMapPort still running"), std::string::npos);

    fRelease = true;
    const std::string strLog = WaitForLog("ThreadMapPort exited\n");
    EXPECT_EQ(strLog.find("UPnP"), std::string::npos) << strLog;
    ASSERT_TRUE(WaitUntil([] { return nThreadsAlive == 0; }));
    SetUPnPDiscoverForTest(nullptr);
}

// Kinds still counted after the first wait are named, in this order, the
// IRC and external-address threads after the ten.
TEST_F(StartStopTest, StillRunningLinesInTheirOrder)
{
    const ThreadKind kinds[] = {TK_SOCKET_HANDLER, TK_OPEN_CONNECTIONS, TK_MINER,          TK_RPC_LISTENER,
                                TK_UPNP,           TK_DNS_SEED,         TK_ADDED_CONNECTIONS, TK_DUMP_ADDRESSES,
                                TK_IRC_SEED,       TK_EXTERNAL_IP};
    for (ThreadKind kind : kinds)
        vnThreadsRunning[kind]++;
    SetStopNodeWaitForTest(100);
    NewLog();
    EXPECT_TRUE(StopNode());
    for (ThreadKind kind : kinds)
        vnThreadsRunning[kind]--;
    const std::string strLog = NewLog();
    EXPECT_NE(strLog.find("StopNode()\n"
                          "ThreadSocketHandler still running\n"
                          "ThreadOpenConnections still running\n"
                          "ThreadDravelMiner still running\n"
                          "ThreadRPCListener still running\n"
                          "ThreadMapPort still running\n"
                          "ThreadDNSAddressSeed still running\n"
                          "ThreadOpenAddedConnections still running\n"
                          "ThreadDumpAddresses still running\n"
                          "ThreadIRCSeed still running\n"
                          "ThreadGetMyExternalIP still running\n"
                          "Flushed 0 addresses to peers.dat  "),
              std::string::npos)
        << strLog;
}

// The databases must not close under the message handler or a JSON-RPC
// handler: StopNode waits for both without a time limit.
TEST_F(StartStopTest, WaitsForTheMessageHandlerWithoutALimit)
{
    SetStopNodeWaitForTest(50);
    for (ThreadKind kind : {TK_MESSAGE_HANDLER, TK_RPC_HANDLER}) {
        SCOPED_TRACE(kind);
        vnThreadsRunning[kind]++;
        std::atomic<bool> fReturned{false};
        std::thread stopper([&] {
            StopNode();
            fReturned = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        EXPECT_FALSE(fReturned);
        vnThreadsRunning[kind]--;
        stopper.join();
        EXPECT_TRUE(fReturned);
    }
}

// StartNode hands -gen to the miner switch; without a switch it logs that no
// miner is built in.
TEST_F(StartStopTest, MinerSwitchGetsGen)
{
    fShutdown = true; // the threads StartNode starts end at once
    for (const char* pszGen : {"1", "0"}) {
        SCOPED_TRACE(pszGen);
        mapArgs["-gen"] = pszGen;
        std::optional<bool> fGot;
        SetMinerSwitch([&](bool fGenerate) { fGot = fGenerate; });
        std::thread(StartNode, nullptr).join();
        // The options are written here only while no network thread reads them.
        ASSERT_TRUE(WaitUntil([] { return nThreadsAlive == 0; }, 5000));
        ASSERT_TRUE(fGot.has_value());
        EXPECT_EQ(*fGot, std::string(pszGen) == "1");
    }
    SetMinerSwitch(nullptr);
    NewLog();
    mapArgs["-gen"] = "1";
    std::thread(StartNode, nullptr).join();
    EXPECT_NE(NewLog().find("Mining is not built into this node: -gen is ignored\n"), std::string::npos);
    ASSERT_TRUE(WaitUntil([] { return nThreadsAlive == 0; }, 5000));
}

// The counters and the UPnP flag are changed by several threads at once
// (threads counting themselves while StopNode sums; the desktop switching
// UPnP while the UPnP thread polls): no count is lost, and the flag's reads
// and writes are well-defined (the ThreadSanitizer build checks that).
TEST_F(StartStopTest, CountersAndTheUpnpFlagUnderSeveralThreads)
{
    std::vector<std::thread> vThreads;
    for (int t = 0; t < 8; t++) {
        vThreads.emplace_back([] {
            for (int i = 0; i < 20000; i++) {
                vnThreadsRunning[TK_DNS_SEED]++;
                vnThreadsRunning[TK_DNS_SEED]--;
            }
        });
    }
    std::atomic<int> nSeenOn{0};
    vThreads.emplace_back([] {
        for (int i = 0; i < 20000; i++)
            fUseUPnP = (i % 2) == 0;
        fUseUPnP = false;
    });
    vThreads.emplace_back([&nSeenOn] {
        for (int i = 0; i < 20000; i++)
            nSeenOn += fUseUPnP ? 1 : 0;
    });
    for (std::thread& thread : vThreads)
        thread.join();
    EXPECT_EQ(vnThreadsRunning[TK_DNS_SEED], 0);
    EXPECT_FALSE(fUseUPnP);
    EXPECT_LE(nSeenOn, 20000);
}
