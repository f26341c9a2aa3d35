// The peer object: the "version" an outbound peer queues, framing bytes and
// its failures, references, misbehaviour and bans, "getblocks" repeats, the
// buffer limits, the outbound slot semaphore, the lookups and ConnectNode
// against a listener on loopback.
#include "hex.h"
#include "net_fixture.h"

#include "chain/blockindex.h"
#include "chain/locator.h"
#include "net/sockethandler.h"
#include "util/strencodings.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>

#include <stdexcept>
#include <thread>

namespace {

// An argument whose serialization fails halfway through a message.
struct FailingArg {
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        s.write("xx", 2);
        throw std::runtime_error("serialization failed");
    }
};

// Whether another thread could take the peer's send lock now.
bool SendLockFree(CNode* pnode)
{
    bool fFree = false;
    std::thread([&] {
        TRY_LOCK(pnode->cs_dsSend, lockSend);
        fFree = lockSend;
    }).join();
    return fFree;
}

} // namespace

TEST_F(PeerTest, OutboundPeerQueuesOneVersionInboundNone)
{
    CNode* pnodeIn = AddPeer(1, true);
    EXPECT_TRUE(TakeSent(pnodeIn).empty());
    EXPECT_EQ(pnodeIn->strPeerName, "203.0.113.1:17020");
    EXPECT_EQ(FindNode(std::string("203.0.113.1:17020")), pnodeIn);

    CNode* pnodeOut = AddPeer(2, false);
    const std::vector<SentMessage> vSent = TakeSent(pnodeOut);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"version"});

    // Written at the handshake version: both addresses untimed.
    CDataStream ss = vSent[0].Payload(MIN_PEER_VERSION);
    int32_t nVersion, nHeight;
    uint64_t nServices, nNonce;
    int64_t nTime;
    CAddress addrYou, addrMe;
    std::string strSubVer;
    ss >> nVersion >> nServices >> nTime >> addrYou >> addrMe >> nNonce >> strSubVer >> nHeight;
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(nVersion, PROTOCOL_VERSION);
    EXPECT_EQ(nServices, SERVICE_FULL_NODE);
    EXPECT_LE(std::abs(nTime - GetTime()), 5);
    EXPECT_EQ(static_cast<const CService&>(addrYou), static_cast<const CService&>(pnodeOut->addrPeer));
    EXPECT_EQ(addrMe.ToStringIPPort(), "0.0.0.0:0"); // no local address known
    EXPECT_EQ(addrMe.nServiceFlags, 0u);
    EXPECT_EQ(nNonce, nLocalHostNonce.load());
    EXPECT_EQ(strSubVer, "/Lumora:1.3.0.1/");
    EXPECT_EQ(nHeight, -1);

    EXPECT_EQ(FindNode(static_cast<const CNetAddr&>(PeerAddress(2, 1))), pnodeOut); // port ignored
    EXPECT_EQ(FindNode(static_cast<const CService&>(PeerAddress(2, 1))), nullptr);
    EXPECT_EQ(FindNode(static_cast<const CService&>(PeerAddress(2))), pnodeOut);
}

