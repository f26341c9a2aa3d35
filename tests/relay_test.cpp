// Outgoing messages and relay: the bounded sets, the request schedule, the
// keep-alive ping, address and inventory trickles, due requests, the daily
// announcement of our address and the relay store.
#include "net_fixture.h"

#include "net/mruset.h"

#include <algorithm>

namespace {

CInv TxItem(uint64_t n) { return CInv(INV_TX, uint256(n) << 64 | uint256(n * 7919)); }

// The addresses of an "addr" payload, sent at the peer's version.
std::vector<CAddress> AddressesOf(const SentMessage& msg)
{
    std::vector<CAddress> vAddr;
    CDataStream ss = msg.Payload();
    ss >> vAddr;
    return vAddr;
}

} // namespace

TEST(MrusetTest, ForgetsTheOldestKeyFirst)
{
    mruset<int> set(3);
    for (int i : {1, 2, 3, 4})
        EXPECT_TRUE(set.insert(i).second);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{2, 3, 4}));
    EXPECT_FALSE(set.insert(2).second); // not refreshed: still the oldest
    set.insert(5);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), (std::vector<int>{3, 4, 5}));
    set.capacity(1);
    EXPECT_EQ(std::vector<int>(set.begin(), set.end()), std::vector<int>{5});

    mruset<int> unbounded(0);
    for (int i = 0; i < 5000; i++)
        unbounded.insert(i);
    EXPECT_EQ(unbounded.size(), 5000u);
}

TEST(AskedForMapTest, DropsTheOldestTimeWhenFull)
{
    CAskedForMap map(3);
    map.Set(TxItem(1), 50);
    map.Set(TxItem(2), 10);
    map.Set(TxItem(3), 90);
    map.Set(TxItem(2), 60); // updated: no longer the oldest
    map.Set(TxItem(4), 70);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.count(TxItem(1)), 0u);
    EXPECT_EQ(map.Get(TxItem(2)), 60);
    EXPECT_EQ(map.Get(TxItem(1)), 0);
    map.Erase(TxItem(3));
    map.Erase(TxItem(3));
    EXPECT_EQ(map.size(), 2u);
}

// The first announcer is asked at once (a second in the past), each further
// one two minutes after the one before; an item scheduled already for a
// peer is not scheduled twice; the schedule is bounded.
TEST_F(PeerTest, AskForSpacesAnnouncersTwoMinutesApart)
{
    const int64_t T = 1700000000;
    SetMockTime(T);
    std::vector<CNode*> vPeers = {AddPeer(1), AddPeer(2), AddPeer(3)};
    LOCK(cs_main);
    const CInv inv = TxItem(1);
    for (CNode* pnode : vPeers)
        pnode->AskFor(inv);
    vPeers[0]->AskFor(inv);
    const int64_t vExpected[] = {(T - 1) * 1000000, (T + 119) * 1000000, (T + 239) * 1000000};
    for (size_t i = 0; i < vPeers.size(); i++) {
        ASSERT_EQ(vPeers[i]->mapAskSchedule.size(), 1u);
        EXPECT_EQ(vPeers[i]->mapAskSchedule.begin()->first, vExpected[i]);
    }
    EXPECT_EQ(mapAlreadyAskedFor.Get(inv), vExpected[2]);

    // Request times handed out in one second still increase.
    vPeers[0]->AskFor(TxItem(2));
    EXPECT_EQ(vPeers[0]->mapAskSchedule.rbegin()->first, (T - 1) * 1000000 + 3);

    for (uint64_t n = 3; vPeers[1]->mapAskSchedule.size() < MAX_ASK_SCHEDULE; n++)
        vPeers[1]->AskFor(TxItem(n));
    vPeers[1]->AskFor(TxItem(999999999));
    EXPECT_EQ(vPeers[1]->mapAskSchedule.size(), MAX_ASK_SCHEDULE);
    EXPECT_EQ(vPeers[1]->setAskScheduled.count(TxItem(999999999)), 0u);
}

