// The command table, the dispatcher, request parsing and the shared
// conversions.
#include "jsonrpc/protocol.h"
#include "rpc/commands.h"
#include "rpc/table.h"
#include "rpc/util.h"

#include "chain_state_fixture.h"
#include "rpc_chain_fixture.h"
#include "rpc_command_list.h"
#include "hub/ui_interface.h"
#include "util/args.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The code and message of the error object that f throws, or (0, "") when it
// throws none.
template <typename F>
std::pair<int64_t, std::string> ErrorOf(F f)
{
    // Only a thrown json::Object is turned into a pair. Any other exception passes through to the
    // test, which is why those cases use EXPECT_THROW instead.
    try {
        f();
    } catch (const json::Object& objError) {
        return {json::find_value(objError, "code").get_int64(), json::find_value(objError, "message").get_str()};
    }
    // Success has a value of its own, so tables can compare code and message the same way for rows
    // that fail and rows that do not.
    return {0, ""};
}

// Uses EXPECT because an ASSERT cannot stand in a function that returns a value; after a failed
// parse the test goes on with whatever the value holds.
json::Value Parse(const std::string& str)
{
    json::Value value;
    EXPECT_TRUE(json::read_string(str, value)) << str;
    return value;
}

// Whether another thread finds cs_main taken.
bool MainLockTakenElsewhere()
{
    // The try has to come from a second thread, because a try by the thread that holds the lock
    // would not show whether others are kept out. Joining before the return makes the plain bool
    // sufficient, and a lock gained by the try is released when the lambda ends.
    bool fTaken = false;
    std::thread([&] {
        TRY_LOCK(cs_main, lockMain);
        fTaken = !lockMain;
    }).join();
    return fTaken;
}

// Written by HandlerReturning while it runs; a test clears it first, so that true can only come
// from its own call.
std::atomic<bool> fHandlerSawLock{false};

// Gives back its first parameter, or "none" without any, so a test can see that parameters reach
// the handler and its result reaches the caller.
json::Value HandlerReturning(const json::Array& params, bool fHelp)
{
    fHandlerSawLock = MainLockTakenElsewhere();
    return params.empty() ? json::Value("none") : params[0];
}
// A runtime_error is how a handler reports its usage text; the dispatcher turns it into error code
// -1 with the same message.
json::Value HandlerThrowingRuntime(const json::Array&, bool) { throw std::runtime_error("usage\nwhat it does"); }
// Throws a finished error object, whose own code and message must come through unchanged.
json::Value HandlerThrowingError(const json::Array&, bool) { throw JSONRPCError(RPC_ERR_WALLET, "wallet says no"); }
// Neither an error object nor a std::exception, so the dispatcher is expected to let it through as
// it is.
json::Value HandlerThrowingOther(const json::Array&, bool) { throw 42; }

// Copies mapArgs and puts the copy back at the end of the scope, also when a failed ASSERT leaves
// the test early. mapMultiArgs is not covered, so a test that changes it needs more than this
// guard.
class ArgsGuard
{
public:
    ArgsGuard() : m_saved(mapArgs) {}
    ~ArgsGuard() { mapArgs = m_saved; }
    // A copy would write its saved options back a second time, at the end of its own scope.
    ArgsGuard(const ArgsGuard&) = delete;
    ArgsGuard& operator=(const ArgsGuard&) = delete;

private:
    ArgsMap m_saved;
};

} // namespace

TEST(RPCTable, ExistingRows)
{
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(tableRPC["help"], nullptr);
    EXPECT_TRUE(tableRPC["help"]->safeModeAllowed);
    EXPECT_EQ(tableRPC["stop"]->actor, &stop);
    EXPECT_EQ(tableRPC["getblockcount"]->actor, &getblockcount);
    // Names are matched with case, and a name without a row gives a null pointer, so a lookup has
    // to be checked before use.
    EXPECT_EQ(tableRPC["GetBlockCount"], nullptr);
    EXPECT_EQ(tableRPC[""], nullptr);
}

