// Address discovery without peers: reading lines from a blocking socket
// (the 9000-byte cut, the end on shutdown through the receive time-out), the
// HTTP what-is-my-address exchange against fake services on 127.0.0.1 (the
// request, the bodies, failures), the order of the services and the thread
// that adds the answer as a local address, and the DNS seed thread on the
// test network.
#include "fake_line_server.h"
#include "net_fixture.h"

#include "net/discover.h"
#include "net/seeds.h"
#include "netbase/connect.h"
#include "util/threads.h"

#include <chrono>
#include <thread>

namespace {

// A blocking connection to the server.
int ConnectTo(const CService& addr)
{
    int hSocket = INVALID_SOCKET;
    EXPECT_TRUE(ConnectSocketDirectly(addr, hSocket));
    return hSocket;
}

// A fake web service answering one request with strReply; the request's
// head is kept in strRequest.
std::unique_ptr<FakeLineServer> WebService(const std::string& strReply, std::string& strRequest)
{
    return std::make_unique<FakeLineServer>([&strRequest, strReply](FakeLineServer& s) {
        strRequest = s.ReadHead();
        s.Write(strReply);
    });
}

const char* const HEADERS = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nConnection: close\r\n\r\n";

} // namespace

class DiscoverTest : public PeerTest
{
protected:
    void TearDown() override
    {
        SetExternalIPServicesForTest({});
        PeerTest::TearDown();
    }
};

// A line ends at CR; LF is skipped; 9000 bytes without an end come back as
// a line and the next call goes on; a closed connection returns the line
// begun, then fails with "socket closed".
TEST_F(DiscoverTest, RecvLineCutsLongLinesAndEndsAtTheClose)
{
    FakeLineServer server([](FakeLineServer& s) { s.Write("\nfirst\r\n" + std::string(9005, 'a') + "\rlast"); });
    const int hSocket = ConnectTo(server.Address());
    std::string strLine;
    ASSERT_TRUE(RecvLine(hSocket, strLine));
    EXPECT_EQ(strLine, "first");
    ASSERT_TRUE(RecvLine(hSocket, strLine));
    EXPECT_EQ(strLine, std::string(9000, 'a'));
    ASSERT_TRUE(RecvLine(hSocket, strLine));
    EXPECT_EQ(strLine, "aaaaa");
    ASSERT_TRUE(RecvLine(hSocket, strLine));
    EXPECT_EQ(strLine, "last");
    NewLog();
    EXPECT_FALSE(RecvLine(hSocket, strLine));
    EXPECT_EQ(NewLog(), "socket closed\n");
    close(hSocket);
}

// With the discovery receive time-out a read of a silent server notices
// fShutdown within about a second.
TEST_F(DiscoverTest, RecvLineSeesShutdownWhileTheServerIsSilent)
{
    FakeLineServer server([](FakeLineServer& s) { s.WaitForClose(); });
    const int hSocket = ConnectTo(server.Address());
    SetDiscoveryRecvTimeout(hSocket);
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fShutdown = true;
    });
    const auto start = std::chrono::steady_clock::now();
    std::string strLine;
    EXPECT_FALSE(RecvLine(hSocket, strLine));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    stopper.join();
    close(hSocket);
}

