// The command-line client: parameter conversion, and CommandLineRPC against a
// stub server (every kind of reply) and against the real server through the
// lumora-cli program.
#include "jsonrpc/client.h"
#include "jsonrpc/convert.h"
#include "jsonrpc/protocol.h"

#include "rpc_server_fixture.h"
#include "rpc_stub_server.h"
#include "run_program.h"

#include "util/args.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// One conversion: the method name, its words as they would be typed, and the outcome. Success and
// failure share the last field, since the test stores either the written JSON or the exception's
// text in one string and compares that.
struct ConversionCase
{
    const char* pszMethod;
    std::vector<std::string> vWords;
    const char* pszExpected;  // the parameters as compact JSON, or the error text
};

// One row per command with rules, converting each of its rule positions.
const std::vector<ConversionCase> CONVERSIONS = {
    {"getnetworkhashps", {"100"}, R"([100])"},
    {"getnetworkhashps", {"-1", "7"}, R"([-1,7])"},
    {"setgenerate", {"true", "2"}, R"([true,2])"},
    {"sendtoaddress", {"Laddr", "0.1", "comment"}, R"(["Laddr",0.10000000,"comment"])"},
    {"sendtoaddress", {"Laddr", "5"}, R"(["Laddr",5.00000000])"},
    {"settxfee", {"0.01"}, R"([0.01000000])"},
    {"setmininput", {"1"}, R"([1.00000000])"},
    {"getreceivedbyaddress", {"Laddr", "6"}, R"(["Laddr",6])"},
    {"getreceivedbyaccount", {"acc", "6"}, R"(["acc",6])"},
    {"listreceivedbyaddress", {"1", "false"}, R"([1,false])"},
    {"listreceivedbyaccount", {"0", "true"}, R"([0,true])"},
    {"getbalance", {"", "6"}, R"(["",6])"},
    {"getblockhash", {"1000"}, R"([1000])"},
    {"move", {"from", "to", "0.5", "3", "note"}, R"(["from","to",0.50000000,3,"note"])"},
    {"sendfrom", {"acc", "Laddr", "2", "1"}, R"(["acc","Laddr",2.00000000,1])"},
    {"listtransactions", {"acc"}, R"(["acc"])"},
    {"listtransactions", {"acc", "20", "5"}, R"(["acc",20,5])"},
    {"listaccounts", {"-9223372036854775808"}, R"([-9223372036854775808])"},
    {"walletpassphrase", {"pass phrase", "60"}, R"(["pass phrase",60])"},
    {"getblocktemplate", {R"({"mode":"template"})"}, R"([{"mode":"template"}])"},
    {"listsinceblock", {"00ff", "6"}, R"(["00ff",6])"},
    {"sendmany", {"acc", R"({"Laddr":0.5})", "1"}, R"(["acc",{"Laddr":0.50000000},1])"},
    {"addmultisigaddress", {"2", R"(["k1","k2"])", "acc"}, R"([2,["k1","k2"],"acc"])"},
    {"listunspent", {"1", "9999"}, R"([1,9999])"},
    {"getrawtransaction", {"txid", "1"}, R"(["txid",1])"},
    {"createrawtransaction", {R"([{"txid":"a","vout":0}])", R"({"Laddr":1})"}, R"([[{"txid":"a","vout":0}],{"Laddr":1}])"},
    {"signrawtransaction", {"00", "[]", R"(["key"])"}, R"(["00",[],["key"]])"},
    // No rules: everything stays a string.
    {"getblock", {"12"}, R"(["12"])"},
    {"help", {"true"}, R"(["true"])"},
    {"getblockhash", {}, R"([])"},
    // Failures.
    {"getblockhash", {"abc"}, "Error parsing JSON:abc"},
    {"getblockhash", {"1.5"}, "value is type real, expected int"},
    {"setgenerate", {"1"}, "value is type int, expected bool"},
    {"settxfee", {"\"0.1\""}, "value is type str, expected real"},
    {"sendmany", {"acc", "[1]"}, "value is type array, expected obj"},
    {"addmultisigaddress", {"2", "{}"}, "value is type obj, expected array"},
    {"getblockhash", {"1 2"}, "Error parsing JSON:1 2"},
    {"getnetworkhashps", {"abc"}, "Error parsing JSON:abc"},
    {"getblocktemplate", {"mode"}, "Error parsing JSON:mode"},
    {"getblocktemplate", {"[]"}, "value is type array, expected obj"},
};

