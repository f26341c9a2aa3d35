// Local addresses: scores and discovery, the choice for a peer, the
// reachable and limited flags, SeenLocal, and AdvertizeLocal pushing into
// peers' address queues while the message handler sends them.
#include "net_fixture.h"

#include <atomic>
#include <thread>

namespace {

LocalServiceInfo Info(const char* pszAddr)
{
    LocalServiceInfo info{-1, -1};
    EXPECT_TRUE(GetLocalInfoForTest(CNetAddr(pszAddr), info));
    return info;
}

// An address from its 16 bytes (name lookups here are IPv4 only).
CNetAddr FromBytes(const std::vector<unsigned char>& vch)
{
    CDataStream ss(vch, SERIAL_NETWORK, PROTOCOL_VERSION);
    CNetAddr addr;
    ss >> addr;
    return addr;
}

// 2a00:1450::1 and 2a01:4f8::1, native IPv6.
const std::vector<unsigned char> IP6_LOCAL = {0x2a, 0x00, 0x14, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
const std::vector<unsigned char> IP6_PEER = {0x2a, 0x01, 0x04, 0xf8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

} // namespace

TEST_F(PeerTest, DiscoveryOffAcceptsOnlyManualAddresses)
{
    fDiscover = false;
    for (int nScore = LOCAL_SCORE_INTERFACE; nScore < LOCAL_SCORE_MANUAL; nScore++)
        EXPECT_FALSE(AddLocal(CService("203.0.113.5", 17020), nScore)) << nScore;
    EXPECT_FALSE(IsLocal(CService("203.0.113.5", 1)));
    EXPECT_TRUE(AddLocal(CService("203.0.113.5", 17020), LOCAL_SCORE_MANUAL));
    EXPECT_TRUE(IsLocal(CService("203.0.113.5", 1)));
    EXPECT_EQ(Info("203.0.113.5").nLocalScore, 6);
    EXPECT_TRUE(Contains(Log(), "AddLocal(203.0.113.5:17020,6)\n"));

    // Unroutable addresses and limited networks never enter.
    fDiscover = true;
    EXPECT_FALSE(AddLocal(CService("10.0.0.1", 17020), LOCAL_SCORE_MANUAL));
    EXPECT_FALSE(AddLocal(CService("127.0.0.1", 17020), LOCAL_SCORE_MANUAL));
    SetLimited(NET_IP4);
    EXPECT_FALSE(AddLocal(CService("203.0.113.6", 17020), LOCAL_SCORE_MANUAL));
}

TEST_F(PeerTest, RepeatedAddRaisesTheScoreAndThePort)
{
    ASSERT_TRUE(AddLocal(CService("203.0.113.5", 1000), LOCAL_SCORE_BIND));
    ASSERT_TRUE(AddLocal(CService("203.0.113.5", 2000), LOCAL_SCORE_BIND));
    EXPECT_EQ(Info("203.0.113.5").nLocalScore, 3);
    EXPECT_EQ(Info("203.0.113.5").nLocalPort, 2000);
    ASSERT_TRUE(AddLocal(CService("203.0.113.5", 3000), LOCAL_SCORE_INTERFACE));
    EXPECT_EQ(Info("203.0.113.5").nLocalScore, 3);
    EXPECT_EQ(Info("203.0.113.5").nLocalPort, 2000);

    // The address form takes the listening port.
    mapArgs["-port"] = "4567";
    ASSERT_TRUE(AddLocal(CNetAddr("203.0.113.6"), LOCAL_SCORE_UPNP));
    EXPECT_EQ(Info("203.0.113.6").nLocalPort, 4567);

    EXPECT_TRUE(SeenLocal(CService("203.0.113.6", 1)));
    EXPECT_EQ(Info("203.0.113.6").nLocalScore, 4);
    EXPECT_FALSE(SeenLocal(CService("203.0.113.7", 1)));
}

// The most reachable address wins, then the higher score, then the lower
// bytes; nothing is announced without listening.
TEST_F(PeerTest, GetLocalPicksTheBestForThePeer)
{
    CService addr;
    EXPECT_FALSE(GetLocal(addr));
    ASSERT_TRUE(AddLocal(CService("203.0.113.9", 1), LOCAL_SCORE_BIND));
    ASSERT_TRUE(AddLocal(CService("203.0.113.8", 2), LOCAL_SCORE_BIND));
    const CNetAddr peer("198.51.100.1");
    ASSERT_TRUE(GetLocal(addr, &peer));
    EXPECT_EQ(addr.ToString(), "203.0.113.8:2"); // equal scores: lower bytes

    ASSERT_TRUE(AddLocal(CService("203.0.113.9", 1), LOCAL_SCORE_BIND)); // now score 3
    ASSERT_TRUE(GetLocal(addr, &peer));
    EXPECT_EQ(addr.ToString(), "203.0.113.9:1");

    // An IPv6 peer reaches a native IPv6 address better than any IPv4 one.
    ASSERT_TRUE(AddLocal(CService(FromBytes(IP6_LOCAL), 3), LOCAL_SCORE_INTERFACE));
    const CNetAddr peer6 = FromBytes(IP6_PEER);
    ASSERT_TRUE(GetLocal(addr, &peer6));
    EXPECT_EQ(addr.ToStringIP(), "2a00:1450:0:0:0:0:0:1");

    const CAddress addrLocal = GetLocalAddress(&peer);
    EXPECT_EQ(addrLocal.ToString(), "203.0.113.9:1");
    EXPECT_EQ(addrLocal.nServiceFlags, nLocalServices);

    fNoListen = true;
    EXPECT_FALSE(GetLocal(addr, &peer));
    EXPECT_EQ(GetLocalAddress(&peer).ToStringIPPort(), "0.0.0.0:0");
}

TEST_F(PeerTest, ReachableAndLimitedFlags)
{
    const CNetAddr ip4("203.0.113.1");
    const CNetAddr ip6 = FromBytes(IP6_LOCAL);
    EXPECT_FALSE(IsReachable(ip4));
    SetReachable(NET_IP6);
    EXPECT_TRUE(IsReachable(ip4));
    EXPECT_TRUE(IsReachable(ip6));
    SetReachable(NET_IP6, false);
    EXPECT_TRUE(IsReachable(ip4));
    EXPECT_FALSE(IsReachable(ip6));

    SetLimited(NET_IP4);
    EXPECT_TRUE(IsLimited(ip4));
    EXPECT_FALSE(IsReachable(ip4));
    SetLimited(NET_IP4, false);
    SetLimited(NET_UNROUTED);
    EXPECT_FALSE(IsLimited(NET_UNROUTED));

    // Adding an address marks its network reachable.
    SetReachable(NET_IP4, false);
    ASSERT_TRUE(AddLocal(CService("203.0.113.3", 1), LOCAL_SCORE_BIND));
    EXPECT_TRUE(IsReachable(ip4));
}

// A new local address is queued once for each handshaken peer.
TEST_F(PeerTest, AdvertizeLocalQueuesNewAddressesForHandshakenPeers)
{
    CNode* pnodeReady = AddPeer(1);
    Handshake(pnodeReady);
    CNode* pnodeNew = AddPeer(2);

    ASSERT_TRUE(AddLocal(CService("203.0.113.60", 17020), LOCAL_SCORE_MANUAL));
    AdvertizeLocal(); // unchanged: not queued again
    {
        LOCK(pnodeReady->cs_addrQueue);
        ASSERT_EQ(pnodeReady->vAddrQueue.size(), 1u);
        EXPECT_EQ(pnodeReady->vAddrQueue[0].ToString(), "203.0.113.60:17020");
        EXPECT_EQ(pnodeReady->addrLocalSeen.ToString(), "203.0.113.60:17020");
    }
    {
        LOCK(pnodeNew->cs_addrQueue);
        EXPECT_TRUE(pnodeNew->vAddrQueue.empty());
    }
    Send(pnodeReady, true);
    const std::vector<SentMessage> vSent = TakeSent(pnodeReady);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"addr"});
    std::vector<CAddress> vAddr;
    CDataStream ss = vSent[0].Payload();
    ss >> vAddr;
    ASSERT_EQ(vAddr.size(), 1u);
    EXPECT_EQ(vAddr[0].ToString(), "203.0.113.60:17020");
}

// Local addresses change on other threads while the message handler
// trickles the same peers' address queues; both keep their own lock.
TEST_F(PeerTest, AdvertizingFromAnotherThreadWhileSending)
{
    std::vector<CNode*> vPeers;
    for (int i = 1; i <= 3; i++) {
        vPeers.push_back(AddPeer(i));
        Handshake(vPeers.back());
    }
    std::atomic<bool> fStop{false};
    std::thread advertizer([&] {
        for (int i = 0; i < 200 && !fStop; i++)
            AddLocal(CService(("198.51.100." + std::to_string(i % 250 + 1)).c_str(), 17020), LOCAL_SCORE_MANUAL);
    });
    for (int nPass = 0; nPass < 200; nPass++)
        for (CNode* pnode : vPeers) {
            Send(pnode, nPass % 2 == 0);
            TakeSent(pnode);
        }
    fStop = true;
    advertizer.join();
    for (CNode* pnode : vPeers) {
        LOCK(pnode->cs_addrQueue);
        EXPECT_LE(pnode->vAddrQueue.size(), MAX_ADDR_QUEUE);
    }
}
