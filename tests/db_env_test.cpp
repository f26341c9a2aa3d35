// The database environment and handles: typed records through a real
// environment, the on-disk form as the library's own tools read it, cursors,
// the version record, flushing and the failure paths of opening.
#include "db_fixture.h"
#include "failure_of.h"

#include "serialize/uint256.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using DbRecordTest = DbEnvTest;

// Stored as its 32 raw bytes with no length in front, so it can serve as a key alone or as the
// second half of a pair.
const uint256 HASH_A("a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566778899aabbccddeeff00");

// The byte form "db_dump -p" prints for one key or value line.
std::string PrintForm(const std::string& strBytes)
{
    // Escapes use lowercase digits, two for each byte, so 0x80 becomes \80 and a zero byte becomes
    // \00.
    static const char HEX[] = "0123456789abcdef";
    std::string strOut = " ";
    // The loop variable is unsigned because the byte is shifted and used as an index into HEX. A
    // signed char would make 0x80 negative and index outside the table.
    for (unsigned char c : strBytes) {
        if (c == '\\')
            strOut += "\\\\";
        else if (c >= 0x20 && c < 0x7f)
            strOut += static_cast<char>(c);
        else {
            strOut += '\\';
            strOut += HEX[c >> 4];
            strOut += HEX[c & 15];
        }
    }
    return strOut;
}

std::string Bytes(const CDataStream& ss)
{
    return ss.str();
}

template <typename T>
std::string Serialized(const T& obj)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << obj;
    return ss.str();
}

TEST_F(DbRecordTest, TypedRecordsRoundTripThroughAReopenedEnvironment)
{
    // The values cover the edges of serialization: zero and 0xff bytes, a negative int, an empty
    // string, and a 300-byte string whose length does not fit in one byte.
    const std::vector<unsigned char> vchA = {0, 1, 2, 0xff};
    const std::vector<int> vnB = {7, -1, 1 << 30};
    const std::vector<std::string> vstrC = {"", "x", std::string(300, 'y')};
    {
        // The block destroys this handle before the flush below, since a file still in use would
        // keep the environment open.
        CDB db("records.dat", "cr+");
        // Keys are stored in the serialized form of their C++ type, so a later read has to use an
        // int again to find 42 (2a 00 00 00).
        EXPECT_TRUE(db.Write(42, vchA));
        EXPECT_TRUE(db.Write(std::string("name"), vnB));
        EXPECT_TRUE(db.Write(HASH_A, vstrC));
        EXPECT_TRUE(db.Write(std::make_pair(std::string("tx"), HASH_A), 1234567));
        // Overwrite off on an existing key: refused, the record unchanged.
        EXPECT_FALSE(db.Write(42, std::vector<unsigned char>{9}, false));
        EXPECT_TRUE(db.Write(43, std::vector<unsigned char>{9}, false));
        EXPECT_TRUE(db.Erase(43));
        EXPECT_TRUE(db.Erase(44)); // never there
    }
    drvdb.Flush(true);
    ASSERT_FALSE(drvdb.IsOpen());

    CDB db("records.dat", "r");
    std::vector<unsigned char> vchReadA;
    std::vector<int> vnReadB;
    std::vector<std::string> vstrReadC;
    int nReadD = 0;
    EXPECT_TRUE(db.Read(42, vchReadA));
    EXPECT_EQ(vchReadA, vchA);
    EXPECT_TRUE(db.Read(std::string("name"), vnReadB));
    EXPECT_EQ(vnReadB, vnB);
    EXPECT_TRUE(db.Read(HASH_A, vstrReadC));
    EXPECT_EQ(vstrReadC, vstrC);
    EXPECT_TRUE(db.Read(std::make_pair(std::string("tx"), HASH_A), nReadD));
    EXPECT_EQ(nReadD, 1234567);
    EXPECT_TRUE(db.Exists(42));
    EXPECT_FALSE(db.Exists(43));
    EXPECT_FALSE(db.Read(43, vchReadA));

    // A value that does not deserialize as the asked type reads as false.
    std::vector<std::string> vstrWrong;
    // The stored bytes are 04 00 01 02 ff. Read as strings they promise four: an empty one, one
    // holding 02, then a length starting at ff with no data left behind it.
    EXPECT_FALSE(db.Read(42, vstrWrong));
    int nVersion = 0;
    EXPECT_TRUE(db.ReadVersion(nVersion));
    EXPECT_EQ(nVersion, CLIENT_VERSION_NUMBER);
}

