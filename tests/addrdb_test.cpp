// The peers file: its exact size and layout, a full round trip, refusal of
// corrupt, foreign, truncated and inconsistent files with the manager left as
// it was, the other bucket-count form, dropped tried records, and writes that
// fail without leaving a temporary file.
#include "net/addrdb.h"

#include "addrman_fixture.h"
#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "debug_log_fixture.h"
#include "util/strencodings.h"
#include "util/time.h"

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// SetUp stops the mocked clock at this second and the entries' times are offsets from it, so the
// results do not depend on when the tests run.
constexpr int64_t T0 = 1700000000;

std::string Bytes(const CDataStream& ss)
{
    return std::string(ss.begin(), ss.end());
}

// A whole peers file: magic, the stored manager, checksum.
std::string PeersFile(const std::string& strStored, const unsigned char* pchMagic = pchMessageStart)
{
    // The length is given explicitly: the magic is four raw bytes with no terminating zero.
    std::string str(reinterpret_cast<const char*>(pchMagic), 4);
    str += strStored;
    // The hash covers the magic as well as the stored data. A file built here with another
    // network's magic or with damaged contents therefore still has a matching checksum, and Read
    // has to refuse it at a later check.
    const uint256 hash = Hash(str.begin(), str.end());
    return str + std::string(hash.begin(), hash.end());
}

// The manager in its serialized form, used as a fingerprint: two equal snapshots mean nothing that
// is stored has changed. It cannot show a change in a field that is not stored, such as the time
// of the last try.
std::string Snapshot(const CAddrMan& am)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << am;
    return Bytes(ss);
}

class PeersFileTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        SetMockTime(T0);
    }

    std::filesystem::path PeersPath() const { return m_dir / "peers.dat"; }

    // Names of the files in the data directory other than the log.
    std::set<std::string> DataFiles() const
    {
        // The listing is not recursive, and a directory called peers.dat counts as a name like any
        // file. A leftover temporary file would show up as an extra element.
        std::set<std::string> setNames;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir))
            if (entry.path().filename() != "debug.log")
                setNames.insert(entry.path().filename().string());
        return setNames;
    }

    // A manager with new entries in one and in several buckets, and tried ones.
    void Fill(TestAddrMan& am)
    {
        // Of the 40 addresses, the 10 with i divisible by 4 go through Good, another 10 (3, 6, 9,
        // 15 and so on) get two failed-so-far attempts, and the other 20 are only added.
        // FilledAddresses must produce the same addresses.
        for (int i = 0; i < 40; i++) {
            const CAddress addr = PeerAddress(IPv4(20 + i, 1, 2, 3), T0 - 1000 * i, 17020 + i);
            ASSERT_TRUE(am.Add(addr, IPv4(30 + i % 5, 1, 1, 1)));
            for (int n = 0; n < 6; n++) // further sources, further buckets (by chance)
                am.Add(PeerAddress(IPv4(20 + i, 1, 2, 3), T0 - 1000 * i + 1 + n, 17020 + i), IPv4(40 + n, 2, 2, 2));
            if (i % 4 == 0) {
                am.Attempt(addr, T0 - 10);
                am.Good(addr, T0 - 5 - i);
            } else if (i % 3 == 0) {
                am.Attempt(addr, T0 - 10);
                am.Attempt(addr, T0 - 9);
            }
        }
        // These guard against a fill that leaves one table empty, which would make the comparisons
        // weaker. A failed ASSERT here only returns from Fill; the calling test still goes on.
        ASSERT_GT(am.TriedCount(), 0);
        ASSERT_GT(am.NewCount(), 0);
        ASSERT_EQ(am.Check(), "");
    }

    // Every entry by address: the stored fields, the table, the references.
    struct Stored {
        std::string strService;
        uint32_t nSeenTime;
        uint64_t nServices;
        std::string strSource;
        int64_t nLastSuccess;
        int nAttempts;
        bool fTried;
        int nRefCount;
        int64_t nLastTry;
        // Compares every member, so a field added here that the file does not hold must be reset
        // before a comparison across a round trip, as nLastTry is.
        friend bool operator==(const Stored&, const Stored&) = default;
    };
    // The key is the address without its port, so the addresses passed in must differ from each
    // other. Internal ids are left out because a loaded manager may number its entries
    // differently.
    static std::map<std::string, Stored> Entries(TestAddrMan& am, const std::vector<CNetAddr>& vIP)
    {
        std::map<std::string, Stored> map;
        for (const CNetAddr& ip : vIP) {
            const CAddrInfo info = am.Info(ip);
            map[ip.ToString()] = {info.ToString(),       info.nSeenTime,     info.nServiceFlags,
                                  info.addrSource.ToString(), info.nLastSuccessTime, info.nAttemptCount,
                                  info.fInTriedTable,     info.nRefCount,     info.nLastTryTime};
        }
        return map;
    }
    static std::vector<CNetAddr> FilledAddresses()
    {
        std::vector<CNetAddr> v;
        for (int i = 0; i < 40; i++)
            v.push_back(IPv4(20 + i, 1, 2, 3));
        return v;
    }
};

} // namespace