// The request, and the address read from each kind of body.
TEST_F(DiscoverTest, ExternalAddressFromTheBody)
{
    struct Case {
        const char* pszName;
        std::string strReply;
        const char* pszKeyword;
        const char* pszAddress; // nullptr: no address
        const char* pszLog;     // a line the exchange logs
    };
    const Case cases[] = {
        {"keyword, then the address, then a tag",
         std::string(HEADERS) + "<html><head><title>IP</title></head>\r\n<body>Current Address: 203.0.113.9</body></html>\r\n",
         "Address:", "203.0.113.9", "GetMyExternalIP() received [203.0.113.9] 203.0.113.9:0\n"},
        {"bare address, trimmed", std::string(HEADERS) + " \t203.0.113.10  \r\n", nullptr, "203.0.113.10",
         "GetMyExternalIP() received [203.0.113.10] 203.0.113.10:0\n"},
        {"not routable", std::string(HEADERS) + "10.1.2.3\r\n", nullptr, nullptr,
         "GetMyExternalIP() received [10.1.2.3] 10.1.2.3:0\n"},
        {"keyword never comes", std::string(HEADERS) + "nothing here\r\n", "Address:", nullptr, nullptr},
        {"closed inside the head", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n", nullptr, nullptr,
         "ERROR: GetMyExternalIP() : connection closed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        std::string strRequest;
        std::unique_ptr<FakeLineServer> pserver = WebService(c.strReply, strRequest);
        const std::string strGet = ExternalIPRequest("/", "checkip.test");
        CNetAddr addr;
        NewLog();
        const bool fFound = GetMyExternalIP2(pserver->Address(), strGet.c_str(), c.pszKeyword, addr);
        const std::string strLog = NewLog();
        EXPECT_EQ(fFound, c.pszAddress != nullptr);
        if (c.pszAddress) {
            EXPECT_EQ(addr.ToStringIP(), c.pszAddress);
        }
        if (c.pszLog) {
            EXPECT_NE(strLog.find(c.pszLog), std::string::npos) << strLog;
        }
        pserver.reset();
        EXPECT_EQ(strRequest, "GET / HTTP/1.1\r\nHost: checkip.test\r\n"
                              "User-Agent: Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1)\r\n"
                              "Connection: close\r\n\r\n");
    }
}

// The services are asked in order until one answers; the thread adds the
// answer as a local address of the HTTP score; with no service known the
// thread says so.
TEST_F(DiscoverTest, ServicesInOrderAndTheThreadAddsTheAddress)
{
    uint16_t nDeadPort;
    {
        LoopbackListener listener;
        nDeadPort = listener.Port();
    }
    std::string strRequest;
    std::unique_ptr<FakeLineServer> pserver = WebService(std::string(HEADERS) + "203.0.113.12\r\n", strRequest);
    SetExternalIPServicesForTest({
        {CService("127.0.0.1", nDeadPort), "first.test", "/", "Address:"},
        {pserver->Address(), "second.test", "/simple/", ""},
    });
    NewLog();
    std::thread thread([] { ThreadGetMyExternalIP(nullptr); });
    thread.join();
    const std::string strLog = NewLog();
    EXPECT_NE(strLog.find("ERROR: GetMyExternalIP() : connection to 127.0.0.1:" + std::to_string(nDeadPort) +
                          " failed\n"),
              std::string::npos)
        << strLog;
    EXPECT_NE(strLog.find("GetMyExternalIP() returned 203.0.113.12\n"), std::string::npos) << strLog;
    LocalServiceInfo info;
    ASSERT_TRUE(GetLocalInfoForTest(CNetAddr("203.0.113.12"), info));
    EXPECT_EQ(info.nLocalScore, LOCAL_SCORE_HTTP);
    pserver.reset();
    EXPECT_TRUE(strRequest.starts_with("GET /simple/ HTTP/1.1\r\nHost: second.test\r\n")) << strRequest;
    EXPECT_EQ(vnThreadsRunning[TK_EXTERNAL_IP], 0);

    SetExternalIPServicesForTest({});
    CNetAddr addr;
    EXPECT_FALSE(GetMyExternalIP(addr));
    EXPECT_EQ(NewLog(), "GetMyExternalIP() : no external-address service known\n");
}

// On the test network the DNS seed thread only logs its start and a count
// of 0.
TEST_F(DiscoverTest, DnsSeedThreadOnTheTestNetwork)
{
    NewLog();
    std::thread thread([] { ThreadDNSAddressSeed(nullptr); });
    thread.join();
    EXPECT_EQ(NewLog(), "ThreadDNSAddressSeed started\n0 addresses found from DNS seeds\nThreadDNSAddressSeed exited\n");
    EXPECT_EQ(addrman.size(), 0);
}
