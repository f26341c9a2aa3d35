// The socket handler's passes, run in this process on peers at one end of a
// socketpair (made-up 203.0.113.0/24 addresses) with mock time: flood
// control, the inactivity time-outs, bans and the inbound limit at accept,
// the connection-count notice, the release of a dropped peer's buffers and
// its hold, and the wait itself (poll: descriptors above FD_SETSIZE, and the
// fallback after a failed wait).
#include "net_fixture.h"

#include "hub/ui_interface.h"
#include "net/outbound.h"
#include "net/sockethandler.h"

#include <sys/resource.h>
#include <sys/select.h>

#include <boost/signals2/connection.hpp>

#include <string>
#include <vector>

class SocketHandlerTest : public PeerTest
{
protected:
    void TearDown() override
    {
        m_handler.DeleteDisconnectedForTest();
        ResetOutboundStateForTest();
        PeerTest::TearDown();
    }

    // A listed peer holding its own reference, as accepted or connected
    // peers do (an outbound one is marked a network connection).
    CNode* Peer(const CAddress& addr, bool fInbound = true)
    {
        CNode* pnode = AddPeer(addr, fInbound);
        pnode->AddReference();
        pnode->fNetworkConn = !fInbound;
        return pnode;
    }
    CNode* Peer(int nHost, bool fInbound = true) { return Peer(PeerAddress(nHost), fInbound); }

    // The test's end of the peer's socketpair.
    int PeerEnd() const { return m_peers.LastEnd(); }

    static bool Listed(const CNode* pnode)
    {
        LOCK(cs_vNodes);
        return std::find(vNodes.begin(), vNodes.end(), pnode) != vNodes.end();
    }

    static size_t ListedCount()
    {
        LOCK(cs_vNodes);
        return vNodes.size();
    }

    static void Write(int hSocket, const std::string& strBytes)
    {
        ASSERT_EQ(send(hSocket, strBytes.data(), strBytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(strBytes.size()));
    }

    CSocketHandler m_handler;
};

// Unread data above ReceiveBufferLimit (here 1000 bytes) drops the peer at
// its next read; at exactly the limit it is still read.
TEST_F(SocketHandlerTest, FloodControlDropsAPeerAboveTheReceiveLimit)
{
    mapArgs["-maxreceivebuffer"] = "1";
    struct Case {
        int nHost;
        size_t nFirst;
        bool fFlood;
    };
    for (const Case& c : {Case{1, 1000, false}, Case{2, 1001, true}}) {
        SCOPED_TRACE(c.nFirst);
        CNode* pnode = Peer(c.nHost);
        Write(PeerEnd(), std::string(c.nFirst, 'x'));
        ASSERT_TRUE(m_handler.RunPass(0));
        Write(PeerEnd(), "y");
        NewLog();
        ASSERT_TRUE(m_handler.RunPass(0));
        const std::string strLog = NewLog();
        if (c.fFlood) {
            EXPECT_EQ(strLog, "socket recv flood control disconnect (1001 bytes)\n"
                              "disconnecting node " + pnode->strPeerName + "\n");
            ASSERT_TRUE(m_handler.RunPass(0));
            EXPECT_FALSE(Listed(pnode));
        } else {
            EXPECT_EQ(strLog, "");
            LOCK(pnode->cs_dsRecv);
            EXPECT_EQ(pnode->dsRecv.size(), 1001u);
        }
    }
}

// After the first 60 seconds a peer must have sent and received; after 90
// minutes without receiving it goes too.
TEST_F(SocketHandlerTest, InactivityTimeouts)
{
    struct Case {
        bool fInbound;
        bool fPeerWrites; // the peer sends a byte at the start
        int64_t nLater;
        const char* pszLine; // nullptr: kept
    };
    const Case cases[] = {
        {false, false, 61, "socket no message in first 60 seconds, 0 1\n"},
        {true, false, 61, "socket no message in first 60 seconds, 0 0\n"},
        {true, true, 61, "socket no message in first 60 seconds, 1 0\n"},
        {false, false, 60, nullptr},
        {false, true, 5400, nullptr},
        {false, true, 5401, "socket inactivity timeout\n"},
    };
    int nHost = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(nHost);
        const int64_t nStart = 1700000000 + nHost * 10000;
        SetMockTime(nStart);
        CNode* pnode = Peer(nHost++, c.fInbound);
        if (c.fPeerWrites)
            Write(PeerEnd(), "z");
        ASSERT_TRUE(m_handler.RunPass(0));
        SetMockTime(nStart + c.nLater);
        NewLog();
        ASSERT_TRUE(m_handler.RunPass(0));
        EXPECT_EQ(NewLog(), c.pszLine ? c.pszLine : "");
        EXPECT_EQ(pnode->fDisconnectRequested.load(), c.pszLine != nullptr);
        ASSERT_TRUE(m_handler.RunPass(0));
        EXPECT_EQ(Listed(pnode), c.pszLine == nullptr);
        // The next case starts without this peer.
        pnode->CloseSocketDisconnect();
        ASSERT_TRUE(m_handler.RunPass(0));
    }
}

