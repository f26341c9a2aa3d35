/*
 * Builds the option help text and checks command lines against the same tables. Each table row
 * serves twice: its whole text is printed as help, and the part before '=' is a name the check
 * accepts, so a new row is shown and recognised at once. A third list holds names that are
 * accepted but not printed. The check cuts each argument down to a bare name and looks it up there
 * and in the front end's own set. The tables are constant, so no lock is needed.
 */
#include "node/help.h"

#include "util/log.h"
#include "util/placeholders.h"

namespace {

struct COptionHelp
{
    // Printed as it stands, with the value's placeholder; RowName cuts it to the bare name.
    const char* pszOption;
    // Kept untranslated: AppendRow passes it through _ on each call.
    const char* pszHelp;
};

// Rows print in this order. Two rows may share a name, as "-gen" and "-gen=0" do, since the lookup
// stops at the first match. The defaults quoted here are plain text, so a default changed
// elsewhere must be changed here too.
const COptionHelp vGeneralOptions[] = {
    {"-conf=<file>", "Specify configuration file (default: lumora.conf)"},
    {"-pid=<file>", "Specify pid file (default: lumorad.pid)"},
    {"-gen", "Generate coins"},
    {"-gen=0", "Don't generate coins"},
    {"-datadir=<dir>", "Specify data directory"},
    {"-dbcache=<n>", "Set database cache size in megabytes (default: 25)"},
    {"-dblogsize=<n>", "Set database disk log size in megabytes (default: 100)"},
    {"-timeout=<n>", "Specify connection timeout (in milliseconds)"},
    {"-proxy=<ip:port>", "Connect through socks proxy"},
    {"-socks=<n>", "Select the version of socks proxy to use (4-5, default: 5)"},
    {"-tor=<ip:port>", "Use proxy to reach tor hidden services (default: same as -proxy)"},
    {"-dns", "Allow DNS lookups for -addnode, -seednode and -connect"},
    {"-port=<port>", "Listen for connections on <port> (default: 17020 or testnet: 27020)"},
    {"-maxconnections=<n>", "Maintain at most <n> connections to peers (default: 125)"},
    {"-addnode=<ip>", "Add a node to connect to and attempt to keep the connection open"},
    {"-connect=<ip>", "Connect only to the specified node(s)"},
    {"-seednode=<ip>", "Connect to a node to retrieve peer addresses, and disconnect"},
    {"-externalip=<ip>", "Specify your own public address"},
    {"-onlynet=<net>", "Only connect to nodes in network <net> (IPv4, IPv6 or Tor)"},
    {"-discover", "Discover own IP address (default: 1 when listening and no -externalip)"},
    {"-irc", "Find peers using internet relay chat (default: 1 when listening and no -connect)"},
    {"-listen", "Accept connections from outside (default: 1 if no -proxy or -connect)"},
    {"-bind=<addr>", "Bind to given address. Use [host]:port notation for IPv6"},
    {"-dnsseed", "Find peers using DNS lookup (default: 1 unless -connect)"},
    {"-banscore=<n>", "Threshold for disconnecting misbehaving peers (default: 100)"},
    {"-bantime=<n>", "Number of seconds to keep misbehaving peers from reconnecting (default: 86400)"},
    {"-maxreceivebuffer=<n>", "Maximum per-connection receive buffer, <n>*1000 bytes (default: 5000)"},
    {"-maxsendbuffer=<n>", "Maximum per-connection send buffer, <n>*1000 bytes (default: 1000)"},
    {"-upnp", "Use UPnP to map the listening port (default: 1 when listening)"},
    {"-detachdb", "Detach block and address databases. Increases shutdown time (default: 0)"},
    {"-paytxfee=<amt>", "Fee per KB to add to transactions you send"},
    {"-mininput=<amt>", "When creating transactions, ignore inputs with value less than this (default: 0.01)"},
    {"-server", "Accept command line and JSON-RPC commands"},
    {"-testnet", "Use the test network"},
    {"-debug", "Output extra debugging information. Implies all other -debug* options"},
    {"-debugnet", "Output extra network debugging information"},
    {"-logtimestamps", "Prepend debug output with timestamp"},
    {"-printtoconsole", "Send trace/debug info to console instead of debug.log file"},
    {"-rpcuser=<user>", "Username for JSON-RPC connections"},
    {"-rpcpassword=<pw>", "Password for JSON-RPC connections"},
    {"-rpcport=<port>", "Listen for JSON-RPC connections on <port> (default: 17019)"},
    {"-rpcallowip=<ip>", "Allow JSON-RPC connections from specified IP address"},
    {"-rpcconnect=<ip>", "Send commands to node running on <ip> (default: 127.0.0.1)"},
    {"-blocknotify=<cmd>", "Execute command when the best block changes (%s in cmd is replaced by block hash)"},
    {"-upgradewallet", "Upgrade wallet to latest format"},
    {"-keypool=<n>", "Set key pool size to <n> (default: 100)"},
    {"-rescan", "Rescan the block chain for missing wallet transactions"},
    {"-checkblocks=<n>", "How many blocks to check at startup (default: 2500, 0 = all)"},
    {"-checklevel=<n>", "How thorough the block verification is (0-6, default: 1)"},
    {"-loadblock=<file>", "Imports blocks from external blk000?.dat file"},
    {"-?", "This help message"},
};

// Kept apart for its own heading and wider name field: the longest option here has 39 characters,
// which with the two leading blanks makes 41 of the 43.
const COptionHelp vSSLOptions[] = {
    {"-rpcssl", "Use OpenSSL (https) for JSON-RPC connections"},
    {"-rpcsslcertificatechainfile=<file.cert>", "Server certificate file (default: server.cert)"},
    {"-rpcsslprivatekeyfile=<file.pem>", "Server private key (default: server.pem)"},
    {"-rpcsslciphers=<ciphers>",
     "Acceptable ciphers (default: TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH)"},
};

// Options the node reads that the help does not list.
const char* const vUnlistedOptions[] = {
    "-loadblockindextest", "-printblockindex", "-printblocktree", "-printblock",  "-flushwallet",
    "-disablesafemode",    "-daemon",          "-privdb",         "-limitfreerelay", "-testsafemode",
    "-maxsigcachesize",    "-dropmessagestest", "-allowreceivebyip", "-printpriority", "-genproclimit",
    "-help", // --help
};

// The option's name in a help row: up to its '='.
std::string RowName(const char* pszOption)
{
    const std::string str(pszOption);
    return str.substr(0, str.find('='));
}

void AppendRow(std::string& strRet, const COptionHelp& row, size_t nWidth)
{
    std::string strName = std::string("  ") + row.pszOption;
    // Pads only: "  -dns" has 6 characters and gets 19 blanks at width 25. Without the test,
    // resize would cut a longer name short. A name that fills the field runs straight into its
    // help text, so the width must exceed the longest row.
    if (strName.size() < nWidth) strName.resize(nWidth, ' ');
    strRet += strName + _(row.pszHelp) + "\n";
}

} // namespace