// The bytes of a message: magic, the command padded with NULs, the payload
// size and the checksum (little-endian), then the payload.
TEST_F(PeerTest, FramingWritesHeaderSizeAndChecksum)
{
    CNode* pnode = AddPeer();
    pnode->PushMessage("ping", static_cast<uint64_t>(0x0102030405060708));
    pnode->PushMessage("verack");
    std::string strBytes;
    {
        LOCK(pnode->cs_dsSend);
        strBytes = pnode->dsSend.str();
    }
    const std::string strPayload("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
    uint32_t nChecksum = GetMessageChecksum(strPayload.data(), strPayload.size());
    const std::string strChecksum(reinterpret_cast<const char*>(&nChecksum), 4);
    EXPECT_EQ(Hex(strBytes), "fcc1b7dc" + Hex(std::string("ping\0\0\0\0\0\0\0\0", 12)) + "08000000" +
                                 Hex(strChecksum) + Hex(strPayload) + "fcc1b7dc" +
                                 Hex(std::string("verack\0\0\0\0\0\0", 12)) + "00000000" + "5df6e0e2");

    // A longer command is cut to its first 12 characters.
    TakeSent(pnode);
    pnode->PushMessage("abcdefghijklm");
    EXPECT_EQ(Commands(TakeSent(pnode)), std::vector<std::string>{"abcdefghijkl"});
}

// A push that fails removes its partial message, keeps what was queued
// before and gives the send lock back; a message begun while the same
// thread's previous one is unfinished replaces it.
TEST_F(PeerTest, AbortedMessagesLeaveNoTrace)
{
    CNode* pnode = AddPeer();
    pnode->PushMessage("verack");
    EXPECT_THROW(pnode->PushMessage("tx", static_cast<uint32_t>(7), FailingArg()), std::runtime_error);
    EXPECT_EQ(pnode->nHeaderStart, -1);
    EXPECT_TRUE(SendLockFree(pnode));

    pnode->BeginMessage("inv");
    pnode->dsSend << static_cast<uint32_t>(1);
    pnode->BeginMessage("getaddr");
    pnode->EndMessage();
    EXPECT_EQ(Commands(TakeSent(pnode)), (std::vector<std::string>{"verack", "getaddr"}));

    // Ending or aborting with nothing under construction changes nothing.
    pnode->EndMessage();
    pnode->AbortMessage();
    EXPECT_TRUE(TakeSent(pnode).empty());
}

TEST_F(PeerTest, DropMessagesTestDropsEverySend)
{
    mapArgs["-dropmessagestest"] = "1";
    CNode* pnode = AddPeer(1, false);
    pnode->PushMessage("verack");
    EXPECT_TRUE(TakeSent(pnode).empty());
    EXPECT_TRUE(Contains(Log(), "dropmessages DROPPING SEND MESSAGE\n"));
    EXPECT_TRUE(SendLockFree(pnode));
}

TEST_F(PeerTest, ReferencesAndHoldTime)
{
    SetMockTime(1700000000);
    CNode* pnode = AddPeer();
    EXPECT_EQ(pnode->GetReferenceCount(), 0);
    EXPECT_EQ(pnode->AddReference(), pnode);
    EXPECT_EQ(pnode->GetReferenceCount(), 1);
    pnode->AddReference(100);
    pnode->AddReference(10); // never shortens the hold
    EXPECT_EQ(pnode->nHoldUntilTime.load(), 1700000100);
    EXPECT_EQ(pnode->GetReferenceCount(), 2);
    pnode->ReleaseReference();
    pnode->ReleaseReference(); // below zero counts as zero
    EXPECT_EQ(pnode->GetReferenceCount(), 1);
    SetMockTime(1700000100);
    EXPECT_EQ(pnode->GetReferenceCount(), 0);
}

// A drop requested from any thread only marks the peer and empties its
// receive stream; the socket thread's next pass closes the descriptor, once.
TEST_F(PeerTest, CloseSocketDisconnectMarksAndTheSocketThreadCloses)
{
    CNode* pnode = AddPeer();
    Feed(pnode, "\x01\x02\x03");
    const int hSocket = pnode->hPeerSocket;
    NewLog();
    pnode->CloseSocketDisconnect();
    pnode->CloseSocketDisconnect();
    EXPECT_TRUE(pnode->fDisconnectRequested);
    EXPECT_EQ(pnode->hPeerSocket.load(), hSocket);
    EXPECT_NE(fcntl(hSocket, F_GETFD), -1);
    EXPECT_TRUE(pnode->dsRecv.empty());
    EXPECT_EQ(NewLog(), "");

    CSocketHandler handler;
    EXPECT_TRUE(handler.RunPass(0));
    EXPECT_TRUE(handler.RunPass(0));
    EXPECT_EQ(NewLog(), "disconnecting node 203.0.113.1:17020\n");
    EXPECT_EQ(pnode->hPeerSocket.load(), INVALID_SOCKET);
    EXPECT_EQ(fcntl(hSocket, F_GETFD), -1);
    {
        LOCK(cs_vNodes);
        EXPECT_TRUE(vNodes.empty());
    }
    EXPECT_EQ(handler.DisconnectedCount(), 1u);
    handler.DeleteDisconnectedForTest();
}

// Scores add up; the ban starts at -banscore; a loopback peer is never
// scored.
TEST_F(PeerTest, MisbehavingBansAtTheThreshold)
{
    struct Case {
        const char* pszBanScore; // nullptr: default 100
        std::vector<int> vAmounts;
        int nBannedAt; // call index that bans, -1 for none
    };
    const Case cases[] = {
        {nullptr, {99, 1}, 1},
        {nullptr, {100}, 0},
        {nullptr, {50, 49}, -1},
        {"5", {4, 1}, 1},
    };
    int nHost = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(nHost);
        if (c.pszBanScore)
            mapArgs["-banscore"] = c.pszBanScore;
        else
            mapArgs.erase("-banscore");
        CNode* pnode = AddPeer(nHost++);
        int nBannedAt = -1;
        for (size_t i = 0; i < c.vAmounts.size(); i++)
            if (pnode->Misbehaving(c.vAmounts[i]) && nBannedAt == -1)
                nBannedAt = static_cast<int>(i);
        EXPECT_EQ(nBannedAt, c.nBannedAt);
        EXPECT_EQ(CNode::IsBanned(pnode->addrPeer), c.nBannedAt != -1);
        EXPECT_EQ(pnode->fDisconnectRequested.load(), c.nBannedAt != -1);
    }
    EXPECT_TRUE(Contains(Log(), "Disconnected 203.0.113.1:17020 for misbehavior (score=100)\n"));

    CNode* pnodeLocal = AddPeer(CAddress(CService("127.0.0.1", 17020)));
    EXPECT_FALSE(pnodeLocal->Misbehaving(1000));
    EXPECT_EQ(pnodeLocal->nMisbehaviorScore.load(), 0);
    EXPECT_FALSE(CNode::IsBanned(pnodeLocal->addrPeer));
    EXPECT_TRUE(Contains(Log(), "Warning: local node 127.0.0.1:17020 misbehaving\n"));
}