TEST_F(PeerTest, NothingIsSentBeforeTheVersion)
{
    SetMockTime(1700000000);
    RegisterWallet(&m_netWallet);
    CNode* pnode = AddPeer();
    pnode->nLastSendTime = 1700000000 - 5000;
    pnode->PushAddress(PeerAddress(99));
    Send(pnode, true);
    ResendWalletTransactionsIfDue({pnode});
    EXPECT_TRUE(TakeSent(pnode).empty());
    EXPECT_EQ(m_netWallet.nResends, 0);

    Handshake(pnode);
    Send(pnode, false);
    EXPECT_EQ(m_netWallet.nResends, 0); // sending never rebroadcasts
    ResendWalletTransactionsIfDue({pnode});
    EXPECT_EQ(m_netWallet.nResends, 1);
}

// Idle for more than 1800 s with nothing waiting: a ping, with the nonce 0
// for peers above NONCE_PING_VERSION.
TEST_F(PeerTest, KeepAlivePingAfterMoreThan1800Seconds)
{
    const int64_t T = 1700000000;
    struct Case {
        int32_t nVersion;
        std::string strPayload;
    };
    const Case cases[] = {{60001, std::string(8, '\0')}, {60000, ""}, {209, ""}};
    int nHost = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nVersion);
        SetMockTime(T);
        CNode* pnode = AddPeer(nHost++);
        Handshake(pnode, c.nVersion);
        pnode->nLastSendTime = T;
        SetMockTime(T + 1800);
        Send(pnode, false);
        EXPECT_TRUE(TakeSent(pnode).empty());
        SetMockTime(T + 1801);
        pnode->PushMessage("verack"); // something waiting: no ping
        Send(pnode, false);
        EXPECT_EQ(Commands(TakeSent(pnode)), std::vector<std::string>{"verack"});
        Send(pnode, false);
        const std::vector<SentMessage> vSent = TakeSent(pnode);
        ASSERT_EQ(Commands(vSent), std::vector<std::string>{"ping"});
        EXPECT_EQ(vSent[0].strPayload, c.strPayload);
    }
}