// The list's own numbers: 56 rows, 25 of them allowed in safe mode; the help
// listing of every row has 53 lines on a plain wallet and 55 on an encrypted
// one, 45 and 47 without the eight mining rows.
static_assert(std::size(vCommandList) == 56);
// Counted while compiling: changing a flag in the list without changing this number breaks the
// build instead of a test run.
static_assert([] {
    size_t nSafe = 0;
    for (const ListedCommand& command : vCommandList)
        nSafe += command.fSafeModeAllowed ? 1 : 0;
    return nSafe;
}() == 25);
// Of the 56 rows, 3 are left out on a plain wallet (53) and 1 on an encrypted one (55).
static_assert(HelpLineCount(false, false) == 53 && HelpLineCount(true, false) == 55);
// Taking out the eight mining rows lowers both counts by eight: 53 to 45 and 55 to 47.
static_assert(HelpLineCount(false, false, false) == 45 && HelpLineCount(true, false, false) == 47);

// The table holds exactly the listed rows of the groups built, in list
// order, with the listed safe-mode flags, each under its name with a handler
// of its own.
TEST(RPCTable, RowsAreTheCommandList)
{
    // Rows of groups that are not built are skipped here and must be absent from the table, which
    // the last loop checks.
    std::vector<std::pair<std::string, bool>> vExpected;
    for (const ListedCommand& command : vCommandList) {
        if (CommandGroupBuilt(command.group))
            vExpected.emplace_back(command.pszName, command.fSafeModeAllowed);
    }
    std::vector<std::pair<std::string, bool>> vRows;
    std::set<RpcHandlerFn> setHandlers;
    for (const CRPCCommand& row : RPCCommandRows()) {
        SCOPED_TRACE(row.name);
        vRows.emplace_back(row.name, row.safeModeAllowed);
        // Compares addresses: the lookup has to lead to the row itself, not to a copy or to
        // another row of the same name.
        EXPECT_EQ(tableRPC[row.name], &row);
        // insert reports false for a handler already in the set, which catches a row copied with
        // its old function left in.
        EXPECT_TRUE(setHandlers.insert(row.actor).second) << "handler shared with another row";
    }
    // One comparison covers the number of rows, their order, their names and their flags.
    EXPECT_EQ(vRows, vExpected);
    for (const ListedCommand& command : vCommandList) {
        if (!CommandGroupBuilt(command.group)) {
            EXPECT_EQ(tableRPC[command.pszName], nullptr) << command.pszName;
        }
    }
}

