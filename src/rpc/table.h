// The JSON-RPC command table and dispatcher, and the parsing of one request.
//
// Every command is a handler (RpcHandlerFn) named after it: with the help
// flag set, or a parameter count outside its range, it throws
// std::runtime_error whose text is its help text (usage line first); errors
// a caller can act on are thrown as JSON error objects (jsonrpc/protocol.h).
//
// tableRPC is built during static initialisation and only read afterwards,
// so any thread may use it without a lock. The dispatcher serialises the
// handlers: each runs with cs_main and then the main wallet's data lock held.
#ifndef LUMORA_RPC_TABLE_H
#define LUMORA_RPC_TABLE_H

#include "json/json.h"

#include <map>
#include <span>
#include <string>

using RpcHandlerFn = json::Value (*)(const json::Array& params, bool fHelp);

// One row of the table.
class CRPCCommand
{
public:
    std::string name;
    RpcHandlerFn actor;
    bool safeModeAllowed;  // may run while a safe-mode warning stands
};

class CRPCTable
{
public:
    // Every row of vRPCCommands under its name (byte-wise, case-sensitive).
    CRPCTable();
    CRPCTable(const CRPCTable&) = delete;
    CRPCTable& operator=(const CRPCTable&) = delete;

    // The row of strName, or null.
    const CRPCCommand* operator[](const std::string& strName) const;

    // Runs the command strMethod of tableRPC and returns its result. Throws
    // the error object -32601 "Method not found" for an unknown name, -2
    // "Safe mode: <warning>" when a warning stands, -disablesafemode is off
    // and the row does not allow safe mode, -1 with the text of a
    // std::exception from the handler; an error object (or any other
    // exception) from the handler passes unchanged. Holds cs_main and the
    // main wallet lock exactly for the handler call; the caller holds
    // neither or both (the locks are recursive).
    json::Value execute(const std::string& strMethod, const json::Array& params) const;

    // The help text of strCommand, or with an empty name the usage lines of
    // all commands in name order; "help: unknown command: <name>" when no
    // command answers. No final newline. Calls the handlers with the help
    // flag set; the caller of execute (help itself) holds the locks.
    std::string help(const std::string& strCommand) const;

private:
    std::map<std::string, const CRPCCommand*> mapCommands;
};

extern const CRPCTable tableRPC;

// The rows of the table (vRPCCommands), in table order.
std::span<const CRPCCommand> RPCCommandRows();

// Runs one row as execute does once it has found it: the safe-mode test,
// then the handler with cs_main and the main wallet lock held, turning a
// std::exception into the error object -1.
json::Value ExecuteCommand(const CRPCCommand& command, const json::Array& params);

// One parsed request object.
class JSONRequest
{
public:
    json::Value id;       // null until parsed
    std::string strMethod;
    json::Array params;   // empty until parsed

    // Fills id, method and parameters from valRequest. Throws the error
    // object -32600 with "Invalid Request object" (not an object), "Missing
    // method" (absent or null), "Method must be a string" or "Params must be
    // an array" (neither array, absent nor null). The id is stored before
    // the other checks, so their errors can carry it. Logs the method name,
    // except for getwork and getblocktemplate.
    void parse(const json::Value& valRequest);
};

#endif // LUMORA_RPC_TABLE_H