// A later, shorter ban keeps the longer one; a ban ends at its second; the
// port does not matter.
TEST_F(PeerTest, BansAreExtendedNeverShortened)
{
    SetMockTime(1700000000);
    mapArgs["-bantime"] = "1000";
    AddPeer(PeerAddress(7, 1000))->Misbehaving(100);
    mapArgs["-bantime"] = "10";
    AddPeer(PeerAddress(7, 2000))->Misbehaving(100);
    EXPECT_EQ(CNode::GetBanEnd(PeerAddress(7)), 1700001000);

    SetMockTime(1700000999);
    EXPECT_TRUE(CNode::IsBanned(PeerAddress(7, 1)));
    SetMockTime(1700001000);
    EXPECT_FALSE(CNode::IsBanned(PeerAddress(7)));
    EXPECT_FALSE(CNode::IsBanned(PeerAddress(8)));
}

TEST_F(PeerTest, ScoresSaturateInsteadOfWrapping)
{
    mapArgs["-banscore"] = "9223372036854775807";
    CNode* pnode = AddPeer();
    EXPECT_FALSE(pnode->Misbehaving(INT_MAX));
    EXPECT_FALSE(pnode->Misbehaving(INT_MAX));
    EXPECT_EQ(pnode->nMisbehaviorScore.load(), INT_MAX);
}

// The same start and stop as last time send nothing; another pair between
// lets the first be sent again.
TEST_F(PeerTest, PushGetBlocksSkipsAnExactRepeat)
{
    ImportMainTo(5);
    CNode* pnode = AddPeer();
    LOCK(cs_main);
    pnode->PushGetBlocks(pindexBest, uint256(0));
    pnode->PushGetBlocks(pindexBest, uint256(0));
    const std::vector<SentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(Commands(vSent), std::vector<std::string>{"getblocks"});
    CBlockLocator locator;
    uint256 hashStop;
    CDataStream ss = vSent[0].Payload(MIN_PEER_VERSION);
    ss >> locator >> hashStop;
    CBlockLocator expected;
    expected.Set(pindexBest);
    EXPECT_EQ(locator.vLocatorHashes, expected.vLocatorHashes);
    EXPECT_EQ(hashStop, uint256(0));

    pnode->PushGetBlocks(pindexBest, m_main[3].GetHash());
    pnode->PushGetBlocks(pindexBest, uint256(0));
    EXPECT_EQ(Commands(TakeSent(pnode)), (std::vector<std::string>{"getblocks", "getblocks"}));
}

// 1000 x the option in 64 bits, values below 1 as 1; the known-inventory
// set of a peer is bounded by at least one item.
TEST_F(PeerTest, BufferLimitsAndInventoryCapacity)
{
    struct Case {
        const char* pszValue; // nullptr: absent
        uint64_t nSendLimit;
        size_t nCapacity;
    };
    const Case cases[] = {
        {nullptr, 1000000, 1000},
        {"10", 10000, 10},
        {"0", 1000, 1},
        {"-7", 1000, 1},
        {"5000000", 5000000000ULL, 5000000},
        {"99999999999999999999", (UINT64_MAX / 1000) * 1000, static_cast<size_t>(UINT64_MAX / 1000)},
    };
    int nHost = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszValue ? c.pszValue : "absent");
        if (c.pszValue)
            mapArgs["-maxsendbuffer"] = c.pszValue;
        else
            mapArgs.erase("-maxsendbuffer");
        EXPECT_EQ(SendBufferLimit(), c.nSendLimit);
        CNode* pnode = AddPeer(nHost++);
        LOCK(pnode->cs_invQueue);
        EXPECT_EQ(pnode->setInvSeen.capacity(), c.nCapacity);
    }
    mapArgs["-maxreceivebuffer"] = "0";
    EXPECT_EQ(ReceiveBufferLimit(), 1000u);
    mapArgs.erase("-maxreceivebuffer");
    EXPECT_EQ(ReceiveBufferLimit(), 5000000u);
}