// A reply with the given status line and body.
std::string Reply(const std::string& strStatusLine, const std::string& strBody)
{
    // The length is taken from the body itself, so a row cannot state a wrong one: "page" gives 4
    // and an empty body gives 0. A reply with an empty body is still a non-empty string, so the
    // stub is started for it; only a bare "" as strReply means that nothing listens.
    return strStatusLine + "\r\nContent-Length: " + std::to_string(strBody.size()) +
           "\r\nContent-Type: application/json\r\n\r\n" + strBody;
}

// One in-process run of CommandLineRPC: the arguments, the raw bytes the server answers with, and
// what must come out on each stream, as the return value and over the wire.
struct ClientCase
{
    const char* pszName;
    std::vector<std::string> vArgs;  // after the program name; -rpcport is added
    std::string strReply;            // what the stub answers; empty: nothing listens
    // The value CommandLineRPC returns, before it is narrowed to a process exit status. An unknown
    // method is therefore 32601 here, while the program run at the end of the file exits with 89.
    int nExit;
    std::string strStdout;
    std::string strStderr;
    // "*" means a request may be sent but its body is not compared. With a stub running, "" is
    // compared, and so demands that no body reached the server.
    std::string strSent;             // the request body sent, "" when none is expected
};

// The tests parse command lines into the global argument maps, so the fixture copies both maps
// before each test and puts them back afterwards. Without this, options such as -rpcuser or
// -datadir would leak into later tests of the same process.
class RPCClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedArgs = mapArgs;
        m_savedMultiArgs = mapMultiArgs;
    }
    void TearDown() override
    {
        mapArgs = m_savedArgs;
        mapMultiArgs = m_savedMultiArgs;
        // The directory is worked out from the arguments, so it has to be forgotten once they are
        // restored; otherwise a later test could still get the temporary directory that was
        // removed.
        ClearDatadirCache();
    }

private:
    ArgsMap m_savedArgs;
    MultiArgsMap m_savedMultiArgs;
};

} // namespace

// Runs every row through RPCConvertValues. A row that should fail but converts is caught too,
// because its JSON text then differs from the expected error text.
TEST(RPCConvert, RulesAndFailures)
{
    for (const ConversionCase& c : CONVERSIONS) {
        std::string strResult;
        try {
            // The compact form shows the type each word ended up with: "5" becomes 5.00000000
            // where a real is wanted, 6 where an integer is, and stays "12" in quotes where the
            // method has no rule.
            strResult = json::write_string(RPCConvertValues(c.pszMethod, c.vWords), false);
        } catch (const std::runtime_error& e) {
            strResult = e.what();
        }
        EXPECT_EQ(strResult, c.pszExpected) << c.pszMethod;
    }
}

// Exercises ConvertTo on single values, which it changes in place: an integer widens to a real, a
// value already of the right type is kept, a string is parsed as JSON text, and an integer asked
// to become an object throws.
TEST(RPCConvert, ConvertToInPlace)
{
    json::Value value(int64_t{3});
    ConvertTo<double>(value);
    EXPECT_EQ(value.type(), json::real_type);
    json::Value flag(true);
    ConvertTo<bool>(flag);
    EXPECT_TRUE(flag.get_bool());
    json::Value text("[1,2]");
    ConvertTo<json::Array>(text);
    EXPECT_EQ(json::write_string(text, false), "[1,2]");
    json::Value wrong(int64_t{1});
    EXPECT_THROW(ConvertTo<json::Object>(wrong), std::runtime_error);
}

