// Outgoing connections: direct connects (time-out, refusal, unsupported
// networks, descriptors above FD_SETSIZE, interrupted waits), the SOCKS 4 and
// SOCKS 5 exchanges against a scripted proxy on 127.0.0.1 (request bytes,
// every reply code, split, short, slow and silent replies), connections by
// name through the name proxy, and no descriptor left behind by a failure.
#include "netbase/connect.h"
#include "netbase/lookup.h"
#include "netbase/proxy.h"

#include "debug_log_fixture.h"
#include "fake_socks_proxy.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <fcntl.h>
#include <netdb.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;
using Proxy = FakeSocksProxy;

// Serves both as input to SetSpecial and as the text expected in proxy requests and log lines, so
// it has to be spelled exactly as the address prints itself, in lower case.
const char* const ONION_NAME = "aebagbafaydqqcik.onion";

// Takes a by value, so shared constants such as SOCKS5_GRANTED can be passed without being
// changed.
Bytes Concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes TextBytes(const std::string& str)
{
    return Bytes(str.begin(), str.end());
}

// The SOCKS 5 CONNECT request for a domain name and port.
Bytes Socks5Request(const std::string& strName, uint16_t nPort)
{
    // The name's length travels in a single byte, so strName may have at most 255 characters. The
    // port follows the name high byte first: 17020 is 0x427c and goes out as 0x42, 0x7c.
    Bytes v = {0x05, 0x01, 0x00, 0x03, static_cast<unsigned char>(strName.size())};
    v = Concat(v, TextBytes(strName));
    v.push_back(static_cast<unsigned char>(nPort >> 8));
    v.push_back(static_cast<unsigned char>(nPort & 0xff));
    return v;
}

// Version 5, one method offered, method 0 (no authentication). These three bytes are what Recv(3)
// waits for at the start of the SOCKS 5 scripts.
const Bytes SOCKS5_GREETING = {0x05, 0x01, 0x00};
const Bytes SOCKS5_NO_AUTH = {0x05, 0x00};
// Success, bound to an IPv4 address and port.
const Bytes SOCKS5_GRANTED = {0x05, 0x00, 0x00, 0x01, 10, 0, 0, 1, 0x1f, 0x90};

// The script of a proxy that greets and answers the request with reply,
// then holds the connection open, or closes it.
std::vector<Proxy::Step> Socks5Script(const Bytes& reply, bool fHold = true)
{
    // The request's length depends on the destination name, so it is taken by RecvSocks5Request
    // and not by a fixed byte count.
    std::vector<Proxy::Step> script = {Proxy::Recv(3), Proxy::Send(SOCKS5_NO_AUTH), Proxy::RecvSocks5Request(),
                                       Proxy::Send(reply)};
    if (fHold)
        script.push_back(Proxy::Hold());
    return script;
}

// Builds the service from its serialized form, 16 address bytes followed by the port high byte
// first, so no name lookup or text parsing by CService is involved.
CService IPv6Service(const char* pszText, uint16_t nPort)
{
    unsigned char bytes[18];
    EXPECT_EQ(inet_pton(AF_INET6, pszText, bytes), 1);
    bytes[16] = static_cast<unsigned char>(nPort >> 8);
    bytes[17] = static_cast<unsigned char>(nPort & 0xff);
    CDataStream ss(bytes, bytes + 18, SERIAL_NETWORK, PROTOCOL_VERSION);
    CService service;
    ss >> service;
    return service;
}

// The name goes through SetSpecial and not through a resolver. A name it refuses is reported as a
// test failure, but the function still returns a service.
CService OnionService(uint16_t nPort)
{
    CNetAddr addr;
    EXPECT_TRUE(addr.SetSpecial(ONION_NAME));
    return CService(addr, nPort);
}

// If fcntl fails it returns -1, which has all bits set, so an invalid descriptor counts as not
// blocking and fails the expectation.
bool IsBlocking(int hSocket)
{
    return (fcntl(hSocket, F_GETFL, 0) & O_NONBLOCK) == 0;
}

