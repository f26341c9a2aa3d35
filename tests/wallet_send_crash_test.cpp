// Crash safety of payments and backups: a process killed with SIGKILL while
// it makes payments leaves a wallet file holding every payment whose commit
// had returned, with its coins marked spent; one killed during backups
// leaves the wallet file whole and no backup half written.
#include "child_process.h"
#include "fixture_chain.h"
#include "sanitizer.h"
#include "wallet_fixture.h"

#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "util/random.h"
#include "util/time.h"
#include "wallet/wallet.h"
#include "wallet/walletflush.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

namespace {

// In a child: imports the main fixture chain into the data directory and
// scans it into wallet (on "wallet.dat", created here) with the fixture keys
// that hold its coins. Ends the child with status 3 when that fails.
void FundFromFixtureChain(CWallet& wallet)
{
    mapArgs["-keypool"] = "3";
    SetTestNetwork(true);
    ResetChainStateForTest();
    {
        CTxDB txdb("cr+");
        if (!ImportFixtureChain(txdb, "main"))
            _exit(3);
    }
    CWalletDB(wallet.strWalletFileName, "cr+");
    for (int nKey : {134, 135, 136, 137, 138, 139, 142, 241, 242})
        if (!wallet.AddKey(FixtureKey(nKey)))
            _exit(3);
    LOCK(cs_main);
    wallet.ScanForWalletTransactions(pindexGenesisBlock, true);
}

// The child: imports the main fixture chain, scans it into a wallet of
// fixture keys, then makes payments until killed, reporting each payment's
// id on fd once its commit has returned. Never returns.
[[noreturn]] void PayUntilKilled(int fd)
{
    try {
        CWallet wallet("wallet.dat");
        FundFromFixtureChain(wallet);
        const CScript scriptTo = PayToFixtureKey(9001);
        for (;;) {
            CReserveKey reservekey(&wallet);
            CWalletTx wtx(&wallet);
            int64_t nFee = 0;
            if (!wallet.CreateTransaction(scriptTo, (1 + static_cast<int64_t>(GetRand(100))) * UNITS_PER_COIN, wtx,
                                          reservekey, nFee) ||
                !wallet.CommitTransaction(wtx, reservekey))
                _exit(4);
            const uint256 hash = wtx.GetHash();
            if (write(fd, hash.begin(), 32) != 32)
                _exit(5);
        }
    } catch (...) {
        _exit(6);
    }
}

// The kill point of the child below: the commit, counted from the start of
// its payment, before which it dies.
std::atomic<int> nCommitsToKill{0};

void KillBeforeChosenCommit()
{
    if (nCommitsToKill.fetch_sub(1) == 1)
        raise(SIGKILL);
}

// The child: imports the main fixture chain and scans it into a wallet of
// fixture keys, then makes one payment that dies with SIGKILL right before
// its nKill-th database commit (its key pool's writes included). Reports
// the payment's id on fd once it is built, then, when the payment came
// through without reaching commit nKill, the number of commits it made
// (an int) and exits 0. Never returns.
[[noreturn]] void PayOnceDyingAtCommit(int nKill, int fd)
{
    try {
        CWallet wallet("wallet.dat");
        FundFromFixtureChain(wallet);
        wallet.TopUpKeyPool();

        nCommitsToKill = nKill;
        SetDbCommitHookForTest(KillBeforeChosenCommit);
        CReserveKey reservekey(&wallet);
        CWalletTx wtx(&wallet);
        int64_t nFee = 0;
        if (!wallet.CreateTransaction(PayToFixtureKey(9001), 150 * UNITS_PER_COIN, wtx, reservekey, nFee))
            _exit(4);
        const uint256 hash = wtx.GetHash();
        if (write(fd, hash.begin(), 32) != 32)
            _exit(5);
        if (!wallet.CommitTransaction(wtx, reservekey))
            _exit(4);
        SetDbCommitHookForTest(nullptr);
        const int nCommits = nKill - nCommitsToKill;
        if (write(fd, &nCommits, sizeof(nCommits)) != static_cast<ssize_t>(sizeof(nCommits)))
            _exit(5);
        _exit(0);
    } catch (...) {
        _exit(6);
    }
}

// The child: backs the wallet file up again and again until killed,
// reporting on fd after the first copy. Never returns.
[[noreturn]] void BackUpUntilKilled(const std::string& strDest, int fd)
{
    try {
        CWallet wallet("wallet.dat");
        bool fReported = false;
        for (;;) {
            if (!BackupWallet(wallet, strDest))
                _exit(4);
            if (!fReported && write(fd, "B", 1) != 1)
                _exit(5);
            fReported = true;
        }
    } catch (...) {
        _exit(6);
    }
}

class WalletSendCrashTest : public WalletFileTest
{
protected:
    void TearDown() override
    {
        SetTestNetwork(false);
        std::filesystem::remove(m_dir / "blk0001.dat"); // a block file, not a database
        WalletFileTest::TearDown();
    }