TEST(RPCTable, DispatchOutcomes)
{
    ChainStateGuard guard;
    // Four hashes make the heights 0 to 3, hence the "3" expected from getblockcount.
    ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(4));
    struct Case
    {
        const char* pszMethod;
        std::string strParams;
        // Decides how the last member is read: for 0 it is the result written as JSON, with quotes
        // and escapes, and otherwise the plain message of the error.
        int64_t nCode;  // 0: success
        std::string strResultOrMessage;
    };
    // One usage line per command, in name order.
    // Without a wallet the encryption commands answer as for a plain one.
    const std::string strListing =
        "addmultisigaddress <nrequired> <'[\"key\",\"key\"]'> [account]\n"
        "backupwallet <destination>\n"
        "createrawtransaction [{\"txid\":txid,\"vout\":n},...] {address:amount,...}\n"
        "decoderawtransaction <hex string>\n"
        "dumpprivkey <lumoraaddress>\n"
        "encryptwallet <passphrase>\n"
        "getaccount <lumoraaddress>\n"
        "getaccountaddress <account>\n"
        "getaddressesbyaccount <account>\n"
        "getbalance [account] [minconf=1]\n"
        "getblock <hash>\n"
        "getblockcount\n"
        "getblockhash <index>\n"
        "getblocktemplate [params]\n"
        "getconnectioncount\n"
        "getdifficulty\n"
        "getgenerate\n"
        "gethashespersec\n"
        "getinfo\n"
        "getmininginfo\n"
        "getnetworkhashps [blocks]\n"
        "getnewaddress [account]\n"
        "getpeerinfo\n"
        "getrawmempool\n"
        "getrawtransaction <txid> [verbose=0]\n"
        "getreceivedbyaccount <account> [minconf=1]\n"
        "getreceivedbyaddress <lumoraaddress> [minconf=1]\n"
        "gettransaction <txid>\n"
        "getwork [data]\n"
        "getworkex [data, coinbase]\n"
        "help [command]\n"
        "importprivkey <lumoraprivkey> [label]\n"
        "keypoolrefill\n"
        "listaccounts [minconf=1]\n"
        "listreceivedbyaccount [minconf=1] [includeempty=false]\n"
        "listreceivedbyaddress [minconf=1] [includeempty=false]\n"
        "listsinceblock [blockhash] [target-confirmations]\n"
        "listtransactions [account] [count=10] [from=0]\n"
        "listunspent [minconf=1] [maxconf=999999]\n"
        "move <fromaccount> <toaccount> <amount> [minconf=1] [comment]\n"
        "sendfrom <fromaccount> <tolumoraaddress> <amount> [minconf=1] [comment] [comment-to]\n"
        "sendmany <fromaccount> {address:amount,...} [minconf=1] [comment]\n"
        "sendrawtransaction <hex string>\n"
        "sendtoaddress <lumoraaddress> <amount> [comment] [comment-to]\n"
        "setaccount <lumoraaddress> <account>\n"
        "setgenerate <generate> [genproclimit]\n"
        "setmininput <amount>\n"
        "settxfee <amount>\n"
        "signmessage <lumoraaddress> <message>\n"
        "signrawtransaction <hex string> [{\"txid\":txid,\"vout\":n,\"scriptPubKey\":hex},...] "
        "[<privatekey1>,...] [sighashtype=\"ALL\"]\n"
        "stop\n"
        "validateaddress <lumoraaddress>\n"
        "verifymessage <lumoraaddress> <signature> <message>";
    // An unknown name asked of help is a successful call whose text says so, while an unknown
    // method is error -32601. Both keep case, as "Stop" and "Help" show. The row for stop passes a
    // parameter, so it gets the usage text and no shutdown is asked for. The long listing is
    // passed through write_string to get the same escapes as the result it is compared with.
    const Case vCases[] = {
        {"getblockcount", "[]", 0, "3"},
        {"getblockcount", "[1]", -1, "getblockcount\nReturns the number of blocks in the longest block chain."},
        {"help", "[]", 0, json::write_string(json::Value(strListing), false)},
        {"help", "[\"stop\"]", 0, "\"stop\\nStop Lumora server.\""},
        {"help", "[\"help\"]", 0, "\"help [command]\\nList commands, or get help for a command.\""},
        {"help", "[\"nosuch\"]", 0, "\"help: unknown command: nosuch\""},
        {"help", "[\"Stop\"]", 0, "\"help: unknown command: Stop\""},
        {"help", "[\"a\",\"b\"]", -1, "help [command]\nList commands, or get help for a command."},
        {"help", "[5]", -1, "value is type int, expected str"},
        {"stop", "[\"now\"]", -1, "stop\nStop Lumora server."},
        {"Help", "[]", -32601, "Method not found"},
        {"nosuch", "[]", -32601, "Method not found"},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + c.strParams);
        // Makes a copy, because the value returned by Parse is gone at the end of this statement.
        const json::Array params = Parse(c.strParams).get_array();
        json::Value result;
        // The result is assigned inside the lambda; when execute throws it stays untouched, and
        // only code and message are compared.
        const auto [nCode, strMessage] = ErrorOf([&] { result = tableRPC.execute(c.pszMethod, params); });
        EXPECT_EQ(nCode, c.nCode);
        if (c.nCode == 0) {
            EXPECT_EQ(json::write_string(result, false), c.strResultOrMessage);
        } else {
            EXPECT_EQ(strMessage, c.strResultOrMessage);
        }
    }
}

