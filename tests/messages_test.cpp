// Incoming message handling: the version gate and the handshake, address
// gossip and its relay choice, inventory, "getdata" (within the send buffer
// limit), "getblocks" and "getheaders" over a synthetic chain, transactions
// and orphans, "checkorder", "ping" and the refusals with their scores.
#include "net_fixture.h"

#include "chain_state_fixture.h"
#include "crypto/key.h"
#include "primitives/script.h"
#include "util/strencodings.h"

#include <functional>

namespace {

// The wallet transaction record "checkorder" carries (its fields in order).
std::string OrderRecord(const CTransaction& tx)
{
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << CMerkleTx(tx) << std::vector<CMerkleTx>() << std::map<std::string, std::string>()
       << std::vector<std::pair<std::string, std::string>>() << static_cast<uint32_t>(0) << static_cast<uint32_t>(0)
       << static_cast<uint8_t>(0) << static_cast<uint8_t>(0);
    return ss.str();
}

// nCount addresses (up to 62,500 distinct) with the seen time nTime.
std::vector<CAddress> FreshAddresses(int nCount, int64_t nTime, const std::string& strPrefix = "198.51.")
{
    std::vector<CAddress> vAddr;
    for (int i = 0; i < nCount; i++) {
        const std::string strIP = strPrefix + std::to_string(100 + i / 250) + "." + std::to_string(1 + i % 250);
        CAddress addr(CService(strIP.c_str(), 17020));
        addr.nSeenTime = static_cast<uint32_t>(nTime);
        vAddr.push_back(addr);
    }
    return vAddr;
}

bool Queued(CNode* pnode, const CAddress& addr)
{
    LOCK(pnode->cs_addrQueue);
    for (const CAddress& a : pnode->vAddrQueue)
        if (static_cast<const CService&>(a) == addr)
            return true;
    return false;
}

} // namespace

// Refusals: each message alone on a peer, with the score it costs, the
// line it logs and whether the peer is to be dropped.
TEST_F(PeerTest, RefusalsAndTheirScores)
{
    struct Case {
        const char* pszName;
        bool fHandshake;
        std::function<std::string(CNode*)> fnBytes;
        int nScore;
        std::string strLog;
        bool fDisconnect;
    };
    const std::vector<Case> cases = {
        {"verack before version", false, [](CNode*) { return Frame("verack"); }, 1,
         "ProcessMessage(verack, 0 bytes) FAILED\n", false},
        {"ping before version", false, [](CNode*) { return Frame("ping", static_cast<uint64_t>(5)); }, 1,
         "ProcessMessage(ping, 8 bytes) FAILED\n", false},
        {"second version", true,
         [](CNode* pnode) { return VersionMessage(PROTOCOL_VERSION, pnode->addrPeer); }, 1,
         "ProcessMessage(version, ", false},
        {"obsolete version", false, [](CNode* pnode) { return VersionMessage(208, pnode->addrPeer); }, 0,
         "using obsolete version 208; disconnecting\n", true},
        {"addr of 1001", true,
         [](CNode*) { return Frame("addr", FreshAddresses(1001, GetAdjustedTime())); }, 20,
         "ERROR: message addr size() = 1001\n", false},
        {"inv of 50001", true,
         [](CNode*) { return Frame("inv", std::vector<CInv>(50001, CInv(INV_TX, uint256(1)))); }, 20,
         "ERROR: message inv size() = 50001\n", false},
        {"getdata of 50001", true,
         [](CNode*) { return Frame("getdata", std::vector<CInv>(50001, CInv(INV_TX, uint256(1)))); }, 20,
         "ERROR: message getdata size() = 50001\n", false},
        {"transaction without inputs", true, [](CNode*) {
             CTransaction tx;
             tx.vout.emplace_back(1, CScript());
             return Frame("tx", tx);
         },
         10, "ERROR: CTransaction::CheckTransaction() : vin empty\n", false},
    };
    int nHost = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CNode* pnode = AddPeer(nHost++);
        if (c.fHandshake)
            Handshake(pnode);
        NewLog();
        Feed(pnode, c.fnBytes(pnode));
        EXPECT_EQ(pnode->nMisbehaviorScore.load(), c.nScore);
        EXPECT_TRUE(Contains(NewLog(), c.strLog));
        EXPECT_EQ(pnode->fDisconnectRequested.load(), c.fDisconnect);
    }
}