// A banned address is closed at accept without a peer; at the inbound limit
// (-maxconnections less the 8 outbound slots) further connections are closed
// silently, except from an -addnode address.
TEST_F(SocketHandlerTest, AcceptRefusesBannedAddressesAndKeepsTheInboundLimit)
{
    Peer(PeerAddress(5), false)->Misbehaving(100);
    mapArgs["-maxconnections"] = "11";
    {
        LOCK(cs_setservAddNodeAddresses);
        setservAddNodeAddresses.insert(PeerAddress(9));
    }
    const size_t nBefore = ListedCount();

    struct Case {
        int nHost;
        const char* pszLine; // nullptr: closed without a line
    };
    const Case cases[] = {
        {5, "connection from 203.0.113.5:4444 dropped (banned)\n"},
        {6, "accepted connection 203.0.113.6:4444\n"},
        {7, "accepted connection 203.0.113.7:4444\n"},
        {8, "accepted connection 203.0.113.8:4444\n"},
        {10, nullptr},
        {9, "accepted connection 203.0.113.9:4444\n"},
    };
    size_t nAccepted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nHost);
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        NewLog();
        AcceptInboundConnection(sv[0], PeerAddress(c.nHost, 4444));
        const bool fAccepted = c.pszLine && std::string(c.pszLine).starts_with("accepted");
        nAccepted += fAccepted ? 1 : 0;
        EXPECT_EQ(NewLog(), c.pszLine ? c.pszLine : "");
        EXPECT_EQ(ListedCount(), nBefore + nAccepted);
        char ch;
        // A closed connection reads as its end at once; an accepted one waits.
        EXPECT_EQ(recv(sv[1], &ch, 1, MSG_DONTWAIT), fAccepted ? -1 : 0);
        close(sv[1]);
    }
}

// The count notice fires once per pass and only when the count changed.
TEST_F(SocketHandlerTest, ConnectionCountNoticeOncePerChange)
{
    std::vector<int> vCounts;
    boost::signals2::scoped_connection conn =
        uiInterface.NotifyNumConnectionsChanged.connect([&](int n) { vCounts.push_back(n); });
    ASSERT_TRUE(m_handler.RunPass(0));
    EXPECT_TRUE(vCounts.empty());
    CNode* pnode = Peer(1);
    ASSERT_TRUE(m_handler.RunPass(0));
    ASSERT_TRUE(m_handler.RunPass(0));
    EXPECT_EQ(vCounts, std::vector<int>({1}));
    Peer(2);
    Peer(3);
    ASSERT_TRUE(m_handler.RunPass(0));
    pnode->CloseSocketDisconnect();
    ASSERT_TRUE(m_handler.RunPass(0));
    ASSERT_TRUE(m_handler.RunPass(0));
    EXPECT_EQ(vCounts, std::vector<int>({1, 3, 2}));
}

