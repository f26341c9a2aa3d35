// The HTTP and JSON-RPC wire forms: reading messages (and their bounds),
// replies, requests, error replies and the date.
#include "jsonrpc/protocol.h"
#include "rpc/server.h"

#include "util/args.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>

#include <regex>
#include <sstream>

// Feeds literal byte strings to the HTTP and JSON-RPC helpers and compares what comes back, mostly
// through tables of cases run in a loop. The reading tests go from the first line over the headers
// to ReadHTTP, which joins both with the body, and ErrorReply is checked by reading its output
// back through ReadHTTP. The writing tests compare whole messages byte for byte, with the changing
// date masked. The last two tests cover address filtering and the password check, which depend on
// the globals mapMultiArgs and strRPCUserColonPass; both tests save the global first and put it
// back at the end.
TEST(RPCProtocol, ReadHTTPStatusLine)
{
    struct Case
    {
        const char* pszLine;
        int nStatus;
        int nProto;
    };
    const Case vCases[] = {
        {"HTTP/1.1 200 OK\r\n", 200, 1},
        {"HTTP/1.0 401 Authorization Required\r\n", 401, 0},
        {"POST / HTTP/1.1\r\n", 0, 1},    // a request line: the second word is no number
        {"GET /x HTTP/1.0\r\n", 0, 0},
        {"HTTP/1.1 404x\r\n", 404, 1},
        {"HTTP/2.0 200 OK\r\n", 200, 0},  // no "HTTP/1."
        {"HTTP/1.1\r\n", 500, 0},         // one word
        {"HTTP/1.1  200\r\n", 0, 1},      // split at every single space
        {"", 500, 0},
    };
    for (const Case& c : vCases) {
        std::istringstream stream(c.pszLine);
        // The odd start value shows that nProto is written on every path, also for an empty or
        // one-word line, where 0 is expected next to status 500.
        int nProto = -7;
        EXPECT_EQ(ReadHTTPStatus(stream, nProto), c.nStatus) << c.pszLine;
        EXPECT_EQ(nProto, c.nProto) << c.pszLine;
    }
}

TEST(RPCProtocol, ReadHTTPHeaders)
{
    // Names are trimmed and lowercased and values are trimmed at both ends. A line without a colon
    // is skipped without ending the head, and of two headers whose names differ just in case the
    // later one wins.
    std::istringstream stream("Content-Type : text/plain \r\n"
                              "X-Twice: first\r\n"
                              "no colon here\r\n"
                              "x-twice:second\r\n"
                              "AUTHORIZATION:  Basic abc  \r\n"
                              "Content-Length: 12abc\r\n"
                              "\r\n"
                              "after the head");
    // The stale entry must be gone afterwards, so the reader replaces the map's content. The
    // return value is the leading number of Content-Length: "12abc" gives 12 while the map keeps
    // the text as sent.
    HTTPHeaders mapHeaders{{"stale", "entry"}};
    EXPECT_EQ(ReadHTTPHeader(stream, mapHeaders), 12);
    const HTTPHeaders expected = {{"content-type", "text/plain"},
                                  {"x-twice", "second"},
                                  {"authorization", "Basic abc"},
                                  {"content-length", "12abc"}};
    EXPECT_EQ(mapHeaders, expected);
    // Reading must stop right behind the blank line, since the body is taken from the same stream
    // next.
    std::string strRest;
    std::getline(stream, strRest);
    EXPECT_EQ(strRest, "after the head");
}