// The version message: the stored fields, the replies, the optional tail,
// the old version 10300, and a connection to ourselves.
TEST_F(PeerTest, VersionHandshake)
{
    ImportMainTo(0);
    CNode* pnodeOut = AddPeer(1, false);
    TakeSent(pnodeOut);
    Feed(pnodeOut, VersionMessage(PROTOCOL_VERSION, pnodeOut->addrPeer, 1234, 99));
    EXPECT_EQ(Commands(TakeSent(pnodeOut)), (std::vector<std::string>{"verack", "getaddr", "getblocks"}));
    EXPECT_EQ(pnodeOut->nPeerStartHeight.load(), 1234);
    EXPECT_TRUE(pnodeOut->fHandshakeDone);
    {
        LOCK(pnodeOut->cs_dsSend);
        EXPECT_EQ(pnodeOut->dsSend.GetVersion(), PROTOCOL_VERSION);
    }
    EXPECT_EQ(pnodeOut->dsRecv.GetVersion(), MIN_PEER_VERSION);
    Feed(pnodeOut, Frame("verack"));
    EXPECT_EQ(pnodeOut->dsRecv.GetVersion(), PROTOCOL_VERSION);
    EXPECT_TRUE(Contains(Log(), "receive version message: version 60003, blocks=1234, us=[0:0:0:0:0:0:0:0]:0, them=203.0.113.1:17020, "
                                "peer=203.0.113.1:17020\n"));

    // Only the four required fields: nonce 1 (no self test), no
    // sub-version, start height -1; an inbound peer gets our version now.
    CNode* pnodeIn = AddPeer(2, true);
    Feed(pnodeIn, FrameAt(MIN_PEER_VERSION, "version", static_cast<int32_t>(10300), SERVICE_FULL_NODE,
                          static_cast<int64_t>(GetTime()), CAddress()));
    EXPECT_EQ(pnodeIn->nPeerVersion.load(), 300);
    EXPECT_EQ(pnodeIn->nPeerStartHeight.load(), -1);
    EXPECT_FALSE(pnodeIn->fDisconnectRequested);
    EXPECT_EQ(Commands(TakeSent(pnodeIn)), (std::vector<std::string>{"version", "verack"}));

    // Our own nonce: a connection to ourselves, dropped without a verack.
    CNode* pnodeSelf = AddPeer(3, false);
    TakeSent(pnodeSelf);
    Feed(pnodeSelf, VersionMessage(PROTOCOL_VERSION, pnodeSelf->addrPeer, 0, nLocalHostNonce));
    EXPECT_TRUE(pnodeSelf->fDisconnectRequested);
    EXPECT_TRUE(TakeSent(pnodeSelf).empty());
    EXPECT_TRUE(Contains(Log(), "connected to self at 203.0.113.3:17020, disconnecting\n"));
}

TEST_F(PeerTest, DroppedReceivesAreNotHandled)
{
    mapArgs["-dropmessagestest"] = "0";
    CNode* pnode = AddPeer(1, true);
    Feed(pnode, VersionMessage(PROTOCOL_VERSION, pnode->addrPeer));
    EXPECT_EQ(pnode->nPeerVersion.load(), 0);
    EXPECT_TRUE(Contains(Log(), "dropmessagestest DROPPING RECV MESSAGE\n"));
}

