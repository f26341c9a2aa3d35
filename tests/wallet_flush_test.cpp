// The wallet flush (with mock time: a change seen at t is flushed at the
// first cycle at t + 2 or later, when no database file is open), its thread,
// and the backup copy: into a directory, over an older copy, into a missing
// directory, onto the wallet file itself, and an injected copy failure.
#include "wallet_fixture.h"

#include "chain/txdb.h"
#include "util/flags.h"
#include "util/time.h"
#include "wallet/walletflush.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class WalletFlushTest : public WalletFileTest
{
protected:
    void TearDown() override
    {
        ResetWalletFlushForTest();
        SetBackupFaultForTest(0);
        WalletFileTest::TearDown();
    }

    static void Touch(const std::string& strFile = WALLET_FILE)
    {
        CWalletDB(strFile).WriteSetting("touch", GetTime());
    }

    bool Known(const std::string& strFile = WALLET_FILE) { return Uses(strFile) != -1; }

    size_t Count(const std::string& strNeedle) const
    {
        const std::string strLog = ReadFile(LogPath());
        size_t n = 0;
        for (size_t pos = strLog.find(strNeedle); pos != std::string::npos; pos = strLog.find(strNeedle, pos + 1))
            n++;
        return n;
    }
};

TEST_F(WalletFlushTest, FlushesTwoSecondsAfterTheLastChangeWithNoFileOpen)
{
    const int64_t T = 1900000000;
    SetMockTime(T);
    CWalletFlusher flusher(WALLET_FILE);
    EXPECT_FALSE(flusher.Cycle()); // nothing changed
    Touch();
    EXPECT_FALSE(flusher.Cycle()); // the change is seen at T
    SetMockTime(T + 1);
    EXPECT_FALSE(flusher.Cycle());
    Touch();
    EXPECT_FALSE(flusher.Cycle()); // a later change restarts the wait (T + 1)
    SetMockTime(T + 2);
    EXPECT_FALSE(flusher.Cycle());
    SetMockTime(T + 3);
    {
        // Another database open (the block index): the flush waits.
        CTxDB txdb("cr+");
        EXPECT_FALSE(flusher.Cycle());
    }
    {
        CWalletDB open(WALLET_FILE, "r"); // the wallet file itself
        EXPECT_FALSE(flusher.Cycle());
    }
    {
        // The environment lock held elsewhere: this cycle skips.
        std::mutex cs;
        std::condition_variable cv;
        bool fHeld = false, fRelease = false;
        std::thread holder([&] {
            LOCK(drvdb.cs_dbEnvironment);
            std::unique_lock<std::mutex> lock(cs);
            fHeld = true;
            cv.notify_all();
            cv.wait(lock, [&] { return fRelease; });
        });
        {
            std::unique_lock<std::mutex> lock(cs);
            cv.wait(lock, [&] { return fHeld; });
        }
        EXPECT_FALSE(flusher.Cycle());
        {
            std::lock_guard<std::mutex> lock(cs);
            fRelease = true;
        }
        cv.notify_all();
        holder.join();
    }
    ASSERT_TRUE(Known());
    EXPECT_TRUE(flusher.Cycle());
    EXPECT_FALSE(Known()); // forgotten until the next handle opens it
    EXPECT_EQ(Count("Flushing wallet.dat\n"), 1u);
    EXPECT_EQ(Count("Flushed wallet.dat "), 1u);
    // The file is whole on disk while the environment stays open.
    EXPECT_TRUE(drvdb.IsOpen());
    EXPECT_FALSE(VerifiedDump((m_dir / WALLET_FILE).string()).empty());

    SetMockTime(T + 100);
    EXPECT_FALSE(flusher.Cycle()); // nothing new
    Touch();
    EXPECT_FALSE(flusher.Cycle());
    fShutdown = true; // shutdown flushes the environment itself
    SetMockTime(T + 200);
    EXPECT_FALSE(flusher.Cycle());
}

TEST_F(WalletFlushTest, FailedCheckpointIsLoggedAndTriedAgain)
{
    SetMockTime(1900000000);
    CWalletFlusher flusher(WALLET_FILE);
    Touch();
    EXPECT_FALSE(flusher.Cycle());
    // The file vanishes under the environment: its checkpoint fails.
    drvdb.CloseDb(WALLET_FILE);
    std::filesystem::rename(m_dir / WALLET_FILE, m_dir / "moved.bak");
    SetMockTime(1900000005);
    EXPECT_FALSE(flusher.Cycle());
    EXPECT_FALSE(flusher.Cycle());
    EXPECT_EQ(Count("Flushing wallet.dat failed: "), 2u);
    EXPECT_TRUE(Known());
    std::filesystem::rename(m_dir / "moved.bak", m_dir / WALLET_FILE);
    EXPECT_TRUE(flusher.Cycle());
}