// Each row gets its own stub server and a freshly parsed command line, then the return value, both
// streams and the request are checked. A server error yields its code without the sign, so -4
// returns 4; failures found by the client itself yield 87.
TEST_F(RPCClientTest, CommandLineTable)
{
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char szDir[] = "/tmp/lumora-clitest-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const std::string strDir = szDir;
    const std::string strDatadir = "-datadir=" + strDir;
    const std::string OK = "HTTP/1.1 200 OK";
    const std::string ERR = "HTTP/1.1 500 Internal Server Error";
    // Rows whose strSent is "" but which have a reply prove that a missing command, a bad
    // parameter or missing credentials stop the client before it sends anything, although a server
    // is listening.
    const std::vector<ClientCase> vCases = {
        {"options before the command are skipped; words converted",
         {"-testnet", "-rpcuser=u", "-rpcpassword=p", "getbalance", "", "6"},
         Reply(OK, R"({"result":1.5,"error":null,"id":1})"), 0, "1.50000000\n", "",
         R"({"method":"getbalance","params":["",6],"id":1})"
         "\n"},
        {"string result printed without quotes",
         {"-rpcuser=u", "-rpcpassword=p", "getnewaddress"},
         Reply(OK, R"({"result":"Lk7x","error":null,"id":1})"), 0, "Lk7x\n", "",
         R"({"method":"getnewaddress","params":[],"id":1})"
         "\n"},
        {"object result printed indented",
         {"-rpcuser=u", "-rpcpassword=p", "getinfo"},
         Reply(OK, R"({"result":{"a":1,"b":[true]},"error":null,"id":1})"), 0,
         "{\n    \"a\" : 1,\n    \"b\" : [\n        true\n    ]\n}\n", "", "*"},
        {"null result prints nothing",
         {"-rpcuser=u", "-rpcpassword=p", "stop"},
         Reply(OK, R"({"result":null,"error":null,"id":1})"), 0, "", "", "*"},
        {"reals in the request have 8 decimals",
         {"-rpcuser=u", "-rpcpassword=p", "sendtoaddress", "Laddr", "0.1"},
         Reply(OK, R"({"result":"txid","error":null,"id":1})"), 0, "txid\n", "",
         R"({"method":"sendtoaddress","params":["Laddr",0.10000000],"id":1})"
         "\n"},
        {"error reply on status 500",
         {"-rpcuser=u", "-rpcpassword=p", "sendtoaddress", "Laddr", "5"},
         Reply(ERR, R"({"result":null,"error":{"code":-4,"message":"Insufficient funds"},"id":1})"), 4, "",
         "error: {\"code\":-4,\"message\":\"Insufficient funds\"}\n", "*"},
        {"unknown method on status 404",
         {"-rpcuser=u", "-rpcpassword=p", "nosuch"},
         Reply("HTTP/1.1 404 Not Found", R"({"result":null,"error":{"code":-32601,"message":"Method not found"},"id":1})"),
         32601, "", "error: {\"code\":-32601,\"message\":\"Method not found\"}\n", "*"},
        {"bad request on status 400 is read as a reply",
         {"-rpcuser=u", "-rpcpassword=p", "x"},
         Reply("HTTP/1.1 400 Bad Request", R"({"result":null,"error":{"code":-32600,"message":"Missing method"},"id":null})"),
         32600, "", "error: {\"code\":-32600,\"message\":\"Missing method\"}\n", "*"},
        {"status 401", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, Reply("HTTP/1.0 401 Authorization Required", "page"),
         87, "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n", "*"},
        {"status 403", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, Reply("HTTP/1.1 403 Forbidden", ""), 87, "",
         "error: server returned HTTP error 403\n", "*"},
        {"status 402", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, Reply("HTTP/1.1 402 Payment Required", "{}"), 87,
         "", "error: server returned HTTP error 402\n", "*"},
        {"empty body", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, Reply(OK, ""), 87, "",
         "error: no response from server\n", "*"},
        {"body not JSON", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, Reply(OK, "<html>"), 87, "",
         "error: couldn't parse reply from server\n", "*"},
        {"body not an object", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, Reply(OK, "[1]"), 87, "",
         "error: value is type array, expected obj\n", "*"},
        {"empty object", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, Reply(OK, "{}"), 87, "",
         "error: expected reply to have result, error and id properties\n", "*"},
        {"no status line at all", {"-rpcuser=u", "-rpcpassword=p", "getinfo"},
         "garbage\r\n\r\n", 87, "", "error: no response from server\n", "*"},
        {"no command word", {"-rpcuser=u", "-rpcpassword=p"}, Reply(OK, "{}"), 87, "",
         "error: too few parameters\n", ""},
        {"parameter not JSON", {"-rpcuser=u", "-rpcpassword=p", "getblockhash", "abc"}, Reply(OK, "{}"), 87, "",
         "error: Error parsing JSON:abc\n", ""},
        {"parameter of the wrong type", {"-rpcuser=u", "-rpcpassword=p", "setgenerate", "1"}, Reply(OK, "{}"), 87, "",
         "error: value is type int, expected bool\n", ""},
        {"neither user nor password", {"getinfo"}, Reply(OK, "{}"), 87, "",
         "error: You must set rpcpassword=<password> in the configuration file:\n" + strDir +
             "/lumora.conf\nIf the file does not exist, create it with owner-readable-only file permissions.\n",
         ""},
        {"nothing listening", {"-rpcuser=u", "-rpcpassword=p", "getinfo"}, "", 87, "",
         "error: couldn't connect to server\n", ""},
    };
    for (const ClientCase& c : vCases) {
        SCOPED_TRACE(c.pszName);
        // Optional because one row needs no server at all. Being local to the loop body, each stub
        // is destroyed before the next row starts its own.
        std::optional<CStubHTTPServer> stub;
        // Used as it is only when nothing should listen; otherwise the stub's own port replaces
        // it.
        uint16_t nPort = FindFreePort();
        if (!c.strReply.empty()) {
            stub.emplace(c.strReply);
            nPort = stub->Port();
        }
        // The shared options go before the row's arguments because those may end in a command and
        // its parameters, and a word placed after the command would count as another parameter.
        std::vector<std::string> vArgs = {"lumora-cli", strDatadir, "-rpcport=" + std::to_string(nPort)};
        vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
        std::vector<char*> argv;
        // The pointers refer to the strings inside vArgs, so vArgs must not grow or change from
        // here until CommandLineRPC has returned.
        for (std::string& str : vArgs) argv.push_back(str.data());
        // The row with neither user nor password follows rows that set both, so it passes only if
        // parsing drops the options of the previous command line.
        ParseParameters(static_cast<int>(argv.size()), argv.data());
        // Must follow the parse, so that the next lookup uses the -datadir just given; the
        // missing-password message prints that path.
        ClearDatadirCache();

        std::ostringstream out, err;
        EXPECT_EQ(CommandLineRPC(static_cast<int>(argv.size()), argv.data(), out, err), c.nExit);
        EXPECT_EQ(out.str(), c.strStdout);
        EXPECT_EQ(err.str(), c.strStderr);
        if (stub) {
            const std::string strRequest = stub->Request();
            const size_t nBody = strRequest.find("\r\n\r\n");
            // The body starts after the 4 characters of the blank line. The npos test matters:
            // npos + 4 would wrap round to 3 and pick up header text, or throw on an empty
            // request.
            const std::string strBody = nBody == std::string::npos ? "" : strRequest.substr(nBody + 4);
            if (c.strSent != "*") {
                EXPECT_EQ(strBody, c.strSent);
            }
            // Rows that fail before sending leave an empty request and have no header to look at.
            // All rows that do send use the user "u" and the password "p".
            if (!strRequest.empty()) {
                EXPECT_NE(strRequest.find("Authorization: Basic " + EncodeBase64("u:p") + "\r\n"), std::string::npos);
            }
        }
    }
    std::filesystem::remove_all(strDir);
}

