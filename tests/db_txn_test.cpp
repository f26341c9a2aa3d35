// Transactions of a database handle and the read-only checks: commit, abort,
// failures reported instead of ignored.
#include "db_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using DbTxnTest = DbEnvTest;

bool Has(const char* pszFile, int nKey)
{
    CDB db(pszFile, "r");
    return db.Exists(nKey);
}

TEST_F(DbTxnTest, CommitKeepsAndAbortDropsTheWrites)
{
    CDB db("txn.dat", "cr+");
    ASSERT_TRUE(db.TxnBegin());
    EXPECT_FALSE(db.TxnBegin()); // one at a time
    ASSERT_TRUE(db.Write(1, 10));
    ASSERT_TRUE(db.Write(2, 20));
    int n = 0;
    EXPECT_TRUE(db.Read(1, n)); // reads run inside the transaction
    EXPECT_EQ(n, 10);
    ASSERT_TRUE(db.TxnCommit());
    EXPECT_FALSE(db.TxnCommit()); // nothing open any more

    ASSERT_TRUE(db.TxnBegin());
    ASSERT_TRUE(db.Write(3, 30));
    ASSERT_TRUE(db.Erase(1));
    db.TxnRollback();
    EXPECT_TRUE(Has("txn.dat", 1));
    EXPECT_FALSE(Has("txn.dat", 3));

    // Closing a handle aborts a transaction that was never committed.
    ASSERT_TRUE(db.TxnBegin());
    ASSERT_TRUE(db.Write(4, 40));
    db.Close();
    EXPECT_FALSE(Has("txn.dat", 4));
    EXPECT_TRUE(Has("txn.dat", 2));
}

TEST_F(DbTxnTest, FailedBeginAndFailedWriteAreReported)
{
    CDB db("txn.dat", "cr+");
    SetDbFaultForTest(DbFaultPoint::TxnBegin, 1);
    EXPECT_FALSE(db.TxnBegin());
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: CDB::TxnBegin : cannot begin a transaction on txn.dat"),
              std::string::npos);
    ASSERT_TRUE(db.TxnBegin()); // the next one works

    // The second put of the transaction fails: the whole transaction goes.
    SetDbFaultForTest(DbFaultPoint::Put, 2);
    EXPECT_TRUE(db.Write(1, 10));
    EXPECT_FALSE(db.Write(2, 20));
    EXPECT_TRUE(db.Write(3, 30));
    EXPECT_FALSE(db.TxnCommit());
    const std::string strLog = ReadFile(LogPath());
    EXPECT_NE(strLog.find("ERROR: CDB::Write : in transaction on txn.dat failed"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("ERROR: CDB::TxnCommit : a write in the transaction on txn.dat failed"),
              std::string::npos);
    EXPECT_FALSE(Has("txn.dat", 1));
    EXPECT_FALSE(Has("txn.dat", 3));

    // A key that exists with overwrite off is an answer, not a failure.
    ASSERT_TRUE(db.TxnBegin());
    EXPECT_TRUE(db.Write(5, 50));
    EXPECT_FALSE(db.Write(5, 51, false));
    EXPECT_TRUE(db.TxnCommit());
    int n = 0;
    EXPECT_TRUE(db.Read(5, n));
    EXPECT_EQ(n, 50);
}

TEST_F(DbTxnTest, ReadOnlyHandlesRefuseWriteAndErase)
{
    {
        CDB db("ro.dat", "cr+");
        ASSERT_TRUE(db.Write(std::string("k"), 1));
    }
    for (const char* pszMode : {"r", "cr"}) {
        CDB db("ro.dat", pszMode);
        ASSERT_TRUE(db.IsReadOnly());
        EXPECT_FALSE(db.Write(std::string("k"), 2)) << pszMode;
        EXPECT_FALSE(db.Write(std::string("new"), 2)) << pszMode;
        EXPECT_FALSE(db.Erase(std::string("k"))) << pszMode;
        int n = 0;
        EXPECT_TRUE(db.Read(std::string("k"), n));
        EXPECT_EQ(n, 1);
        EXPECT_FALSE(db.Exists(std::string("new")));
    }
    const std::string strLog = ReadFile(LogPath());
    EXPECT_NE(strLog.find("ERROR: CDB::Write : called on database ro.dat in read-only mode\n"), std::string::npos);
    EXPECT_NE(strLog.find("ERROR: CDB::Erase : called on database ro.dat in read-only mode\n"), std::string::npos);
    // Modes with '+' or 'w' write.
    for (const char* pszMode : {"r+", "w", "cr+"}) {
        CDB db("ro.dat", pszMode);
        EXPECT_FALSE(db.IsReadOnly()) << pszMode;
        EXPECT_TRUE(db.Write(std::string("k"), 3)) << pszMode;
    }
}

} // namespace
