// Crash safety of wallet encryption: a process killed with SIGKILL at any
// moment of the encryption leaves a wallet file that holds either the plain
// wallet or the whole encrypted one, and every key it had reported added.
#include "child_process.h"
#include "sanitizer.h"
#include "wallet_fixture.h"

#include "util/random.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace {

constexpr int KEYS_BEFORE_ENCRYPTION = 20;
constexpr unsigned char REPORT_KEY = 'K';
constexpr unsigned char REPORT_ENCRYPTING = 'E';
constexpr unsigned char REPORT_DONE = 'D';

// The child: adds keys (each reported on fd once its record is written), then
// encrypts the wallet and waits to be killed. Never returns.
[[noreturn]] void EncryptUntilKilled(const std::string& strFile, int fd)
{
    try {
        CWalletDB(strFile, "cr+");
        CWallet wallet(strFile);
        for (int i = 0; i < KEYS_BEFORE_ENCRYPTION; i++) {
            const CPubKey pub = wallet.GenerateNewKey();
            unsigned char buf[66] = {REPORT_KEY};
            std::copy(pub.Raw().begin(), pub.Raw().end(), buf + 1);
            if (pub.Raw().size() != 65 || write(fd, buf, sizeof(buf)) != static_cast<ssize_t>(sizeof(buf)))
                _exit(4);
        }
        if (write(fd, &REPORT_ENCRYPTING, 1) != 1)
            _exit(4);
        if (!wallet.EncryptWallet("crash-test-passphrase"))
            _exit(3);
        if (write(fd, &REPORT_DONE, 1) != 1)
            _exit(4);
        for (;;)
            pause();
    } catch (...) {
        _exit(5);
    }
}

class WalletCrashTest : public WalletFileTest
{
};

TEST_F(WalletCrashTest, KilledEncryptionLeavesPlainOrWholeEncryptedFile)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "a writer forked from a threaded process is not supported under ThreadSanitizer";
    mapArgs["-keypool"] = "40";

    // Kill early (during the derivation), in the middle, and late (during the
    // new key pool or after the end); each delay is random within its range.
    const int64_t anDelayFrom[] = {0, 150, 350};
    const int64_t anDelaySpan[] = {150, 200, 500};
    int nSawPlain = 0, nSawEncrypted = 0;
    for (int nRound = 0; nRound < 3; nRound++) {
        SCOPED_TRACE("round " + std::to_string(nRound));
        const std::string strFile = "crash-" + std::to_string(nRound) + ".dat";
        drvdb.Close(); // the child must start without a shared environment

        int fdRead = -1;
        const pid_t pid = ForkReporter(fdRead, [&](int fd) { EncryptUntilKilled(strFile, fd); });
        ASSERT_GE(pid, 0);

        // Read the reported keys until the encryption starts, then kill.
        std::set<std::vector<unsigned char>> setReported;
        bool fEncrypting = false;
        while (!fEncrypting) {
            unsigned char chKind = 0;
            ASSERT_EQ(read(fdRead, &chKind, 1), 1);
            if (chKind == REPORT_ENCRYPTING) {
                fEncrypting = true;
            } else {
                ASSERT_EQ(chKind, REPORT_KEY);
                std::vector<unsigned char> vch(65);
                ASSERT_EQ(read(fdRead, vch.data(), vch.size()), 65);
                setReported.insert(vch);
            }
        }
        MilliSleep(anDelayFrom[nRound] + static_cast<int64_t>(GetRand(anDelaySpan[nRound])));
        int nStatus = 0;
        ASSERT_TRUE(KillAndReap(pid, nStatus)) << "child ended by itself, status " << nStatus;
        close(fdRead);
        ASSERT_EQ(setReported.size(), static_cast<size_t>(KEYS_BEFORE_ENCRYPTION));

        // Opening the environment recovers it.
        const std::map<std::string, std::string> mapRecords = LiveRecords(strFile);
        const std::set<std::vector<unsigned char>> setPlain = PubKeysOfType(mapRecords, WALLET_REC_KEY);
        const std::set<std::vector<unsigned char>> setCrypted = PubKeysOfType(mapRecords, WALLET_REC_CKEY);
        const size_t nMasterKeys = RecordsOfType(mapRecords, WALLET_REC_MKEY).size();
        if (nMasterKeys == 0) {
            nSawPlain++;
            EXPECT_TRUE(setCrypted.empty());
            EXPECT_EQ(setPlain, setReported);
            EXPECT_EQ(mapRecords.count(KeyHex(WALLET_REC_MINVERSION)), 0u);
        } else {
            nSawEncrypted++;
            EXPECT_EQ(nMasterKeys, 1u);
            EXPECT_TRUE(setPlain.empty());
            for (const std::vector<unsigned char>& vch : setReported)
                EXPECT_EQ(setCrypted.count(vch), 1u);
            EXPECT_EQ(mapRecords.at(KeyHex(WALLET_REC_MINVERSION)), "60ea0000");
        }
        // Every pool entry names a key of the file.
        const size_t nPrefix = KeyHex(WALLET_REC_POOL).size();
        for (const auto& entry : RecordsOfType(mapRecords, WALLET_REC_POOL)) {
            const std::vector<unsigned char> vchValue = ParseHex(entry.second);
            CDataStream ss(vchValue, SERIAL_DISK, CLIENT_VERSION_NUMBER);
            CKeyPool keypool;
            ASSERT_TRUE(ReadWalletValue(ss, keypool)) << entry.first.substr(nPrefix);
            EXPECT_TRUE(setPlain.count(keypool.vchPubKey.Raw()) + setCrypted.count(keypool.vchPubKey.Raw()) == 1);
        }
        DumpRecords(strFile); // db5.3_verify and db5.3_dump read it
    }
    RecordProperty("plain_outcomes", nSawPlain);
    RecordProperty("encrypted_outcomes", nSawEncrypted);
}

} // namespace
