// Wallet encryption and unlocking through the commands: the checks in their
// order on plain and encrypted wallets, the help listing following the
// encryption state, the relock timer on a test clock (timeouts of 0, below 0
// and beyond the clock's range, locks by walletlock or a failed passphrase
// change before a shorter unlock), the top-up thread and its failure, the
// stop that shutdown calls, the key-pool refill and the backup.
#include "rpc_wallet_fixture.h"
#include "wallet_fixture.h"

#include "hub/ui_interface.h"
#include "util/args.h"
#include "util/log.h"
#include "wallet/relock.h"
#include "wallet/walletflush.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <string>
#include <thread>

namespace {

const std::string PASS = "crypt-Passphrase-6620";
const std::string NEW_PASS = "changed-Passphrase-3187";
const int64_t CLOCK_MS = 1700000000000;

const char* const WALLETPASSPHRASE_HELP =
    "walletpassphrase <passphrase> <timeout>\nStores the wallet decryption key in memory for <timeout> seconds.";
const char* const WALLETPASSPHRASECHANGE_HELP =
    "walletpassphrasechange <oldpassphrase> <newpassphrase>\nChanges the wallet passphrase from <oldpassphrase> to "
    "<newpassphrase>.";
const char* const WALLETLOCK_HELP =
    "walletlock\nRemoves the wallet encryption key from memory, locking the wallet.\nAfter calling this method, you "
    "will need to call walletpassphrase again\nbefore being able to call any methods which require the wallet to be "
    "unlocked.";
const char* const ENCRYPTWALLET_HELP = "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>.";

std::pair<int64_t, std::string> Usage(const char* pszHelp) { return {-1, pszHelp}; }

// Whether the usage line of a command is in the help listing.
bool Listed(const std::string& strListing, const std::string& strUsage)
{
    return ("\n" + strListing + "\n").find("\n" + strUsage + "\n") != std::string::npos;
}

std::map<std::string, std::string> FileRecords(const std::string& strFile)
{
    RawWalletDB db(strFile, "r");
    return db.AllRecords();
}

// At the end of the test program no thread of an unlock may still run,
// whichever test started it.
class UnlockThreadsEnded : public ::testing::Environment
{
public:
    void TearDown() override
    {
        EXPECT_TRUE(WaitForWalletUnlockThreads(0)) << "an unlock thread outlived its test";
    }
};

[[maybe_unused]] ::testing::Environment* const pUnlockThreadsEnded =
    ::testing::AddGlobalTestEnvironment(new UnlockThreadsEnded);

} // namespace