// fAwaitingAddr (set with our "getaddr") stays through an "addr" of 1000
// entries and ends with a shorter one; an unknown time becomes five days
// ago; old or long lists are stored but not relayed.
TEST_F(PeerTest, AddrListsAndTheirTimes)
{
    SetReachable(NET_IP4);
    CNode* pnode = AddPeer(1, false);
    TakeSent(pnode);
    Feed(pnode, VersionMessage(PROTOCOL_VERSION, pnode->addrPeer) + Frame("verack"));
    auto fnAwaiting = [&] {
        LOCK(cs_main);
        return pnode->fAwaitingAddr;
    };
    ASSERT_TRUE(fnAwaiting());
    Feed(pnode, Frame("addr", FreshAddresses(1000, GetAdjustedTime())));
    EXPECT_TRUE(fnAwaiting());
    EXPECT_GT(addrman.size(), 0);
    Feed(pnode, Frame("addr", FreshAddresses(999, GetAdjustedTime(), "192.0.")));
    EXPECT_FALSE(fnAwaiting());
    EXPECT_EQ(pnode->nMisbehaviorScore.load(), 0);

    // Not awaiting any more: only fresh short lists relay. An unknown time
    // is five days ago.
    ResetNetworkState();
    SetReachable(NET_IP4);
    CNode* pnodeOther = AddPeer(2);
    Handshake(pnodeOther);
    const std::vector<CAddress> vOld = FreshAddresses(1, 0, "203.0.");
    const std::vector<CAddress> vEleven = FreshAddresses(11, GetAdjustedTime(), "192.0.");
    Feed(pnode, Frame("addr", vOld));
    Feed(pnode, Frame("addr", vEleven));
    EXPECT_FALSE(Queued(pnodeOther, vOld[0]));
    for (const CAddress& addr : vEleven)
        EXPECT_FALSE(Queued(pnodeOther, addr));
    EXPECT_EQ(addrman.size(), 1 + 12); // the other peer's own address, then these
    const std::vector<CAddress> vTen = FreshAddresses(10, GetAdjustedTime(), "198.18.");
    Feed(pnode, Frame("addr", vTen));
    EXPECT_TRUE(Queued(pnodeOther, vTen[0]));

    // A one-shot peer is dropped after its addresses.
    pnodeOther->fOneShotConn = true;
    Feed(pnodeOther, Frame("addr", FreshAddresses(2, GetAdjustedTime(), "198.19.")));
    EXPECT_TRUE(pnodeOther->fDisconnectRequested);
}

// A fresh address of a short list goes to the one or two peers (the
// sender among the candidates) whose keys are smallest; the choice stays the
// same through the day and changes with it.
TEST_F(PeerTest, AddressRelayTargetsStableForADay)
{
    std::vector<CNode*> vPeers;
    for (int i = 1; i <= 6; i++) {
        vPeers.push_back(AddPeer(i));
        Handshake(vPeers.back());
    }
    CNode* pnodeOld = AddPeer(9); // below ADDR_TIME_VERSION: never a target
    Handshake(pnodeOld, 31401);

    // A time at which no address of the list changes its day within an hour.
    const std::vector<CAddress> vProbe = FreshAddresses(10, 0);
    int64_t T = 1700000000;
    auto fnQuiet = [&](int64_t nTime) {
        for (const CAddress& addr : vProbe)
            if ((static_cast<uint64_t>(nTime) + addr.GetHash()) % 86400 > 86400 - 3600)
                return false;
        return true;
    };
    while (!fnQuiet(T))
        T += 600;

    auto fnTargets = [&](int64_t nTime, bool fReachable) {
        SetMockTime(nTime);
        SetReachable(NET_IP4, fReachable);
        for (CNode* pnode : vPeers) {
            LOCK(pnode->cs_addrQueue);
            pnode->vAddrQueue.clear();
            pnode->setAddrSeen.clear();
        }
        Feed(vPeers[0], Frame("addr", FreshAddresses(10, GetAdjustedTime())));
        std::vector<std::vector<int>> vTargets;
        for (const CAddress& addr : vProbe) {
            std::vector<int> vTo;
            for (size_t i = 0; i < vPeers.size(); i++)
                if (Queued(vPeers[i], addr))
                    vTo.push_back(static_cast<int>(i));
            EXPECT_FALSE(Queued(pnodeOld, addr));
            vTargets.push_back(vTo);
        }
        return vTargets;
    };

    const auto vUnreachable = fnTargets(T, false);
    for (const auto& vTo : vUnreachable)
        EXPECT_LE(vTo.size(), 1u); // none when the sender itself was chosen
    const auto vReachable = fnTargets(T, true);
    size_t nQueued = 0;
    for (const auto& vTo : vReachable) {
        EXPECT_GE(vTo.size(), 1u);
        EXPECT_LE(vTo.size(), 2u);
        nQueued += vTo.size();
    }
    EXPECT_GT(nQueued, 10u);
    EXPECT_EQ(fnTargets(T + 3000, true), vReachable);
    EXPECT_NE(fnTargets(T + 5 * 86400, true), vReachable);
}

