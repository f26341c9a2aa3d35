// The full list of JSON-RPC commands in table order, with each row's
// safe-mode flag, the group of commands it belongs to, and when the help
// listing shows it. The table (tableRPC) must hold exactly the rows of the
// groups that are built, in this order; a group's flag below flips when its
// commands join the table.
#ifndef LUMORA_TESTS_RPC_COMMAND_LIST_H
#define LUMORA_TESTS_RPC_COMMAND_LIST_H

#include <cstddef>
#include <iterator>

enum class CommandGroup {
    Core,     // dispatcher, chain, node, payment, message, address, raw transactions
    Accounts, // accounts, balances, listings, encryption, backup, keys
    Mining,   // the miner's commands
};

// Whether the table holds the group's rows.
constexpr bool CommandGroupBuilt(CommandGroup group)
{
    switch (group) {
    case CommandGroup::Core: return true;
    case CommandGroup::Accounts: return true;
    case CommandGroup::Mining: return true;
    }
    return false;
}

// When `help` without a name lists the command's usage line.
enum class HelpListed {
    Always,
    PlainWallet,     // only while the wallet is not encrypted
    EncryptedWallet, // only while it is
};

struct ListedCommand {
    const char* pszName;
    bool fSafeModeAllowed;
    CommandGroup group;
    HelpListed listed;
};

namespace rpc_command_list {
using enum CommandGroup;
using enum HelpListed;

inline constexpr ListedCommand vRows[] = {
    {"help", true, Core, Always},
    {"stop", true, Core, Always},
    {"getblockcount", true, Core, Always},
    {"getconnectioncount", true, Core, Always},
    {"getpeerinfo", true, Core, Always},
    {"getdifficulty", true, Core, Always},
    {"getnetworkhashps", true, Mining, Always},
    {"getgenerate", true, Mining, Always},
    {"setgenerate", true, Mining, Always},
    {"gethashespersec", true, Mining, Always},
    {"getinfo", true, Core, Always},
    {"getmininginfo", true, Mining, Always},
    {"getnewaddress", true, Accounts, Always},
    {"getaccountaddress", true, Accounts, Always},
    {"setaccount", true, Accounts, Always},
    {"getaccount", false, Accounts, Always},
    {"getaddressesbyaccount", true, Accounts, Always},
    {"sendtoaddress", false, Core, Always},
    {"getreceivedbyaddress", false, Accounts, Always},
    {"getreceivedbyaccount", false, Accounts, Always},
    {"listreceivedbyaddress", false, Accounts, Always},
    {"listreceivedbyaccount", false, Accounts, Always},
    {"backupwallet", true, Accounts, Always},
    {"keypoolrefill", true, Accounts, Always},
    {"walletpassphrase", true, Accounts, EncryptedWallet},
    {"walletpassphrasechange", false, Accounts, EncryptedWallet},
    {"walletlock", true, Accounts, EncryptedWallet},
    {"encryptwallet", false, Accounts, PlainWallet},
    {"validateaddress", true, Core, Always},
    {"getbalance", false, Accounts, Always},
    {"move", false, Accounts, Always},
    {"sendfrom", false, Core, Always},
    {"sendmany", false, Core, Always},
    {"addmultisigaddress", false, Core, Always},
    {"getrawmempool", true, Core, Always},
    {"getblock", false, Core, Always},
    {"getblockhash", false, Core, Always},
    {"gettransaction", false, Accounts, Always},
    {"listtransactions", false, Accounts, Always},
    {"signmessage", false, Core, Always},
    {"verifymessage", false, Core, Always},
    {"getwork", true, Mining, Always},
    {"getworkex", true, Mining, Always},
    {"listaccounts", false, Accounts, Always},
    {"settxfee", false, Core, Always},
    {"setmininput", false, Core, Always},
    {"getblocktemplate", true, Mining, Always},
    {"listsinceblock", false, Accounts, Always},
    {"dumpprivkey", false, Accounts, Always},
    {"importprivkey", false, Accounts, Always},
    {"listunspent", false, Core, Always},
    {"getrawtransaction", false, Core, Always},
    {"createrawtransaction", false, Core, Always},
    {"decoderawtransaction", false, Core, Always},
    {"signrawtransaction", false, Core, Always},
    {"sendrawtransaction", false, Core, Always},
};
} // namespace rpc_command_list

inline constexpr const auto& vCommandList = rpc_command_list::vRows;

// Whether `help` lists the command for a wallet in that encryption state.
constexpr bool ListedInHelp(const ListedCommand& command, bool fEncrypted)
{
    return command.listed == HelpListed::Always ||
           (command.listed == HelpListed::EncryptedWallet) == fEncrypted;
}

// The number of usage lines of `help`: with fBuiltOnly only the rows the
// table holds, else every row of the list.
constexpr size_t HelpLineCount(bool fEncrypted, bool fBuiltOnly, bool fWithMining = true)
{
    size_t n = 0;
    for (const ListedCommand& command : vCommandList) {
        if (!fWithMining && command.group == CommandGroup::Mining) continue;
        if (fBuiltOnly && !CommandGroupBuilt(command.group)) continue;
        if (ListedInHelp(command, fEncrypted)) n++;
    }
    return n;
}

#endif // LUMORA_TESTS_RPC_COMMAND_LIST_H