TEST_F(RPCWalletTest, PlainWalletChecks)
{
    struct Case
    {
        const char* pszMethod;
        json::Array params;
        std::pair<int64_t, std::string> error;
    };
    const std::pair<int64_t, std::string> PLAIN_UNLOCK{
        -15, "Error: running with an unencrypted wallet, but walletpassphrase was called."};
    const std::pair<int64_t, std::string> PLAIN_CHANGE{
        -15, "Error: running with an unencrypted wallet, but walletpassphrasechange was called."};
    const std::pair<int64_t, std::string> PLAIN_LOCK{
        -15, "Error: running with an unencrypted wallet, but walletlock was called."};
    const Case vCases[] = {
        {"walletpassphrase", {"x", 1}, PLAIN_UNLOCK},
        {"walletpassphrase", {}, PLAIN_UNLOCK}, // the state is checked before the count
        {"walletpassphrasechange", {"a", "b"}, PLAIN_CHANGE},
        {"walletpassphrasechange", {}, PLAIN_CHANGE},
        {"walletlock", {}, PLAIN_LOCK},
        {"walletlock", {1}, PLAIN_LOCK},
        {"encryptwallet", {}, Usage(ENCRYPTWALLET_HELP)},
        {"encryptwallet", {""}, Usage(ENCRYPTWALLET_HELP)},
        {"encryptwallet", {std::string("\0after", 6)}, Usage(ENCRYPTWALLET_HELP)}, // empty up to the NUL
        {"encryptwallet", {"a", "b"}, Usage(ENCRYPTWALLET_HELP)},
        {"encryptwallet", {5}, {-1, "value is type int, expected str"}},
        {"keypoolrefill", {1}, Usage("keypoolrefill\nFills the keypool.")},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + json::write_string(c.params, false));
        EXPECT_EQ(ErrorOf(c.pszMethod, c.params), c.error);
    }
    EXPECT_FALSE(Main().IsCrypted());

    // An encryption that cannot begin its database transaction fails with
    // -16 and leaves the wallet plain and the node running.
    int nShutdownRequests = 0;
    boost::signals2::scoped_connection conn(uiInterface.QueueShutdown.connect([&] { nShutdownRequests++; }));
    SetDbFaultForTest(DbFaultPoint::TxnBegin, 1);
    EXPECT_EQ(ErrorOf("encryptwallet", json::Array{m_secrets.Keep(PASS)}),
              std::make_pair(int64_t{-16}, std::string("Error: Failed to encrypt the wallet.")));
    SetDbFaultForTest(DbFaultPoint::TxnBegin, 0);
    EXPECT_FALSE(Main().IsCrypted());
    EXPECT_EQ(nShutdownRequests, 0);

    // The help follows the state: only encryptwallet of the four.
    for (const char* pszMethod : {"walletpassphrase", "walletpassphrasechange", "walletlock"})
        EXPECT_EQ(Call("help", json::Array{pszMethod}).get_str(), std::string("help: unknown command: ") + pszMethod);
    EXPECT_EQ(Call("help", R"(["encryptwallet"])").get_str(), ENCRYPTWALLET_HELP);
    const std::string strListing = Call("help", "[]").get_str();
    EXPECT_TRUE(Listed(strListing, "encryptwallet <passphrase>"));
    EXPECT_FALSE(Listed(strListing, "walletlock"));

    // The refill fills to -keypool + 1.
    mapArgs.erase("-keypool");
    EXPECT_TRUE(Call("keypoolrefill", "[]").is_null());
    EXPECT_EQ(KeyPoolSize(), 101u);
}

TEST_F(RPCWalletTest, EncryptedWalletChecks)
{
    int nShutdownRequests = 0;
    boost::signals2::scoped_connection conn(uiInterface.QueueShutdown.connect([&] { nShutdownRequests++; }));
    Encrypt(PASS + std::string("\0cut off", 8)); // the passphrase ends at the NUL
    EXPECT_EQ(nShutdownRequests, 1);

    // A restart finds the wallet encrypted and locked.
    Restart();
    ASSERT_TRUE(Main().IsCrypted());
    ASSERT_TRUE(Main().IsLocked());

    struct Case
    {
        const char* pszMethod;
        json::Array params;
        std::pair<int64_t, std::string> error;
    };
    const std::pair<int64_t, std::string> ENCRYPTED{
        -15, "Error: running with an encrypted wallet, but encryptwallet was called."};
    const std::pair<int64_t, std::string> WRONG{-14, "Error: The wallet passphrase entered was incorrect."};
    const Case vCases[] = {
        {"encryptwallet", {"other"}, ENCRYPTED},
        {"encryptwallet", {}, ENCRYPTED},
        {"walletpassphrase", {PASS}, Usage(WALLETPASSPHRASE_HELP)},
        {"walletpassphrase", {}, Usage(WALLETPASSPHRASE_HELP)},
        {"walletpassphrase", {"", 10}, Usage(WALLETPASSPHRASE_HELP)},
        {"walletpassphrase", {PASS, "10"}, {-1, "value is type str, expected int"}},
        {"walletpassphrase", {PASS, 1.5}, {-1, "value is type real, expected int"}},
        {"walletpassphrase", {"wrong-Passphrase", 10}, WRONG},
        {"walletpassphrasechange", {PASS}, Usage(WALLETPASSPHRASECHANGE_HELP)},
        {"walletpassphrasechange", {"", NEW_PASS}, Usage(WALLETPASSPHRASECHANGE_HELP)},
        {"walletpassphrasechange", {PASS, ""}, Usage(WALLETPASSPHRASECHANGE_HELP)},
        {"walletlock", {1}, Usage(WALLETLOCK_HELP)},
        {"keypoolrefill", {}, {-13, "Error: Please enter the wallet passphrase with walletpassphrase first."}},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + json::write_string(c.params, false));
        EXPECT_EQ(ErrorOf(c.pszMethod, c.params), c.error);
        EXPECT_TRUE(Main().IsLocked());
    }
    EXPECT_TRUE(Call("walletlock", "[]").is_null()); // already locked

    EXPECT_EQ(Call("help", R"(["encryptwallet"])").get_str(), "help: unknown command: encryptwallet");
    EXPECT_EQ(Call("help", R"(["walletpassphrase"])").get_str(), WALLETPASSPHRASE_HELP);
    EXPECT_EQ(Call("help", R"(["walletpassphrasechange"])").get_str(), WALLETPASSPHRASECHANGE_HELP);
    EXPECT_EQ(Call("help", R"(["walletlock"])").get_str(), WALLETLOCK_HELP);
    EXPECT_EQ(Call("help", R"(["keypoolrefill"])").get_str(),
              "keypoolrefill\nFills the keypool.\nrequires wallet passphrase to be set with walletpassphrase first");
    const std::string strListing = Call("help", "[]").get_str();
    EXPECT_FALSE(Listed(strListing, "encryptwallet <passphrase>"));
    EXPECT_TRUE(Listed(strListing, "walletlock"));
    EXPECT_TRUE(Listed(strListing, "walletpassphrase <passphrase> <timeout>"));

    // Unlocked (the passphrase given ends at a NUL too): a second unlock is
    // refused before its passphrase is looked at.
    EXPECT_EQ(Unlock(PASS + std::string("\0more", 5), 100).first, 0);
    EXPECT_FALSE(Main().IsLocked());
    EXPECT_EQ(Unlock("wrong-Passphrase", 100), std::make_pair(int64_t{-17}, std::string("Error: Wallet is already unlocked.")));
    EXPECT_TRUE(Call("keypoolrefill", "[]").is_null());
    EXPECT_EQ(KeyPoolSize(), 2u);
    EXPECT_TRUE(Call("walletlock", "[]").is_null());
    EXPECT_TRUE(Main().IsLocked());
    EXPECT_EQ(UnlockTime(), 0);
}

