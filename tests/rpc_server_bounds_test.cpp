// The server against slow, idle and numerous clients, its stopping, and the
// missing-password refusal.
#include "rpc_server_fixture.h"

#include "run_program.h"

#include "util/threads.h"
#include "util/flags.h"

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

const std::string COUNT_REQUEST = R"({"method":"getblockcount","id":1})";

// Whether the server has closed the connection (end of stream or reset),
// without waiting and without consuming anything.
bool ClosedByPeer(int fd)
{
    pollfd pfd{fd, POLLIN, 0};
    if (poll(&pfd, 1, 0) <= 0) return false;
    char ch;
    return recv(fd, &ch, 1, MSG_PEEK | MSG_DONTWAIT) <= 0;
}

} // namespace

// A connection that has not sent its whole head before the deadline is
// closed without an answer; one that logged in keeps no deadline.
TEST_F(RPCServerTest, HeadDeadlineClosesSlowConnectionsOnly)
{
    SetRPCHeadTimeoutForTest(std::chrono::milliseconds(250));
    ASSERT_TRUE(StartServer());

    CRawHTTPClient loggedIn(m_nPort);
    ASSERT_TRUE(loggedIn.Send(MakeHTTPRequest(COUNT_REQUEST, Credentials())));
    ASSERT_TRUE(loggedIn.ReadResponse().has_value());

    CRawHTTPClient silent(m_nPort);
    CRawHTTPClient partial(m_nPort);
    ASSERT_TRUE(partial.Send("POST / HTTP/1.1\r\nAuthorization: Basic "));
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(partial.WaitClosed());
    EXPECT_EQ(silent.Buffered(), "");
    EXPECT_EQ(partial.Buffered(), "");

    // Well past the deadline, the logged-in connection is still served.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(loggedIn.Send(MakeHTTPRequest(COUNT_REQUEST, Credentials())));
    std::optional<CHTTPResponse> response = loggedIn.ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 200);
}

// At most 16 connections may await their first good login. One more is not
// closed: it waits for a place. Without a login to free one, the connection
// that has waited longest is dropped for it (without an answer, with a log
// line) after its grace; a waiting one that logs in leaves the bound, and a
// failed one frees its place too.
TEST_F(RPCServerTest, ConnectionsBeyondTheBoundWaitForAPlace)
{
    ASSERT_TRUE(StartServer());
    std::vector<std::unique_ptr<CRawHTTPClient>> vWaiting;
    for (int i = 0; i < MAX_RPC_AWAITING_LOGIN; i++) {
        vWaiting.push_back(std::make_unique<CRawHTTPClient>(m_nPort));
        ASSERT_TRUE(vWaiting.back()->Connected());
        // Registered in this order.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    CRawHTTPClient extra(m_nPort);
    ASSERT_TRUE(extra.Send(MakeHTTPRequest(COUNT_REQUEST, Credentials())));
    std::optional<CHTTPResponse> response = extra.ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 200);
    EXPECT_TRUE(vWaiting[0]->WaitClosed());
    EXPECT_EQ(vWaiting[0]->Buffered(), "");
    EXPECT_TRUE(WaitUntil([this] { return DebugLog().find("ThreadRPCServer dropped the connection from 127.0.0.1, which "
                                                   "sent no request in ") != std::string::npos; }));

    // A waiting connection that logs in leaves the bound and is served.
    ASSERT_TRUE(vWaiting[1]->Send(MakeHTTPRequest(COUNT_REQUEST, Credentials())));
    ASSERT_TRUE(vWaiting[1]->ReadResponse().has_value());
    // A waiting one that fails is closed; both places are free again.
    ASSERT_TRUE(vWaiting[2]->Send(MakeHTTPRequest(COUNT_REQUEST, "")));
    ASSERT_TRUE(vWaiting[2]->ReadResponse().has_value());
    EXPECT_TRUE(vWaiting[2]->WaitClosed());

    CRawHTTPClient next(m_nPort);
    ASSERT_TRUE(next.Send(MakeHTTPRequest(COUNT_REQUEST, Credentials())));
    response = next.ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 200);
    // Room was made without dropping anyone else.
    for (size_t i = 3; i < vWaiting.size(); i++) EXPECT_FALSE(ClosedByPeer(vWaiting[i]->Fd())) << i;
}

