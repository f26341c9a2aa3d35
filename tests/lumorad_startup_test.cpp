// Start-up of real lumorad processes: every way it refuses to start (its
// text on standard error, exit code 1, and a teardown of what had started
// once the data directory was locked), the data-directory lock against a
// second node, the options that imply others, the missing JSON-RPC
// password and the help text.
#include "lumorad_process.h"

#include "chain/txdb.h"
#include "crypto/key.h"
#include "node/help.h"
#include "util/flags.h"
#include "util/random.h"
#include "util/version.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <random>

namespace fs = std::filesystem;

namespace {

// Replaces "{port}", "{rpcport}" and "{datadir}" in str.
std::string Expand(std::string str, uint16_t nPort, uint16_t nRPCPort, const fs::path& dataDir)
{
    const std::pair<std::string, std::string> vSubst[] = {
        {"{port}", std::to_string(nPort)}, {"{rpcport}", std::to_string(nRPCPort)}, {"{datadir}", dataDir.string()}};
    for (const auto& [strFrom, strTo] : vSubst)
        for (size_t nPos; (nPos = str.find(strFrom)) != std::string::npos;) str.replace(nPos, strFrom.size(), strTo);
    return str;
}

// A socket listening on 127.0.0.1 at nPort for as long as it lives.
class CPortHolder
{
public:
    explicit CPortHolder(uint16_t nPort)
    {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(nPort);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_fOk = bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 && listen(m_fd, 4) == 0;
    }
    ~CPortHolder() { close(m_fd); }
    CPortHolder(const CPortHolder&) = delete;
    CPortHolder& operator=(const CPortHolder&) = delete;
    bool Ok() const { return m_fOk; }

private:
    int m_fd = -1;
    bool m_fOk = false;
};

// Whether something accepts connections on 127.0.0.1 at nPort.
bool Accepts(uint16_t nPort)
{
    CRawHTTPClient client(nPort);
    return client.Connected();
}

// What a failure case prepares in the data directory (main network)
// before the node starts.
enum class Prepare
{
    NOTHING,
    EARLIER_RUN,            // a node ran there once and stopped
    UNKNOWN_BEST_CHAIN,     // "blkindex.dat" names a best block it does not hold
    EARLIER_RUN_AND_UNKNOWN_BEST_CHAIN,
    GARBAGE_WALLET,         // "wallet.dat" is no database
    WALLET_TOO_NEW,         // "minversion" above this client
    OLD_ENCRYPTED_WALLET,   // an encrypted key in a file of version 40000
    PORT_TAKEN,             // the listening port is held by another socket
    RPC_PORT_TAKEN,         // the JSON-RPC port is held by another socket
};

struct StartupFailureCase
{
    const char* pszName;
    std::vector<std::string> vArgs;
    Prepare prepare;
    // Standard error exactly, or (fPrefix) its beginning; "{port}",
    // "{rpcport}" and "{datadir}" stand for the test's values.
    std::string strStderr;
    bool fPrefix;
    // Whether the data directory was locked: then the teardown ran ("Lumora
    // exited" logged); else the node wrote nothing there but the log.
    bool fLocked;
    // Log lines the teardown must have written, and texts that show start-up
    // went too far.
    std::vector<std::string> vLogged;
    std::vector<std::string> vNotLogged;
    // Whether the node listens on 127.0.0.1 at the test's port (-bind);
    // else at -port on the wildcard address, unless something forbids it.
    bool fBind = true;
};

void PrintTo(const StartupFailureCase& c, std::ostream* os) { *os << c.pszName; }

const std::vector<std::string> NOTHING_AFTER_A_FAILED_LOAD{"Loading addresses...", "Rescanning", "StopNode()",
                                                           "ThreadRPCServer started", "Done loading"};
const std::vector<std::string> WALLET_AND_LATER{"Loading wallet...", "Loading addresses...",
                                                "ThreadRPCServer started", "Done loading"};
const std::vector<std::string> NETWORK_AND_LATER{"Loading addresses...", "ThreadRPCServer started", "Done loading"};

const StartupFailureCase vStartupFailures[] = {
    {"paytxfee_not_an_amount", {"-paytxfee=abc"}, Prepare::NOTHING,
     "Lumora: Invalid amount for -paytxfee=<amount>: 'abc'\n", false, false, {}, {"Lumora version"}},
    {"mininput_not_an_amount", {"-mininput=1.2.3"}, Prepare::NOTHING,
     "Lumora: Invalid amount for -mininput=<amount>: '1.2.3'\n", false, false, {}, {"Lumora version"}},
    {"socks_version", {"-socks=3"}, Prepare::NOTHING,
     "Lumora: Unknown -socks proxy version requested: 3\n", false, true, {}, {"Loading block index..."}},
    {"onlynet_unknown", {"-onlynet=mars"}, Prepare::NOTHING,
     "Lumora: Unknown network specified in -onlynet: 'mars'\n", false, true, {}, {"Loading block index..."}},
    {"proxy_invalid", {"-proxy=not-an-address"}, Prepare::NOTHING,
     "Lumora: Invalid -proxy address: 'not-an-address'\n", false, true, {}, {"Loading block index..."}},
    {"tor_invalid", {"-tor=not-an-address"}, Prepare::NOTHING,
     "Lumora: Invalid -tor address: 'not-an-address'\n", false, true, {}, {"Loading block index..."}},
    {"bind_unresolvable", {"-bind=not-an-address"}, Prepare::NOTHING,
     "Lumora: Cannot resolve -bind address: 'not-an-address'\n", false, true, {}, {"Loading block index..."}},
    {"no_listening_socket", {"-onlynet=ipv6", "-port={port}"}, Prepare::NOTHING,
     "Lumora: Failed to listen on any port. Use -listen=0 if you want this.\n", false, true, {},
     {"Loading block index...", "Bound to"}, false},
    {"port_taken", {}, Prepare::PORT_TAKEN,
     "Lumora: Unable to bind to 127.0.0.1:{port} on this computer. Lumora is probably already running.\n"
     "Lumora: Failed to listen on any port. Use -listen=0 if you want this.\n",
     false, true, {}, {"Loading block index..."}},
    {"externalip_unresolvable", {"-externalip=not-an-address", "-dns=0"}, Prepare::NOTHING,
     "Lumora: Cannot resolve -externalip address: 'not-an-address'\n", false, true, {},
     {"Loading block index..."}},
    {"block_index", {}, Prepare::UNKNOWN_BEST_CHAIN, "Lumora: Error loading blkindex.dat\n\n", false, true,
     {"ThreadFlushWalletDB exited\n"}, NOTHING_AFTER_A_FAILED_LOAD},
    {"wallet_corrupt", {}, Prepare::GARBAGE_WALLET,
     "Lumora: Error loading wallet.dat: Wallet corrupted\nThe file was left as it is; the keys in it may still be "
     "recoverable with db5.3_dump -r.\n\n",
     false, true, {}, NOTHING_AFTER_A_FAILED_LOAD},
    {"wallet_too_new", {}, Prepare::WALLET_TOO_NEW,
     "Lumora: Error loading wallet.dat: Wallet requires newer version of Lumora\n\n", false, true, {},
     NOTHING_AFTER_A_FAILED_LOAD},
    {"wallet_rewritten", {}, Prepare::OLD_ENCRYPTED_WALLET,
     "Lumora: Wallet needed to be rewritten: restart Lumora to complete\n\n", false, true, {},
     NOTHING_AFTER_A_FAILED_LOAD},
    {"wallet_downgrade", {"-upgradewallet=40000"}, Prepare::EARLIER_RUN, "Lumora: Cannot downgrade wallet\n\n",
     false, true, {"ThreadFlushWalletDB exited\n"}, NOTHING_AFTER_A_FAILED_LOAD},
    // Several collected errors: one box, one per line, in the order found.
    {"two_collected_errors", {"-upgradewallet=40000"}, Prepare::EARLIER_RUN_AND_UNKNOWN_BEST_CHAIN,
     "Lumora: Error loading blkindex.dat\nCannot downgrade wallet\n\n", false, true,
     {"ThreadFlushWalletDB exited\n"}, NOTHING_AFTER_A_FAILED_LOAD},
    // The server could not listen: the node had started, and stops in order.
    {"rpc_port_taken", {}, Prepare::RPC_PORT_TAKEN,
     "Error: An error occured while setting up the RPC port {rpcport} for listening: ", true, true,
     {"ThreadRPCServer exited\n", "StopNode()\n", "ThreadSocketHandler exited\n", "ThreadMessageHandler exited\n",
      "ThreadOpenConnections exited\n", "ThreadDumpAddress exited\n", "ThreadFlushWalletDB exited\n"},
     {"Done loading"}},
    // Diagnostics: their output goes to the log, and start-up ends.
    {"printblockindex", {"-printblockindex"}, Prepare::NOTHING, "", false, true, {"3cebc7b331fe326028ee  ", "  tx 1\n"},
     WALLET_AND_LATER},
    {"printblocktree", {"-printblocktree"}, Prepare::NOTHING, "", false, true, {"3cebc7b331fe326028ee  ", "  tx 1\n"},
     WALLET_AND_LATER},
    {"printblock", {"-printblock=3cebc7b3"}, Prepare::NOTHING, "", false, true,
     {"CBlock(hash=3cebc7b331fe326028ee, PoW="}, WALLET_AND_LATER},
    {"printblock_no_match", {"-printblock=zz"}, Prepare::NOTHING, "", false, true,
     {"No blocks matching zz were found\n"}, WALLET_AND_LATER},
    {"loadblockindextest", {"-loadblockindextest"}, Prepare::EARLIER_RUN, "", false, true, {"3cebc7b331fe326028ee  ", "  tx 1\n"},
     {"Loading block index...", "Loading wallet..."}},
};

class StartupFailureTest : public CLumoradTest, public ::testing::WithParamInterface<StartupFailureCase>
{
protected:
    void RunEarlierNode()
    {
        CLumoradProcess node(Args());
        ASSERT_TRUE(WaitReady(node)) << node.Stderr();
        node.Signal(SIGTERM);
        ASSERT_EQ(node.WaitExit(), 0);
    }