// A node always runs with its wallet; without one (as in these tests)
// getinfo answers the node's members only.
TEST(RPCTable, GetInfoWithoutAWallet)
{
    ChainStateGuard guard;
    ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(2));
    const json::Value info = tableRPC.execute("getinfo", {});
    // Joining the names checks which members there are and their order in one comparison, so a
    // member added to getinfo has to be added here too.
    std::string strKeys;
    for (const json::Pair& pair : info.get_obj())
        strKeys += (strKeys.empty() ? "" : ",") + pair.name;
    EXPECT_EQ(strKeys, "version,protocolversion,blocks,connections,proxy,difficulty,testnet,paytxfee,mininput,errors");
    // Two hashes make the heights 0 and 1, and the height is what is reported.
    EXPECT_EQ(json::find_value(info.get_obj(), "blocks").get_int(), 1);
}

TEST(RPCTable, StopAsksForShutdown)
{
    int nRequests = 0;
    // The scoped connection ends with the test; a plain one would leave a handler behind that
    // refers to the local nRequests.
    boost::signals2::scoped_connection conn(uiInterface.QueueShutdown.connect([&] { nRequests++; }));
    EXPECT_EQ(tableRPC.execute("stop", json::Array()).get_str(), "Lumora server has now stopped running!");
    // The signal calls its handlers directly, so the count is final once execute has returned.
    EXPECT_EQ(nRequests, 1);
}

// The handler runs under cs_main, which is free again once the dispatcher
// returns or throws; errors keep their kind.
TEST(RPCTable, HandlerLocksAndErrors)
{
    // Built by hand and given straight to ExecuteCommand, so the locking can be tested without a
    // row in the table.
    const CRPCCommand returning{"t", &HandlerReturning, true};
    fHandlerSawLock = false;
    EXPECT_EQ(ExecuteCommand(returning, json::Array{7}).get_int(), 7);
    EXPECT_TRUE(fHandlerSawLock);
    // Asked after the call from a second thread again: the dispatcher must not keep the lock once
    // it has a result.
    EXPECT_FALSE(MainLockTakenElsewhere());

    // The message arrives whole, with its line break, under code -1.
    EXPECT_EQ(ErrorOf([] { ExecuteCommand({"t", &HandlerThrowingRuntime, true}, {}); }),
              std::make_pair(int64_t{-1}, std::string("usage\nwhat it does")));
    EXPECT_EQ(ErrorOf([] { ExecuteCommand({"t", &HandlerThrowingError, true}, {}); }),
              std::make_pair(int64_t{-4}, std::string("wallet says no")));
    EXPECT_THROW(ExecuteCommand({"t", &HandlerThrowingOther, true}, {}), int);
    // Checked after three calls that left by an exception, each in a different way; a lock kept by
    // one of them would show here.
    EXPECT_FALSE(MainLockTakenElsewhere());
}

TEST(RPCTable, SafeMode)
{
    ArgsGuard args;
    // The two rows differ only in their last member, the safe-mode flag, so a different outcome
    // can come from nothing else.
    const CRPCCommand refused{"t", &HandlerReturning, false};
    const CRPCCommand allowed{"t", &HandlerReturning, true};
    // Without the test option a row that is not allowed in safe mode runs as usual, which shows
    // that the later refusal comes from the option.
    EXPECT_EQ(ExecuteCommand(refused, {}).get_str(), "none");

    mapArgs["-testsafemode"] = "1";
    // The refusal has code -2, and its message carries the reason after "Safe mode: ".
    EXPECT_EQ(ErrorOf([&] { ExecuteCommand(refused, {}); }), std::make_pair(int64_t{-2}, std::string("Safe mode: test")));
    EXPECT_EQ(ExecuteCommand(allowed, {}).get_str(), "none");
    // The same rule through the real table, where getblockcount is among the allowed rows.
    EXPECT_EQ(tableRPC.execute("getblockcount", {}).type(), json::int_type);

    // -testsafemode is still set, so this shows that -disablesafemode wins when both are given.
    mapArgs["-disablesafemode"] = "1";
    EXPECT_EQ(ExecuteCommand(refused, {}).get_str(), "none");
}