// A user without a password is enough to send; the header then carries
// "user:".
TEST_F(RPCClientTest, UserAloneIsSent)
{
    // The 401 only brings the call to a quick end with the client error; the point of the test is
    // the header checked last.
    CStubHTTPServer stub(Reply("HTTP/1.0 401 Authorization Required", "page"));
    std::vector<std::string> vArgs = {"lumora-cli", "-rpcport=" + std::to_string(stub.Port()), "-rpcuser=alice",
                                      "getinfo"};
    std::vector<char*> argv;
    for (std::string& str : vArgs) argv.push_back(str.data());
    ParseParameters(static_cast<int>(argv.size()), argv.data());
    std::ostringstream out, err;
    EXPECT_EQ(CommandLineRPC(static_cast<int>(argv.size()), argv.data(), out, err), EXIT_CODE_CLIENT_ERROR);
    EXPECT_NE(stub.Request().find("Authorization: Basic " + EncodeBase64("alice:") + "\r\n"), std::string::npos);
}

// The port the client dials: without -rpcport the default meets the
// server's 17019 (it once dialled port 0).
TEST(RPCClientPort, DefaultNumbersAndNames)
{
    const ArgsMap saved = mapArgs;
    // A null first member means the option is absent. Numbers keep their low 16 bits: 82555 -
    // 65536 = 17019, and 65536 gives 0. Text that is not a number, including the empty string,
    // passes through unchanged.
    const std::pair<const char*, const char*> vCases[] = {
        {nullptr, "17019"}, {"82555", "17019"}, {"18019", "18019"}, {"65536", "0"}, {"http", "http"}, {"", ""}};
    for (const auto& [pszGiven, pszPort] : vCases) {
        // Erased on each round so that the null row really runs without the option, even if it was
        // set before this test.
        mapArgs.erase("-rpcport");
        if (pszGiven) mapArgs["-rpcport"] = pszGiven;
        EXPECT_EQ(ClientPort(), pszPort) << (pszGiven ? pszGiven : "(absent)");
    }
    mapArgs = saved;
}