    void PrepareDataDir(Prepare prepare)
    {
        switch (prepare) {
        case Prepare::NOTHING:
        case Prepare::PORT_TAKEN:
        case Prepare::RPC_PORT_TAKEN:
            break;
        case Prepare::EARLIER_RUN:
            RunEarlierNode();
            break;
        case Prepare::EARLIER_RUN_AND_UNKNOWN_BEST_CHAIN:
            RunEarlierNode();
            [[fallthrough]];
        case Prepare::UNKNOWN_BEST_CHAIN:
            WithDatabase(m_dataDir, [] {
                CTxDB txdb("cr+");
                ASSERT_TRUE(txdb.WriteHashBestChain(GetRandHash()));
            });
            break;
        case Prepare::GARBAGE_WALLET:
            std::ofstream(m_dataDir / "wallet.dat") << "not a database\n";
            break;
        case Prepare::WALLET_TOO_NEW:
            WithDatabase(m_dataDir, [] {
                CWalletDB walletdb("wallet.dat", "cr+");
                ASSERT_TRUE(walletdb.WriteMinVersion(CLIENT_VERSION_NUMBER + 1));
            });
            break;
        case Prepare::OLD_ENCRYPTED_WALLET:
            WithDatabase(m_dataDir, [] {
                CWalletDB walletdb("wallet.dat", "cr+");
                CKey key;
                key.MakeNewKey(true);
                ASSERT_TRUE(walletdb.WriteCryptedKey(key.GetPubKey(), std::vector<unsigned char>(48, 0x5a)));
                ASSERT_TRUE(walletdb.WriteVersion(40000));
            });
            break;
        }
    }
};

TEST_P(StartupFailureTest, ShowsItsTextAndExitsWithOne)
{
    const StartupFailureCase& c = GetParam();
    PrepareDataDir(c.prepare);
    ASSERT_FALSE(HasFatalFailure());
    const std::string strLogBefore = DebugLog();

    std::optional<CPortHolder> holder;
    if (c.prepare == Prepare::PORT_TAKEN) holder.emplace(m_nPort);
    if (c.prepare == Prepare::RPC_PORT_TAKEN) holder.emplace(m_nRPCPort);
    ASSERT_TRUE(!holder || holder->Ok());

    std::vector<std::string> vArgs;
    for (const std::string& strArg : c.vArgs) vArgs.push_back(Expand(strArg, m_nPort, m_nRPCPort, m_dataDir));
    vArgs = Args(vArgs);
    if (!c.fBind) std::erase(vArgs, "-bind=127.0.0.1:" + std::to_string(m_nPort));
    CLumoradProcess node(vArgs);
    ASSERT_EQ(node.WaitExit(), 1) << node.Stderr();
    const std::string strExpected = Expand(c.strStderr, m_nPort, m_nRPCPort, m_dataDir);
    const std::string strErr = node.Stderr();
    EXPECT_EQ(c.fPrefix ? strErr.substr(0, strExpected.size()) : strErr, strExpected);

    const std::string strLog = DebugLog().substr(strLogBefore.size());
    EXPECT_EQ(Count(strLog, "Lumora exited\n"), c.fLocked ? 1u : 0u) << strLog;
    for (const std::string& strLine : c.vLogged) EXPECT_NE(strLog.find(strLine), std::string::npos) << strLine;
    for (const std::string& strText : c.vNotLogged) EXPECT_EQ(strLog.find(strText), std::string::npos) << strText;
    if (!c.fLocked) {
        EXPECT_FALSE(fs::exists(m_dataDir / ".lock"));
    }
    // A start-up that failed before the network ran leaves no peers file.
    if (c.prepare != Prepare::RPC_PORT_TAKEN && c.prepare != Prepare::EARLIER_RUN &&
        c.prepare != Prepare::EARLIER_RUN_AND_UNKNOWN_BEST_CHAIN) {
        EXPECT_FALSE(fs::exists(m_dataDir / "peers.dat"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StartupFailureTest, ::testing::ValuesIn(vStartupFailures),
                         [](const ::testing::TestParamInfo<StartupFailureCase>& info) { return info.param.pszName; });

// A second node on a running node's data directory stops at the lock: one
// line in the log, and the running node's peers file untouched.
// A damaged wallet file is refused before anything is written to it: exit
// code 1, the corrupted-wallet message with the way to the keys, and the
// file byte for byte as it was. Each row damages a copy of the wallet a
// first run made.
TEST_F(CLumoradTest, DamagedWalletsAreRefusedAndLeftAsTheyWere)
{
    {
        CLumoradProcess node(Args({"-testnet"}));
        ASSERT_TRUE(WaitReady(node)) << node.Stderr();
        EXPECT_TRUE(node.Signal(SIGTERM));
        ASSERT_EQ(node.WaitExit(), 0) << node.Stderr();
    }
    const fs::path pathWallet = NetDir(true) / "wallet.dat";
    const std::string strWallet = ReadWholeFile(pathWallet);
    // The page size, from the file's first (meta) page.
    ASSERT_GE(strWallet.size(), 512u);
    const size_t nPage = static_cast<unsigned char>(strWallet[20]) | static_cast<unsigned char>(strWallet[21]) << 8 |
                         static_cast<unsigned char>(strWallet[22]) << 16;
    ASSERT_TRUE(nPage >= 512 && strWallet.size() % nPage == 0 && strWallet.size() / nPage >= 4) << nPage;
    // The first B-tree leaf page (page type 5 at byte 25) that holds records.
    size_t nLeaf = 0;
    for (size_t n = 1; n < strWallet.size() / nPage && nLeaf == 0; n++)
        if (strWallet[n * nPage + 25] == 5 && strWallet[n * nPage + 20] != 0)
            nLeaf = n;
    ASSERT_NE(nLeaf, 0u);

    std::mt19937 rng(24);
    const auto Garble = [&rng](std::string& str, size_t nFrom, size_t nCount) {
        for (size_t i = nFrom; i < nFrom + nCount && i < str.size(); i++)
            str[i] = static_cast<char>(rng());
    };
    const struct {
        const char* pszCase;
        std::function<void(std::string&)> damage;
    } vCases[] = {
        {"truncated to half", [](std::string& str) { str.resize(str.size() / 2); }},
        {"truncated within a page", [nPage](std::string& str) { str.resize(3 * nPage + nPage / 3); }},
        {"garbled header", [&](std::string& str) { Garble(str, 0, 512); }},
        {"garbled leaf page", [&](std::string& str) { Garble(str, nLeaf * nPage + 26, nPage - 26); }},
        {"zeroed \"version\"",
         [](std::string& str) {
             const size_t nPos = str.find(std::string("\x07version", 8));
             ASSERT_NE(nPos, std::string::npos);
             std::fill_n(str.begin() + nPos, 8, '\0');
         }},
        {"512 random bytes mid-file", [&](std::string& str) { Garble(str, str.size() / 2 - 256, 512); }},
    };
    for (const auto& c : vCases) {
        SCOPED_TRACE(c.pszCase);
        std::string strDamaged = strWallet;
        c.damage(strDamaged);
        ASSERT_NE(strDamaged, strWallet);
        std::ofstream(pathWallet, std::ios::binary | std::ios::trunc) << strDamaged;

        CLumoradProcess node(Args({"-testnet"}));
        ASSERT_EQ(node.WaitExit(), 1) << node.Stderr();
        EXPECT_EQ(node.Stderr(), "Lumora: Error loading wallet.dat: Wallet corrupted\nThe file was left as it is; the "
                                 "keys in it may still be recoverable with db5.3_dump -r.\n\n");
        EXPECT_TRUE(ReadWholeFile(pathWallet) == strDamaged);
    }
}

// Typos and stray words do not stop the node, but each is named on
// standard error and in the debug log, after the banner: here the node runs
// on the main network, as the ignored "-testnet" after the word says.
TEST_F(CLumoradTest, UnreadOptionsAndAStrayWordAreNamed)
{
    CLumoradProcess node(Args({"-testnett", "-h", "-version", "testnet", "-testnet"}));
    ASSERT_TRUE(WaitReady(node)) << node.Stderr();
    EXPECT_TRUE(node.Signal(SIGTERM));
    ASSERT_EQ(node.WaitExit(), 0) << node.Stderr();
    const std::string strWarnings =
        "Warning: -testnett is not an option of this program; it is ignored\n"
        "Warning: -h is not an option of this program; it is ignored\n"
        "Warning: -version is not an option of this program; it is ignored\n"
        "Warning: the options end at the word \"testnet\"; it and the 1 arguments after it are ignored\n";
    EXPECT_EQ(node.Stderr(), strWarnings);
    const std::string strLog = DebugLog();
    const size_t nBanner = strLog.find("Used data directory ");
    ASSERT_NE(nBanner, std::string::npos);
    EXPECT_NE(strLog.find(strWarnings, nBanner), std::string::npos) << strLog;
    EXPECT_FALSE(fs::exists(NetDir(true)));
}

TEST_F(CLumoradTest, SecondNodeOnTheDataDirectoryStopsAtTheLock)
{
    CLumoradProcess first(Args());
    ASSERT_TRUE(WaitReady(first)) << first.Stderr();
    const fs::path pathPeers = m_dataDir / "peers.dat";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LUMORAD_WAIT_MS);
    while (!fs::exists(pathPeers) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(fs::exists(pathPeers));
    // Let the first dump finish writing before taking the file's measure.
    while (DebugLog().find("Flushed 0 addresses to peers.dat") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const std::string strPeers = ReadWholeFile(pathPeers);
    const auto timePeers = fs::last_write_time(pathPeers);

    CLumoradProcess second(Args());
    EXPECT_EQ(second.WaitExit(), 1);
    EXPECT_EQ(second.Stderr(), "Lumora: Cannot obtain a lock on data directory " + m_dataDir.string() +
                                   ".  Lumora is probably already running.\n");
    EXPECT_EQ(ReadWholeFile(pathPeers), strPeers);
    EXPECT_EQ(fs::last_write_time(pathPeers), timePeers);
    const std::string strLog = DebugLog();
    EXPECT_EQ(Count(strLog, "Lumora: Cannot obtain a lock on data directory"), 1u);
    EXPECT_EQ(Count(strLog, "Lumora version "), 1u);
    EXPECT_EQ(Count(strLog, "Lumora exited"), 0u);

    // The first node still serves.
    std::optional<CHTTPResponse> response = Call("getblockcount");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->nStatus, 200);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.WaitExit(), 0);
}

// Options that imply others: -bind keeps listening on although -connect or
// -proxy would switch it off; -connect (even negated) switches DNS seeding
// and listening off; -proxy switches listening off; an out-of-range
// -timeout is ignored without a message.
struct InterplayCase
{
    const char* pszName;
    std::vector<std::string> vArgs; // "{port}": the listening port, "{other}": a port nothing serves
    bool fListening;
    bool fDnsSeedingOff;
};

void PrintTo(const InterplayCase& c, std::ostream* os) { *os << c.pszName; }

const InterplayCase vInterplay[] = {
    {"negated_connect", {"-noconnect"}, false, true},
    {"connect", {"-connect=127.0.0.1:{other}"}, false, true},
    {"bind_before_connect", {"-bind=127.0.0.1:{port}", "-connect=127.0.0.1:{other}"}, true, true},
    {"proxy", {"-proxy=127.0.0.1:{other}", "-dnsseed=0"}, false, true},
    {"bind_before_proxy", {"-bind=127.0.0.1:{port}", "-proxy=127.0.0.1:{other}", "-dnsseed=0"}, true, true},
    {"timeout_out_of_range", {"-bind=127.0.0.1:{port}", "-timeout=600000", "-dnsseed=0"}, true, true},
};

class OptionInterplayTest : public CLumoradTest, public ::testing::WithParamInterface<InterplayCase>
{
};

TEST_P(OptionInterplayTest, ImpliedOptions)
{
    const InterplayCase& c = GetParam();
    const uint16_t nOther = FindFreePort();
    // Names are never looked up; without -bind a listening node would take
    // -port on every address, which is what the rows without it rule out.
    std::vector<std::string> vArgs{"-datadir=" + m_dataDir.string(), "-port=" + std::to_string(m_nPort), "-dns=0",
                                   "-irc=0", "-upnp=0", "-discover=0", "-keypool=2"};
    for (const std::string& strArg : c.vArgs) {
        std::string str = Expand(strArg, m_nPort, m_nRPCPort, m_dataDir);
        for (size_t nPos; (nPos = str.find("{other}")) != std::string::npos;)
            str.replace(nPos, 7, std::to_string(nOther));
        vArgs.push_back(str);
    }
    CLumoradProcess node(vArgs);
    ASSERT_TRUE(WaitReady(node)) << node.Stderr();
    const std::string strLog = DebugLog();
    if (c.fListening) {
        EXPECT_NE(strLog.find("Bound to 127.0.0.1:" + std::to_string(m_nPort) + "\n"), std::string::npos) << strLog;
    } else {
        EXPECT_EQ(strLog.find("Bound to "), std::string::npos) << strLog;
        EXPECT_FALSE(Accepts(m_nPort));
    }
    EXPECT_EQ(strLog.find("DNS seeding disabled") != std::string::npos, c.fDnsSeedingOff) << strLog;
    node.Signal(SIGTERM);
    EXPECT_EQ(node.WaitExit(), 0);
    EXPECT_EQ(node.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(Rows, OptionInterplayTest, ::testing::ValuesIn(vInterplay),
                         [](const ::testing::TestParamInfo<InterplayCase>& info) { return info.param.pszName; });

// Without -rpcpassword the server cannot start and the node stops in order
// with exit code 1. The message suggests a password: on standard error in
// full, in the log masked. Its opening names -server only when the user
// gave it (lumorad serves by default).
TEST_F(CLumoradTest, MissingPasswordStopsTheNodeAndStaysOutOfTheLog)
{
    WriteConf("rpcuser=tester\n");
    const std::pair<std::vector<std::string>, std::string> vCases[] = {
        {{}, "To use lumorad"}, {{"-server"}, "To use the \"-server\" option"}};
    for (const auto& [vExtra, strOpening] : vCases) {
        SCOPED_TRACE(strOpening);
        const size_t nLogBefore = DebugLog().size();
        CLumoradProcess node(Args(vExtra));
        ASSERT_EQ(node.WaitExit(), 1);
        const std::string strErr = node.Stderr();
        const std::string strHead = "Error: " + strOpening +
                                    ", you must set a rpcpassword in the configuration file:\n " +
                                    (m_dataDir / "lumora.conf").string() +
                                    "\nIt is recommended you use the following random password:\n"
                                    "rpcuser=lumorarpc\nrpcpassword=";
        ASSERT_EQ(strErr.substr(0, strHead.size()), strHead) << strErr;
        const std::string strPassword = strErr.substr(strHead.size(), strErr.find('\n', strHead.size()) - strHead.size());
        EXPECT_GE(strPassword.size(), 40u);

        const std::string strLog = DebugLog().substr(nLogBefore);
        EXPECT_NE(strLog.find("rpcpassword=********\n"), std::string::npos) << strLog;
        EXPECT_EQ(strLog.find(strPassword), std::string::npos);
        for (const char* pszLine : {"ThreadRPCServer exited\n", "StopNode()\n", "ThreadSocketHandler exited\n",
                                    "ThreadFlushWalletDB exited\n", "Lumora exited\n"})
            EXPECT_NE(strLog.find(pszLine), std::string::npos) << pszLine;
        EXPECT_EQ(strLog.find("Done loading"), std::string::npos);
    }

    // -server=0: no server, so no password is needed; the node runs.
    CLumoradProcess node(Args({"-server=0"}));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LUMORAD_WAIT_MS);
    while (Count(DebugLog(), "Done loading") == 0 && !node.Poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(node.Poll());
    EXPECT_FALSE(Accepts(m_nRPCPort));
    node.Signal(SIGTERM);
    EXPECT_EQ(node.WaitExit(), 0);
    EXPECT_EQ(node.Stderr(), "");
}

TEST_F(CLumoradTest, HelpGoesToStandardErrorWithExitOne)
{
    const std::string strExpected =
        "Lumora version " + FormatFullVersion() + "\n\nUsage:\n  lumorad [options]\n" + HelpMessage();
    for (const char* pszArg : {"-?", "--help"}) {
        CProgramResult result = RunProgram(LUMORA_LUMORAD, {"-datadir=" + m_dataDir.string(), pszArg});
        EXPECT_EQ(result.nExit, 1) << pszArg;
        EXPECT_EQ(result.strStderr, strExpected) << pszArg;
        EXPECT_EQ(result.strStdout, "") << pszArg;
    }
    EXPECT_FALSE(fs::exists(m_dataDir / "debug.log"));
}

} // namespace
