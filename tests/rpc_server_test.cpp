// The JSON-RPC server over real loopback connections: the reply for each
// kind of request, keep-alive, the head bounds and deadline, the login
// bound, stopping, and the start-up failures.
#include "rpc_server_fixture.h"

#include "chain_state_fixture.h"
#include "util/version.h"

#include <regex>

namespace {

// Sends hand-built or generated HTTP requests over loopback sockets to the server the fixture
// runs, and compares status, headers, body and the closing of the connection with fixed
// expectations. A test sets its options or peer filter first, then starts the server, then opens a
// raw client that sends and reads one reply at a time. Port, recorded boxes and shutdown count are
// shared through the fixture, whose teardown stops the server. The busy-port test starts and stops
// the threads itself, since there the server must fail to come up.
const std::string PARSE_ERROR = R"({"result":null,"error":{"code":-32700,"message":"Parse error"},"id":null})"
                                "\n";

// One row of the reply table. fClosed sets both the Connection header expected and whether the
// test waits for the end of the connection; for 401 rows the header is not looked at.
struct ReplyCase
{
    const char* pszName;
    std::string strRequest;  // raw bytes sent on a new connection
    int nStatus;
    std::string strBody;     // the exact body expected ("*" = not checked)
    bool fClosed;            // the server closes after the reply
};

} // namespace