TEST_F(PeersFileTest, EmptyManagerWrites1106Bytes)
{
    TestAddrMan am;
    ASSERT_TRUE(CAddrDB().Write(am));
    const std::string strFile = ReadFile(PeersPath());
    // 4 bytes of magic, 1 zero byte, 1 length byte, 32 of key, 8 of entry counts, 4 of bucket
    // count and 256 empty lists of 4 bytes make 1074; the 32-byte checksum brings it to 1106.
    ASSERT_EQ(strFile.size(), 1106u);
    const std::vector<unsigned char> vchKey = am.Key();
    // The explicit lengths keep the zero bytes, at which a plain C string would end. The byte 0x20
    // is the key's length, 32, and 00 01 00 00 is the bucket count 256 in little-endian order.
    const std::string strExpected = std::string("\xc0\xc0\xc0\xc0", 4) + '\0' + '\x20' +
                                    std::string(vchKey.begin(), vchKey.end()) + std::string(8, '\0') +
                                    std::string("\x00\x01\x00\x00", 4) + std::string(1024, '\0');
    EXPECT_EQ(strFile.substr(0, 1074), strExpected);
    // The expected text already starts with the magic and PeersFile adds its own, hence substr(4).
    // This comparison also covers the last 32 bytes, the checksum.
    EXPECT_EQ(strFile, PeersFile(strExpected.substr(4)));
    EXPECT_EQ(DataFiles(), std::set<std::string>{"peers.dat"});
}

TEST_F(PeersFileTest, RoundTripKeepsKeyEntriesBucketsAndTriedEntries)
{
    TestAddrMan am;
    Fill(am);
    ASSERT_TRUE(CAddrDB().Write(am));

    TestAddrMan loaded;
    ASSERT_TRUE(CAddrDB().Read(loaded));
    EXPECT_EQ(loaded.Check(), "");
    EXPECT_EQ(loaded.Key(), am.Key());
    EXPECT_EQ(loaded.size(), am.size());
    EXPECT_EQ(loaded.TriedCount(), am.TriedCount());
    EXPECT_EQ(loaded.NewCount(), am.NewCount());

    std::map<std::string, Stored> mapBefore = Entries(am, FilledAddresses());
    for (auto& [strIP, stored] : mapBefore)
        stored.nLastTry = 0; // not stored
    EXPECT_EQ(Entries(loaded, FilledAddresses()), mapBefore);
    for (const CNetAddr& ip : FilledAddresses())
        EXPECT_EQ(loaded.NewBucketsOf(ip), am.NewBucketsOf(ip)) << ip.ToString();
    // Buckets are compared as sets of address strings, since neither the ids nor the order within
    // a bucket has to survive loading.
    for (int n = 0; n < TRIED_TABLE_BUCKETS; n++) {
        std::set<std::string> setA, setB;
        for (int nId : am.TriedBucket(n))
            setA.insert(am.AddressOfId(nId).ToString());
        for (int nId : loaded.TriedBucket(n))
            setB.insert(loaded.AddressOfId(nId).ToString());
        EXPECT_EQ(setA, setB) << n;
    }

    // Written again, the file comes out the same.
    const std::string strFirst = ReadFile(PeersPath());
    // Byte equality also catches differences that the field-by-field comparison above does not
    // look at, such as the order of records and of bucket lists.
    ASSERT_TRUE(CAddrDB().Write(loaded));
    EXPECT_EQ(ReadFile(PeersPath()), strFirst);
    EXPECT_EQ(DataFiles(), std::set<std::string>{"peers.dat"});
}