TEST(RPCClientExit, StatusIsTheLow8BitsAndNeverHidesAFailure)
{
    // 32601 is 127 * 256 + 89, so 89 remains, and 32700 likewise leaves 188. 256 and 512 have low
    // bits of 0, which would read as success, so they become 1; only code 0 gives 0.
    const std::pair<int, int> vCases[] = {{0, 0}, {1, 1}, {4, 4}, {87, 87}, {32601, 89}, {32700, 188}, {256, 1}, {512, 1}};
    for (const auto& [nCode, nStatus] : vCases)
        EXPECT_EQ(ExitStatusOfCode(nCode), nStatus) << nCode;
}

// The program against the real server: output streams and exit statuses.
TEST_F(RPCServerTest, CliProgramAgainstTheServer)
{
    ASSERT_TRUE(StartServer());
    // The password is left out here because one row passes a wrong one, so each row brings its
    // own.
    const std::vector<std::string> vBase = {"-datadir=" + m_dir.string(), "-rpcport=" + std::to_string(m_nPort),
                                            std::string("-rpcuser=") + USER};
    struct Case
    {
        std::vector<std::string> vArgs;
        int nExit;
        std::string strStdout;
        std::string strStderr;
    };
    const std::string strPass = std::string("-rpcpassword=") + PASSWORD;
    // The exit statuses are the error codes without their sign, cut to 8 bits: -8 gives 8 and
    // -32601 gives 89. The wrong password is reported by the client itself, hence 87.
    const std::vector<Case> vCases = {
        {{strPass, "getblockcount"}, 0, "-1\n", ""},
        {{strPass, "help", "stop"}, 0, "stop\nStop Lumora server.\n", ""},
        {{strPass, "nosuch"}, 89, "", "error: {\"code\":-32601,\"message\":\"Method not found\"}\n"},
        {{strPass, "getblockcount", "x"}, 1, "",
         "error: {\"code\":-1,\"message\":\"getblockcount\\nReturns the number of blocks in the longest block chain.\"}\n"},
        {{"-rpcpassword=wrong", "getblockcount"}, 87, "",
         "error: incorrect rpcuser or rpcpassword (authorization failed)\n"},
        // The mining commands' words arrive converted: an integer, a boolean
        // and an integer, an object.
        {{strPass, "getnetworkhashps", "100"}, 0, "0\n", ""},
        {{strPass, "setgenerate", "true", "0"}, 0, "", ""},
        {{strPass, "getblocktemplate", R"({"mode":"proposal"})"}, 8, "",
         "error: {\"code\":-8,\"message\":\"Invalid mode\"}\n"},
        {{strPass, "getworkex"}, 9, "", "error: {\"code\":-9,\"message\":\"Lumora is not connected!!!\"}\n"},
    };
    // Each row starts a new client process, but all of them talk to the one server started above,
    // so what a command changes there stays for the rows after it.
    for (const Case& c : vCases) {
        std::vector<std::string> vArgs = vBase;
        vArgs.insert(vArgs.end(), c.vArgs.begin(), c.vArgs.end());
        const CProgramResult result = RunProgram(LUMORA_CLI, vArgs);
        // The label is only the last argument, so two rows both report as "getblockcount": the
        // first one and the one with the wrong password.
        EXPECT_EQ(result.nExit, c.nExit) << c.vArgs.back();
        EXPECT_EQ(result.strStdout, c.strStdout) << c.vArgs.back();
        EXPECT_EQ(result.strStderr, c.strStderr) << c.vArgs.back();
    }
}