TEST_F(RPCServerTest, ReplyTable)
{
    ChainStateGuard guard;
    // The result 5 in the expected replies comes from this chain: six hashes make the heights 0 to
    // 5.
    ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(6));  // height 5
    ASSERT_TRUE(StartServer());

    const std::string strGood = Credentials();
    // Ends with its own line break, so it can be placed anywhere in a hand-written head. Such
    // heads are used where the request must differ from what MakeHTTPRequest builds.
    const std::string strAuth = "Authorization: Basic " + EncodeBase64(strGood) + "\r\n";
    const std::string strCount = R"({"method":"getblockcount","params":[],"id":7})";
    // The newline after the JSON belongs to the body and is compared too.
    const std::string strCountReply = R"({"result":5,"error":null,"id":7})"
                                      "\n";
    // The two near-miss passwords, one character short and one too long, catch a comparison that
    // stops at the shorter string. 32 MiB is 33554432 bytes, so 33554433 is the first length
    // refused; no body follows that head, so the reply must come from the announced length alone.
    // A batch answers 200 even when members fail, each error standing in its own array element,
    // while a single failing request carries its error in the HTTP status.
    const std::vector<ReplyCase> vCases = {
        {"no credentials", MakeHTTPRequest(strCount, ""), 401, "*", true},
        {"wrong password", MakeHTTPRequest(strCount, std::string(USER) + ":wrong"), 401, "*", true},
        {"right password prefix", MakeHTTPRequest(strCount, strGood.substr(0, strGood.size() - 1)), 401, "*", true},
        {"right password and more", MakeHTTPRequest(strCount, strGood + "x"), 401, "*", true},
        {"lower-case scheme",
         "POST / HTTP/1.1\r\nAuthorization: basic " + EncodeBase64(strGood) + "\r\nContent-Length: " +
             std::to_string(strCount.size()) + "\r\n\r\n" + strCount,
         401, "*", true},
        {"blanks around the base64",
         "POST / HTTP/1.1\r\nAuthorization: Basic    " + EncodeBase64(strGood) + "   \r\nContent-Length: " +
             std::to_string(strCount.size()) + "\r\n\r\n" + strCount,
         200, strCountReply, false},
        {"Content-Length above 32 MiB", "POST / HTTP/1.1\r\n" + strAuth + "Content-Length: 33554433\r\n\r\n", 500,
         PARSE_ERROR, true},
        {"negative Content-Length", "POST / HTTP/1.1\r\n" + strAuth + "Content-Length: -1\r\n\r\n", 500,
         PARSE_ERROR, true},
        {"empty body", MakeHTTPRequest("", strGood), 500, PARSE_ERROR, true},
        {"broken JSON", MakeHTTPRequest("{\"method\":", strGood), 500, PARSE_ERROR, true},
        {"bare number", MakeHTTPRequest("5", strGood), 500,
         R"({"result":null,"error":{"code":-32700,"message":"Top-level object parse error"},"id":null})"
         "\n",
         true},
        {"unknown method", MakeHTTPRequest(R"({"method":"nosuch","id":"a"})", strGood), 404,
         R"({"result":null,"error":{"code":-32601,"message":"Method not found"},"id":"a"})"
         "\n",
         true},
        {"params not an array", MakeHTTPRequest(R"({"method":"getblockcount","params":{},"id":3})", strGood), 400,
         R"({"result":null,"error":{"code":-32600,"message":"Params must be an array"},"id":3})"
         "\n",
         true},
        {"handler refuses its parameters",
         MakeHTTPRequest(R"({"method":"getblockcount","params":[1],"id":4})", strGood), 500,
         R"({"result":null,"error":{"code":-1,"message":"getblockcount\nReturns the number of blocks in the longest block chain."},"id":4})"
         "\n",
         true},
        {"single request", MakeHTTPRequest(strCount, strGood), 200, strCountReply, false},
        {"GET on any path", "GET /any/path?x HTTP/1.1\r\n" + strAuth + "Content-Length: " +
                                std::to_string(strCount.size()) + "\r\n\r\n" + strCount,
         200, strCountReply, false},
        {"batch, mixed",
         MakeHTTPRequest(R"([{"method":"nosuch","id":1},{"method":"getblockcount","id":2},7])", strGood), 200,
         R"([{"result":null,"error":{"code":-32601,"message":"Method not found"},"id":1},)"
         R"({"result":5,"error":null,"id":2},)"
         R"({"result":null,"error":{"code":-32600,"message":"Invalid Request object"},"id":null}])"
         "\n",
         false},
        {"batch, empty", MakeHTTPRequest("[]", strGood), 200, "[]\n", false},
        {"request line over 8 KiB", "POST /" + std::string(8200, 'a') + " HTTP/1.1\r\n" + strAuth + "\r\n", 400, "",
         true},
        {"header line over 8 KiB", "POST / HTTP/1.1\r\nX-Long: " + std::string(8200, 'b') + "\r\n" + strAuth + "\r\n",
         400, "", true},
        {"more than 100 headers", [&] {
             // 101 short headers plus the Authorization line pass the bound of 100 by count, while
             // every line stays far below 8 KiB, so the line bound cannot be what answers 400.
             std::string str = "POST / HTTP/1.1\r\n";
             for (int i = 0; i < 101; i++) str += "X-H" + std::to_string(i) + ": v\r\n";
             return str + strAuth + "\r\n";
         }(),
         400, "", true},
    };
    for (const ReplyCase& c : vCases) {
        SCOPED_TRACE(c.pszName);
        // Each row gets its own connection, because many replies end it and nothing could be sent
        // on it afterwards.
        CRawHTTPClient client(m_nPort);
        // A failed ASSERT leaves the whole test and skips the remaining rows; the EXPECT checks
        // below let the loop go on, with the trace naming the row.
        ASSERT_TRUE(client.Send(c.strRequest));
        std::optional<CHTTPResponse> response = client.ReadResponse();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->nStatus, c.nStatus);
        if (c.strBody != "*") {
            EXPECT_EQ(response->strBody, c.strBody);
        }
        // The 401 page is sent as HTTP/1.0 text/html without a Connection header, so these two
        // checks do not apply to it.
        if (c.nStatus != 401) {
            EXPECT_EQ(response->headers["connection"], c.fClosed ? "close" : "keep-alive");
            EXPECT_EQ(response->headers["content-type"], "application/json");
        }
        // Rows expected to stay open are checked by their header only; a second request on one
        // connection is covered by the keep-alive test.
        if (c.fClosed) {
            EXPECT_TRUE(client.WaitClosed());
        }
    }
    // The newline in the searched text pins the end of the log line: nothing, such as the login
    // that was tried, may follow the address.
    EXPECT_NE(DebugLog().find("ThreadRPCServer incorrect password attempt from 127.0.0.1\n"), std::string::npos);
    // One row above sends the right password with a character added, so logging the attempted
    // login in clear text would show up here.
    EXPECT_EQ(DebugLog().find(PASSWORD), std::string::npos);
}

