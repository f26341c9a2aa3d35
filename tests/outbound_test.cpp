// Outbound connections in this process: the choice from the address
// manager (default port, recent tries, connected groups, limited networks,
// the bound on draws), the number of slots, OpenNetworkConnection's refusals
// and the slot it hands over, the one-shot queue, and the outbound thread in
// -connect mode and without it. Addresses of the documentation ranges are
// never dialled: where a thread might connect, an IPv4 proxy on a dead
// loopback port stands in front of them.
#include "fake_socks_proxy.h"
#include "net_fixture.h"

#include "net/outbound.h"
#include "netbase/proxy.h"
#include "util/threads.h"

#include <memory>
#include <thread>

namespace {

CAddress Addr(const char* pszIp, uint16_t nPort = 27020)
{
    CAddress addr(CService(pszIp, nPort), SERVICE_FULL_NODE);
    addr.nSeenTime = static_cast<uint32_t>(GetAdjustedTime());
    return addr;
}

// A port on 127.0.0.1 where nothing listens.
uint16_t DeadPort()
{
    LoopbackListener listener;
    return listener.Port();
}

} // namespace

class OutboundTest : public PeerTest
{
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        m_pSavedSem = semOutbound;
        m_sem = std::make_unique<CSemaphore>(1);
        semOutbound = m_sem.get();
    }
    void TearDown() override
    {
        ResetOutboundStateForTest();
        SetProxy(NET_IP4, CService(), 0);
        for (int n = NET_IP4; n < NET_MAX; n++)
            SetLimited(static_cast<Network>(n), false);
        PeerTest::TearDown();
        semOutbound = m_pSavedSem;
    }

    // Runs the loop in a thread for nMillis, then stops it as StopNode does.
    void RunFor(void (*pfnLoop)(), int64_t nMillis)
    {
        std::thread thread(pfnLoop);
        std::this_thread::sleep_for(std::chrono::milliseconds(nMillis));
        fShutdown = true;
        WakeSleepingThreads();
        for (int i = 0; i < MAX_OUTBOUND_PEERS; i++)
            semOutbound->release();
        thread.join();
        fShutdown = false;
    }

    std::unique_ptr<CSemaphore> m_sem;
    CSemaphore* m_pSavedSem = nullptr;
};

