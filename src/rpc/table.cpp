/*
 * Turns a method name and its parameters into a handler call, and produces help by calling the
 * same handlers. A request is first unpacked by JSONRequest::parse; CRPCTable::execute then looks
 * its method up by name, and ExecuteCommand applies the safe-mode test and runs the handler under
 * the locks. Handlers report usage by throwing, so one exception path serves both wrong parameters
 * and help text. The rows and the map over them are built before use and never change afterwards.
 */
#include "rpc/table.h"

#include "chain/status.h"
#include "hub/shutdown.h"
#include "jsonrpc/protocol.h"
#include "rpc/commands.h"
#include "rpc/walletlock.h"
#include "util/args.h"
#include "util/log.h"

#include <iterator>
#include <set>
#include <stdexcept>

namespace {

// The rows, in table order (the order does not affect lookup or help).
const CRPCCommand vRPCCommands[] = {
    // name                   handler                  safeModeAllowed
    {"help",                  &help,                   true},
    {"stop",                  &stop,                   true},
    {"getblockcount",         &getblockcount,          true},
    {"getconnectioncount",    &getconnectioncount,     true},
    {"getpeerinfo",           &getpeerinfo,            true},
    {"getdifficulty",         &getdifficulty,          true},
    {"getnetworkhashps",      &getnetworkhashps,       true},
    {"getgenerate",           &getgenerate,            true},
    {"setgenerate",           &setgenerate,            true},
    {"gethashespersec",       &gethashespersec,        true},
    {"getinfo",               &getinfo,                true},
    {"getmininginfo",         &getmininginfo,          true},
    {"getnewaddress",         &getnewaddress,          true},
    {"getaccountaddress",     &getaccountaddress,      true},
    {"setaccount",            &setaccount,             true},
    {"getaccount",            &getaccount,             false},
    {"getaddressesbyaccount", &getaddressesbyaccount,  true},
    {"sendtoaddress",         &sendtoaddress,          false},
    {"getreceivedbyaddress",  &getreceivedbyaddress,   false},
    {"getreceivedbyaccount",  &getreceivedbyaccount,   false},
    {"listreceivedbyaddress", &listreceivedbyaddress,  false},
    {"listreceivedbyaccount", &listreceivedbyaccount,  false},
    {"backupwallet",          &backupwallet,           true},
    {"keypoolrefill",         &keypoolrefill,          true},
    {"walletpassphrase",      &walletpassphrase,       true},
    {"walletpassphrasechange", &walletpassphrasechange, false},
    {"walletlock",            &walletlock,             true},
    {"encryptwallet",         &encryptwallet,          false},
    {"validateaddress",       &validateaddress,        true},
    {"getbalance",            &getbalance,             false},
    {"move",                  &movecmd,                false},
    {"sendfrom",              &sendfrom,               false},
    {"sendmany",              &sendmany,               false},
    {"addmultisigaddress",    &addmultisigaddress,     false},
    {"getrawmempool",         &getrawmempool,          true},
    {"getblock",              &getblock,               false},
    {"getblockhash",          &getblockhash,           false},
    {"gettransaction",        &gettransaction,         false},
    {"listtransactions",      &listtransactions,       false},
    {"signmessage",           &signmessage,            false},
    {"verifymessage",         &verifymessage,          false},
    {"getwork",               &getwork,                true},
    {"getworkex",             &getworkex,              true},
    {"listaccounts",          &listaccounts,           false},
    {"settxfee",              &settxfee,               false},
    {"setmininput",           &setmininput,            false},
    {"getblocktemplate",      &getblocktemplate,       true},
    {"listsinceblock",        &listsinceblock,         false},
    {"dumpprivkey",           &dumpprivkey,            false},
    {"importprivkey",         &importprivkey,          false},
    {"listunspent",           &listunspent,            false},
    {"getrawtransaction",     &getrawtransaction,      false},
    {"createrawtransaction",  &createrawtransaction,   false},
    {"decoderawtransaction",  &decoderawtransaction,   false},
    {"signrawtransaction",    &signrawtransaction,     false},
    {"sendrawtransaction",    &sendrawtransaction,     false},
};

} // namespace

// The span refers to the static array itself, so it stays valid until static destruction and its
// elements are the very rows the map points to.
std::span<const CRPCCommand> RPCCommandRows()
{
    return vRPCCommands;
}

// Must stay below vRPCCommands: the rows hold std::string names built at run time, and only the
// order of definition within this file ensures they exist when the constructor reads them.
const CRPCTable tableRPC;

CRPCTable::CRPCTable()
{
    // Stores addresses, not copies, so the rows must outlive the map. If two rows shared a name,
    // the later one would replace the earlier here.
    for (const CRPCCommand& command : vRPCCommands)
        mapCommands[command.name] = &command;
}

// Uses find because the map is const and an unknown name, which comes straight from the request,
// must not add an entry.
const CRPCCommand* CRPCTable::operator[](const std::string& strName) const
{
    auto it = mapCommands.find(strName);
    return it == mapCommands.end() ? nullptr : it->second;
}