TEST_F(RPCServerTest, UnauthorizedReplyIsTheFixedPage)
{
    ASSERT_TRUE(StartServer());
    CRawHTTPClient client(m_nPort);
    ASSERT_TRUE(client.Send(MakeHTTPRequest("{}", "")));
    std::optional<CHTTPResponse> response = client.ReadResponse();
    ASSERT_TRUE(response.has_value());
    // regex_match must cover the whole head, so an added, missing or reordered header fails. Only
    // the date may vary. The dots of the version are escaped, since a bare dot in a pattern would
    // match any character.
    const std::regex head("HTTP/1\\.0 401 Authorization Required\r\n"
                          "Date: [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} \\+0000\r\n"
                          "Server: lumora-json-rpc/" +
                          std::regex_replace(FormatFullVersion(), std::regex("\\."), "\\.") +
                          "\r\n"
                          "WWW-Authenticate: Basic realm=\"jsonrpc\"\r\n"
                          "Content-Type: text/html\r\n"
                          "Content-Length: 296\r\n\r\n");
    EXPECT_TRUE(std::regex_match(response->strHead, head)) << response->strHead;
    // The real body size must agree with the Content-Length matched above.
    ASSERT_EQ(response->strBody.size(), 296u);
    // 64 characters are exactly the first line with its line break.
    EXPECT_EQ(response->strBody.substr(0, 64), "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"\r\n");
    EXPECT_NE(response->strBody.find("<BODY><H1>401 Unauthorized.</H1></BODY>\r\n"), std::string::npos);
    EXPECT_TRUE(client.WaitClosed());
}

// The body of an unauthenticated request is never read: the 401 comes back
// while the announced body has not been sent.
TEST_F(RPCServerTest, BodyIsNotReadBeforeLogin)
{
    ASSERT_TRUE(StartServer());
    CRawHTTPClient client(m_nPort);
    // 30000000 is below the 32 MiB bound (33554432), so the refusal comes from the missing login
    // and not from the length.
    ASSERT_TRUE(client.Send("POST / HTTP/1.1\r\nContent-Length: 30000000\r\n\r\n"));
    std::optional<CHTTPResponse> response = client.ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 401);
}

TEST_F(RPCServerTest, KeepAliveFollowsProtocolAndConnectionHeader)
{
    ASSERT_TRUE(StartServer());
    struct Case
    {
        const char* pszProto;
        const char* pszHeader;  // the request's Connection line, or ""
        const char* pszReplied;
    };
    // HTTP/1.1 stays open unless told "close", and HTTP/1.0 closes unless told "keep-alive". The
    // values are compared with case: "Close" and "Keep-Alive" are not recognised, and the
    // protocol's default applies.
    const Case vCases[] = {
        {"HTTP/1.1", "", "keep-alive"},
        {"HTTP/1.1", "Connection: close\r\n", "close"},
        {"HTTP/1.1", "Connection: Close\r\n", "keep-alive"},
        {"HTTP/1.0", "", "close"},
        {"HTTP/1.0", "Connection: keep-alive\r\n", "keep-alive"},
        {"HTTP/1.0", "Connection: Keep-Alive\r\n", "close"},
    };
    // This test builds no chain, so the block count in the reply is left unchecked.
    const std::string strBody = R"({"method":"getblockcount","id":1})";
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszProto) + " " + c.pszHeader);
        CRawHTTPClient client(m_nPort);
        ASSERT_TRUE(client.Send(MakeHTTPRequest(strBody, Credentials(), c.pszHeader, c.pszProto)));
        std::optional<CHTTPResponse> response = client.ReadResponse();
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->nStatus, 200);
        EXPECT_EQ(response->headers["connection"], c.pszReplied);
        if (std::string(c.pszReplied) == "close") {
            EXPECT_TRUE(client.WaitClosed());
        } else {
            // The same connection serves the next request.
            ASSERT_TRUE(client.Send(MakeHTTPRequest(strBody, Credentials(), c.pszHeader, c.pszProto)));
            std::optional<CHTTPResponse> second = client.ReadResponse();
            ASSERT_TRUE(second.has_value());
            EXPECT_EQ(second->nStatus, 200);
        }
    }
}