// The relock timer on a test clock.
class RPCRelockTest : public RPCWalletTest
{
protected:
    void SetUp() override
    {
        RPCWalletTest::SetUp();
        SetRelockClockForTest(m_nNow);
        Encrypt(PASS);
    }

    void Advance(int64_t nMs)
    {
        m_nNow += nMs;
        SetRelockClockForTest(m_nNow);
    }

    // Waits until every thread of the unlocks has ended.
    static void AllEnded() { ASSERT_TRUE(WaitForWalletUnlockThreads(10000)) << "an unlock thread did not end"; }

    int64_t m_nNow = CLOCK_MS;
};

TEST_F(RPCRelockTest, Timeouts)
{
    // 0 and below lock at once; never inside the top-up that the same unlock
    // started (a long one here), which would fail it.
    mapArgs["-keypool"] = "20";
    SetMiscWarning("");
    for (int64_t nTimeout : {int64_t{0}, int64_t{-5}, std::numeric_limits<int64_t>::min()}) {
        SCOPED_TRACE(nTimeout);
        ASSERT_EQ(Unlock(PASS, nTimeout).first, 0);
        AllEnded();
        EXPECT_TRUE(Main().IsLocked());
        EXPECT_EQ(UnlockTime(), 0);
    }
    EXPECT_EQ(GetMiscWarning(), "");

    ASSERT_EQ(Unlock(PASS, 100).first, 0);
    EXPECT_EQ(UnlockTime(), CLOCK_MS + 100000);
    Advance(99999);
    EXPECT_FALSE(Main().IsLocked());
    Advance(1);
    AllEnded();
    EXPECT_TRUE(Main().IsLocked());
    EXPECT_EQ(UnlockTime(), 0);

    // Beyond the clock's range the deadline is held at the largest time.
    for (int64_t nTimeout : {std::numeric_limits<int64_t>::max(), int64_t{9223372036854775}}) {
        SCOPED_TRACE(nTimeout);
        ASSERT_EQ(Unlock(PASS, nTimeout).first, 0);
        EXPECT_EQ(UnlockTime(), std::numeric_limits<int64_t>::max());
        Advance(1000000);
        EXPECT_FALSE(Main().IsLocked());
        EXPECT_TRUE(Call("walletlock", "[]").is_null());
        AllEnded();
        EXPECT_EQ(UnlockTime(), 0);
    }
}