json::Value CRPCTable::execute(const std::string& strMethod, const json::Array& params) const
{
    const CRPCCommand* pcmd = tableRPC[strMethod];
    if (pcmd == nullptr) throw JSONRPCError(RPC_ERR_METHOD_NOT_FOUND, "Method not found");
    return ExecuteCommand(*pcmd, params);
}

json::Value ExecuteCommand(const CRPCCommand& command, const json::Array& params)
{
    // The warning is part of the chain state, so the safe-mode test runs
    // under cs_main too.
    LOCK(cs_main);
    const std::string strWarning = GetWarnings("rpc");
    // All three conditions must hold to refuse. With a warning standing and -disablesafemode off,
    // getbalance (false) is refused while getinfo (true) still runs.
    if (!strWarning.empty() && !GetBoolArg("-disablesafemode", false) && !command.safeModeAllowed)
        throw JSONRPCError(RPC_ERR_SAFE_MODE, "Safe mode: " + strWarning);

    try {
        // Taken after cs_main, and every path that needs both must keep that order to avoid a
        // deadlock. Its scope is the try block, so it ends before the catch below runs, while
        // cs_main is held until the function returns.
        CMainWalletLock walletLock;
        return command.actor(params, false);
    } catch (const std::exception& e) {
        // Usage errors arrive here as well: help called with two parameters throws its usage text,
        // which becomes the message of the error object.
        throw JSONRPCError(RPC_ERR_HANDLER, e.what());
    }
}

// Gets each text by running the handler with the help flag set and catching what it throws. A
// handler must therefore test the flag before it does any work, or listing the commands would
// carry that work out.
std::string CRPCTable::help(const std::string& strCommand) const
{
    std::string strRet;
    std::set<RpcHandlerFn> setDone;
    for (const auto& [strMethod, pcmd] : mapCommands) {
        // Applies to a lookup by name too, so such a command would be answered as unknown.
        if (strMethod.find("label") != std::string::npos) continue;
        if (!strCommand.empty() && strMethod != strCommand) continue;
        // A handler registered under several names is listed once, under the first of them in name
        // order.
        if (!setDone.insert(pcmd->actor).second) continue;
        try {
            json::Array params;
            pcmd->actor(params, true);
        } catch (const std::exception& e) {
            std::string strHelp = e.what();
            if (strCommand.empty()) {
                // The full list keeps just the usage line: "stop\nStop Lumora server." is cut to
                // "stop". A request for one command keeps the whole text.
                const size_t nNewline = strHelp.find('\n');
                if (nNewline != std::string::npos) strHelp.resize(nNewline);
            }
            strRet += strHelp + "\n";
        }
    }
    // Also guarantees that the string is not empty, which pop_back needs; both branches end in the
    // newline it removes.
    if (strRet.empty()) strRet = strprintf("help: unknown command: %s\n", strCommand.c_str());
    strRet.pop_back();
    return strRet;
}

void JSONRequest::parse(const json::Value& valRequest)
{
    if (valRequest.type() != json::obj_type) throw JSONRPCError(RPC_ERR_INVALID_REQUEST, "Invalid Request object");
    const json::Object& request = valRequest.get_obj();

    id = json::find_value(request, "id");

    const json::Value& valMethod = json::find_value(request, "method");
    if (valMethod.is_null()) throw JSONRPCError(RPC_ERR_INVALID_REQUEST, "Missing method");
    if (valMethod.type() != json::str_type) throw JSONRPCError(RPC_ERR_INVALID_REQUEST, "Method must be a string");
    strMethod = valMethod.get_str();
    // Runs before the parameters are checked and before any table lookup, so a request refused
    // later for either reason still leaves its method name in the log.
    if (strMethod != "getwork" && strMethod != "getblocktemplate")
        OutputDebugStringF("ThreadRPCServer method=%s\n", strMethod.c_str());

    // Absent and null both give an empty array, which also clears parameters left from an earlier
    // parse. When this step throws, id and strMethod are already set.
    const json::Value& valParams = json::find_value(request, "params");
    if (valParams.type() == json::array_type) params = valParams.get_array();
    else if (valParams.is_null()) params = json::Array();
    else throw JSONRPCError(RPC_ERR_INVALID_REQUEST, "Params must be an array");
}

json::Value help(const json::Array& params, bool fHelp)
{
    // The flag test also ends what would be a recursion: CRPCTable::help reaches this handler
    // while walking the map, and the throw returns before tableRPC.help is called again.
    if (fHelp || params.size() > 1)
        throw std::runtime_error("help [command]\nList commands, or get help for a command.");
    std::string strCommand;
    if (!params.empty()) strCommand = params[0].get_str();
    return tableRPC.help(strCommand);
}

json::Value stop(const json::Array& params, bool fHelp)
{
    // Has to come before StartShutdown, since a plain help listing calls this handler too and
    // would otherwise stop the server.
    if (fHelp || !params.empty()) throw std::runtime_error("stop\nStop Lumora server.");
    // Only requests the shutdown. StopRPCThreads waits for the connection threads and must not be
    // called from one, which is where a request's handler runs.
    StartShutdown();
    return "Lumora server has now stopped running!";
}
