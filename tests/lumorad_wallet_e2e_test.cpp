// The wallet commands on a real lumorad, through lumora-cli and JSON-RPC:
// encryptwallet ends the node with exit code 0 and the restart runs locked;
// walletpassphrase unlocks it and its timer relocks the live node at the
// shorter time asked after a walletlock; backupwallet writes a file and
// into a directory, and refuses the wallet file itself; a restart keeps
// labels, accounts and moves.
#include "e2e_fixture.h"

#include "util/time.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <utility>

namespace fs = std::filesystem;

namespace {

constexpr const char* PASSPHRASE = "e2e staple battery";

// The label a stopped wallet file (dir/wallet.dat) stores for an address;
// "<none>" when it has no such record.
std::string StoredLabel(const fs::path& dir, const std::string& strAddress)
{
    std::string strLabel = "<none>";
    WithDatabase(dir, [&] {
        CWalletDB walletdb("wallet.dat", "r");
        walletdb.Read(std::make_pair(std::string(WALLET_REC_NAME), strAddress), strLabel);
    });
    return strLabel;
}

bool IsLocked(const CLumoradNode& node)
{
    const CRPCReply reply = node.Rpc("keypoolrefill");
    return reply.fError && reply.nCode == -13 &&
           reply.strMessage == "Error: Please enter the wallet passphrase with walletpassphrase first.";
}

int64_t UnlockedUntil(const CLumoradNode& node)
{
    const json::Value info = node.Result("getinfo");
    const json::Value& until = Member(info, "unlocked_until");
    return until.type() == json::int_type ? until.get_int64() : -1;
}

TEST(LumoradWalletTest, EncryptionStopsTheNodeAndTheRestartRunsLocked)
{
    CLumoradNode node;
    std::string strAddress;
    {
        CLumoradProcess process(node.NodeArgs());
        ASSERT_TRUE(node.WaitReady(process)) << process.Stderr();
        strAddress = node.Result("getnewaddress", R"(["savings"])").get_str();
        const CProgramResult cli = node.Cli({"encryptwallet", PASSPHRASE});
        EXPECT_EQ(cli.nExit, 0) << cli.strStderr;
        EXPECT_NE(cli.strStdout.find("wallet encrypted"), std::string::npos) << cli.strStdout;
        ASSERT_EQ(process.WaitExit(), 0) << process.Stderr();
    }

    CLumoradProcess process(node.NodeArgs());
    ASSERT_TRUE(node.WaitReady(process)) << process.Stderr();
    EXPECT_TRUE(IsLocked(node));
    EXPECT_EQ(UnlockedUntil(node), 0);
    EXPECT_EQ(node.Result("getaccount", "[\"" + strAddress + "\"]").get_str(), "savings");

    const CRPCReply wrong = node.Rpc("walletpassphrase", R"(["not it", 100])");
    EXPECT_EQ(wrong.nCode, -14);
    EXPECT_EQ(wrong.strMessage, "Error: The wallet passphrase entered was incorrect.");
    EXPECT_TRUE(IsLocked(node));

    // A long unlock: the wallet works and tells its deadline.
    const CProgramResult unlock = node.Cli({"walletpassphrase", PASSPHRASE, "100000"});
    EXPECT_EQ(unlock.nExit, 0) << unlock.strStderr;
    EXPECT_EQ(unlock.strStdout, "");
    EXPECT_GT(UnlockedUntil(node), GetTime() + 90000);
    EXPECT_TRUE(node.Result("keypoolrefill").is_null());
    EXPECT_EQ(node.Rpc("walletpassphrase", std::string("[\"") + PASSPHRASE + "\", 100]").nCode, -17);

    // walletlock, then a short unlock: the live node relocks at the short
    // time, not at the deadline of the first unlock.
    EXPECT_TRUE(node.Result("walletlock").is_null());
    EXPECT_TRUE(IsLocked(node));
    EXPECT_EQ(UnlockedUntil(node), 0);
    EXPECT_TRUE(node.Result("walletpassphrase", std::string("[\"") + PASSPHRASE + "\", 1]").is_null());
    const int64_t nUntil = UnlockedUntil(node);
    EXPECT_GT(nUntil, 0);
    EXPECT_LE(nUntil, GetTime() + 2);
    EXPECT_TRUE(WaitForNode([&] { return IsLocked(node); }, 60000));
    EXPECT_EQ(UnlockedUntil(node), 0);

    const CProgramResult stop = node.Cli({"stop"});
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    EXPECT_EQ(process.WaitExit(), 0) << process.Stderr();
    EXPECT_EQ(process.Stderr(), "");
    EXPECT_EQ(node.Log().find(PASSPHRASE), std::string::npos);
}

TEST(LumoradWalletTest, BackupsAndARestartKeepLabelsAccountsAndMoves)
{
    CLumoradNode node;
    char szBackups[] = "/tmp/lumora-backups-XXXXXX";
    ASSERT_NE(mkdtemp(szBackups), nullptr);
    const fs::path backups = szBackups;
    const fs::path fileBackup = backups / "copy.dat";
    const fs::path dirBackup = backups / "into";
    fs::create_directory(dirBackup);

    std::string strAlice, strBob, strBobAccount, strAccounts, strListing;
    {
        CLumoradProcess process(node.NodeArgs());
        ASSERT_TRUE(node.WaitReady(process)) << process.Stderr();
        strAlice = node.Result("getnewaddress", R"(["alice"])").get_str();
        strBob = node.Result("getnewaddress").get_str();
        EXPECT_TRUE(node.Result("setaccount", "[\"" + strBob + "\", \"bob\"]").is_null());
        // A labelled account without an account key gets a new one.
        strBobAccount = node.Result("getaccountaddress", R"(["bob"])").get_str();
        EXPECT_NE(strBobAccount, strBob);
        EXPECT_EQ(node.Result("move", R"(["alice", "bob", 1.5])").type(), json::bool_type);
        EXPECT_EQ(node.Result("move", R"(["", "carol", 0.25, 1, "rent"])").type(), json::bool_type);
        strAccounts = json::write_string(node.Result("listaccounts"), false);
        strListing = json::write_string(node.Result("listtransactions", R"(["*", 10])"), false);
        EXPECT_NE(strAccounts.find("\"alice\":-1.5"), std::string::npos) << strAccounts;
        EXPECT_NE(strAccounts.find("\"bob\":1.5"), std::string::npos) << strAccounts;
        EXPECT_NE(strListing.find("\"comment\":\"rent\""), std::string::npos) << strListing;

        // To a file, into a directory (as wallet.dat there), never onto
        // the wallet file itself.
        for (const fs::path& dest : {fileBackup, dirBackup}) {
            const CProgramResult cli = node.Cli({"backupwallet", dest.string()});
            EXPECT_EQ(cli.nExit, 0) << dest << ": " << cli.strStderr;
            EXPECT_EQ(cli.strStdout, "");
        }
        const uintmax_t nWalletSize = fs::file_size(node.Dir() / "wallet.dat");
        const CProgramResult self = node.Cli({"backupwallet", (node.Dir() / "wallet.dat").string()});
        EXPECT_EQ(self.nExit, 4);
        EXPECT_EQ(self.strStderr, "error: {\"code\":-4,\"message\":\"Error: Wallet backup failed!\"}\n");
        EXPECT_EQ(fs::file_size(node.Dir() / "wallet.dat"), nWalletSize);

        const CProgramResult stop = node.Cli({"stop"});
        EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
        ASSERT_EQ(process.WaitExit(), 0) << process.Stderr();
    }

    // Both copies are whole wallets holding the labels.
    ASSERT_TRUE(fs::exists(dirBackup / "wallet.dat"));
    EXPECT_EQ(StoredLabel(dirBackup, strAlice), "alice");
    const fs::path fileAsWallet = backups / "file";
    fs::create_directory(fileAsWallet);
    fs::copy_file(fileBackup, fileAsWallet / "wallet.dat");
    EXPECT_EQ(StoredLabel(fileAsWallet, strBob), "bob");

    CLumoradProcess process(node.NodeArgs());
    ASSERT_TRUE(node.WaitReady(process)) << process.Stderr();
    EXPECT_EQ(node.Result("getaccount", "[\"" + strAlice + "\"]").get_str(), "alice");
    EXPECT_EQ(node.Result("getaccount", "[\"" + strBob + "\"]").get_str(), "bob");
    EXPECT_EQ(node.Result("getaccountaddress", R"(["bob"])").get_str(), strBobAccount);
    EXPECT_EQ(json::write_string(node.Result("listaccounts"), false), strAccounts);
    EXPECT_EQ(json::write_string(node.Result("listtransactions", R"(["*", 10])"), false), strListing);
    const CProgramResult stop = node.Cli({"stop"});
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    EXPECT_EQ(process.WaitExit(), 0) << process.Stderr();

    std::error_code ec;
    fs::remove_all(backups, ec);
}

} // namespace