    // Kills the child after a random delay from [nFrom, nFrom + nSpan) ms
    // and reaps it; expects it to have died of the signal.
    static void KillAfter(pid_t pid, int64_t nFrom, int64_t nSpan)
    {
        MilliSleep(nFrom + static_cast<int64_t>(GetRand(nSpan)));
        int nStatus = 0;
        ASSERT_TRUE(KillAndReap(pid, nStatus)) << "child ended by itself, status " << nStatus;
    }
};

TEST_F(WalletSendCrashTest, EveryReturnedCommitSurvivesAKill)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "a writer forked from a threaded process is not supported under ThreadSanitizer";
    for (int nRound = 0; nRound < 3; nRound++) {
        SCOPED_TRACE("round " + std::to_string(nRound));
        drvdb.Close(); // the child starts without a shared environment
        for (const char* pszName : {"wallet.dat", "blkindex.dat", "blk0001.dat"})
            std::filesystem::remove(m_dir / pszName);
        int fdRead = -1;
        const pid_t pid = ForkReporter(fdRead, PayUntilKilled);
        ASSERT_GE(pid, 0);

        // Wait for the first payment, let more follow, then kill.
        std::vector<uint256> vPaid(1);
        ASSERT_EQ(read(fdRead, vPaid[0].begin(), 32), 32) << "the child made no payment";
        KillAfter(pid, 100 + 150 * nRound, 200);
        uint256 hash;
        while (read(fdRead, hash.begin(), 32) == 32)
            vPaid.push_back(hash);
        close(fdRead);
        RecordProperty("payments_round_" + std::to_string(nRound), static_cast<int>(vPaid.size()));

        // Opening the environment recovers it.
        CWallet reloaded("wallet.dat");
        {
            CWalletDB db("wallet.dat");
            ASSERT_EQ(db.LoadWallet(&reloaded), WALLET_LOAD_OK);
        }
        LOCK(reloaded.cs_walletData);
        for (const uint256& hashPaid : vPaid) {
            const auto mi = reloaded.mapWallet.find(hashPaid);
            ASSERT_NE(mi, reloaded.mapWallet.end()) << hashPaid.ToString();
            EXPECT_TRUE(mi->second.fSentByMe);
            for (const CTxIn& txin : mi->second.vin) {
                const auto miPrev = reloaded.mapWallet.find(txin.prevout.hash);
                ASSERT_NE(miPrev, reloaded.mapWallet.end());
                EXPECT_TRUE(miPrev->second.IsSpent(txin.prevout.n));
            }
        }
        // No coin is spent twice among the recorded payments.
        std::set<COutPoint> setSpent;
        for (const auto& entry : reloaded.mapWallet) {
            if (!entry.second.fSentByMe)
                continue;
            for (const CTxIn& txin : entry.second.vin) {
                EXPECT_TRUE(setSpent.insert(txin.prevout).second);
            }
        }
        drvdb.Flush(true);
        VerifiedDump((m_dir / "wallet.dat").string());
    }
}