TEST_F(PeersFileTest, RefusedFilesLeaveTheManagerAsItWas)
{
    TestAddrMan source;
    Fill(source);
    const std::vector<unsigned char> vchKey = source.Key();
    const std::string strGood = PeersFile(Snapshot(source));
    const CNetAddr src = IPv4(5, 6, 7, 8);
    const std::vector<CAddrInfo> vTwo = {StoredEntry(IPv4(1, 2, 3, 4), T0, src), StoredEntry(IPv4(1, 2, 3, 5), T0, src)};
    auto stored = [&](const CDataStream& ss) { return PeersFile(Bytes(ss)); };

    // The hash of an empty range. A file made of these 32 bytes alone passes the checksum with
    // nothing before it, so the failure comes from reading the magic and not from the length check
    // that stops the 20-byte file.
    const uint256 hashEmpty = Hash(strGood.begin(), strGood.begin());
    std::string strFlipped = strGood;
    // Flips a single bit in the middle and leaves the old checksum in place.
    strFlipped[strFlipped.size() / 2] ^= 0x10;
    // Shortened before PeersFile computes the checksum, so the checksum matches and the parser
    // itself runs out of data. The "cut short" case trims the finished file instead and stops at
    // the checksum.
    std::string strTruncatedStored = Snapshot(source);
    strTruncatedStored.resize(strTruncatedStored.size() - 100);
    // One list of 65 indexes alternating between 0 and 1. Each index is valid for two entries, so
    // only the length of the list can be the reason for refusal.
    std::vector<std::vector<int>> vFullList(1);
    for (int i = 0; i < NEW_BUCKET_SLOTS + 1; i++)
        vFullList[0].push_back(i % 2);
    // Stored with a bucket count of 10, these are placed by their own source instead of by lists,
    // so the slot limit has to hold on that path too. The bucket number depends on the random key,
    // so the expected message stops before it.
    std::vector<CAddrInfo> vSameBucket; // 65 entries of one group from one source: one bucket
    for (int i = 0; i < NEW_BUCKET_SLOTS + 1; i++)
        vSameBucket.push_back(StoredEntry(IPv4(1, 2, 0, i + 1), T0, src));

    struct Case {
        const char* pszWhat;
        std::string strFile;
        const char* pszError;
    };
    // The expected texts also fix the order of the checks: the checksum comes before the magic,
    // and the magic before the contents. Each text is searched for as a substring. Entry indexes
    // count from 0, so with two entries index 2 is already one too far.
    const Case cases[] = {
        {"a flipped byte", strFlipped, "CAddrman::Read() : checksum mismatch; data corrupted"},
        {"cut short", strGood.substr(0, strGood.size() - 100), "CAddrman::Read() : checksum mismatch; data corrupted"},
        {"the other network", PeersFile(Snapshot(source), TESTNET_MESSAGE_START),
         "CAddrman::Read() : invalid network magic number"},
        {"empty", "", "CAddrman::Read() 2 : I/O error or stream data corrupted"},
        {"20 bytes", std::string(20, 'x'), "CAddrman::Read() 2 : I/O error or stream data corrupted"},
        {"checksum only", std::string(hashEmpty.begin(), hashEmpty.end()),
         "CAddrman::Read() : I/O error or stream data corrupted"},
        {"truncated data", PeersFile(strTruncatedStored), "CAddrman::Read() : I/O error or stream data corrupted"},
        {"more records announced", stored(StoredManager(vchKey, vTwo, {}, {}, 256, 0, 3)),
         "CAddrman::Read() : I/O error or stream data corrupted"},
        {"index past the entries", stored(StoredManager(vchKey, vTwo, {}, {{0}, {2}})),
         "CAddrman::Read() : inconsistent data: new bucket 1 names entry 2 of 2"},
        {"negative index", stored(StoredManager(vchKey, vTwo, {}, {{-1}})),
         "CAddrman::Read() : inconsistent data: new bucket 0 names entry -1 of 2"},
        {"duplicate address", stored(StoredManager(vchKey, {vTwo[0], vTwo[0]}, {})),
         "CAddrman::Read() : inconsistent data: duplicate address 1.2.3.4"},
        {"new and tried twice", stored(StoredManager(vchKey, {vTwo[0]}, {vTwo[0]})),
         "CAddrman::Read() : inconsistent data: duplicate address 1.2.3.4"},
        {"31-byte key", stored(StoredManager(std::vector<unsigned char>(31, 7), vTwo, {})),
         "CAddrman::Read() : inconsistent data: bucket key of 31 bytes"},
        {"unroutable", stored(StoredManager(vchKey, {StoredEntry(IPv4(10, 0, 0, 1), T0, src)}, {})),
         "CAddrman::Read() : inconsistent data: unroutable address 10.0.0.1:17020"},
        {"bucket over its slots", stored(StoredManager(vchKey, vTwo, {}, vFullList)),
         "CAddrman::Read() : inconsistent data: new bucket 0 lists 65 entries"},
        {"own-source bucket over its slots", stored(StoredManager(vchKey, vSameBucket, {}, {}, 10)),
         "CAddrman::Read() : inconsistent data: new bucket "},
        {"negative count", stored(StoredManager(vchKey, {}, {}, {}, 256, -1, COUNT_OF_RECORDS, -5)),
         "CAddrman::Read() : inconsistent data: negative entry count (0 new, -5 tried)"},
        {"trailing bytes", PeersFile(Snapshot(source) + "xyz"),
         "CAddrman::Read() : inconsistent data: 3 bytes after the bucket lists"},
    };

    // The victim holds an entry of its own, so a Read that cleared or partly filled it before
    // failing would change its snapshot. It is reused for all cases, which also shows that
    // refusals do not add up to damage.
    TestAddrMan victim;
    ASSERT_TRUE(victim.Add(PeerAddress(IPv4(9, 9, 9, 9), T0), src));
    const std::string strVictim = Snapshot(victim);
    for (const Case& c : cases) {
        WriteFile(PeersPath(), c.strFile);
        // Only log text written after this point is searched. Several cases expect the same
        // message, and an earlier one would otherwise satisfy a later case.
        const size_t nMark = ReadFile(LogPath()).size();
        EXPECT_FALSE(CAddrDB().Read(victim)) << c.pszWhat;
        EXPECT_NE(ReadFile(LogPath()).substr(nMark).find(std::string("ERROR: ") + c.pszError), std::string::npos)
            << c.pszWhat << ": " << ReadFile(LogPath()).substr(nMark);
        EXPECT_TRUE(Snapshot(victim) == strVictim) << c.pszWhat;
        EXPECT_EQ(victim.Check(), "");
    }

    std::filesystem::remove(PeersPath());
    EXPECT_FALSE(CAddrDB().Read(victim));
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: CAddrman::Read() : open failed\n"), std::string::npos);
    EXPECT_TRUE(Snapshot(victim) == strVictim);
}