TEST(RPCTable, RequestParsing)
{
    struct Case
    {
        const char* pszRequest;
        std::string strError;  // empty: parses
        // The id has to be known even for a refused request, since the error reply carries it back
        // to the caller.
        const char* pszId;     // the id as JSON after parsing (also on error)
        const char* pszMethod;
        const char* pszParams;
    };
    // Of repeated members the first counts, null params are the same as none, and unknown members
    // are ignored. Where the params are refused the method is already filled in, so id, method and
    // params are taken in that order. A request that is not an object yields neither id nor
    // method.
    const Case vCases[] = {
        {R"({"method":"getinfo"})", "", "null", "getinfo", "[]"},
        {R"({"method":"m","params":[1,"a"],"id":[3]})", "", "[3]", "m", "[1,\"a\"]"},
        {R"({"id":1,"method":"m","params":null,"extra":true})", "", "1", "m", "[]"},
        {R"({"method":"first","method":"second","id":"a","id":"b"})", "", "\"a\"", "first", "[]"},
        {R"({"method":"m","params":{},"id":5})", "Params must be an array", "5", "m", nullptr},
        {R"({"method":"m","params":"x"})", "Params must be an array", "null", "m", nullptr},
        {R"({"method":null,"id":6})", "Missing method", "6", "", nullptr},
        {R"({"id":7})", "Missing method", "7", "", nullptr},
        {R"({"method":12,"id":8})", "Method must be a string", "8", "", nullptr},
        {R"([{"method":"m"}])", "Invalid Request object", "null", "", nullptr},
        {R"("getinfo")", "Invalid Request object", "null", "", nullptr},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszRequest);
        // Declared outside the lambda, so that what was filled in before an exception can still be
        // read.
        JSONRequest jreq;
        const auto [nCode, strMessage] = ErrorOf([&] { jreq.parse(Parse(c.pszRequest)); });
        EXPECT_EQ(nCode, c.strError.empty() ? 0 : -32600);
        EXPECT_EQ(strMessage, c.strError);
        EXPECT_EQ(json::write_string(jreq.id, false), c.pszId);
        EXPECT_EQ(jreq.strMethod, c.pszMethod);
        // Rows that fail have no expected params, and what the member then holds is left open.
        if (c.pszParams) {
            EXPECT_EQ(json::write_string(jreq.params, false), c.pszParams);
        }
    }
}