// A lock by walletlock or by a failed passphrase change cancels the pending
// relock: a later, shorter unlock relocks at its own time.
TEST_F(RPCRelockTest, LockThenShorterUnlock)
{
    const std::string strWrong = m_secrets.Keep("wrong-Passphrase-5150");
    m_secrets.Keep(NEW_PASS);
    const json::Array vLocks[] = {json::Array{}, json::Array{strWrong, NEW_PASS}};
    for (const json::Array& lock : vLocks) {
        SCOPED_TRACE(lock.empty() ? "walletlock" : "failed passphrase change");
        ASSERT_EQ(Unlock(PASS, 100).first, 0);
        if (lock.empty()) {
            EXPECT_TRUE(Call("walletlock", lock).is_null());
        } else {
            EXPECT_EQ(ErrorOf("walletpassphrasechange", lock),
                      std::make_pair(int64_t{-14}, std::string("Error: The wallet passphrase entered was incorrect.")));
        }
        EXPECT_TRUE(Main().IsLocked());
        EXPECT_EQ(UnlockTime(), 0);
        AllEnded(); // the first timer ended without locking again

        ASSERT_EQ(Unlock(PASS, 10).first, 0);
        EXPECT_EQ(UnlockTime(), m_nNow + 10000);
        Advance(10000);
        AllEnded();
        EXPECT_TRUE(Main().IsLocked());
        EXPECT_EQ(UnlockTime(), 0);
    }
}

// A successful change keeps the wallet unlocked and its deadline.
TEST_F(RPCRelockTest, PassphraseChangeKeepsTheDeadline)
{
    m_secrets.Keep(NEW_PASS);
    ASSERT_EQ(Unlock(PASS, 100).first, 0);
    EXPECT_TRUE(Call("walletpassphrasechange", json::Array{PASS, NEW_PASS}).is_null());
    EXPECT_FALSE(Main().IsLocked());
    EXPECT_EQ(UnlockTime(), CLOCK_MS + 100000);
    Advance(100000);
    AllEnded();
    EXPECT_TRUE(Main().IsLocked());
    EXPECT_EQ(Unlock(PASS, 1).first, -14);
    EXPECT_EQ(Unlock(NEW_PASS, 1).first, 0);
}