// "getblocks" announces at most 500 blocks after the locator's match; the
// request for the last of them is answered with an "inv" of our best block,
// so the peer asks again from there.
TEST_F(PeerTest, GetBlocksAnnouncesInBatchesOf500)
{
    ChainStateGuard guard;
    const std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(1201));
    {
        LOCK(cs_main);
        hashBestChain = vChain.back()->GetBlockHash();
    }
    CNode* pnode = AddPeer();
    Handshake(pnode);
    NewLog();

    Feed(pnode, Frame("getblocks", CBlockLocator(), uint256(0)));
    {
        LOCK(pnode->cs_invQueue);
        ASSERT_EQ(pnode->vInvQueue.size(), 500u);
        EXPECT_EQ(pnode->vInvQueue.front(), CInv(INV_BLOCK, vChain[1]->GetBlockHash()));
        EXPECT_EQ(pnode->vInvQueue.back(), CInv(INV_BLOCK, vChain[500]->GetBlockHash()));
        pnode->vInvQueue.clear();
    }
    const std::string strLog = NewLog();
    EXPECT_TRUE(Contains(strLog, "getblocks 1 to 00000000000000000000 limit 500\n"));
    EXPECT_TRUE(Contains(strLog, "  getblocks stopping at limit 500 " +
                                     vChain[500]->GetBlockHash().ToShortString(20) + "\n"));
    {
        LOCK(cs_main);
        EXPECT_EQ(pnode->hashContinueBlock, vChain[500]->GetBlockHash());
    }

    Feed(pnode, Frame("getdata", std::vector<CInv>{CInv(INV_BLOCK, vChain[500]->GetBlockHash())}));
    const std::vector<SentMessage> vSent = TakeSent(pnode);
    EXPECT_EQ(ItemsOf(vSent, "inv"), std::vector<CInv>{CInv(INV_BLOCK, vChain[1200]->GetBlockHash())});
    {
        LOCK(cs_main);
        EXPECT_EQ(pnode->hashContinueBlock, uint256(0));
    }

    // From a match in the middle, up to the stop hash.
    Feed(pnode, Frame("getblocks", CBlockLocator({vChain[700]->GetBlockHash()}), vChain[750]->GetBlockHash()));
    LOCK(pnode->cs_invQueue);
    ASSERT_EQ(pnode->vInvQueue.size(), 49u);
    EXPECT_EQ(pnode->vInvQueue.front(), CInv(INV_BLOCK, vChain[701]->GetBlockHash()));
    EXPECT_TRUE(Contains(NewLog(), "  getblocks stopping at 750 "));
}

TEST_F(PeerTest, GetHeadersAnswers)
{
    ImportMainTo(42);
    CNode* pnode = AddPeer();
    Handshake(pnode);

    // An empty locator names one block by the stop hash; an unknown one gets
    // no answer.
    Feed(pnode, Frame("getheaders", CBlockLocator(), uint256(12345)));
    EXPECT_TRUE(TakeSent(pnode).empty());
    Feed(pnode, Frame("getheaders", CBlockLocator(), m_main[7].GetHash()));
    std::vector<SentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"headers"});
    std::vector<CBlock> vHeaders;
    CDataStream ss = vSent[0].Payload();
    ss >> vHeaders;
    ASSERT_EQ(vHeaders.size(), 1u);
    EXPECT_EQ(vHeaders[0].GetHash(), m_main[7].GetHash());
    EXPECT_TRUE(vHeaders[0].vtx.empty());
    EXPECT_EQ(vSent[0].strPayload.size(), 1u + 81u);

    // After the match, up to and including the stop block.
    Feed(pnode, Frame("getheaders", CBlockLocator({m_main[10].GetHash()}), m_main[20].GetHash()));
    vSent = TakeSent(pnode);
    ss = vSent.at(0).Payload();
    ss >> vHeaders;
    ASSERT_EQ(vHeaders.size(), 10u);
    EXPECT_EQ(vHeaders.front().GetHash(), m_main[11].GetHash());
    EXPECT_EQ(vHeaders.back().GetHash(), m_main[20].GetHash());
}