TEST(RPCConversions, TypeChecks)
{
    using json::Type;
    const json::Array params = Parse(R"(["a",1])").get_array();
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(params, {json::str_type, json::int_type}); }).first, 0);
    // The list may be shorter than the parameters: the second one is simply not checked. The next
    // line shows the reverse, where a type without a parameter is no error, so optional parameters
    // can be listed.
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(params, {json::str_type}); }).first, 0);
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(params, {json::str_type, json::int_type, json::obj_type}); }).first, 0);
    // The types must match exactly: the integer 1 does not pass for a real.
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(params, {json::str_type, json::real_type}); }),
              std::make_pair(int64_t{-3}, std::string("Expected type real, got int")));
    // In an array a null counts as a wrong type, unlike in an object, where it counts as missing.
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(Parse("[null]").get_array(), {json::str_type}); }),
              std::make_pair(int64_t{-3}, std::string("Expected type str, got null")));

    // "vout" appears twice with different types; the check below passes as int, so the first one
    // is used.
    const json::Object obj = Parse(R"({"txid":"ab","vout":1,"vout":"x","n":null})").get_obj();
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(obj, {{"txid", json::str_type}, {"vout", json::int_type}}); }).first, 0);
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(obj, {{"txid", json::str_type}, {"missing", json::int_type}}); }),
              std::make_pair(int64_t{-3}, std::string("Missing missing")));
    // The member is present, but its null value is reported in the same way as an absent member.
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(obj, {{"n", json::int_type}}); }),
              std::make_pair(int64_t{-3}, std::string("Missing n")));
    // Members are checked in name order: "txid" fails before "vout".
    EXPECT_EQ(ErrorOf([&] { RPCTypeCheck(obj, {{"txid", json::int_type}, {"vout", json::bool_type}}); }),
              std::make_pair(int64_t{-3}, std::string("Expected type int for txid, got str")));
}

TEST(RPCConversions, Amounts)
{
    struct Case
    {
        const char* pszValue;
        int64_t nAmount;  // -1: "Invalid amount"
    };
    // One whole coin is 100000000 units. Amounts are rounded to a unit, 0.5 and 1.5 units both
    // coming out as 1 and 0.4 as 0. The range is checked before the rounding: 0 itself is refused,
    // while 0.000000004 is accepted and becomes 0. The upper end, 500000000 coins, is still
    // allowed.
    const Case vCases[] = {
        {"1", 100000000},
        {"0.00000001", 1},
        {"0.000000005", 1},
        {"0.000000015", 1},
        {"0.000000004", 0},
        {"0", -1},
        {"-1", -1},
        {"-0.5", -1},
        {"500000000", 50000000000000000},
        {"500000000.0", 50000000000000000},
        {"500000001", -1},
        {"21.5", 2150000000},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszValue);
        int64_t nAmount = 0;
        const auto [nCode, strMessage] = ErrorOf([&] { nAmount = AmountFromValue(Parse(c.pszValue)); });
        if (c.nAmount < 0) {
            EXPECT_EQ(nCode, -3);
            EXPECT_EQ(strMessage, "Invalid amount");
        } else {
            EXPECT_EQ(nCode, 0);
            EXPECT_EQ(nAmount, c.nAmount);
        }
    }
    // A string or a default value raises a runtime_error, not an error object, so ErrorOf would
    // not catch it.
    EXPECT_THROW(AmountFromValue(json::Value("1")), std::runtime_error);
    EXPECT_THROW(AmountFromValue(json::Value()), std::runtime_error);

    // Written with eight decimals, however round the number is: -150000000 units give -1.50000000.
    // Zero and negative amounts are written too, though AmountFromValue refuses them as input.
    EXPECT_EQ(json::write_string(ValueFromAmount(1), false), "0.00000001");
    EXPECT_EQ(json::write_string(ValueFromAmount(-150000000), false), "-1.50000000");
    EXPECT_EQ(json::write_string(ValueFromAmount(0), false), "0.00000000");
    EXPECT_EQ(json::write_string(ValueFromAmount(2100000000000000), false), "21000000.00000000");
}