TEST_F(RPCServerTest, ServesIPv6Loopback)
{
    ASSERT_TRUE(StartServer());
    CRawHTTPClient client(m_nPort, true);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send(MakeHTTPRequest(R"({"method":"getblockcount","id":1})", Credentials())));
    std::optional<CHTTPResponse> response = client.ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 200);
}

TEST_F(RPCServerTest, RefusedPeerGets403OnPlainServer)
{
    // Set before the start, and put back by the fixture's teardown. StartServer still succeeds
    // with every peer refused, because its probe needs only a connection and no reply.
    SetRPCClientFilterForTest([](const boost::asio::ip::address&) { return false; });
    ASSERT_TRUE(StartServer());
    CRawHTTPClient client(m_nPort);
    // Nothing has been sent: the 403 comes without waiting for a request.
    std::optional<CHTTPResponse> response = client.ReadResponse();
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 403);
    EXPECT_EQ(response->strHead.substr(0, 24), "HTTP/1.1 403 Forbidden\r\n");
    EXPECT_EQ(response->strBody, "");
    EXPECT_EQ(response->headers["connection"], "close");
    EXPECT_TRUE(client.WaitClosed());
}

TEST_F(RPCServerTest, PortCountsByItsLow16Bits)
{
    m_nPort = FindFreePort();
    // Adding 65536 leaves the low 16 bits as they are: 40000 becomes 105536, which is 40000 again
    // once cut to 16 bits. The client goes on using m_nPort.
    mapArgs["-rpcport"] = std::to_string(m_nPort + 65536);
    // With true the server keeps the -rpcport set above instead of choosing a free one, and there
    // is no retry on another port.
    ASSERT_TRUE(StartServer(true));
    std::optional<CHTTPResponse> response = Post(R"({"method":"getblockcount","id":1})");
    ASSERT_TRUE(response.has_value());
    EXPECT_EQ(response->nStatus, 200);
}

TEST_F(RPCServerTest, BusyPortIsReportedWithItsNumberAndAsksForShutdown)
{
    m_nPort = FindFreePort();
    // This socket holds the port before the server asks for it. StartServer is not used here,
    // since its probe could connect to this very socket and take it for the server.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(m_nPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    mapArgs["-rpcport"] = std::to_string(m_nPort);
    // Starting the threads succeeds even though the port is taken; the failure arrives later as a
    // message box, hence the wait.
    ASSERT_TRUE(StartRPCThreads());
    EXPECT_TRUE(WaitUntil([this] { return !Boxes().empty(); }));
    // m_fStarted was never set, so the fixture's StopServer would return at once; the test has to
    // stop the threads itself.
    StopRPCThreads();
    close(fd);
    const std::vector<CRecordedBox> vBoxes = Boxes();
    ASSERT_EQ(vBoxes.size(), 1u);
    // rfind with position 0 matches only at the start of the message. What follows the prefix is
    // the reason for the failure, which is left open.
    EXPECT_EQ(vBoxes[0].strMessage.rfind("An error occured while setting up the RPC port " + std::to_string(m_nPort) +
                                             " for listening: ",
                                         0),
              0u)
        << vBoxes[0].strMessage;
    EXPECT_EQ(vBoxes[0].strCaption, "Error");
    EXPECT_EQ(vBoxes[0].nStyle, 0x40004);
    EXPECT_EQ(m_nShutdownRequests, 1);
}