TEST_F(DbRecordTest, LibraryToolsReadTheSerializedRecords)
{
    // One byte for each case of PrintForm: printable, backslash, control and above ASCII.
    const std::vector<unsigned char> vch = {'a', '\\', 0, 0x80};
    const auto keyTx = std::make_pair(std::string("tx"), HASH_A);
    {
        CDB db("dump.dat", "cr+");
        ASSERT_TRUE(db.Write(keyTx, vch));
        ASSERT_TRUE(db.Write(std::string("n"), int32_t{-2}));
    }
    drvdb.Flush(true); // detaches the file from the log and closes the environment
    ASSERT_FALSE(drvdb.IsOpen());

    const std::filesystem::path path = m_dir / "dump.dat";
    int nStatus = 0;
    Run("db5.3_verify -q '" + path.string() + "' 2>&1", nStatus);
    EXPECT_EQ(nStatus, 0);
    // Error output is merged into the dump so that a failing assertion shows the tool's message.
    const std::string strDump = Run("db5.3_dump -p -s main '" + path.string() + "' 2>&1", nStatus);
    ASSERT_EQ(nStatus, 0) << strDump;

    const std::string strHeaderEnd = "HEADER=END\n";
    const size_t nBody = strDump.find(strHeaderEnd);
    ASSERT_NE(nBody, std::string::npos) << strDump;
    // Only the records are compared; the header describes the database's settings, not what was
    // written.
    const std::string strBody = strDump.substr(nBody + strHeaderEnd.size());

    // Key byte order: 01 'n' < 02 "tx" < 07 "version".
    std::string strExpect;
    // Explicit lengths keep zero bytes that would otherwise end the literal. "\x04" stands apart
    // from the following "a" because a is a hex digit and would be taken into the escape. The
    // transaction key is 35 bytes: the length 02, "tx" and the 32 hash bytes.
    for (const auto& [strKey, strValue] : std::vector<std::pair<std::string, std::string>>{
             {Serialized(std::string("n")), std::string("\xfe\xff\xff\xff", 4)},
             {std::string("\x02tx", 3) + std::string(reinterpret_cast<const char*>(HASH_A.begin()), 32),
              std::string("\x04" "a\\\x00\x80", 5)},
             {std::string("\x07version"), std::string("\x71\xb7\x0f\x00", 4)},
         })
        strExpect += PrintForm(strKey) + "\n" + PrintForm(strValue) + "\n";
    EXPECT_EQ(strBody, strExpect + "DATA=END\n");
    // 1030001 is 0x0fb771, hence 71 b7 0f 00 in little-endian order.
    EXPECT_EQ(Serialized(CLIENT_VERSION_NUMBER), std::string("\x71\xb7\x0f\x00", 4));
}

