// The handlers of the command table's rows (rpc/table.h), each named after
// its command and following RpcHandlerFn. The dispatcher calls them with
// cs_main and the main wallet lock held.
#ifndef LUMORA_RPC_COMMANDS_H
#define LUMORA_RPC_COMMANDS_H

#include "chain/chainstate.h"
#include "json/json.h"

// help [command]: the usage lines of all commands, or one command's help text.
json::Value help(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// stop: asks the node to shut down (StartShutdown) and answers at once.
json::Value stop(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getblockcount: the best chain's height.
json::Value getblockcount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_RPC_COMMANDS_H