// Announced items: an unknown one is requested, an orphan's chain is asked
// for, the last known block makes the peer send what follows it, unknown
// types count as known; every item reaches the wallets.
TEST_F(PeerTest, InventoryAnnouncements)
{
    ImportMainTo(20);
    RegisterWallet(&m_netWallet);
    CNode* pnode = AddPeer();
    Handshake(pnode);
    {
        LOCK(cs_main);
        ASSERT_TRUE(ProcessBlock(&m_main[25])); // parked: 21..24 missing
    }
    const CInv invNew(INV_TX, uint256(4242));
    const CInv invOrphan(INV_BLOCK, m_main[25].GetHash());
    const CInv invKnown(INV_BLOCK, m_main[15].GetHash());
    const CInv invOdd(5, uint256(7));
    Feed(pnode, Frame("inv", std::vector<CInv>{invNew, invOdd, invOrphan, invKnown}));

    const std::vector<SentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(Commands(vSent), (std::vector<std::string>{"getblocks", "getblocks"}));
    CBlockLocator locator;
    uint256 hashStop;
    CDataStream ss = vSent[0].Payload();
    ss >> locator >> hashStop;
    EXPECT_EQ(hashStop, m_main[25].GetHash()); // the orphan is its own root
    EXPECT_EQ(locator.vLocatorHashes.front(), m_main[20].GetHash());
    ss = vSent[1].Payload();
    ss >> locator >> hashStop;
    EXPECT_EQ(locator.vLocatorHashes.front(), m_main[15].GetHash());
    EXPECT_EQ(hashStop, uint256(0));

    LOCK(cs_main);
    EXPECT_EQ(std::vector<CInv>(pnode->setAskScheduled.begin(), pnode->setAskScheduled.end()),
              std::vector<CInv>{invNew});
    EXPECT_EQ(m_netWallet.vInventory,
              (std::vector<uint256>{invNew.hashItem, invOdd.hashItem, invOrphan.hashItem, invKnown.hashItem}));
}

// A "getdata" of one entry of unknown type ends in the exception report;
// with two such entries nothing happens.
TEST_F(PeerTest, GetDataOfUnknownTypes)
{
    CNode* pnode = AddPeer();
    Handshake(pnode);
    NewLog();
    Feed(pnode, Frame("getdata", std::vector<CInv>{CInv(9, uint256(1))}));
    std::string strLog = NewLog();
    EXPECT_TRUE(Contains(strLog, "CInv::GetCommand() : type=9 unknown type"));
    EXPECT_TRUE(Contains(strLog, "ProcessMessages()"));
    EXPECT_TRUE(Contains(strLog, "ProcessMessage(getdata, 37 bytes) FAILED\n"));
    Feed(pnode, Frame("getdata", std::vector<CInv>{CInv(9, uint256(1)), CInv(9, uint256(2))}));
    strLog = NewLog();
    EXPECT_EQ(strLog, "received getdata (2 invsz)\n");
    EXPECT_TRUE(TakeSent(pnode).empty());
    SetMiscWarning("");
}

// With -maxsendbuffer=10 a "getdata" of 1000 blocks is answered in passes:
// each leaves at most the limit plus one block waiting, all arrive in order,
// and the peer's next message waits until they have.
TEST_F(PeerTest, GetDataHonoursTheSendLimit)
{
    ImportMainTo(42);
    mapArgs["-maxsendbuffer"] = "10";
    CNode* pnode = AddPeer();
    Handshake(pnode, 60001);
    std::vector<CInv> vRequest;
    size_t nLargest = 0;
    for (int i = 0; i < 1000; i++) {
        const CBlock& block = m_main[1 + i % 42];
        vRequest.emplace_back(INV_BLOCK, block.GetHash());
        nLargest = std::max(nLargest, GetSerializeSize(block, SERIAL_NETWORK, PROTOCOL_VERSION) + 24);
    }
    Feed(pnode, Frame("getdata", vRequest) + Frame("ping", static_cast<uint64_t>(77)));

    std::vector<uint256> vDelivered;
    int nPasses = 0;
    bool fPong = false;
    while (!fPong && nPasses < 2000) {
        nPasses++;
        EXPECT_LE(pnode->SendQueueSize(), 10000 + nLargest);
        for (const SentMessage& msg : TakeSent(pnode)) {
            if (msg.strCommand == "pong") {
                fPong = true;
                EXPECT_EQ(vDelivered.size(), 1000u);
                continue;
            }
            ASSERT_EQ(msg.strCommand, "block");
            CBlock block;
            CDataStream ss = msg.Payload();
            ss >> block;
            vDelivered.push_back(block.GetHash());
        }
        Feed(pnode, "");
    }
    EXPECT_TRUE(fPong);
    EXPECT_GT(nPasses, 10);
    ASSERT_EQ(vDelivered.size(), vRequest.size());
    for (size_t i = 0; i < vRequest.size(); i++)
        EXPECT_EQ(vDelivered[i], vRequest[i].hashItem);
}