// 64 idle connections, each opened again as soon as the server drops it,
// lock no client out: lumora-cli keeps getting its answer.
TEST_F(RPCServerTest, IdleConnectionsReopenedCannotLockOutTheClient)
{
    ASSERT_TRUE(StartServer());
    std::atomic<bool> fStop{false};
    std::atomic<int> nReopened{0};
    std::thread idler([&] {
        std::vector<std::unique_ptr<CRawHTTPClient>> vIdle;
        for (int i = 0; i < 64; i++) vIdle.push_back(std::make_unique<CRawHTTPClient>(m_nPort));
        while (!fStop) {
            for (auto& pclient : vIdle) {
                if (pclient->Connected() && !ClosedByPeer(pclient->Fd())) continue;
                pclient = std::make_unique<CRawHTTPClient>(m_nPort);
                nReopened++;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The idle ones fill the places first.
    ASSERT_TRUE(WaitUntil([] { return vnThreadsRunning[TK_RPC_HANDLER] >= MAX_RPC_AWAITING_LOGIN; }));
    for (int nCall = 0; nCall < 3; nCall++) {
        SCOPED_TRACE("call " + std::to_string(nCall));
        const CProgramResult cli =
            RunProgram(LUMORA_CLI, {"-datadir=" + m_dir.string(), "-rpcport=" + std::to_string(m_nPort),
                                    std::string("-rpcuser=") + USER, std::string("-rpcpassword=") + PASSWORD,
                                    "getblockcount"});
        EXPECT_EQ(cli.nExit, 0) << cli.strStderr;
        EXPECT_FALSE(cli.strStdout.empty());
    }
    fStop = true;
    idler.join();
    EXPECT_GT(nReopened, 0);
}

// 200 honest clients at once, each on a fresh connection: every call is
// answered.
TEST_F(RPCServerTest, TwoHundredConcurrentClientsLoseNoCall)
{
    ASSERT_TRUE(StartServer());
    std::atomic<int> nAnswered{0};
    std::vector<std::thread> vClients;
    for (int i = 0; i < 200; i++) {
        vClients.emplace_back([&] {
            CRawHTTPClient client(m_nPort);
            if (!client.Send(MakeHTTPRequest(COUNT_REQUEST, Credentials()))) return;
            const std::optional<CHTTPResponse> response = client.ReadResponse(60000);
            if (response && response->nStatus == 200) nAnswered++;
        });
    }
    for (std::thread& client : vClients) client.join();
    EXPECT_EQ(nAnswered, 200);
}

// Stopping waits for no client: idle kept-alive connections and
// connections in the middle of a head or body are ended.
TEST_F(RPCServerTest, StopDoesNotWaitForClients)
{
    ASSERT_TRUE(StartServer());
    CRawHTTPClient idle(m_nPort);
    ASSERT_TRUE(idle.Send(MakeHTTPRequest(COUNT_REQUEST, Credentials())));
    ASSERT_TRUE(idle.ReadResponse().has_value());
    CRawHTTPClient midBody(m_nPort);
    ASSERT_TRUE(midBody.Send("POST / HTTP/1.1\r\nAuthorization: Basic " + EncodeBase64(Credentials()) +
                             "\r\nContent-Length: 1000\r\n\r\n{\"method\""));
    CRawHTTPClient midHead(m_nPort);
    ASSERT_TRUE(midHead.Send("POST / HTTP/1.1\r\n"));
    ASSERT_TRUE(WaitUntil([] { return vnThreadsRunning[TK_RPC_HANDLER] == 3; }));

    StopServer();  // waits (bounded) for every connection thread
    EXPECT_EQ(vnThreadsRunning[TK_RPC_HANDLER], 0);
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_TRUE(midHead.WaitClosed());
    EXPECT_FALSE(AcceptsConnections());
}

// A client that does not read its reply holds shutdown only for the grace.
TEST_F(RPCServerTest, StopCutsAClientThatDoesNotRead)
{
    SetRPCStopGraceForTest(std::chrono::milliseconds(100));
    ASSERT_TRUE(StartServer());
    CRawHTTPClient stalled(m_nPort, false, 4096);
    // The reply repeats the id: 8 MB, more than the socket buffers hold.
    const std::string strRequest = R"({"method":"getblockcount","id":")" + std::string(8 << 20, 'i') + "\"}";
    ASSERT_TRUE(stalled.Send(MakeHTTPRequest(strRequest, Credentials())));
    ASSERT_TRUE(WaitUntil([] { return vnThreadsRunning[TK_RPC_HANDLER] == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    StopServer();  // fails unless the connection thread ends
    EXPECT_EQ(vnThreadsRunning[TK_RPC_HANDLER], 0);
}

TEST_F(RPCServerTest, StopCommandIsAnsweredThenAsksForShutdown)
{
    ASSERT_TRUE(StartServer());
    std::optional<CHTTPResponse> response = Post(R"({"method":"stop","params":[],"id":9})");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 200);
    EXPECT_EQ(response->strBody, R"({"result":"Lumora server has now stopped running!","error":null,"id":9})"
                                 "\n");
    EXPECT_EQ(m_nShutdownRequests, 1);
}

TEST_F(RPCServerTest, ShortPasswordDelaysTheFailedLogin)
{
    mapArgs["-rpcpassword"] = "nineteen-characters";
    ASSERT_EQ(mapArgs["-rpcpassword"].size(), 19u);
    ASSERT_TRUE(StartServer());
    CRawHTTPClient client(m_nPort);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(client.Send(MakeHTTPRequest(COUNT_REQUEST, std::string(USER) + ":wrong")));
    std::optional<CHTTPResponse> response = client.ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 401);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
}

// Without -rpcpassword the server refuses to run: the message names the
// configuration file and suggests a password, which the log never holds.
TEST_F(RPCServerTest, MissingPasswordRefusesToRun)
{
    struct Case
    {
        const char* pszOption;  // present on the command line, or null
        const char* pszOpening;
    };
    const Case vCases[] = {
        {nullptr, "To use lumorad"},
        {"-server", "To use the \"-server\" option"},
        {"-daemon", "To use the \"-daemon\" option"},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszOpening);
        mapArgs.erase("-rpcpassword");
        mapArgs.erase("-server");
        mapArgs.erase("-daemon");
        if (c.pszOption) mapArgs[c.pszOption] = "";
        const size_t nBoxes = Boxes().size();
        const int nShutdowns = m_nShutdownRequests;
        ASSERT_TRUE(StartRPCThreads());
        StopRPCThreads();  // returns once the listener has ended
        const std::vector<CRecordedBox> vBoxes = Boxes();
        ASSERT_EQ(vBoxes.size(), nBoxes + 1);
        const CRecordedBox& box = vBoxes.back();
        const std::string strExpectedStart = std::string(c.pszOpening) +
                                             ", you must set a rpcpassword in the configuration file:\n " +
                                             (m_dir / "lumora.conf").string() +
                                             "\nIt is recommended you use the following random password:\n"
                                             "rpcuser=lumorarpc\nrpcpassword=";
        EXPECT_EQ(box.strMessage.substr(0, strExpectedStart.size()), strExpectedStart);
        const size_t nPassword = box.strMessage.find("rpcpassword=") + 12;
        const std::string strPassword = box.strMessage.substr(nPassword, box.strMessage.find('\n', nPassword) - nPassword);
        EXPECT_GE(strPassword.size(), 40u);
        EXPECT_LE(strPassword.size(), 44u);
        EXPECT_EQ(box.strMessage.substr(nPassword + strPassword.size()),
                  "\n(you do not need to remember this password)\n"
                  "If the file does not exist, create it with owner-readable-only file permissions.\n");
        EXPECT_EQ(box.strCaption, "Error");
        EXPECT_EQ(box.nStyle, 0x40004);
        EXPECT_EQ(m_nShutdownRequests, nShutdowns + 1);
        EXPECT_EQ(DebugLog().find(strPassword), std::string::npos);
    }
    EXPECT_EQ(vnThreadsRunning[TK_RPC_LISTENER], 0);
    EXPECT_NE(DebugLog().find("ThreadRPCServer exited\n"), std::string::npos);
}

// Handed over, the set-up failure's message goes to the waiter, which shows
// it on its own thread; the listener shows nothing and still asks for
// shutdown.
TEST_F(RPCServerTest, HandedOverSetUpErrorsReachTheWaiter)
{
    mapArgs.erase("-rpcpassword");
    const size_t nBoxes = Boxes().size();
    ASSERT_TRUE(StartRPCThreads(RPCSetUpReport::HAND_OVER));
    std::string strError = "unchanged";
    EXPECT_FALSE(WaitForRPCListener(&strError));
    EXPECT_EQ(strError.rfind("To use lumorad, you must set a rpcpassword in the configuration file:\n", 0), 0u)
        << strError;
    StopRPCThreads();
    EXPECT_EQ(Boxes().size(), nBoxes);
    EXPECT_EQ(m_nShutdownRequests, 1);

    // A listener that comes up hands over nothing.
    mapArgs["-rpcpassword"] = "a password long enough";
    m_nPort = FindFreePort();
    mapArgs["-rpcport"] = std::to_string(m_nPort);
    ASSERT_TRUE(StartRPCThreads(RPCSetUpReport::HAND_OVER));
    EXPECT_TRUE(WaitForRPCListener(&strError));
    EXPECT_EQ(strError, "");
    StopRPCThreads();
}

// The headless front end shows the whole message on standard error but
// keeps the suggested password out of the debug log.
TEST_F(RPCServerTest, HeadlessBoxKeepsThePasswordOutOfTheLog)
{
    mapArgs.erase("-rpcpassword");
    boost::signals2::scoped_connection conn(uiInterface.ThreadSafeMessageBox.connect(noui_ThreadSafeMessageBox));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(StartRPCThreads());
    StopRPCThreads();
    const std::string strStderr = ::testing::internal::GetCapturedStderr();
    const size_t nPassword = strStderr.find("rpcpassword=") + 12;
    ASSERT_NE(nPassword, std::string::npos + 12);
    const std::string strPassword = strStderr.substr(nPassword, strStderr.find('\n', nPassword) - nPassword);
    ASSERT_GE(strPassword.size(), 40u);
    const std::string strLog = DebugLog();
    EXPECT_EQ(strLog.find(strPassword), std::string::npos);
    EXPECT_NE(strLog.find("Error: To use lumorad, you must set a rpcpassword"), std::string::npos);
    EXPECT_NE(strLog.find("\nrpcpassword=********\n"), std::string::npos);
}

TEST(UIInterfaceMask, MasksOnlyPasswordLines)
{
    const std::pair<std::string, std::string> vCases[] = {
        {"rpcpassword=secret", "rpcpassword=********"},
        {"a\nrpcpassword=secret\nb\n", "a\nrpcpassword=********\nb\n"},
        {"rpcpassword=", "rpcpassword="},
        {"x rpcpassword=kept", "x rpcpassword=kept"},
        {"rpcuser=lumorarpc\nrpcpassword=p1\nrpcpassword=p2", "rpcuser=lumorarpc\nrpcpassword=********\nrpcpassword=********"},
        {"", ""},
    };
    for (const auto& [strIn, strOut] : vCases)
        EXPECT_EQ(MaskSecretsForLog(strIn), strOut) << strIn;
}