// The top-up thread fills the pool once unlocked; when its write fails the
// failure is reported and only that thread ends.
TEST_F(RPCRelockTest, TopUpThread)
{
    ASSERT_EQ(KeyPoolSize(), 1u); // -keypool 1
    ASSERT_EQ(Unlock(PASS, 100).first, 0);
    for (int i = 0; i < 10000 && KeyPoolSize() < 2; i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(KeyPoolSize(), 2u);
    EXPECT_TRUE(Call("walletlock", "[]").is_null());
    AllEnded();

    Call("getnewaddress", "[]"); // locked: takes a pool key without a top-up
    ASSERT_EQ(KeyPoolSize(), 1u);
    NewLog();
    SetDbFaultForTest(DbFaultPoint::Put, 1);
    ASSERT_EQ(Unlock(PASS, 100).first, 0);
    std::string strLog;
    for (int i = 0; i < 10000 && strLog.find("ThreadTopUpKeyPool()") == std::string::npos; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        strLog += NewLog();
    }
    EXPECT_NE(strLog.find("ThreadTopUpKeyPool()"), std::string::npos) << strLog;
    EXPECT_EQ(KeyPoolSize(), 1u);
    SetMiscWarning("");

    // The timer of the same unlock still locks.
    Advance(100000);
    AllEnded();
    EXPECT_TRUE(Main().IsLocked());
}

// What shutdown calls before it deletes the wallet: the waiting timer is
// woken and ends without touching the wallet, the call returns once both
// threads have ended, and no unlock starts a thread afterwards.
TEST_F(RPCRelockTest, StopEndsTheThreads)
{
    ASSERT_EQ(Unlock(PASS, 1000).first, 0);
    std::future<void> stopped = std::async(std::launch::async, StopWalletUnlockThreads);
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the stop did not return";
    EXPECT_TRUE(WaitForWalletUnlockThreads(0));
    EXPECT_FALSE(Main().IsLocked()); // the woken timer did not lock
    Advance(2000000);
    EXPECT_FALSE(Main().IsLocked());

    EXPECT_TRUE(Call("walletlock", "[]").is_null());
    ASSERT_EQ(Unlock(PASS, 0).first, 0);
    EXPECT_TRUE(WaitForWalletUnlockThreads(0));
    EXPECT_EQ(UnlockTime(), 0);
    EXPECT_FALSE(Main().IsLocked()); // no timer any more: the node is going down
}

TEST_F(RPCWalletTest, Backup)
{
    Call("getnewaddress", R"(["saved"])");
    Call("move", R"(["a","b",1])");
    const std::map<std::string, std::string> mapRecords = FileRecords("wallet.dat");

    const std::filesystem::path pathCopy = m_dir / "copy.dat";
    EXPECT_TRUE(Call("backupwallet", json::Array{pathCopy.string()}).is_null());
    EXPECT_EQ(VerifiedDump(pathCopy.string()), mapRecords);
    std::filesystem::create_directory(m_dir / "backups");
    EXPECT_TRUE(Call("backupwallet", json::Array{(m_dir / "backups").string()}).is_null());
    EXPECT_EQ(VerifiedDump((m_dir / "backups" / "wallet.dat").string()), mapRecords);

    // Refused and reported: the wallet file itself (by any name), a failed
    // copy (the older copy stays), a missing folder.
    Call("getnewaddress", R"(["later"])");
    const std::map<std::string, std::string> mapLater = FileRecords("wallet.dat");
    const std::pair<int64_t, std::string> FAILED{-4, "Error: Wallet backup failed!"};
    for (const std::filesystem::path& path : {m_dir / "wallet.dat", m_dir / "." / "wallet.dat", m_dir}) {
        SCOPED_TRACE(path.string());
        EXPECT_EQ(ErrorOf("backupwallet", json::Array{path.string()}), FAILED);
        EXPECT_EQ(FileRecords("wallet.dat"), mapLater);
    }
    SetBackupFaultForTest(1);
    EXPECT_EQ(ErrorOf("backupwallet", json::Array{pathCopy.string()}), FAILED);
    SetBackupFaultForTest(0);
    EXPECT_EQ(VerifiedDump(pathCopy.string()), mapRecords);
    EXPECT_EQ(ErrorOf("backupwallet", json::Array{(m_dir / "none" / "x.dat").string()}), FAILED);

    EXPECT_EQ(ErrorOf("backupwallet", "[]").first, -1);
    EXPECT_EQ(ErrorOf("backupwallet", "[5]"), std::make_pair(int64_t{-1}, std::string("value is type int, expected str")));
}

// Labels, accounts and moves come back from the file after a restart.
TEST_F(RPCWalletTest, RestartKeepsLabelsAccountsAndMoves)
{
    Import(134, "r1");
    const std::string strCurrent = Call("getaccountaddress", R"(["savings"])").get_str();
    const std::string strLabelled = Call("getnewaddress", R"(["travel"])").get_str();
    Call("setaccount", json::Array{AddressOf(77), "ext"});
    Call("move", R"(["savings","travel",2.5,1,"trip"])");
    const std::string strAccounts = json::write_string(Call("listaccounts", "[]"), false);
    const std::string strHistory = json::write_string(Call("listtransactions", R"(["*",100])"), false);

    Restart();
    EXPECT_EQ(Call("getaccountaddress", R"(["savings"])").get_str(), strCurrent);
    EXPECT_EQ(Call("getaccount", json::Array{strLabelled}).get_str(), "travel");
    EXPECT_EQ(Call("getaccount", json::Array{AddressOf(77)}).get_str(), "ext");
    EXPECT_EQ(json::write_string(Call("listaccounts", "[]"), false), strAccounts);
    EXPECT_EQ(json::write_string(Call("listtransactions", R"(["*",100])"), false), strHistory);
}