TEST(RPCProtocol, ReadHTTPBodyAndConnection)
{
    struct Case
    {
        std::string strMessage;
        int nStatus;
        std::string strBody;
        const char* pszConnection;  // after reading; null: header absent
    };
    // A Connection value other than the exact text "close" or "keep-alive" is replaced by the
    // default of the protocol version: keep-alive for 1.1, close for 1.0. That is why "Keep-Alive"
    // on 1.0 ends as "close" and "upgrade" on 1.1 as "keep-alive". The refused length 33554433 is
    // 2^25 + 1, and the twenty-digit one does not fit in 64 bits.
    const Case vCases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloworld", 200, "hello", "keep-alive"},
        {"HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nhi", 200, "hi", "close"},
        {"HTTP/1.0 200 OK\r\nConnection: keep-alive\r\n\r\n", 200, "", "keep-alive"},
        {"HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\n\r\n", 200, "", "close"},
        {"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", 200, "", "close"},
        {"HTTP/1.1 200 OK\r\nConnection: upgrade\r\n\r\n", 200, "", "keep-alive"},
        // The stream ends early: the missing bytes are zero bytes.
        {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab", 200, std::string("ab\0\0", 4), "keep-alive"},
        // Too long or negative: status 500, no body, connection untouched.
        {"HTTP/1.1 200 OK\r\nContent-Length: 33554433\r\n\r\nxyz", 500, "", nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: -3\r\n\r\nxyz", 500, "", nullptr},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999\r\n\r\nxyz", 500, "", nullptr},
        // Headers end at a line holding only "\r", or at the end.
        {"HTTP/1.1 201 Created\r\nA: b\r\n\r\n", 201, "", "keep-alive"},
        {"HTTP/1.1 201 Created\r\nA: b", 201, "", "keep-alive"},
    };
    for (const Case& c : vCases) {
        std::istringstream stream(c.strMessage);
        HTTPHeaders mapHeaders;
        // Starts non-empty so that the cases without a body prove that the string is cleared, also
        // when the length is refused.
        std::string strBody = "stale";
        EXPECT_EQ(ReadHTTP(stream, mapHeaders, strBody), c.nStatus) << c.strMessage;
        EXPECT_EQ(strBody, c.strBody) << c.strMessage;
        if (c.pszConnection) {
            EXPECT_EQ(mapHeaders["connection"], c.pszConnection) << c.strMessage;
        } else {
            // Asked with count() because operator[] would itself insert the missing entry.
            EXPECT_EQ(mapHeaders.count("connection"), 0u) << c.strMessage;
        }
    }
}

TEST(RPCProtocol, HeadBounds)
{
    // A line of 8192 bytes with its "\n" is accepted, one byte more is not.
    const std::string strFits = "X: " + std::string(MAX_HTTP_HEAD_LINE - 5, 'a') + "\r\n";
    // "X: " takes 3 bytes and "\r\n" takes 2, so MAX_HTTP_HEAD_LINE - 5 filler bytes land exactly
    // on the bound: 3 + 8187 + 2 = 8192.
    ASSERT_EQ(strFits.size(), MAX_HTTP_HEAD_LINE);
    const std::string strTooLong = "X: " + std::string(MAX_HTTP_HEAD_LINE - 4, 'a') + "\r\n";
    // Builds nCount short headers with different names (H0, H1, ...), so that none replaces
    // another in the map and the number of lines equals the number of entries.
    auto headers = [](int nCount) {
        std::string str;
        for (int i = 0; i < nCount; i++) str += "H" + std::to_string(i) + ": v\r\n";
        return str;
    };
    struct Case
    {
        std::string strMessage;
        bool fTooLarge;
    };
    // The bound on line length holds for the first line as well as for headers, and the number of
    // headers has its own bound, which is still accepted when met exactly.
    const Case vCases[] = {
        {"HTTP/1.1 200 OK\r\n" + strFits + "\r\n", false},
        {"HTTP/1.1 200 OK\r\n" + strTooLong + "\r\n", true},
        {"POST /" + std::string(MAX_HTTP_HEAD_LINE, 'p') + " HTTP/1.1\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\n" + headers(MAX_HTTP_HEADERS) + "\r\n", false},
        {"HTTP/1.1 200 OK\r\n" + headers(MAX_HTTP_HEADERS + 1) + "\r\n", true},
        // An endless line without "\n" stops at the bound too.
        {std::string(MAX_HTTP_HEAD_LINE * 4, 'z'), true},
    };
    for (const Case& c : vCases) {
        std::istringstream stream(c.strMessage);
        HTTPHeaders mapHeaders;
        std::string strBody;
        if (c.fTooLarge) {
            // An oversized head is reported by an exception, unlike an unacceptable
            // Content-Length, which ReadHTTP reports as status 500. Failures print just the size,
            // as the messages run to many kilobytes.
            EXPECT_THROW(ReadHTTP(stream, mapHeaders, strBody), HTTPHeadTooLarge) << c.strMessage.size();
        } else {
            EXPECT_EQ(ReadHTTP(stream, mapHeaders, strBody), 200) << c.strMessage.size();
        }
    }
}