// A transaction whose parent is missing waits as an orphan; the parent's
// arrival accepts, relays and forgets it. What is relayed is each
// transaction's own form, whatever bytes followed it in the message.
TEST_F(PeerTest, OrphanTransactionsResolveWithTheirParent)
{
    ImportMainTo(34);
    RegisterWallet(&m_netWallet);
    CNode* pnodeFrom = AddPeer(1);
    CNode* pnodeOther = AddPeer(2);
    Handshake(pnodeFrom);
    Handshake(pnodeOther);
    const CTransaction txParent = SpendTo(m_main[34].vtx[1], 0, 134, 500);
    const CTransaction txChild = SpendTo(txParent, 0, 500, 501);

    Feed(pnodeFrom, Frame("tx", txChild));
    {
        LOCK(cs_main);
        EXPECT_EQ(mapOrphanTransactions.count(txChild.GetHash()), 1u);
    }
    EXPECT_FALSE(mempool.exists(txChild.GetHash()));

    // The parent with trailing bytes in its payload.
    CDataStream ssParent(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssParent << txParent;
    Feed(pnodeFrom, FrameRaw("tx", ssParent.str() + "trailing junk"));
    EXPECT_TRUE(mempool.exists(txParent.GetHash()));
    EXPECT_TRUE(mempool.exists(txChild.GetHash()));
    EXPECT_TRUE(Contains(Log(), "   accepted orphan tx " + txChild.GetHash().ToShortString(10) + "\n"));
    {
        LOCK(cs_main);
        EXPECT_TRUE(mapOrphanTransactions.empty());
        EXPECT_TRUE(mapOrphanTransactionsByPrev.empty());
    }
    EXPECT_EQ(m_netWallet.vTxSeen, (std::vector<uint256>{txParent.GetHash(), txChild.GetHash()}));
    {
        LOCK(pnodeOther->cs_invQueue);
        EXPECT_EQ(pnodeOther->vInvQueue,
                  (std::vector<CInv>{CInv(INV_TX, txParent.GetHash()), CInv(INV_TX, txChild.GetHash())}));
    }
    {
        LOCK(cs_mapRelay);
        EXPECT_EQ(mapRelay.at(CInv(INV_TX, txParent.GetHash())).str(), ssParent.str());
    }
    EXPECT_EQ(pnodeFrom->nMisbehaviorScore.load(), 0);
}

// "checkorder": status 2 unless -allowreceivebyip; then a pool key, the same
// one for the same address and port, and status 2 when no key can be had or
// 1,000 addresses hold one already.
TEST_F(PeerTest, CheckOrderHandsOutPoolKeys)
{
    const uint256 hashReply(0xabc);
    const std::string strOrder = OrderRecord(m_main[1].vtx[0]);
    CDataStream ssPayload(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssPayload << hashReply;
    const std::string strMessage = FrameRaw("checkorder", ssPayload.str() + strOrder);
    auto fnReply = [](CNode* pnode, int32_t& nStatus) {
        const std::vector<SentMessage> vSent = TakeSent(pnode);
        EXPECT_EQ(Commands(vSent), std::vector<std::string>{"reply"});
        CDataStream ss = vSent.at(0).Payload();
        uint256 hash;
        ss >> hash >> nStatus;
        EXPECT_EQ(hash, uint256(0xabc));
        std::vector<unsigned char> vch;
        ss >> vch;
        EXPECT_TRUE(ss.empty());
        return vch;
    };

    CNode* pnode = AddPeer(1);
    Handshake(pnode);
    int32_t nStatus = -1;
    Feed(pnode, strMessage);
    EXPECT_TRUE(fnReply(pnode, nStatus).empty());
    EXPECT_EQ(nStatus, 2);

    mapArgs["-allowreceivebyip"] = "1";
    Feed(pnode, strMessage); // no wallet key source
    EXPECT_TRUE(fnReply(pnode, nStatus).empty());
    EXPECT_EQ(nStatus, 2);

    int nKeys = 0;
    const CPubKey keyFirst = FixtureKey(700).GetPubKey();
    const CPubKey keyLater = FixtureKey(701).GetPubKey();
    SetCheckOrderKeySource([&](CPubKey& key) {
        key = nKeys++ == 0 ? keyFirst : keyLater;
        return true;
    });
    Feed(pnode, strMessage);
    CScript expected;
    expected << keyFirst << OP_CHECKSIG;
    EXPECT_EQ(fnReply(pnode, nStatus), std::vector<unsigned char>(expected.begin(), expected.end()));
    EXPECT_EQ(nStatus, 0);
    Feed(pnode, strMessage);
    EXPECT_EQ(fnReply(pnode, nStatus), std::vector<unsigned char>(expected.begin(), expected.end()));
    EXPECT_EQ(nKeys, 1);

    // A short order: no reply, the report of the short message.
    Feed(pnode, FrameRaw("checkorder", ssPayload.str() + strOrder.substr(0, 20)));
    EXPECT_TRUE(TakeSent(pnode).empty());
    EXPECT_TRUE(Contains(Log(), "normally caused by a message being shorter than its stated length\n"));

    // 1,000 addresses with a key: a new one gets none.
    auto fnOrderFrom = [&](const CAddress& addr, int32_t& nStatusOut) {
        CNode node(INVALID_SOCKET, addr, "", true);
        node.nPeerVersion = PROTOCOL_VERSION;
        CDataStream ss(strMessage.data() + CMessageHeader::HEADER_SIZE, strMessage.data() + strMessage.size(),
                       SERIAL_NETWORK, PROTOCOL_VERSION);
        {
            LOCK(cs_main);
            EXPECT_TRUE(ProcessMessage(&node, "checkorder", ss));
        }
        return fnReply(&node, nStatusOut);
    };
    for (int i = 0; i < 999; i++)
        ASSERT_FALSE(fnOrderFrom(PeerAddress(2, static_cast<uint16_t>(1000 + i)), nStatus).empty());
    EXPECT_EQ(nKeys, 1000);
    Feed(pnode, strMessage); // still its key
    EXPECT_EQ(fnReply(pnode, nStatus), std::vector<unsigned char>(expected.begin(), expected.end()));
    EXPECT_TRUE(fnOrderFrom(PeerAddress(3), nStatus).empty());
    EXPECT_EQ(nStatus, 2);
    EXPECT_EQ(nKeys, 1000);
}

// "ping" from a peer above NONCE_PING_VERSION is answered with its nonce;
// older peers' pings are not answered and their payload is not read.
// "reply", "pong" and unknown commands change nothing.
TEST_F(PeerTest, PingPongAndInertCommands)
{
    CNode* pnodeNew = AddPeer(1);
    CNode* pnodeOld = AddPeer(2);
    Handshake(pnodeNew, 60001);
    Handshake(pnodeOld, 60000);
    Feed(pnodeNew, Frame("ping", static_cast<uint64_t>(0x1122334455667788)));
    const std::vector<SentMessage> vSent = TakeSent(pnodeNew);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"pong"});
    EXPECT_EQ(vSent[0].strPayload, std::string("\x88\x77\x66\x55\x44\x33\x22\x11", 8));

    NewLog();
    Feed(pnodeOld, Frame("ping", static_cast<uint64_t>(1)) + Frame("reply", uint256(5)) + Frame("pong") +
                       Frame("headers", std::vector<CBlock>()) + Frame("whatever", std::string("x")));
    EXPECT_TRUE(TakeSent(pnodeOld).empty());
    EXPECT_FALSE(Contains(NewLog(), "FAILED"));
    EXPECT_EQ(pnodeOld->nMisbehaviorScore.load(), 0);
}