TEST(SemaphoreTest, GrantsKeepTheCountConsistent)
{
    CSemaphore sem(2);
    {
        CSemaphoreGrant grantA(sem);
        CSemaphoreGrant grantB(sem, true);
        EXPECT_TRUE(grantA);
        EXPECT_TRUE(grantB);
        CSemaphoreGrant grantC(sem, true);
        EXPECT_FALSE(grantC);

        CSemaphoreGrant grantEmpty;
        grantEmpty.ReleaseSlot(); // nothing held, nothing given back
        EXPECT_FALSE(sem.tryWait());

        // B's own slot goes back first, then it takes over A's.
        grantA.TransferTo(grantB);
        EXPECT_FALSE(grantA);
        EXPECT_TRUE(grantB);
        EXPECT_TRUE(sem.tryWait());
        EXPECT_FALSE(sem.tryWait());
        sem.release();

        grantB.ReleaseSlot();
        grantB.ReleaseSlot();
        EXPECT_TRUE(grantC.TryAcquireSlot());
    }
    // Both slots are free again.
    EXPECT_TRUE(sem.tryWait());
    EXPECT_TRUE(sem.tryWait());
    EXPECT_FALSE(sem.tryWait());
}

TEST(SemaphoreTest, WaitReturnsWhenASlotIsReleased)
{
    CSemaphore sem(0);
    std::thread waiter([&] { CSemaphoreGrant grant(sem); });
    sem.release();
    waiter.join();
    EXPECT_TRUE(sem.tryWait());
}

TEST_F(PeerTest, CopyStatsAfterHandshake)
{
    CNode* pnode = AddPeer();
    Handshake(pnode, 60002, 77);
    CNodeStats stats;
    {
        LOCK(cs_vNodes);
        pnode->copyStats(stats);
    }
    EXPECT_EQ(stats.nPeerServices, SERVICE_FULL_NODE);
    EXPECT_EQ(stats.strPeerName, "203.0.113.1:17020");
    EXPECT_EQ(stats.nPeerVersion, 60002);
    EXPECT_EQ(stats.strPeerSubVersion, "/test:1.0/");
    EXPECT_TRUE(stats.fInboundConn);
    EXPECT_EQ(stats.nPeerStartHeight, 77);
    EXPECT_EQ(stats.nMisbehaviorScore, 0);
}

// ConnectNode dials a listener on loopback; a second call for the same
// address and port returns the same peer with one more reference.
TEST_F(PeerTest, ConnectNodeDialsOnceAndReusesThePeer)
{
    const int hListen = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(hListen, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(hListen, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)), 0);
    ASSERT_EQ(listen(hListen, 4), 0);
    socklen_t nLen = sizeof(sa);
    ASSERT_EQ(getsockname(hListen, reinterpret_cast<sockaddr*>(&sa), &nLen), 0);
    const CAddress addr(CService("127.0.0.1", ntohs(sa.sin_port)));

    CNode* pnode = ConnectNode(addr);
    ASSERT_NE(pnode, nullptr);
    EXPECT_FALSE(pnode->fInboundConn);
    EXPECT_EQ(pnode->GetReferenceCount(), 1);
    EXPECT_NE(fcntl(pnode->hPeerSocket, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_EQ(FindNode(static_cast<const CService&>(addr)), pnode);
    EXPECT_EQ(Commands(TakeSent(pnode)), std::vector<std::string>{"version"});
    const int hAccepted = accept(hListen, nullptr, nullptr);
    EXPECT_GE(hAccepted, 0);
    EXPECT_TRUE(Contains(Log(), "connected " + addr.ToString() + "\n"));

    EXPECT_EQ(ConnectNode(addr), pnode);
    EXPECT_EQ(pnode->GetReferenceCount(), 2);
    fcntl(hListen, F_SETFL, O_NONBLOCK);
    EXPECT_LT(accept(hListen, nullptr, nullptr), 0); // no second connection
    {
        LOCK(cs_vNodes);
        EXPECT_EQ(vNodes.size(), 1u);
    }
    close(hAccepted);
    close(hListen);
}

TEST_F(PeerTest, ConnectNodeRefusesOurOwnAddress)
{
    ASSERT_TRUE(AddLocal(CService("203.0.113.50", 17020), LOCAL_SCORE_MANUAL));
    NewLog();
    EXPECT_EQ(ConnectNode(CAddress(CService("203.0.113.50", 4444))), nullptr);
    EXPECT_FALSE(Contains(NewLog(), "trying connection"));
}