// A payment killed before each of its database commits in turn, and once
// not at all: the reloaded wallet holds the payment with every coin it
// spends marked spent, or neither; the spent flags of the wallet's own
// coins are exactly the spends among its transactions, so the balance and
// the unspent list agree with the history.
TEST_F(WalletSendCrashTest, AKillAtEveryCommitOfAPaymentLeavesTheBalanceTrue)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "a writer forked from a threaded process is not supported under ThreadSanitizer";
    bool fCompleted = false;
    for (int nKill = 1; !fCompleted; nKill++) {
        SCOPED_TRACE("killed before commit " + std::to_string(nKill));
        ASSERT_LE(nKill, 40) << "the payment never completed";
        drvdb.Close();
        for (const char* pszName : {"wallet.dat", "blkindex.dat", "blk0001.dat"})
            std::filesystem::remove(m_dir / pszName);
        int fdRead = -1;
        const pid_t pid = ForkReporter(fdRead, [nKill](int fd) { PayOnceDyingAtCommit(nKill, fd); });
        ASSERT_GE(pid, 0);
        uint256 hashPayment;
        const bool fBuilt = read(fdRead, hashPayment.begin(), 32) == 32;
        int nCommits = 0;
        fCompleted = read(fdRead, &nCommits, sizeof(nCommits)) == static_cast<ssize_t>(sizeof(nCommits));
        close(fdRead);
        int nStatus = 0;
        ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
        if (fCompleted) {
            ASSERT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "status " << nStatus;
            // The key pool's writes, then the payment itself.
            EXPECT_GE(nCommits, 2);
        } else {
            ASSERT_TRUE(WIFSIGNALED(nStatus) && WTERMSIG(nStatus) == SIGKILL) << "status " << nStatus;
        }

        // Reloaded as the node loads it: the file must pass verification.
        CWallet reloaded("wallet.dat");
        bool fFirstRun = true;
        ASSERT_EQ(reloaded.LoadWallet(fFirstRun), WALLET_LOAD_OK);
        ResetWalletFlushForTest();
        LOCK(reloaded.cs_walletData);
        const auto miPayment = fBuilt ? reloaded.mapWallet.find(hashPayment) : reloaded.mapWallet.end();
        if (fCompleted) {
            ASSERT_NE(miPayment, reloaded.mapWallet.end());
        }

        // The history: which own outputs some wallet transaction spends.
        std::set<COutPoint> setSpentByHistory;
        for (const auto& entry : reloaded.mapWallet)
            for (const CTxIn& txin : entry.second.vin)
                setSpentByHistory.insert(txin.prevout);
        int64_t nUnspentByFlags = 0, nUnspentByHistory = 0;
        for (const auto& entry : reloaded.mapWallet) {
            const CWalletTx& wtx = entry.second;
            for (unsigned int i = 0; i < wtx.vout.size(); i++) {
                if (!IsMine(reloaded, wtx.vout[i].scriptPubKey))
                    continue;
                const bool fSpentByHistory = setSpentByHistory.count(COutPoint(entry.first, i)) > 0;
                EXPECT_EQ(wtx.IsSpent(i), fSpentByHistory) << entry.first.ToString() << ":" << i;
                if (!wtx.IsSpent(i))
                    nUnspentByFlags += wtx.vout[i].nValue;
                if (!fSpentByHistory)
                    nUnspentByHistory += wtx.vout[i].nValue;
            }
        }
        EXPECT_EQ(nUnspentByFlags, nUnspentByHistory);
        if (miPayment != reloaded.mapWallet.end()) {
            for (const CTxIn& txin : miPayment->second.vin)
                EXPECT_TRUE(reloaded.mapWallet.at(txin.prevout.hash).IsSpent(txin.prevout.n));
        }
        drvdb.Flush(true);
        VerifiedDump((m_dir / "wallet.dat").string());
    }
}

TEST_F(WalletSendCrashTest, AKillDuringABackupLeavesTheWalletAndOlderCopies)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "a writer forked from a threaded process is not supported under ThreadSanitizer";
    {
        CWalletDB db(WALLET_FILE);
        for (int i = 0; i < 200; i++)
            ASSERT_TRUE(db.WriteName("address-" + std::to_string(i), std::string(200, 'l')));
    }
    const std::map<std::string, std::string> mapWallet = LiveRecords();
    const std::filesystem::path pathBackup = m_dir / "wallet.bak";
    for (int nRound = 0; nRound < 3; nRound++) {
        SCOPED_TRACE("round " + std::to_string(nRound));
        drvdb.Close();
        int fdRead = -1;
        const pid_t pid = ForkReporter(fdRead, [&](int fd) { BackUpUntilKilled(pathBackup.string(), fd); });
        ASSERT_GE(pid, 0);
        char ch = 0;
        ASSERT_EQ(read(fdRead, &ch, 1), 1);
        close(fdRead);
        KillAfter(pid, 0, 100);

        EXPECT_TRUE(LiveRecords() == mapWallet);
        drvdb.Flush(true);
        EXPECT_TRUE(VerifiedDump(pathBackup.string()) == VerifiedDump((m_dir / WALLET_FILE).string()));
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind("wallet.bak.", 0) == 0)
                std::filesystem::remove(entry.path()); // a temporary copy the kill cut short
    }
}

} // namespace