// A dropped peer gives back its streams and queues when it is dropped; the
// object itself stays allocated 15 minutes, then it is freed.
TEST_F(SocketHandlerTest, DroppedPeerReleasesItsBuffersAtOnceAndIsHeld)
{
    const int64_t nStart = 1700000000;
    SetMockTime(nStart);
    CNode* pnode = Peer(1, false);
    {
        LOCK(pnode->cs_dsSend);
        const std::string strBig(1000000, 'b');
        pnode->dsSend.write(strBig.data(), strBig.size());
    }
    for (uint64_t n = 1; n <= 100; n++)
        pnode->PushInventory(CInv(INV_TX, uint256(n)));
    {
        LOCK(cs_main);
        pnode->AskFor(CInv(INV_TX, uint256(7)));
    }
    pnode->CloseSocketDisconnect();
    ASSERT_TRUE(m_handler.RunPass(0));
    ASSERT_FALSE(Listed(pnode));
    ASSERT_EQ(m_handler.DisconnectedCount(), 1u);
    {
        LOCK(pnode->cs_dsSend);
        EXPECT_EQ(pnode->dsSend.size(), 0u);
    }
    {
        LOCK(pnode->cs_invQueue);
        EXPECT_TRUE(pnode->vInvQueue.empty());
    }
    {
        LOCK(cs_main);
        EXPECT_TRUE(pnode->mapAskSchedule.empty());
    }

    SetMockTime(nStart + 899);
    ASSERT_TRUE(m_handler.RunPass(0));
    EXPECT_EQ(m_handler.DisconnectedCount(), 1u);
    SetMockTime(nStart + 901);
    ASSERT_TRUE(m_handler.RunPass(0));
    EXPECT_EQ(m_handler.DisconnectedCount(), 0u);
}

// The wait takes descriptors of any number, also at and above FD_SETSIZE.
TEST_F(SocketHandlerTest, PollServesDescriptorsAboveFdSetsize)
{
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const rlim_t nWanted = FD_SETSIZE + 64;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < nWanted)
        GTEST_SKIP() << "descriptor limit " << limit.rlim_max;
    const struct rlimit saved = limit;
    limit.rlim_cur = std::max<rlim_t>(limit.rlim_cur, nWanted);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    const int hHigh = FD_SETSIZE + 10;
    ASSERT_EQ(dup2(sv[0], hHigh), hHigh);
    close(sv[0]);
    m_peers.KeepEnd(sv[1]);
    CNode* pnode = new CNode(hHigh, PeerAddress(1), "", true);
    pnode->AddReference();
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    Write(sv[1], "abc");
    ASSERT_TRUE(m_handler.RunPass(100));
    {
        LOCK(pnode->cs_dsRecv);
        EXPECT_EQ(pnode->dsRecv.str(), "abc");
    }
    {
        LOCK(cs_vNodes);
        vNodes.clear();
    }
    delete pnode;
    setrlimit(RLIMIT_NOFILE, &saved);
}

// A failed wait is logged and the pass goes on as if every socket were
// readable.
TEST_F(SocketHandlerTest, FailedWaitIsLoggedAndEverySocketIsRead)
{
    CNode* pnode = Peer(1);
    // The count notice of the new peer goes first: the failing pass must not
    // need a descriptor for anything else (sanitizer checks included).
    ASSERT_TRUE(m_handler.RunPass(0));
    Write(PeerEnd(), "abc");
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    const struct rlimit saved = limit;
    NewLog();
    // poll refuses more descriptors than the process may open.
    limit.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    const bool fGoOn = m_handler.RunPass(0);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_TRUE(fGoOn);
    EXPECT_EQ(NewLog(), "socket select error 22\n");
    LOCK(pnode->cs_dsRecv);
    EXPECT_EQ(pnode->dsRecv.str(), "abc");
}

// Once fShutdown is set the pass ends after its wait and the thread ends.
TEST_F(SocketHandlerTest, PassEndsOnShutdown)
{
    Peer(1);
    fShutdown = true;
    EXPECT_FALSE(m_handler.RunPass(0));
}
