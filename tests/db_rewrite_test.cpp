// CDB::Rewrite: the copy replaces the file only when it is complete; a
// failure at any record leaves the file as it was.
#include "db_fixture.h"

#include "util/time.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>

namespace {

using Records = std::map<std::string, std::string>;

class DbRewriteTest : public DbEnvTest
{
protected:
    // Fills "w.dat": the version record set to 5, "keep" records and "drop"
    // records, then closes the handle.
    void Fill()
    {
        CDB db("w.dat", "cr+");
        ASSERT_TRUE(db.WriteVersion(5));
        for (int i = 0; i < 20; i++) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("keep"), i), std::string(i * 10, 'k')));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("drop"), i), i));
        }
    }

    // Every record of a file, serialized key to serialized value.
    static Records Dump(const char* pszFile)
    {
        Records records;
        CDB db(pszFile, "r");
        Dbc* pcursor = db.OpenCursor();
        EXPECT_NE(pcursor, nullptr);
        if (pcursor == nullptr)
            return records;
        CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        while (db.ReadAtCursor(pcursor, ssKey, ssValue) == 0)
            records[ssKey.str()] = ssValue.str();
        pcursor->close();
        return records;
    }

    static std::string Key(const std::string& strType)
    {
        CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ss << strType;
        return ss.str();
    }
};

TEST_F(DbRewriteTest, DropsThePrefixAndRenewsTheVersion)
{
    Fill();
    const Records before = Dump("w.dat");
    ASSERT_EQ(before.size(), 41u);
    // A stale copy of an earlier attempt is not reused.
    std::ofstream(m_dir / "w.dat.rewrite") << "garbage";

    const std::string strSkip = Key("drop");
    ASSERT_TRUE(CDB::Rewrite("w.dat", strSkip.c_str()));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "w.dat.rewrite"));

    Records expected;
    for (const auto& [strKey, strValue] : before)
        if (strKey.compare(0, strSkip.size(), strSkip) != 0)
            expected[strKey] = strValue;
    expected[Key("version")] = std::string("\x71\xb7\x0f\x00", 4);
    EXPECT_EQ(Dump("w.dat"), expected);

    // Survives a flush and a fresh environment, and the file verifies.
    drvdb.Flush(true);
    ASSERT_FALSE(drvdb.IsOpen());
    int nStatus = -1;
    Run("db5.3_verify -q '" + (m_dir / "w.dat").string() + "' 2>&1", nStatus);
    EXPECT_EQ(nStatus, 0);
    EXPECT_EQ(Dump("w.dat"), expected);

    // Without a prefix the copy equals the source.
    ASSERT_TRUE(CDB::Rewrite("w.dat"));
    EXPECT_EQ(Dump("w.dat"), expected);
}

// The copy holds nothing of what was erased or skipped: no byte of those
// records is left in the unused parts of its pages, whatever the heap held.
TEST_F(DbRewriteTest, CopyHoldsNoBytesOfErasedRecords)
{
    const std::string strErased(279, '\xab'), strSkipped(100, '\xcd');
    {
        CDB db("w.dat", "cr+");
        for (int i = 0; i < 30; i++) {
            ASSERT_TRUE(db.Write(std::make_pair(std::string("gone"), i), strErased));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("drop"), i), strSkipped));
            ASSERT_TRUE(db.Write(std::make_pair(std::string("keep"), i), i));
        }
        for (int i = 0; i < 30; i++)
            ASSERT_TRUE(db.Erase(std::make_pair(std::string("gone"), i)));
    }
    ASSERT_TRUE(CDB::Rewrite("w.dat", Key("drop").c_str()));
    EXPECT_EQ(Dump("w.dat").size(), 31u); // "keep" and "version"

    std::ifstream file(m_dir / "w.dat", std::ios::binary);
    const std::string strFile((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(strFile.empty());
    EXPECT_EQ(strFile.find(strErased.substr(0, 16)), std::string::npos);
    EXPECT_EQ(strFile.find(strSkipped.substr(0, 16)), std::string::npos);
}

TEST_F(DbRewriteTest, FailureHalfWayKeepsTheSource)
{
    Fill();
    const Records before = Dump("w.dat");
    // The first put succeeds, the tenth fails (and a failure at the first).
    for (int nFailAt : {10, 1}) {
        SetDbFaultForTest(DbFaultPoint::Put, nFailAt);
        EXPECT_FALSE(CDB::Rewrite("w.dat"));
        EXPECT_NE(ReadFile(LogPath()).find("Rewriting of w.dat.rewrite FAILED!\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(m_dir / "w.dat.rewrite"));
        EXPECT_EQ(Dump("w.dat"), before) << nFailAt;
    }
    SetDbFaultForTest(DbFaultPoint::Put, 0);
    drvdb.Flush(true);
    EXPECT_EQ(Dump("w.dat"), before);
    EXPECT_TRUE(CDB::Rewrite("w.dat"));

    // A source that does not exist: false, nothing created.
    EXPECT_FALSE(CDB::Rewrite("absent.dat"));
    EXPECT_FALSE(std::filesystem::exists(m_dir / "absent.dat"));
}

TEST_F(DbRewriteTest, WaitsForLiveHandlesAndGivesUpAtShutdown)
{
    Fill();
    {
        auto pdb = std::make_unique<CDB>("w.dat", "r");
        std::thread closer([&pdb] {
            MilliSleep(300);
            pdb.reset();
        });
        const int64_t nStart = GetTimeMillis();
        EXPECT_TRUE(CDB::Rewrite("w.dat"));
        EXPECT_GE(GetTimeMillis() - nStart, 250);
        closer.join();
    }
    CDB db("w.dat", "r");
    std::thread stopper([] {
        MilliSleep(250);
        fShutdown = true;
    });
    EXPECT_FALSE(CDB::Rewrite("w.dat"));
    stopper.join();
    EXPECT_EQ(ReadFile(LogPath()).find("Rewriting w.dat...\n"), ReadFile(LogPath()).rfind("Rewriting w.dat...\n"));
}

} // namespace