TEST(RPCProtocol, HTTPReplyForms)
{
    const std::string strVersion = FormatFullVersion();
    // The reply carries the current time, so its date line is checked for shape and swapped for
    // the word DATE before the exact comparison. A date of another form would not be replaced and
    // would fail the case.
    const std::regex date("Date: [A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} \\+0000\r\n");
    struct Case
    {
        int nStatus;
        bool fKeepAlive;
        const char* pszFirstLine;
    };
    // A status without a known reason text, here 302, still gets the space after the number.
    const Case vCases[] = {
        {200, true, "HTTP/1.1 200 OK"},          {400, false, "HTTP/1.1 400 Bad Request"},
        {403, false, "HTTP/1.1 403 Forbidden"},   {404, false, "HTTP/1.1 404 Not Found"},
        {500, false, "HTTP/1.1 500 Internal Server Error"}, {302, true, "HTTP/1.1 302 "},
    };
    for (const Case& c : vCases) {
        const std::string strReply = HTTPReply(c.nStatus, "{\"a\":1}\n", c.fKeepAlive);
        // The order of the headers is part of the comparison. Content-Length counts the final
        // newline: {"a":1} is 7 bytes, plus 1 makes 8.
        const std::string strExpected = std::string(c.pszFirstLine) + "\r\nDATE" +
                                        "Connection: " + (c.fKeepAlive ? "keep-alive" : "close") +
                                        "\r\nContent-Length: 8\r\nContent-Type: application/json\r\n"
                                        "Server: lumora-json-rpc/" + strVersion + "\r\n\r\n{\"a\":1}\n";
        EXPECT_EQ(std::regex_replace(strReply, date, "DATE"), strExpected) << c.nStatus;
    }
    // A 401 reply has a fixed page of its own: the body and the keep-alive flag passed in have no
    // effect, and no Connection header is sent. The 4 skips the blank-line separator, leaving the
    // 296 bytes of the page.
    const std::string str401 = HTTPReply(401, "ignored", true);
    EXPECT_EQ(str401.find("Connection"), std::string::npos);
    EXPECT_EQ(str401.size() - (str401.find("\r\n\r\n") + 4), 296u);
}

TEST(RPCProtocol, RequestAndReplyBodies)
{
    // Reals are written with eight decimals even when whole, integers without any, so 5.0 becomes
    // 5.00000000 and 7 stays 7.
    json::Array params{"x", json::Value(0.1), json::Value(5.0), json::Value(int64_t{7})};
    EXPECT_EQ(JSONRPCRequest("sendtoaddress", params, 1),
              R"({"method":"sendtoaddress","params":["x",0.10000000,5.00000000,7],"id":1})"
              "\n");
    EXPECT_EQ(JSONRPCReply(json::Value(21.0), json::Value(), json::Value("id")),
              R"({"result":21.00000000,"error":null,"id":"id"})"
              "\n");
    // An error replaces the result.
    EXPECT_EQ(JSONRPCReply(json::Value(1), JSONRPCError(-4, "no"), json::Value()),
              R"({"result":null,"error":{"code":-4,"message":"no"},"id":null})"
              "\n");

    // Extra headers follow the fixed ones in the map's sorted order, so Authorization comes before
    // Z-Last although it is listed second here.
    std::map<std::string, std::string> mapExtra{{"Z-Last", "z"}, {"Authorization", "Basic eA=="}};
    EXPECT_EQ(HTTPPost("{}\n", mapExtra), "POST / HTTP/1.1\r\n"
                                          "User-Agent: lumora-json-rpc/" + FormatFullVersion() + "\r\n"
                                          "Host: 127.0.0.1\r\n"
                                          "Content-Type: application/json\r\n"
                                          "Content-Length: 3\r\n"
                                          "Connection: close\r\n"
                                          "Accept: application/json\r\n"
                                          "Authorization: Basic eA==\r\n"
                                          "Z-Last: z\r\n"
                                          "\r\n{}\n");
}

TEST(RPCProtocol, ErrorReplyStatusFollowsTheCode)
{
    // The codes -32600 and -32601 have an HTTP status of their own, 400 and 404; the other codes
    // tried, including the parse error -32700, give 500.
    const std::pair<int, int> vCases[] = {{-32600, 400}, {-32601, 404}, {-32700, 500}, {-1, 500}, {-13, 500}};
    for (const auto& [nCode, nStatus] : vCases) {
        std::ostringstream stream;
        ErrorReply(stream, JSONRPCError(nCode, "m"), json::Value(3));
        // Reading the reply back with ReadHTTP also shows that its Content-Length matches the
        // body, as a wrong one would cut or pad the text compared below.
        std::istringstream in(stream.str());
        HTTPHeaders mapHeaders;
        std::string strBody;
        EXPECT_EQ(ReadHTTP(in, mapHeaders, strBody), nStatus) << nCode;
        EXPECT_EQ(mapHeaders["connection"], "close");
        EXPECT_EQ(strBody, "{\"result\":null,\"error\":{\"code\":" + std::to_string(nCode) +
                               ",\"message\":\"m\"},\"id\":3}\n");
    }
}