TEST_F(DbRecordTest, CursorWalksInKeyByteOrder)
{
    CDB db("cursor.dat", "cr+");
    // Little-endian int keys: 0x01000000 (00 00 00 01) and 256 (00 01 00 00)
    // sort before 1 (01 00 00 00).
    for (int n : {1, 256, 2, 0x01000000, 0})
        ASSERT_TRUE(db.Write(std::make_pair(std::string("k"), n), n * 2));
    // This key (01 'a') sorts before each "k" key (01 'k'), so the walk must start past it.
    ASSERT_TRUE(db.Write(std::string("a"), 5));

    Dbc* pcursor = db.OpenCursor();
    ASSERT_NE(pcursor, nullptr);
    CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ssKey << std::string("k");
    std::vector<int> vnSeen;
    // The first read seeks the smallest key not below the one in ssKey. The bare "k" is a prefix
    // of the pair keys, so it lands on the pair with 0.
    unsigned int fFlags = DB_SET_RANGE;
    while (db.ReadAtCursor(pcursor, ssKey, ssValue, fFlags) == 0) {
        fFlags = DB_NEXT;
        std::string strType;
        ssKey >> strType;
        if (strType != "k")
            break;
        int nKey = 0, nValue = 0;
        ssKey >> nKey;
        ssValue >> nValue;
        EXPECT_EQ(nValue, nKey * 2);
        // Type and number are the whole key; leftover bytes would mean the stream was not replaced
        // by the read.
        EXPECT_TRUE(ssKey.empty());
        vnSeen.push_back(nKey);
        // DB_NEXT ignores whatever the key stream holds.
        ssKey << std::string("zzz");
    }
    EXPECT_EQ(vnSeen, (std::vector<int>{0, 0x01000000, 256, 1, 2}));
    // The walk ended at "version" (07 ...) after the "k" records (01 ...).
    EXPECT_EQ(Bytes(ssValue), Serialized(CLIENT_VERSION_NUMBER));
    // "version" has the greatest key in the file, so nothing follows it.
    EXPECT_EQ(db.ReadAtCursor(pcursor, ssKey, ssValue, DB_NEXT), DB_NOTFOUND);
    // A Berkeley DB cursor has to be closed before the database it belongs to.
    pcursor->close();
}

TEST_F(DbRecordTest, VersionRecordOnlyWhenAHandleCreatesTheFile)
{
    int nVersion = 0;
    {
        // Mode "cr" may create the file, and the version record is written even though the handle
        // itself is read-only.
        CDB db("v.dat", "cr");
        EXPECT_TRUE(db.IsReadOnly());
        EXPECT_TRUE(db.ReadVersion(nVersion));
        EXPECT_EQ(nVersion, 1030001);
    }
    // This handle stays open through the block below, which keeps the Db shared and the use count
    // above zero.
    CDB dbFirst("v.dat", "r+");
    ASSERT_TRUE(dbFirst.Erase(std::string("version")));
    {
        // The shared Db is open already: the version record is not looked at.
        CDB dbSecond("v.dat", "cr");
        EXPECT_EQ(Uses("v.dat"), 2);
        EXPECT_FALSE(dbSecond.Exists(std::string("version")));
    }
    EXPECT_EQ(Uses("v.dat"), 1);
}

TEST_F(DbRecordTest, OpenFailuresThrowAndLeaveNoUse)
{
    // Without 'c' in the mode a missing file is not created; error 2 is ENOENT.
    EXPECT_EQ(FailureOf<std::runtime_error>([] { CDB db("absent.dat", "r"); }),
              "CDB() : can't open database file absent.dat, error 2");
    EXPECT_EQ(Uses("absent.dat"), -1);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "absent.dat"));
    drvdb.Flush(true); // nothing left over that the flush would trip on
    EXPECT_FALSE(drvdb.IsOpen());

    // The flush above closed the environment, so this handle has to open it, which is refused
    // during shutdown.
    fShutdown = true;
    EXPECT_EQ(FailureOf<std::runtime_error>([] { CDB db("x.dat", "cr+"); }), "env open failed");
    fShutdown = false;

    // An empty handle: every operation is false.
    CDB dbEmpty(nullptr);
    int n = 0;
    EXPECT_FALSE(dbEmpty.Write(1, 1));
    EXPECT_FALSE(dbEmpty.Read(1, n));
    EXPECT_FALSE(dbEmpty.Exists(1));
    EXPECT_FALSE(dbEmpty.Erase(1));
    EXPECT_FALSE(dbEmpty.TxnBegin());
    EXPECT_EQ(dbEmpty.OpenCursor(), nullptr);
}