// The selection prefers the default port, skips addresses tried in the last
// ten minutes, ends without a choice on a connected group, an own address or
// nothing known, and gives up after its bound when every network is limited.
TEST_F(OutboundTest, SelectionCases)
{
    const int64_t nNow = GetAdjustedTime();
    struct Case {
        const char* pszName;
        std::vector<CAddress> vKnown;
        std::vector<CAddress> vTriedNow; // Attempt()ed just now
        bool fConnectedGroup;            // 198.51/16 is the group of a connected peer
        bool fLimitIPv4;
        bool fOwn;                       // 192.0.2.1 is one of our addresses
        std::string strExpected;         // "" for no choice
    };
    const Case cases[] = {
        {"default port first", {Addr("198.51.100.1", 4000), Addr("192.0.2.1")}, {}, false, false, false,
         "192.0.2.1:27020"},
        {"another port at the 50th draw", {Addr("198.51.100.1", 4000)}, {}, false, false, false,
         "198.51.100.1:4000"},
        {"recent try waits", {Addr("198.51.100.1"), Addr("192.0.2.1")}, {Addr("198.51.100.1")}, false, false, false,
         "192.0.2.1:27020"},
        {"recent try at the 30th draw", {Addr("198.51.100.1")}, {Addr("198.51.100.1")}, false, false, false,
         "198.51.100.1:27020"},
        {"connected group", {Addr("198.51.100.1")}, {}, true, false, false, ""},
        {"own address", {Addr("192.0.2.1")}, {}, false, false, true, ""},
        {"limited network", {Addr("198.51.100.1"), Addr("192.0.2.1")}, {}, false, true, false, ""},
        {"nothing known", {}, {}, false, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ResetNetworkState();
        SetLimited(NET_IP4, false);
        for (const CAddress& addr : c.vKnown)
            addrman.Add(addr, CNetAddr("203.0.113.250"));
        for (const CAddress& addr : c.vTriedNow)
            addrman.Attempt(addr, nNow);
        if (c.fOwn)
            AddLocal(CService("192.0.2.1", 27020), LOCAL_SCORE_MANUAL);
        if (c.fLimitIPv4)
            SetLimited(NET_IP4);
        std::set<std::vector<unsigned char>> setGroups;
        if (c.fConnectedGroup)
            setGroups.insert(CNetAddr("198.51.7.7").GetGroup());
        // The draws are random: each case holds on every one of many runs.
        for (int nRun = 0; nRun < 20; nRun++) {
            const CAddress addr = SelectOutboundAddress(setGroups, 0, nNow);
            EXPECT_EQ(addr.IsValid() ? addr.ToStringIPPort() : "", c.strExpected);
        }
    }
}

// min(-maxconnections, 8) slots, none for 0 or less.
TEST_F(OutboundTest, SlotCount)
{
    const std::pair<const char*, int> cases[] = {{nullptr, 8}, {"125", 8}, {"8", 8}, {"3", 3}, {"0", 0}, {"-5", 0}};
    for (const auto& [pszValue, nSlots] : cases) {
        if (pszValue)
            mapArgs["-maxconnections"] = pszValue;
        else
            mapArgs.erase("-maxconnections");
        EXPECT_EQ(OutboundSlots(), nSlots) << (pszValue ? pszValue : "default");
    }
}

// Refused before any connection: shutting down, one of our addresses, a
// connected address, a banned one, a peer's name; a destination text that
// a peer has as its name.
TEST_F(OutboundTest, OpenNetworkConnectionRefusals)
{
    CNode* pnode = AddPeer(PeerAddress(1), false);
    {
        // A ban outlives its peer.
        CNode* pnodeBanned = AddPeer(PeerAddress(2), false);
        pnodeBanned->Misbehaving(100);
        LOCK(cs_vNodes);
        vNodes.pop_back();
        delete pnodeBanned;
    }
    AddLocal(CService("203.0.113.3", 17020), LOCAL_SCORE_MANUAL);
    NewLog();

    EXPECT_FALSE(OpenNetworkConnection(PeerAddress(1, 4444)));            // same address bytes
    EXPECT_FALSE(OpenNetworkConnection(PeerAddress(2, 4444)));            // banned
    EXPECT_FALSE(OpenNetworkConnection(PeerAddress(3)));                  // our own
    EXPECT_FALSE(OpenNetworkConnection(CAddress(), nullptr, pnode->strPeerName.c_str()));
    fShutdown = true;
    EXPECT_FALSE(OpenNetworkConnection(PeerAddress(9)));
    fShutdown = false;
    EXPECT_EQ(NewLog().find("trying connection"), std::string::npos);
}

// A connection made with a slot keeps it in the peer until the peer goes.
TEST_F(OutboundTest, OpenNetworkConnectionHandsTheSlotToThePeer)
{
    LoopbackListener listener;
    CSemaphoreGrant grant(*semOutbound);
    ASSERT_TRUE(grant);
    ASSERT_TRUE(OpenNetworkConnection(CAddress(listener.Address(), SERVICE_FULL_NODE), &grant, nullptr, true));
    EXPECT_FALSE(grant);
    CNode* pnode = FindNode(listener.Address());
    ASSERT_NE(pnode, nullptr);
    EXPECT_TRUE(pnode->fNetworkConn);
    EXPECT_TRUE(pnode->fOneShotConn);
    EXPECT_TRUE(pnode->grantOutboundSlot);
    EXPECT_FALSE(semOutbound->tryWait());
    pnode->grantOutboundSlot.ReleaseSlot();
    EXPECT_TRUE(semOutbound->tryWait());
    semOutbound->release();
}

// A one-shot destination that fails goes to the back of the queue; without
// a free slot it is dropped.
TEST_F(OutboundTest, OneShotRequeuedOnFailureDroppedWithoutASlot)
{
    const std::string strDead = "127.0.0.1:" + std::to_string(DeadPort());
    AddOneShot(strDead);
    AddOneShot("127.0.0.1:1");
    ProcessOneShot();
    EXPECT_EQ(GetOneShotsForTest(), std::deque<std::string>({"127.0.0.1:1", strDead}));

    CSemaphoreGrant grant(*semOutbound);
    ProcessOneShot();
    EXPECT_EQ(GetOneShotsForTest(), std::deque<std::string>({strDead}));
}

// With -connect the thread connects only to those destinations (and the
// one-shot queue), never to an address of the address manager; without it
// the manager's addresses are tried.
TEST_F(OutboundTest, ConnectModeNeverDrawsFromTheAddressManager)
{
    SetProxy(NET_IP4, CService("127.0.0.1", DeadPort()), 5);
    for (int n = 1; n <= 20; n++)
        addrman.Add(Addr(("198.51." + std::to_string(n) + ".1").c_str()), CNetAddr("203.0.113.250"));
    const std::string strConnect = "127.0.0.1:" + std::to_string(DeadPort());
    const std::string strOneShot = "127.0.0.1:" + std::to_string(DeadPort());

    mapArgs["-connect"] = strConnect;
    mapMultiArgs["-connect"] = {strConnect};
    AddOneShot(strOneShot);
    NewLog();
    RunFor(ThreadOpenConnections2, 700);
    std::string strLog = NewLog();
    EXPECT_NE(strLog.find("trying connection " + strConnect), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("trying connection " + strOneShot), std::string::npos) << strLog;
    EXPECT_EQ(strLog.find("trying connection 198.51."), std::string::npos) << strLog;

    mapArgs.erase("-connect");
    mapMultiArgs.erase("-connect");
    ResetOutboundStateForTest();
    RunFor(ThreadOpenConnections2, 1200);
    strLog = NewLog();
    EXPECT_NE(strLog.find("trying connection 198.51."), std::string::npos) << strLog;
}