TEST(RPCConversions, BitsAndDifficulty)
{
    EXPECT_EQ(HexBits(0x1d00ffff), "1d00ffff");
    // Padded with zeros to eight digits, in lower case.
    EXPECT_EQ(HexBits(10), "0000000a");
    EXPECT_EQ(HexBits(0xffffffff), "ffffffff");

    ChainStateGuard guard;
    // Held to the end of the test, because the loop below changes a block of the shared chain.
    LOCK(cs_main);
    // Without a block and without a chain the difficulty is 1.0; once a chain exists, a null
    // pointer stands for its last block, as the loop shows.
    EXPECT_EQ(GetDifficulty(nullptr), 1.0);
    // The first byte is an exponent in steps of 256 and the rest a factor, measured against
    // 0x1d00ffff. 0x1c00ffff has an exponent one lower, giving 256. 0x1e0ffff0 has one higher and
    // a factor 16 times as large, giving 1 / (256 * 16) = 0.000244140625.
    const std::pair<uint32_t, double> vCases[] = {
        {0x1d00ffff, 1.0}, {0x1e0ffff0, 0.000244140625}, {0x1c00ffff, 256.0}, {0x1b0404cb, 16307.420938523983}};
    // With one hash the chain has a single block, which is also its last, so both calls below must
    // give the same number.
    std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(1));
    for (const auto& [nBits, dDifficulty] : vCases) {
        vChain[0]->nBits = nBits;
        EXPECT_DOUBLE_EQ(GetDifficulty(vChain[0]), dDifficulty) << std::hex << nBits;
        EXPECT_DOUBLE_EQ(GetDifficulty(nullptr), dDifficulty) << std::hex << nBits;
    }
}

// `help` lists one usage line per command the table holds, in name order,
// the encryption commands following the wallet's state: 45 lines on a plain
// wallet and 47 on an encrypted one once every row but the mining ones is
// built (25 and 25 while the account, listing, encryption and key commands
// are not), 53 and 55 with the mining rows.
TEST_F(RPCChainTest, HelpListsOneUsageLinePerCommand)
{
    constexpr bool fAccounts = CommandGroupBuilt(CommandGroup::Accounts);
    constexpr bool fMining = CommandGroupBuilt(CommandGroup::Mining);
    const size_t nMining = fMining ? 8 : 0;
    // Plain comes first, because the wallet is encrypted within the loop and stays so for the rest
    // of the test.
    for (const bool fEncrypted : {false, true}) {
        SCOPED_TRACE(fEncrypted ? "encrypted" : "plain");
        if (fEncrypted) {
            ASSERT_TRUE(Wallet().EncryptWallet("a-Passphrase-4711"));
        }
        std::vector<std::string> vLines;
        std::istringstream ss(Call("help", "[]").get_str());
        for (std::string strLine; std::getline(ss, strLine);)
            vLines.push_back(strLine);

        // With both groups built this gives 45 + 8 = 53 and 47 + 8 = 55. Without the account group
        // it is 25 + 8 = 33 in either state, as the number of lines then does not depend on
        // encryption.
        const size_t nExpected = (fAccounts ? (fEncrypted ? 47 : 45) : 25) + nMining;
        EXPECT_EQ(vLines.size(), nExpected);
        // The same number reached from the command list, so the fixed numbers and the list cannot
        // drift apart unnoticed.
        EXPECT_EQ(vLines.size(), HelpLineCount(fEncrypted, true));
        // front() on an empty vector is undefined, so an empty listing has to end the test here.
        ASSERT_FALSE(vLines.empty());
        EXPECT_EQ(vLines.front().rfind("addmultisigaddress ", 0), 0u) << vLines.front();
        // Whole lines are compared, which agrees with the order of names: the space in "getblock
        // <hash>" sorts before the "c" of "getblockcount".
        EXPECT_TRUE(std::is_sorted(vLines.begin(), vLines.end()));

        // Each line is the usage line of one listed command.
        std::set<std::string> setExpected;
        for (const ListedCommand& command : vCommandList) {
            if (CommandGroupBuilt(command.group) && ListedInHelp(command, fEncrypted))
                setExpected.insert(command.pszName);
        }
        // The name is the text up to the first space. A line without one, such as "stop", is taken
        // whole, because find then returns npos.
        std::set<std::string> setNames;
        for (const std::string& strLine : vLines)
            setNames.insert(strLine.substr(0, strLine.find(' ')));
        // A set drops duplicates, so a command listed twice is caught by the line count above and
        // not here; this check finds wrong or missing names.
        EXPECT_EQ(setNames, setExpected);
    }
}