TEST_F(WalletFlushTest, OneThreadPerProcessStoppedOnRequest)
{
    // Off by option, or during shutdown: the body returns at once.
    mapArgs["-flushwallet"] = "0";
    ThreadFlushWalletDB(WALLET_FILE);
    mapArgs.erase("-flushwallet");
    fShutdown = true;
    ThreadFlushWalletDB(WALLET_FILE);
    fShutdown = false;

    // The first start runs the flusher, for its file only; the second start
    // adds none. Real time: the flush comes two seconds after the change.
    // The thread takes the change counter as its starting point when it
    // begins, which a loaded machine may delay past the first change: the
    // change is repeated until the thread has seen one.
    CWalletDB("other.dat", "cr+");
    ASSERT_TRUE(StartWalletFlushThread(WALLET_FILE));
    ASSERT_TRUE(StartWalletFlushThread("other.dat"));
    Touch("other.dat");
    const auto tStart = std::chrono::steady_clock::now();
    auto tTouched = tStart - std::chrono::seconds(10);
    while (Count("Flushed wallet.dat ") == 0 && std::chrono::steady_clock::now() - tStart < std::chrono::seconds(20)) {
        if (std::chrono::steady_clock::now() - tTouched > std::chrono::seconds(3)) {
            Touch();
            tTouched = std::chrono::steady_clock::now();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(Count("Flushed wallet.dat "), 1u);
    EXPECT_FALSE(Known());
    EXPECT_TRUE(Known("other.dat"));

    // Stopping wakes the thread in its wait and joins it.
    const auto tStop = std::chrono::steady_clock::now();
    StopWalletFlushThread();
    EXPECT_LT(std::chrono::steady_clock::now() - tStop, std::chrono::milliseconds(400));
    StopWalletFlushThread(); // nothing left to stop
}

class WalletBackupTest : public WalletFlushTest
{
protected:
    void SetUp() override
    {
        WalletFlushTest::SetUp();
        ASSERT_TRUE(CWalletDB(WALLET_FILE).WriteName("addr", "first"));
    }

    std::string Contents(const std::filesystem::path& path) const { return ReadFile(path); }

    // Names in dir that are neither of the given ones (temporary files).
    static std::vector<std::string> Strays(const std::filesystem::path& dir, std::set<std::string> setKnown)
    {
        std::vector<std::string> v;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            if (!setKnown.count(entry.path().filename().string()))
                v.push_back(entry.path().filename().string());
        return v;
    }
};

TEST_F(WalletBackupTest, CopiesIntoADirectoryOverAnOlderCopy)
{
    const std::filesystem::path dirBackup = m_dir / "backups";
    std::filesystem::create_directory(dirBackup);
    {
        std::ofstream old(dirBackup / WALLET_FILE);
        old << "an older copy";
    }
    ASSERT_TRUE(BackupWallet(Wallet(), dirBackup.string()));
    EXPECT_TRUE(Contents(dirBackup / WALLET_FILE) == Contents(m_dir / WALLET_FILE));
    EXPECT_NE(ReadFile(LogPath()).find("copied wallet.dat to " + (dirBackup / WALLET_FILE).string() + "\n"),
              std::string::npos);
    EXPECT_TRUE(Strays(dirBackup, {WALLET_FILE}).empty());
    // The copy is a whole wallet file.
    const std::map<std::string, std::string> mapCopy = VerifiedDump((dirBackup / WALLET_FILE).string());
    EXPECT_EQ(mapCopy.at(KeyHex("name", std::string("addr"))), DiskHex(std::string("first")));

    // A file name as destination.
    ASSERT_TRUE(BackupWallet(Wallet(), (dirBackup / "named.bak").string()));
    EXPECT_TRUE(Contents(dirBackup / "named.bak") == Contents(m_dir / WALLET_FILE));

    // The wallet file in use meanwhile: the backup waits for it.
    std::unique_ptr<CWalletDB> pdb = std::make_unique<CWalletDB>(WALLET_FILE);
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        pdb.reset();
    });
    EXPECT_TRUE(BackupWallet(Wallet(), dirBackup.string()));
    closer.join();
}

TEST_F(WalletBackupTest, RefusedDestinationsAndFailedCopies)
{
    const std::map<std::string, std::string> mapWallet = LiveRecords();
    std::filesystem::create_symlink(m_dir / WALLET_FILE, m_dir / "link.dat");
    const struct {
        const char* pszCase;
        std::filesystem::path dest;
    } refused[] = {
        {"the data directory", m_dir},
        {"the wallet file", m_dir / WALLET_FILE},
        {"another path to it", m_dir / "." / WALLET_FILE},
        {"a link to it", m_dir / "link.dat"},
        {"a missing directory", m_dir / "missing" / "wallet.bak"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.pszCase);
        EXPECT_FALSE(BackupWallet(Wallet(), c.dest.string()));
        EXPECT_TRUE(LiveRecords() == mapWallet);
    }
    EXPECT_EQ(Count("error copying wallet.dat to "), 5u);
    EXPECT_NE(ReadFile(LogPath()).find("the destination is the wallet file itself"), std::string::npos);

    // A copy that fails part way leaves the older backup and no stray file.
    const std::filesystem::path pathBackup = m_dir / "wallet.bak";
    ASSERT_TRUE(BackupWallet(Wallet(), pathBackup.string()));
    const std::string strOldBackup = Contents(pathBackup);
    ASSERT_TRUE(CWalletDB(WALLET_FILE).WriteName("addr", std::string(20000, 'n')));
    SetBackupFaultForTest(1);
    EXPECT_FALSE(BackupWallet(Wallet(), pathBackup.string()));
    EXPECT_TRUE(Contents(pathBackup) == strOldBackup);
    EXPECT_TRUE(Strays(m_dir, {WALLET_FILE, "wallet.bak", "link.dat", "debug.log", "db.log", "database"}).empty());
    EXPECT_NE(ReadFile(LogPath()).find("injected copy failure"), std::string::npos);
    EXPECT_TRUE(BackupWallet(Wallet(), pathBackup.string()));
    EXPECT_FALSE(Contents(pathBackup) == strOldBackup);

    // No file, or shutdown while the file is in use: false.
    CWallet memoryOnly("none.dat");
    memoryOnly.fHasWalletFile = false;
    EXPECT_FALSE(BackupWallet(memoryOnly, pathBackup.string()));
    CWalletDB open(WALLET_FILE);
    fShutdown = true;
    EXPECT_FALSE(BackupWallet(Wallet(), pathBackup.string()));
}

} // namespace