TEST_F(PeersFileTest, OtherBucketCountPlacesEntriesByTheirOwnSource)
{
    TestAddrMan am;
    const std::vector<unsigned char> vchKey = am.Key();
    std::vector<CAddrInfo> vNew;
    for (int i = 0; i < 30; i++)
        vNew.push_back(StoredEntry(IPv4(20 + i, 1, 1, 1), T0, IPv4(40 + i % 3, 1, 1, 1)));
    // Three lists whose indexes (even bad ones) are read and ignored.
    WriteFile(PeersPath(), PeersFile(Bytes(StoredManager(vchKey, vNew, {}, {{0, 1}, {99}, {-4}}, 3))));
    // With 3 buckets in the file instead of 256, the lists are skipped. Under 256 buckets the
    // indexes 99 and -4 would make Read refuse the file, as 2 and -1 do in the test above.
    ASSERT_TRUE(CAddrDB().Read(am));
    EXPECT_EQ(am.Check(), "");
    ASSERT_EQ(am.size(), 30);
    for (const CAddrInfo& info : vNew) {
        EXPECT_EQ(am.Info(info).nRefCount, 1);
        // The one bucket must be the one computed from the entry's recorded source and the key in
        // the file; the lists would have put entries 0 and 1 together in bucket 0.
        EXPECT_EQ(am.NewBucketsOf(info), std::set<int>{info.GetNewBucket(vchKey)}) << info.ToString();
    }
}

TEST_F(PeersFileTest, TriedRecordsBeyondAFullBucketAreDropped)
{
    TestAddrMan am;
    const std::vector<unsigned char> vchKey = am.Key();
    // 65 tried records of one tried bucket under the key.
    std::map<int, std::vector<CAddrInfo>> mapByBucket;
    std::vector<CAddrInfo> vTried;
    // Records are sorted by tried bucket until some bucket has one more than its slots. The bound
    // of 5000 turns a bucket function that never fills one into a failure instead of an endless
    // loop.
    for (int i = 0; vTried.empty(); i++) {
        ASSERT_LT(i, 5000);
        const CAddrInfo info = StoredEntry(IPv4(1, 2, i / 250, i % 250 + 1), T0, IPv4(5, 6, 7, 8));
        std::vector<CAddrInfo>& v = mapByBucket[info.GetTriedBucket(vchKey)];
        v.push_back(info);
        if (v.size() == TRIED_BUCKET_SLOTS + 1)
            vTried = v;
    }
    WriteFile(PeersPath(), PeersFile(Bytes(StoredManager(vchKey, {}, vTried))));
    ASSERT_TRUE(CAddrDB().Read(am));
    EXPECT_EQ(am.Check(), "");
    EXPECT_EQ(am.TriedCount(), TRIED_BUCKET_SLOTS);
    // The total equals the tried count, so the surplus record was not moved to the new table
    // either.
    EXPECT_EQ(am.size(), TRIED_BUCKET_SLOTS);
    // Records are taken in file order, so the last one is the one that finds the bucket full.
    EXPECT_FALSE(am.Has(vTried.back()));
}

