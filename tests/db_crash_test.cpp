// Crash safety: a writer process killed with SIGKILL between or during
// transactions loses none of the transactions it had committed; reopening the
// environment recovers it.
#include "child_process.h"
#include "db_fixture.h"
#include "sanitizer.h"

#include "util/random.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class DbCrashTest : public DbEnvTest, public ::testing::WithParamInterface<bool>
{
};

std::vector<unsigned char> ValueFor(int32_t n)
{
    return std::vector<unsigned char>(100 + n % 400, static_cast<unsigned char>(n));
}

// The writer: one committed transaction per record, each key reported on fd
// after its commit returned. Never returns.
[[noreturn]] void WriteUntilKilled(int fd)
{
    try {
        CDB db("crash.dat", "cr+");
        for (int32_t n = 0;; n++) {
            if (!db.TxnBegin() || !db.Write(std::make_pair(std::string("rec"), n), ValueFor(n)) ||
                !db.Write(std::string("last"), n) || !db.TxnCommit())
                _exit(3);
            if (write(fd, &n, sizeof(n)) != static_cast<ssize_t>(sizeof(n)))
                _exit(4);
        }
    } catch (...) {
        _exit(5);
    }
}

TEST_P(DbCrashTest, CommittedRecordsSurviveSigkill)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "a writer forked from a threaded process is not supported under ThreadSanitizer";
    mapArgs["-privdb"] = GetParam() ? "1" : "0";
    ASSERT_FALSE(drvdb.IsOpen()); // the child must start without a shared environment

    int fdRead = -1;
    const pid_t pid = ForkReporter(fdRead, WriteUntilKilled);
    ASSERT_GE(pid, 0);

    // Let it write for a random 200 to 600 ms, then kill it without warning.
    MilliSleep(200 + static_cast<int64_t>(GetRand(400)));
    int nStatus = 0;
    ASSERT_TRUE(KillAndReap(pid, nStatus)) << "writer ended by itself, status " << nStatus;

    // Every key it reported had been committed.
    std::vector<int32_t> vnCommitted;
    int32_t n = 0;
    ssize_t nRead;
    while ((nRead = read(fdRead, &n, sizeof(n))) == static_cast<ssize_t>(sizeof(n)))
        vnCommitted.push_back(n);
    close(fdRead);
    ASSERT_GT(vnCommitted.size(), 10u);

    CDB db("crash.dat", "r"); // opening the environment runs recovery
    for (int32_t nKey : vnCommitted) {
        std::vector<unsigned char> vch;
        ASSERT_TRUE(db.Read(std::make_pair(std::string("rec"), nKey), vch)) << nKey;
        ASSERT_EQ(vch, ValueFor(nKey)) << nKey;
    }
    // Transactions are whole: "last" names a record that is there, and no
    // record beyond the one after it (committed but not yet reported).
    int32_t nLast = -1;
    ASSERT_TRUE(db.Read(std::string("last"), nLast));
    EXPECT_GE(nLast, vnCommitted.back());
    EXPECT_LE(nLast, vnCommitted.back() + 1);
    EXPECT_TRUE(db.Exists(std::make_pair(std::string("rec"), nLast)));
    EXPECT_FALSE(db.Exists(std::make_pair(std::string("rec"), nLast + 1)));
}

INSTANTIATE_TEST_SUITE_P(PrivateAndSharedRegions, DbCrashTest, ::testing::Bool());

} // namespace