// Does nothing, yet has to exist: the default action of SIGUSR1 ends the process, and an ignored
// signal would not interrupt a system call.
void NoteSignal(int) {}

// Interrupts the thread that creates it with SIGUSR1 every few milliseconds
// (the handler installed without SA_RESTART), so its blocking calls return
// EINTR, until destroyed.
class Interrupter
{
public:
    Interrupter() : m_target(pthread_self())
    {
        struct sigaction sa{};
        sa.sa_handler = NoteSignal;
        sigemptyset(&sa.sa_mask);
        // The handler must be in place before the thread starts, or the first signal would end the
        // process. The previous action is kept for the destructor.
        sigaction(SIGUSR1, &sa, &m_saved);
        m_thread = std::thread([this] {
            while (!m_fStop) {
                pthread_kill(m_target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    // The order matters: the thread is stopped and joined before the old action returns, so no
    // SIGUSR1 is sent once the empty handler is gone. The interrupted thread must outlive this
    // object, since its pthread_t is used until the join.
    ~Interrupter()
    {
        m_fStop = true;
        m_thread.join();
        sigaction(SIGUSR1, &m_saved, nullptr);
    }

private:
    pthread_t m_target;
    struct sigaction m_saved{};
    std::atomic<bool> m_fStop{false};
    std::thread m_thread;
};

// Fixture that shortens the global time-out, records how many descriptors are open, and undoes the
// global network settings afterwards. Tests compare the descriptor count with that baseline, and
// slice the log with LogMark and LogSince to look at one step at a time.
class ConnectTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        OutputDebugStringF("connection test\n"); // opens the log before descriptors are counted
        m_nSavedTimeout = nConnectTimeout;
        nConnectTimeout = 2000;
        // Taken last, so whatever the setup itself opened belongs to the baseline and is not
        // mistaken for a leak.
        m_nDescriptors = CountOpenDescriptors();
    }
    // Proxies, the name proxy, the time-out and fNameLookup are globals that outlast a test.
    // Resetting them here also covers tests that an ASSERT leaves early.
    void TearDown() override
    {
        for (int n = 0; n < NET_MAX; n++)
            SetProxy(static_cast<Network>(n), CService(), 0);
        SetNameProxy(CService(), 0);
        nConnectTimeout = m_nSavedTimeout;
        fNameLookup = false;
        DebugLogTest::TearDown();
    }

    // Reads the whole file anew on each call, so the result includes what was logged up to that
    // moment.
    std::string Log() const { return ReadFile(LogPath()); }
    // The log written since the mark.
    std::string LogSince(size_t nMark) const { return Log().substr(nMark); }
    // A mark is a byte offset into the log. It stays valid only while the log grows: substr throws
    // std::out_of_range if the file has become shorter than the mark.
    size_t LogMark() const { return Log().size(); }

    // Connects to dest through a proxy following the script (version
    // nSocksVersion, for the destination's network); returns the result and
    // what the proxy received. Closes a connected socket, then checks that no
    // descriptor is left open.
    bool ThroughProxy(const CService& dest, int nSocksVersion, std::vector<Proxy::Step> vScript,
                      Bytes* pvchReceived = nullptr, Bytes* pvchAfterReply = nullptr)
    {
        bool fOk;
        {
            // Confined to this block so that the proxy is destroyed, with its own descriptors,
            // before the count below.
            Proxy proxy(std::move(vScript));
            // Proxies are set per network, so the entry must be the one for dest's network. It
            // stays set after the return, until another call replaces it or TearDown resets it.
            EXPECT_TRUE(SetProxy(dest.GetNetwork(), proxy.Address(), nSocksVersion));
            int hSocket = INVALID_SOCKET;
            // The 2000 ms here is passed for connecting; the exchange with the proxy afterwards is
            // bounded by nConnectTimeout, which the time-out test lowers to 300.
            fOk = ConnectSocket(dest, hSocket, 2000);
            if (fOk) {
                EXPECT_NE(hSocket, INVALID_SOCKET);
                // A caller expects an ordinary blocking socket, whatever mode was used while
                // waiting for the connection.
                EXPECT_TRUE(IsBlocking(hSocket));
                if (pvchAfterReply)
                    *pvchAfterReply = ReadSome(hSocket, 5);
                CloseSocket(hSocket);
            } else {
                EXPECT_EQ(hSocket, INVALID_SOCKET);
            }
            if (pvchReceived)
                *pvchReceived = proxy.Received();
        }
        // Compared with the baseline from SetUp, so a test calling this must not hold descriptors
        // of its own at that moment.
        EXPECT_EQ(CountOpenDescriptors(), m_nDescriptors);
        return fOk;
    }

    // Collects up to nBytes, looping because TCP may deliver them in pieces. It stops at end of
    // stream, on an error or after two seconds of silence, and returns what has arrived, possibly
    // nothing. The two seconds apply to each wait, not to the whole read. An interrupted poll also
    // ends it, so it does not suit a thread under an Interrupter.
    static Bytes ReadSome(int hSocket, size_t nBytes)
    {
        Bytes v(nBytes);
        size_t nGot = 0;
        while (nGot < nBytes) {
            struct pollfd pfd = {hSocket, POLLIN, 0};
            if (poll(&pfd, 1, 2000) <= 0)
                break;
            const ssize_t n = recv(hSocket, v.data() + nGot, nBytes - nGot, 0);
            if (n <= 0)
                break;
            nGot += static_cast<size_t>(n);
        }
        v.resize(nGot);
        return v;
    }

    int m_nDescriptors = 0;
    int m_nSavedTimeout = 0;
};

} // namespace

TEST_F(ConnectTest, DirectConnections)
{
    {
        LoopbackListener listener;
        // A value that is neither INVALID_SOCKET nor the result, so the checks show that the call
        // itself writes hSocket.
        int hSocket = 12345;
        ASSERT_TRUE(ConnectSocketDirectly(listener.Address(), hSocket, 2000));
        EXPECT_TRUE(IsBlocking(hSocket));
        EXPECT_TRUE(CloseSocket(hSocket));
        EXPECT_EQ(hSocket, INVALID_SOCKET);
        // The first close reset hSocket to INVALID_SOCKET, so a second one has nothing to close
        // and reports false.
        EXPECT_FALSE(CloseSocket(hSocket));
    }

    // A port nobody listens on.
    CService closed;
    {
        // Binding a listener and destroying it yields a port number that was just free, so a
        // connect there is refused.
        LoopbackListener listener;
        closed = listener.Address();
    }
    int hSocket = 12345;
    size_t nMark = LogMark();
    EXPECT_FALSE(ConnectSocketDirectly(closed, hSocket, 2000));
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    EXPECT_NE(LogSince(nMark).find("connect() failed"), std::string::npos) << LogSince(nMark);

    // IPv6, Tor and I2P destinations cannot be reached without a proxy.
    nMark = LogMark();
    EXPECT_FALSE(ConnectSocket(IPv6Service("2001:470::1", 17020), hSocket));
    EXPECT_FALSE(ConnectSocket(OnionService(17020), hSocket));
    // Compares the whole text, not a fragment: each attempt must log exactly this one line,
    // without a connect() error in between.
    EXPECT_EQ(LogSince(nMark), "Cannot connect to [2001:470:0:0:0:0:0:1]:17020: unsupported network\n"
                               "Cannot connect to " + std::string(ONION_NAME) + ":17020: unsupported network\n");
    EXPECT_EQ(CountOpenDescriptors(), m_nDescriptors);
}

// Checks that the time-out is measured over the whole wait: signals must neither cut it short nor
// start it afresh.
TEST_F(ConnectTest, DirectConnectTimesOutThroughInterruptions)
{
    // A listener that accepts nothing with a queue of one: once the queue is
    // full further connections stay pending.
    LoopbackListener listener(0);
    std::vector<int> vFillers;
    bool fQueueFull = false;
    // The kernel may admit more connections than the backlog names, so up to eight are tried until
    // one stays pending.
    for (int i = 0; i < 8 && !fQueueFull; i++) {
        const int hFiller = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        fcntl(hFiller, F_SETFL, O_NONBLOCK);
        struct sockaddr_in addr = LoopbackListener::LoopbackAddress(listener.Port());
        // The result is ignored because a non-blocking connect normally reports that it is in
        // progress; the poll below tells whether it completes.
        connect(hFiller, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr));
        struct pollfd pfd = {hFiller, POLLOUT, 0};
        // Zero means that 100 ms passed without the connection completing or failing, which is the
        // sign of a full queue.
        fQueueFull = poll(&pfd, 1, 100) == 0;
        vFillers.push_back(hFiller);
    }
    ASSERT_TRUE(fQueueFull);

    const size_t nMark = LogMark();
    int hSocket = 12345;
    const auto start = std::chrono::steady_clock::now();
    {
        Interrupter interrupter;
        // With a signal about every 10 ms, a 300 ms wait is interrupted some thirty times. A wait
        // that restarted in full after each EINTR would not end, and one that gave up on EINTR
        // would end after about 10 ms.
        EXPECT_FALSE(ConnectSocketDirectly(listener.Address(), hSocket, 300));
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(hSocket, INVALID_SOCKET);
    EXPECT_EQ(LogSince(nMark), "connection timeout\n");
    // Allows 20 ms below the 300 ms asked for, to absorb timer rounding; the upper bound is loose
    // so that a busy machine does not fail the test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(280));
    EXPECT_LT(elapsed, std::chrono::milliseconds(3000));

    for (int hFiller : vFillers)
        close(hFiller);
    // The listener is still in scope, so it is closed by hand before descriptors are counted.
    listener.Close();
    EXPECT_EQ(CountOpenDescriptors(), m_nDescriptors);
}

// An fd_set has room for descriptors below FD_SETSIZE only, so waiting for such a socket with
// select would touch memory outside the set. The connection must work with a higher descriptor as
// well.
TEST_F(ConnectTest, DescriptorAboveFdSetSize)
{
    struct rlimit limit;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The 64 spare descriptors leave room above FD_SETSIZE for the socket under test and others
    // opened meanwhile.
    const rlim_t nNeeded = FD_SETSIZE + 64;
    const struct rlimit saved = limit;
    if (limit.rlim_cur < nNeeded) {
        if (limit.rlim_max < nNeeded)
            GTEST_SKIP() << "the descriptor limit is below " << nNeeded;
        // Only the soft limit is raised, and not beyond the hard one, which needs no privilege.
        limit.rlim_cur = nNeeded;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
    }

    LoopbackListener listener;
    // Take every descriptor below FD_SETSIZE, so the next socket lies above.
    std::vector<int> vTaken;
    const int fdNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(fdNull, 0);
    vTaken.push_back(fdNull);
    // dup returns the lowest free descriptor. Once it yields one at or above FD_SETSIZE, all lower
    // ones are taken; that one is closed again so the next socket can have it.
    for (;;) {
        const int fd = dup(fdNull);
        ASSERT_GE(fd, 0);
        if (fd >= static_cast<int>(FD_SETSIZE)) {
            close(fd);
            break;
        }
        vTaken.push_back(fd);
    }
    int hSocket = INVALID_SOCKET;
    EXPECT_TRUE(ConnectSocketDirectly(listener.Address(), hSocket, 2000));
    EXPECT_GE(hSocket, static_cast<int>(FD_SETSIZE));
    CloseSocket(hSocket);
    for (int fd : vTaken)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(ConnectTest, Socks4RequestAndReplies)
{
    const CService dest("1.2.3.4:17020");
    // Version 4, command 1 (connect), port 17020 as 0x42 0x7c, the four address bytes, then the
    // user id "user" with its terminating zero: 13 bytes, the number the scripts receive before
    // replying.
    const Bytes request = {0x04, 0x01, 0x42, 0x7c, 1, 2, 3, 4, 'u', 's', 'e', 'r', 0x00};
    struct Case {
        unsigned char nReply;
        bool fOk;
        const char* pszLog; // expected in the log after "SOCKS4 connecting 1.2.3.4:17020"
    };
    // The reply code is printed as a signed byte: 0x5c gives 92, while 0x90 is 144 and gives 144 -
    // 256 = -112.
    const Case cases[] = {
        {0x5a, true, "SOCKS4 connected 1.2.3.4:17020\n"},
        {0x5b, false, ""}, // rejected: fails without a line
        {0x5c, false, "ERROR: Proxy returned error 92\n"},
        {0x90, false, "ERROR: Proxy returned error -112\n"},
    };
    for (const Case& c : cases) {
        const size_t nMark = LogMark();
        Bytes received;
        const Bytes reply = {0x00, c.nReply, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(ThroughProxy(dest, 4, {Proxy::Recv(13), Proxy::Send(reply), Proxy::Hold()}, &received), c.fOk);
        EXPECT_EQ(received, request);
        // Equality over everything since the mark also proves the absence of further lines, which
        // is the point of the empty text for 0x5b.
        EXPECT_EQ(LogSince(nMark), std::string("SOCKS4 connecting 1.2.3.4:17020\n") + c.pszLog) << int(c.nReply);
    }
}

TEST_F(ConnectTest, Socks4ShortSplitAndWrongDestination)
{
    const CService dest("1.2.3.4:17020");
    const Bytes granted = {0x00, 0x5a, 0, 0, 0, 0, 0, 0};

    // A reply in eight segments is one reply.
    EXPECT_TRUE(ThroughProxy(dest, 4, {Proxy::Recv(13), Proxy::SendSplit(granted), Proxy::Hold()}));

    // A proxy that closes before the reply is complete.
    size_t nMark = LogMark();
    // Five of the eight reply bytes arrive and the script ends. The code 0x5a is already among
    // them, but an incomplete reply must not count as success.
    EXPECT_FALSE(ThroughProxy(dest, 4, {Proxy::Recv(13), Proxy::Send({0x00, 0x5a, 0, 0, 0})}));
    EXPECT_NE(LogSince(nMark).find("ERROR: Error reading proxy response\n"), std::string::npos);

    // SOCKS 4 carries IPv4 destinations only.
    nMark = LogMark();
    // The proxy sends nothing here, so the logged error has to come from the check of the
    // destination and not from a reply.
    EXPECT_FALSE(ThroughProxy(IPv6Service("2001:470::1", 17020), 4, {Proxy::Hold()}));
    EXPECT_NE(LogSince(nMark).find("ERROR: Proxy destination is not IPv4\n"), std::string::npos);
}

// Numeric addresses are sent as text with address type 3 too, so the proxy receives one request
// form for IPv4, IPv6 and onion destinations.
TEST_F(ConnectTest, Socks5SendsDestinationAsDomainName)
{
    struct Case {
        CService dest;
        std::string strName;
    };
    const Case cases[] = {
        {CService("1.2.3.4:17020"), "1.2.3.4"},
        {OnionService(17020), ONION_NAME},
        {IPv6Service("2001:470::1", 17020), "2001:470:0:0:0:0:0:1"},
    };
    for (const Case& c : cases) {
        const size_t nMark = LogMark();
        Bytes received;
        Bytes afterReply;
        // The proxy's first bytes after the reply belong to the destination.
        std::vector<Proxy::Step> script = Socks5Script(Concat(SOCKS5_GRANTED, TextBytes("hello")));
        EXPECT_TRUE(ThroughProxy(c.dest, 5, script, &received, &afterReply)) << c.strName;
        EXPECT_EQ(received, Concat(SOCKS5_GREETING, Socks5Request(c.strName, 17020))) << c.strName;
        EXPECT_EQ(afterReply, TextBytes("hello"));
        EXPECT_EQ(LogSince(nMark), "SOCKS5 connecting " + c.strName + "\nSOCKS5 connected " + c.strName + "\n");
    }
}

TEST_F(ConnectTest, Socks5BoundAddressForms)
{
    const CService dest("1.2.3.4:17020");
    // The reply's length depends on its address type: an IPv6 one has 4 + 16 + 2 = 22 bytes, hence
    // the 18 after the header.
    const Bytes boundIPv6 = Concat({0x05, 0x00, 0x00, 0x04}, Bytes(18, 0x20));
    // A name reply has 5 + 200 + 2 = 207 bytes. The length 200 lies above 127, so it also fails if
    // the length byte is read as signed, where it would be -56.
    const Bytes boundName200 = Concat({0x05, 0x00, 0x00, 0x03, 200}, Bytes(202, 'n'));
    for (const Bytes& reply : {SOCKS5_GRANTED, boundIPv6, boundName200}) {
        Bytes afterReply;
        EXPECT_TRUE(ThroughProxy(dest, 5, Socks5Script(Concat(reply, TextBytes("hello"))), nullptr, &afterReply));
        EXPECT_EQ(afterReply, TextBytes("hello"));
    }
    // Every reply split into single bytes.
    EXPECT_TRUE(ThroughProxy(dest, 5,
                             {Proxy::Recv(3), Proxy::SendSplit(SOCKS5_NO_AUTH), Proxy::RecvSocks5Request(),
                              Proxy::SendSplit(boundName200), Proxy::Hold()}));
}

TEST_F(ConnectTest, Socks5FailuresCloseTheSocket)
{
    const CService dest("1.2.3.4:17020");
    struct Case {
        std::vector<Proxy::Step> script;
        const char* pszError;
    };
    // The first two scripts hold the connection open, so those failures must come from the bytes
    // received and not from a close. The others end after their last step, which closes the
    // connection, so a client wanting more bytes meets the end of the stream.
    std::vector<Case> cases = {
        {{Proxy::Recv(3), Proxy::Send({0x05, 0xff}), Proxy::Hold()}, "Proxy failed to initialize"},
        {{Proxy::Recv(3), Proxy::Send({0x04, 0x00}), Proxy::Hold()}, "Proxy failed to initialize"},
        {{Proxy::Recv(3)}, "Error reading proxy response"},
        {{Proxy::Recv(3), Proxy::Send({0x05})}, "Error reading proxy response"},
        {Socks5Script({0x04, 0x00, 0x00, 0x01}, false), "Proxy failed to accept request"},
        {Socks5Script({0x05, 0x00, 0x01, 0x01}, false), "Error: malformed proxy response"},
        {Socks5Script({0x05, 0x00, 0x00, 0x02}, false), "Error: malformed proxy response"},
        {Socks5Script({0x05, 0x00}, false), "Error reading proxy response"},
        // The reply ends right after the address type, inside the address,
        // inside a domain name, or before the port.
        {Socks5Script({0x05, 0x00, 0x00, 0x01}, false), "Error reading from proxy"},
        {Socks5Script({0x05, 0x00, 0x00, 0x04, 1, 2, 3}, false), "Error reading from proxy"},
        {Socks5Script(Concat({0x05, 0x00, 0x00, 0x03, 200}, Bytes(199, 'n')), false), "Error reading from proxy"},
        {Socks5Script({0x05, 0x00, 0x00, 0x01, 10, 0, 0, 1, 0x1f}, false), "Error reading from proxy"},
    };
    const char* const replyTexts[] = {"Proxy error: general failure",         "Proxy error: connection not allowed",
                                      "Proxy error: network unreachable",     "Proxy error: host unreachable",
                                      "Proxy error: connection refused",      "Proxy error: TTL expired",
                                      "Proxy error: protocol error",          "Proxy error: address type not supported",
                                      "Proxy error: unknown"};
    // Codes 1 to 8 have texts of their own; 9 stands for an unassigned code and takes the last
    // entry. Code nCode uses index nCode - 1, so the bound must match the nine texts.
    for (unsigned char nCode = 1; nCode <= 9; nCode++)
        cases.push_back({Socks5Script({0x05, nCode, 0x00, 0x01, 10, 0, 0, 1, 0, 80}, false), replyTexts[nCode - 1]});

    for (const Case& c : cases) {
        const size_t nMark = LogMark();
        EXPECT_FALSE(ThroughProxy(dest, 5, c.script));
        const std::string strLog = LogSince(nMark);
        // Searches for the line and does not compare the whole log, since other lines such as the
        // connecting message precede it.
        EXPECT_NE(strLog.find(std::string("ERROR: ") + c.pszError + "\n"), std::string::npos)
            << c.pszError << " in: " << strLog;
        EXPECT_EQ(strLog.find("SOCKS5 connected"), std::string::npos);
    }
}

TEST_F(ConnectTest, SilentOrSlowProxyFailsWithinTheTimeout)
{
    // Limits the exchange with the proxy; ThroughProxy still passes its own 2000 ms for the
    // connect.
    nConnectTimeout = 300;
    const CService dest("1.2.3.4:17020");
    struct Case {
        int nSocksVersion;
        std::vector<Proxy::Step> script;
    };
    // In the third script each reply takes 200 ms, less than the 300 allowed, but together they
    // take 400. It fails only if one deadline covers the whole exchange.
    const Case cases[] = {
        {4, {Proxy::Recv(13), Proxy::Hold()}},
        {5, {Proxy::Recv(3), Proxy::Hold()}},
        // Each reply in time for a read of its own, but not the exchange.
        {5, {Proxy::Recv(3), Proxy::SendAfter(200, SOCKS5_NO_AUTH), Proxy::RecvSocks5Request(),
             Proxy::SendAfter(200, SOCKS5_GRANTED), Proxy::Hold()}},
    };
    for (const Case& c : cases) {
        const size_t nMark = LogMark();
        const auto start = std::chrono::steady_clock::now();
        bool fOk;
        {
            Interrupter interrupter; // waits resume after EINTR
            fOk = ThroughProxy(dest, c.nSocksVersion, c.script);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        EXPECT_FALSE(fOk);
        EXPECT_NE(LogSince(nMark).find("ERROR: Error reading proxy response\n"), std::string::npos);
        EXPECT_GE(elapsed, std::chrono::milliseconds(280));
        EXPECT_LT(elapsed, std::chrono::milliseconds(3000));
    }

    // A slow proxy within the time-out succeeds, interruptions or not.
    nConnectTimeout = 2000;
    // Two delays of 100 ms make about 200 of the 2000 ms, so signals arriving throughout must not
    // turn this into a failure.
    Interrupter interrupter;
    EXPECT_TRUE(ThroughProxy(dest, 5,
                             {Proxy::Recv(3), Proxy::SendAfter(100, SOCKS5_NO_AUTH), Proxy::RecvSocks5Request(),
                              Proxy::SendAfter(100, SOCKS5_GRANTED), Proxy::Hold()}));
}

namespace {

// Records the flags of every lookup and answers numerically.
std::vector<int> g_vLookupFlags;
// Stores the flags as the caller set them, then adds AI_NUMERICHOST to a copy of the hints.
// Numeric addresses still resolve, while a host name fails at once without a DNS query, so the
// test does not depend on the network.
int RecordingGetAddrInfo(const char* pszNode, const char* pszService, const struct addrinfo* pHints,
                         struct addrinfo** ppRes)
{
    g_vLookupFlags.push_back(pHints->ai_flags);
    struct addrinfo hints = *pHints;
    hints.ai_flags |= AI_NUMERICHOST;
    return getaddrinfo(pszNode, pszService, &hints, ppRes);
}
// The results come from the real getaddrinfo, so they have to be released with the real
// freeaddrinfo.
const Resolver RECORDING_RESOLVER = {&RecordingGetAddrInfo, &freeaddrinfo};

} // namespace

// Covers the ways a destination string can go: a host name through the name proxy, a numeric
// address past it, a name too long for the protocol, and a name with no proxy to take it.
TEST_F(ConnectTest, ConnectByName)
{
    const Resolver* pPrevious = SetResolver(&RECORDING_RESOLVER);
    fNameLookup = true;

    // Host names go to the name proxy as they are, and nobody asks DNS.
    {
        Proxy nameProxy(Socks5Script(SOCKS5_GRANTED));
        ASSERT_TRUE(SetNameProxy(nameProxy.Address(), 5));
        g_vLookupFlags.clear();
        // Starts with a valid address so that the later comparison shows it was reset: when the
        // proxy resolves the name, the peer's address is unknown here.
        CService addr("1.2.3.4:5");
        int hSocket = INVALID_SOCKET;
        // The port in the string takes precedence over the default, so the request must carry 4444
        // and not 17020.
        EXPECT_TRUE(ConnectSocketByName(addr, hSocket, "peer.example:4444", 17020));
        EXPECT_EQ(addr.ToString(), "0.0.0.0:0");
        CloseSocket(hSocket);
        EXPECT_EQ(nameProxy.Received(), Concat(SOCKS5_GREETING, Socks5Request("peer.example", 4444)));
        // Without this check the loop below would pass even if the resolver had not been called at
        // all.
        ASSERT_FALSE(g_vLookupFlags.empty());
        for (int nFlags : g_vLookupFlags)
            EXPECT_EQ(nFlags, AI_NUMERICHOST);
    }

    // Numeric destinations connect through ConnectSocket (here directly, to a
    // loopback listener), not through the name proxy.
    {
        // This proxy would not answer, so a connection wrongly sent through it could not succeed;
        // Accepted() below confirms that it was left alone.
        Proxy nameProxy({Proxy::Hold()});
        ASSERT_TRUE(SetNameProxy(nameProxy.Address(), 5));
        LoopbackListener listener;
        CService addr;
        int hSocket = INVALID_SOCKET;
        const std::string strDest = "127.0.0.1:" + std::to_string(listener.Port());
        EXPECT_TRUE(ConnectSocketByName(addr, hSocket, strDest.c_str(), 17020));
        EXPECT_EQ(addr, listener.Address());
        CloseSocket(hSocket);
        EXPECT_FALSE(nameProxy.Accepted());
    }

    // Too long a name for SOCKS 5.
    {
        Proxy nameProxy({Proxy::Hold()});
        ASSERT_TRUE(SetNameProxy(nameProxy.Address(), 5));
        const size_t nMark = LogMark();
        CService addr;
        int hSocket = INVALID_SOCKET;
        // One character more than the 255 that the request's length byte can express.
        EXPECT_FALSE(ConnectSocketByName(addr, hSocket, std::string(256, 'a').c_str(), 17020));
        EXPECT_NE(LogSince(nMark).find("ERROR: Hostname too long\n"), std::string::npos);
    }

    // Without a name proxy a host name that does not resolve fails.
    ASSERT_TRUE(SetNameProxy(CService(), 0));
    CService addr("1.2.3.4:5");
    int hSocket = INVALID_SOCKET;
    // The recording resolver accepts numeric hosts only, so this name fails to resolve on any
    // machine; both outputs must then be left empty.
    EXPECT_FALSE(ConnectSocketByName(addr, hSocket, "peer.example", 17020));
    EXPECT_EQ(addr.ToString(), "0.0.0.0:0");
    EXPECT_EQ(hSocket, INVALID_SOCKET);

    SetResolver(pPrevious);
    EXPECT_EQ(CountOpenDescriptors(), m_nDescriptors);
}