std::string HelpMessage()
{
    std::string strRet = _("Options:") + "\n";
    for (const COptionHelp& row : vGeneralOptions)
        AppendRow(strRet, row, HELP_NAME_WIDTH);
    // The leading newline makes the empty line between the sections; it is part of the text given
    // to _, so a translation has to keep it.
    strRet += _("\nSSL options: (see the Dravel Wiki for SSL setup instructions)") + "\n";
    for (const COptionHelp& row : vSSLOptions)
        AppendRow(strRet, row, HELP_SSL_NAME_WIDTH);
    return strRet;
}

// The match is exact, including case and the single leading dash. Negated and double-dash forms
// are not resolved here; CommandLineWarnings reduces them first.
bool IsNodeOption(const std::string& strName)
{
    for (const COptionHelp& row : vGeneralOptions)
        if (RowName(row.pszOption) == strName)
            return true;
    for (const COptionHelp& row : vSSLOptions)
        if (RowName(row.pszOption) == strName)
            return true;
    // The left side is a std::string, so this compares characters, not pointers.
    for (const char* pszName : vUnlistedOptions)
        if (strName == pszName)
            return true;
    return false;
}

std::vector<std::string> CommandLineWarnings(int argc, const char* const argv[],
                                             const std::set<std::string>& setFrontEndOptions)
{
    // Joins both vocabularies, so that the plain and the negated form are tested against the same
    // set of names.
    const auto Known = [&](const std::string& strName) {
        return IsNodeOption(strName) || setFrontEndOptions.count(strName) != 0;
    };
    std::vector<std::string> vWarnings;
    // Starts at 1 because argv[0] is the program's name.
    for (int i = 1; i < argc; i++) {
        const std::string strArg(argv[i]);
        // An empty argument ends the options too. A lone "-" does not; it goes on to the name
        // lookup.
        if (strArg.empty() || strArg[0] != '-') {
            // With argc 5 and the word at index 2, 5 - 1 - 2 = 2 arguments follow it.
            const int nAfter = argc - 1 - i;
            vWarnings.push_back(FillPlaceholders(
                _("Warning: the options end at the word \"%s\"; it and the %s arguments after it are ignored"),
                {strArg, std::to_string(nAfter)}));
            // Nothing after this word is examined, so this warning is the last in the list.
            break;
        }
        // The value goes first, then one of two leading dashes: "--port=17020" becomes "--port",
        // then "-port".
        std::string strName = strArg.substr(0, strArg.find('='));
        if (strName.compare(0, 2, "--") == 0)
            strName = strName.substr(1);
        // "-nolisten" counts as negated because "-listen" is known. A bare "-no" is in range too:
        // substr at the string's end yields an empty string, so "-" is looked up.
        const bool fNegated = strName.compare(0, 3, "-no") == 0 && Known("-" + strName.substr(3));
        // The plain name is tested as well, so an option whose own name begins with "no" is
        // accepted without its remainder being known.
        if (!Known(strName) && !fNegated)
            vWarnings.push_back(
                FillPlaceholders(_("Warning: %s is not an option of this program; it is ignored"), {strArg}));
    }
    return vWarnings;
}