TEST(RPCProtocol, DateUsesEnglishNames)
{
    // regex_match has to cover the whole string, so nothing may precede or follow the date. The
    // seconds pattern leaves room for a leap second, 60.
    EXPECT_TRUE(std::regex_match(rfc1123Time(),
                                 std::regex("(Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-3][0-9] "
                                            "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [0-9]{4} "
                                            "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] \\+0000")));
}

TEST(RPCProtocol, ClientAllowedTable)
{
    using boost::asio::ip::make_address;
    struct Case
    {
        const char* pszAddress;
        std::vector<std::string> vAllow;  // -rpcallowip values; empty: option absent
        bool fAllowed;
    };
    const std::vector<Case> vCases = {
        {"127.0.0.1", {}, true},
        {"127.0.0.2", {}, true},
        {"127.255.1.1", {"10.*"}, true},
        {"::1", {}, true},
        {"::ffff:127.0.0.1", {}, true},
        // An IPv4-compatible address stays IPv6: not loopback.
        {"::127.0.0.2", {}, false},
        {"::127.0.0.1", {}, false},
        {"::7f00:1", {"127.*"}, false},
        {"10.0.0.1", {}, false},
        {"192.168.1.20", {"192.168.1.*"}, true},
        {"::ffff:192.168.1.20", {"192.168.1.*"}, true},
        {"192.168.2.20", {"192.168.1.*"}, false},
        {"::ffff:192.168.2.20", {"192.168.1.*"}, false},
        {"192.168.1.20", {"10.0.0.?", "192.168.1.2?"}, true},
        {"192.168.1.200", {"192.168.1.2?"}, false},
        {"fe80::1", {"fe80::*"}, true},
        {"2001:db8::5", {"2001:DB8::*"}, false},  // case-sensitive text match
    };
    const MultiArgsMap saved = mapMultiArgs;
    for (const Case& c : vCases) {
        // Cleared for each case so that an empty vAllow means an absent option and not one left
        // over from the case before.
        mapMultiArgs.clear();
        if (!c.vAllow.empty()) mapMultiArgs["-rpcallowip"] = c.vAllow;
        EXPECT_EQ(ClientAllowed(make_address(c.pszAddress)), c.fAllowed) << c.pszAddress;
    }
    mapMultiArgs = saved;
}

TEST(RPCProtocol, HTTPAuthorizedTable)
{
    const std::string strSaved = strRPCUserColonPass;
    strRPCUserColonPass = "user:pass";
    // The scheme must read "Basic " in this case and with its space, while further spaces around
    // the encoded part are dropped. The decoded text has to equal the configured one in full: one
    // character less, one more or another case is refused.
    const std::pair<std::string, bool> vCases[] = {
        {"Basic " + EncodeBase64("user:pass"), true},
        {"Basic    " + EncodeBase64("user:pass") + "  ", true},
        {"Basic " + EncodeBase64("user:pas"), false},
        {"Basic " + EncodeBase64("user:passs"), false},
        {"Basic " + EncodeBase64("user:Pass"), false},
        {"Basic " + EncodeBase64(""), false},
        {"basic " + EncodeBase64("user:pass"), false},
        {"Basic" + EncodeBase64("user:pass"), false},
        {"Bearer " + EncodeBase64("user:pass"), false},
        {"", false},
    };
    for (const auto& [strHeader, fAllowed] : vCases)
        EXPECT_EQ(HTTPAuthorized({{"authorization", strHeader}}), fAllowed) << strHeader;
    // A request without the header is refused just like one with an empty header.
    EXPECT_FALSE(HTTPAuthorized({}));

    // An empty user is allowed.
    strRPCUserColonPass = ":pw";
    EXPECT_TRUE(HTTPAuthorized({{"authorization", "Basic " + EncodeBase64(":pw")}}));
    strRPCUserColonPass = strSaved;
}