TEST_F(DbRecordTest, EnvironmentLivesInTheDataDirectory)
{
    {
        // SetUp leaves the environment closed; constructing a handle is what opens it and creates
        // its directory and files.
        CDB db("a.dat", "cr+");
    }
    EXPECT_EQ(drvdb.EnvPath(), m_dir);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir / "database"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "db.log"));
    EXPECT_TRUE(std::filesystem::exists(m_dir / "a.dat"));
    const std::string strLog = ReadFile(LogPath());
    EXPECT_NE(strLog.find("dbenv.open LogDir=" + (m_dir / "database").string() +
                          " ErrorFile=" + (m_dir / "db.log").string() + "\n"),
              std::string::npos);
}

TEST(DbCacheSize, FollowsDbCacheInMebibytes)
{
    struct Case {
        int nMiB;
        uint32_t nGBytes;
        uint32_t nBytes;
    };
    // Whole gibibytes go into the first number and the rest, in bytes, into the second: 1500 is
    // 1024 + 476, giving 1 and 476 << 20.
    for (const Case& c : {Case{25, 0, 25u << 20}, Case{1500, 1, 476u << 20}, Case{1024, 1, 0}, Case{0, 0, 0}}) {
        // Starting at 99 shows that both outputs are assigned, even when the result is 0.
        uint32_t nGBytes = 99, nBytes = 99;
        CDBEnv::CacheSizeFor(c.nMiB, nGBytes, nBytes);
        EXPECT_EQ(nGBytes, c.nGBytes) << c.nMiB;
        EXPECT_EQ(nBytes, c.nBytes) << c.nMiB;
    }
}

TEST_F(DbRecordTest, FlushClosesOnlyIdleFiles)
{
    drvdb.Flush(false);
    EXPECT_EQ(ReadFile(LogPath()), "Flush(false) db not started\n");
    {
        CDB dbIdle("blkindex.dat", "cr+");
        CDB dbOther("other.dat", "cr+");
    }
    CDB dbBusy("busy.dat", "cr+");
    // Starting a new log leaves only the flush's own lines to search. It is closed before removal
    // because an open file would go on receiving the output after being unlinked.
    CloseDebugLog();
    std::filesystem::remove(LogPath());

    drvdb.Flush(true);
    const std::string strLog = ReadFile(LogPath());
    EXPECT_NE(strLog.find("Flush(true)\n"), std::string::npos) << strLog;
    // The three lines must be adjacent, which proves that no detach line was logged for this file,
    // unlike other.dat below.
    EXPECT_NE(strLog.find("blkindex.dat refcount=0\nblkindex.dat checkpoint\nblkindex.dat closed\n"),
              std::string::npos) << strLog;
    EXPECT_NE(strLog.find("busy.dat refcount=1\n"), std::string::npos);
    EXPECT_NE(strLog.find("other.dat refcount=0\nother.dat checkpoint\nother.dat detach\nother.dat closed\n"),
              std::string::npos) << strLog;
    EXPECT_NE(strLog.find("DBFlush(true) ended "), std::string::npos);
    // A file still in use keeps the environment open at shutdown.
    EXPECT_TRUE(drvdb.IsOpen());
    EXPECT_EQ(Uses("busy.dat"), 1);
    EXPECT_EQ(Uses("other.dat"), -1);
    // With the last use gone, the next flush can close the environment.
    dbBusy.Close();

    // The block index is detached only when asked.
    drvdb.SetDetachFiles(true);
    {
        CDB dbIdle("blkindex.dat", "r+");
    }
    drvdb.Flush(true);
    // The log still holds the first flush, but that one logged no detach for this file, so a match
    // can only come from the second.
    EXPECT_NE(ReadFile(LogPath()).find("blkindex.dat detach\n"), std::string::npos);
    EXPECT_FALSE(drvdb.IsOpen());
}

} // namespace