// Queued addresses leave only on a trickle pass, in batches of 1000, each
// address once; the known set and the queue are bounded.
TEST_F(PeerTest, AddressTrickleInBatchesOf1000)
{
    CNode* pnode = AddPeer();
    Handshake(pnode);
    for (int i = 0; i < 2500; i++)
        pnode->PushAddress(CAddress(CService(("198.51." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)).c_str(), 17020)));
    Send(pnode, false);
    EXPECT_TRUE(TakeSent(pnode).empty());
    Send(pnode, true);
    const std::vector<SentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(Commands(vSent), (std::vector<std::string>{"addr", "addr", "addr"}));
    EXPECT_EQ(AddressesOf(vSent[0]).size(), 1000u);
    EXPECT_EQ(AddressesOf(vSent[1]).size(), 1000u);
    EXPECT_EQ(AddressesOf(vSent[2]).size(), 500u);

    // Known now: not queued again. Invalid addresses never are.
    pnode->PushAddress(CAddress(CService("198.51.0.1", 17020)));
    pnode->PushAddress(CAddress());
    {
        LOCK(pnode->cs_addrQueue);
        EXPECT_TRUE(pnode->vAddrQueue.empty());
    }

    for (int i = 0; i < 6000; i++)
        pnode->PushAddress(CAddress(CService(("192.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1)).c_str(), 17020)));
    {
        LOCK(pnode->cs_addrQueue);
        EXPECT_EQ(pnode->vAddrQueue.size(), MAX_ADDR_QUEUE);
    }
    Send(pnode, true);
    LOCK(pnode->cs_addrQueue);
    EXPECT_EQ(pnode->setAddrSeen.size(), MAX_ADDR_SEEN);
}

// Blocks are announced at once; about three transactions in four wait for
// a trickle pass, and the wallet's own always do. An item the peer knows is
// never announced.
TEST_F(PeerTest, InventoryTrickleRules)
{
    CNode* pnodeA = AddPeer(1);
    CNode* pnodeB = AddPeer(2);
    Handshake(pnodeA);
    Handshake(pnodeB);
    std::vector<CInv> vTx;
    for (uint64_t n = 1; n <= 400; n++)
        vTx.push_back(TxItem(n));
    const CInv invBlock(INV_BLOCK, uint256(77));
    for (CNode* pnode : {pnodeA, pnodeB}) {
        pnode->PushInventory(invBlock);
        for (const CInv& inv : vTx)
            pnode->PushInventory(inv);
    }

    Send(pnodeA, false);
    const std::vector<CInv> vAtOnce = ItemsOf(TakeSent(pnodeA), "inv");
    ASSERT_FALSE(vAtOnce.empty());
    EXPECT_EQ(vAtOnce[0], invBlock);
    EXPECT_GT(vAtOnce.size(), 1u + 50u);
    EXPECT_LT(vAtOnce.size(), 1u + 150u);
    Send(pnodeA, true);
    EXPECT_EQ(ItemsOf(TakeSent(pnodeA), "inv").size() + vAtOnce.size(), vTx.size() + 1);

    // The wallet's own transactions wait even when their hash would not.
    RegisterWallet(&m_netWallet);
    for (size_t i = 1; i < vAtOnce.size(); i++) {
        m_netWallet.setHeld.insert(vAtOnce[i].hashItem);
        if (i % 2 == 0)
            m_netWallet.setSentByMe.insert(vAtOnce[i].hashItem);
    }
    Send(pnodeB, false);
    std::vector<CInv> vExpected{invBlock};
    for (size_t i = 1; i < vAtOnce.size(); i++)
        if (i % 2 == 1)
            vExpected.push_back(vAtOnce[i]);
    EXPECT_EQ(ItemsOf(TakeSent(pnodeB), "inv"), vExpected);

    pnodeB->PushInventory(invBlock);
    pnodeB->AddInventoryKnown(TxItem(5000));
    pnodeB->PushInventory(TxItem(5000));
    Send(pnodeB, true);
    const std::vector<CInv> vRest = ItemsOf(TakeSent(pnodeB), "inv");
    EXPECT_EQ(std::count(vRest.begin(), vRest.end(), invBlock), 0);
    EXPECT_EQ(std::count(vRest.begin(), vRest.end(), TxItem(5000)), 0);
    EXPECT_EQ(vRest.size() + vExpected.size(), vTx.size() + 1);
}

// A peer that is never sent to holds at most MAX_INV_QUEUE items waiting.
TEST_F(PeerTest, InventoryQueueIsBounded)
{
    CNode* pnode = AddPeer();
    for (uint64_t n = 1; n <= MAX_INV_QUEUE + 10; n++)
        pnode->PushInventory(TxItem(n));
    LOCK(pnode->cs_invQueue);
    EXPECT_EQ(pnode->vInvQueue.size(), MAX_INV_QUEUE);
    EXPECT_EQ(pnode->vInvQueue.back(), TxItem(MAX_INV_QUEUE));
}

// Due requests go out as "getdata" in batches of 1000; items that arrived
// meanwhile are dropped without a request.
TEST_F(PeerTest, DueRequestsAreSentUnlessAlreadyHad)
{
    ImportMainTo(3);
    const int64_t T = 1700000000;
    SetMockTime(T);
    CNode* pnode = AddPeer();
    Handshake(pnode);
    {
        LOCK(cs_main);
        for (uint64_t n = 1; n <= 2500; n++)
            pnode->AskFor(TxItem(n));
        pnode->AskFor(CInv(INV_BLOCK, m_main[2].GetHash())); // known meanwhile
        // Another peer's announcement makes this one due two minutes later.
        mapAlreadyAskedFor.Set(TxItem(9999), T * 1000000);
        pnode->AskFor(TxItem(9999));
    }
    Send(pnode, false);
    const std::vector<SentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(Commands(vSent), (std::vector<std::string>{"getdata", "getdata", "getdata"}));
    const std::vector<CInv> vRequested = ItemsOf(vSent, "getdata");
    EXPECT_EQ(vRequested.size(), 2500u);
    EXPECT_EQ(std::count(vRequested.begin(), vRequested.end(), TxItem(9999)), 0);
    LOCK(cs_main);
    EXPECT_EQ(mapAlreadyAskedFor.Get(TxItem(1)), T * 1000000);
    EXPECT_EQ(pnode->mapAskSchedule.size(), 1u);
    EXPECT_EQ(pnode->setAskScheduled.size(), 1u);
}

// Once a day outside the initial download every peer is told our address,
// and from the second time on may hear every address again.
TEST_F(PeerTest, DailyAnnouncementOfOurAddress)
{
    ImportMainTo(10);
    const int64_t T = m_main[10].nTime + 600;
    SetMockTime(T);
    {
        LOCK(cs_main);
        ResetInitialBlockDownloadForTest();
    }
    CNode* pnodeA = AddPeer(1);
    CNode* pnodeB = AddPeer(2);
    Handshake(pnodeA);
    Handshake(pnodeB);
    ASSERT_TRUE(AddLocal(CService("203.0.113.80", 17020), LOCAL_SCORE_MANUAL));
    Send(pnodeA, true);
    Send(pnodeB, true);
    for (CNode* pnode : {pnodeA, pnodeB}) {
        const std::vector<SentMessage> vSent = TakeSent(pnode);
        ASSERT_EQ(Commands(vSent), std::vector<std::string>{"addr"});
        EXPECT_EQ(AddressesOf(vSent[0])[0].ToString(), "203.0.113.80:17020");
    }
    pnodeA->AddAddressKnown(PeerAddress(50));

    SetMockTime(T + 86400);
    Send(pnodeA, true);
    EXPECT_TRUE(TakeSent(pnodeA).empty());
    SetMockTime(T + 86401);
    Send(pnodeA, true);
    EXPECT_EQ(Commands(TakeSent(pnodeA)), std::vector<std::string>{"addr"});
    LOCK(pnodeA->cs_addrQueue);
    EXPECT_EQ(pnodeA->setAddrSeen.count(PeerAddress(50)), 0u);
}

// A relayed transaction is announced to every peer and served from the
// relay store for 900 s; the first relay call after that forgets it.
TEST_F(PeerTest, RelayStoreServesForFifteenMinutes)
{
    ImportMainTo(2);
    const int64_t T = 1700000000;
    SetMockTime(T);
    CNode* pnodeA = AddPeer(1);
    CNode* pnodeB = AddPeer(2);
    Handshake(pnodeA);
    Handshake(pnodeB);
    const CTransaction tx = SpendTo(m_main[1].vtx[0], 0, 1, 500);
    const CInv inv(INV_TX, tx.GetHash());
    RelayMessage(inv, tx);
    for (CNode* pnode : {pnodeA, pnodeB}) {
        LOCK(pnode->cs_invQueue);
        EXPECT_EQ(pnode->vInvQueue, std::vector<CInv>{inv});
    }
    CDataStream ssTx(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssTx << tx;

    const std::string strGetData = Frame("getdata", std::vector<CInv>{inv});
    SetMockTime(T + 900);
    RelayMessage(TxItem(1), CDataStream(SERIAL_NETWORK, PROTOCOL_VERSION));
    Feed(pnodeA, strGetData);
    std::vector<SentMessage> vSent = TakeSent(pnodeA);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"tx"});
    EXPECT_EQ(vSent[0].strPayload, ssTx.str());

    SetMockTime(T + 901);
    RelayMessage(TxItem(2), CDataStream(SERIAL_NETWORK, PROTOCOL_VERSION));
    Feed(pnodeA, strGetData);
    EXPECT_TRUE(TakeSent(pnodeA).empty());
    LOCK(cs_mapRelay);
    EXPECT_EQ(mapRelay.count(inv), 0u);
    EXPECT_EQ(mapRelay.count(TxItem(1)), 1u);
}