TEST_F(PeersFileTest, EntriesWithoutABucketAreNotWritten)
{
    // Two new entries loaded, only one of them in a bucket.
    TestAddrMan am;
    const CNetAddr src = IPv4(5, 6, 7, 8);
    const std::vector<CAddrInfo> vTwo = {StoredEntry(IPv4(1, 2, 3, 4), T0, src), StoredEntry(IPv4(1, 2, 3, 5), T0, src)};
    WriteFile(PeersPath(), PeersFile(Bytes(StoredManager(am.Key(), vTwo, {}, {{}, {1}}))));
    ASSERT_TRUE(CAddrDB().Read(am));
    ASSERT_EQ(am.size(), 2);
    // Entry 0 is in no list: it is loaded and counted in size(), but no bucket refers to it.
    EXPECT_EQ(am.Info(vTwo[0]).nRefCount, 0);
    EXPECT_EQ(am.Check(), "");

    // The file written counts the one record it holds, and reads back.
    ASSERT_TRUE(CAddrDB().Write(am));
    TestAddrMan back;
    ASSERT_TRUE(CAddrDB().Read(back));
    EXPECT_EQ(back.size(), 1);
    EXPECT_TRUE(back.Has(vTwo[1]));
    // Entry 1 comes back in bucket 1, where the lists put it, not in a bucket worked out from its
    // source.
    EXPECT_EQ(back.NewBucketsOf(vTwo[1]), std::set<int>{1});
}

TEST_F(PeersFileTest, FailedWritesLeaveNoTemporaryFile)
{
    TestAddrMan am;
    std::vector<CAddress> vAddr;
    for (int i = 0; i < 2000; i++)
        vAddr.push_back(PeerAddress(IPv4(20 + i / 100, i % 100 + 1, 1, 1), T0));
    ASSERT_TRUE(am.Add(vAddr, IPv4(5, 6, 7, 8)));
    ASSERT_GT(am.size(), 1500);
    TestAddrMan empty;
    // A small valid file is put in place first, so that the failed write has something to damage.
    ASSERT_TRUE(CAddrDB().Write(empty));
    const std::string strOld = ReadFile(PeersPath());

    // The file size limit stops the write half way (the log stays below it).
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Copying the saved limits keeps the hard limit, so the soft one can be raised again
    // afterwards without privileges.
    struct rlimit small = saved;
    // The limit applies to each file the process writes, the log included. It is therefore set
    // 8192 bytes above the log's present size, leaving room for the error line.
    small.rlim_cur = ReadFile(LogPath()).size() + 8192;
    // By default SIGXFSZ ends the process. While it is ignored, the write returns an error
    // instead, so this must come before the limit is lowered.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the handler are restored, so a
    // failing check cannot leave the later tests under the small limit.
    const bool fWritten = CAddrDB().Write(am);
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(fWritten);
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: CAddrman::Write() : I/O error\n"), std::string::npos);
    EXPECT_EQ(DataFiles(), std::set<std::string>{"peers.dat"});
    EXPECT_EQ(ReadFile(PeersPath()), strOld);

    // A directory in the way of the rename.
    std::filesystem::remove(PeersPath());
    // A file cannot be renamed over a directory, so the data is written in full and only the last
    // step fails. The expected name peers.dat below is this directory.
    std::filesystem::create_directories(PeersPath() / "occupied");
    EXPECT_FALSE(CAddrDB().Write(am));
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: CAddrman::Write() : Rename-into-place failed\n"), std::string::npos);
    EXPECT_EQ(DataFiles(), std::set<std::string>{"peers.dat"});
    std::filesystem::remove_all(PeersPath());
    // With the obstacle gone the same manager writes normally, so the failures before came from
    // the surroundings and left nothing behind that blocks a later write.
    ASSERT_TRUE(CAddrDB().Write(am));
}
