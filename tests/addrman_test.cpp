// The address manager: adding (routability, time penalty, service bits, the
// halving chance of each further new bucket), promotion to the tried table
// and eviction among sampled entries, making room in a full new bucket,
// terrible entries and chances, GetAddr's share and cap, Select's bias and its
// bounded number of draws, bucket reach, and the consistency check after the
// steps.
#include "addrman_fixture.h"
#include "debug_log_fixture.h"
#include "scripted_random.h"

#include "util/time.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t T0 = 1700000000;
constexpr int64_t DAY = 86400;

class AddrManTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        SetMockTime(T0);
    }

    const CNetAddr src = IPv4(5, 6, 7, 8);
};

} // namespace

TEST_F(AddrManTest, AddRefusesUnroutableAppliesPenaltyAndLogs)
{
    TestAddrMan am;
    const CNetAddr ip = IPv4(1, 2, 3, 4);

    EXPECT_FALSE(am.Add(PeerAddress(IPv4(10, 0, 0, 1), T0), src));
    EXPECT_FALSE(am.Add(PeerAddress(IPv4(127, 0, 0, 1), T0), src));
    EXPECT_EQ(am.size(), 0);

    EXPECT_TRUE(am.Add(PeerAddress(ip, T0), src, 7200));
    EXPECT_EQ(am.Info(ip).nSeenTime, T0 - 7200);
    EXPECT_EQ(am.NewCount(), 1);
    EXPECT_EQ(am.TriedCount(), 0);
    EXPECT_CONSISTENT(am);

    // Known already: not new, and the entry keeps its own port.
    EXPECT_FALSE(am.Add(PeerAddress(ip, T0), src, 7200));
    CAddress other = PeerAddress(ip, T0, 1234);
    other.nServiceFlags = 4;
    EXPECT_FALSE(am.Add(other, src));
    EXPECT_EQ(am.Info(ip).GetPort(), 17020);
    EXPECT_EQ(am.Info(ip).nServiceFlags, SERVICE_FULL_NODE | 4);
    EXPECT_EQ(am.size(), 1);

    // A penalty larger than the time stores 0.
    EXPECT_TRUE(am.Add(PeerAddress(IPv4(1, 2, 3, 5), 1000), src, 7200));
    EXPECT_EQ(am.Info(IPv4(1, 2, 3, 5)).nSeenTime, 0u);

    EXPECT_TRUE(am.Add({PeerAddress(IPv4(1, 2, 3, 6), T0), PeerAddress(IPv4(10, 0, 0, 2), T0),
                        PeerAddress(IPv4(1, 2, 3, 7), T0)},
                       src));
    EXPECT_FALSE(am.Add(std::vector<CAddress>{PeerAddress(IPv4(192, 168, 1, 1), T0)}, src));
    EXPECT_EQ(am.size(), 4);
    EXPECT_CONSISTENT(am);

    EXPECT_EQ(ReadFile(LogPath()), "Added 1.2.3.4:17020 from 5.6.7.8: 0 tried, 1 new\n"
                                   "Added 1.2.3.5:17020 from 5.6.7.8: 0 tried, 2 new\n"
                                   "Added 2 addresses from 5.6.7.8: 0 tried, 4 new\n");
}

TEST_F(AddrManTest, EachFurtherNewBucketIsHalfAsLikely)
{
    TestAddrMan am;
    ScriptedRandom rnd;
    const CNetAddr ip = IPv4(1, 2, 3, 4);
    uint32_t nTime = T0 - 1000;
    ASSERT_TRUE(am.Add(PeerAddress(ip, nTime), src));

    // Sources whose groups lead this address to other new buckets.
    std::set<int> setUsed = {am.NewBucketFor(PeerAddress(ip, nTime), src)};
    std::vector<CNetAddr> vSources;
    for (int i = 1; vSources.size() < 4; i++) {
        const CNetAddr source = IPv4(i, 9, 0, 1);
        if (setUsed.insert(am.NewBucketFor(PeerAddress(ip, nTime), source)).second)
            vSources.push_back(source);
    }

    // Offered again with a slightly newer time (within the update interval,
    // so the stored time stays and the offer counts as news).
    auto offer = [&](const CNetAddr& source, uint64_t nDraw) {
        rnd.Push({nDraw});
        nTime += 10;
        EXPECT_FALSE(am.Add(PeerAddress(ip, nTime), source));
        EXPECT_CONSISTENT(am);
        return am.Info(ip).nRefCount;
    };

    EXPECT_EQ(offer(src, 0), 1); // the same source: the same bucket
    EXPECT_EQ(offer(vSources[0], 1), 1); // 1 of 2 refused
    EXPECT_EQ(offer(vSources[0], 2), 2); // 0 of 2 accepted
    EXPECT_EQ(offer(vSources[1], 1), 2);
    EXPECT_EQ(offer(vSources[1], 3), 2);
    EXPECT_EQ(offer(vSources[1], 4), 3); // 0 of 4
    EXPECT_EQ(offer(vSources[2], 7), 3);
    EXPECT_EQ(offer(vSources[2], 8), 4); // 0 of 8
    EXPECT_EQ(offer(vSources[3], 0), 4); // never a fifth: no draw is even taken
    EXPECT_EQ(rnd.Left(), 1u);
    EXPECT_EQ(am.NewBucketsOf(ip).size(), 4u);
    EXPECT_EQ(am.NewCount(), 1);
}

TEST_F(AddrManTest, GoodAttemptAndConnected)
{
    TestAddrMan am;
    const CNetAddr ip = IPv4(1, 2, 3, 4);
    const CService service(ip, 17020);
    ASSERT_TRUE(am.Add(PeerAddress(ip, T0 - 100), src));
    const size_t nLogStart = ReadFile(LogPath()).size();

    am.Good(CService(ip, 1234), T0); // another port: nothing
    am.Attempt(CService(ip, 1234), T0);
    EXPECT_EQ(am.Info(ip).nLastSuccessTime, 0);
    EXPECT_EQ(am.Info(ip).nAttemptCount, 0);
    EXPECT_EQ(am.TriedCount(), 0);

    am.Attempt(service, T0 - 50);
    am.Attempt(service, T0 - 40);
    EXPECT_EQ(am.Info(ip).nAttemptCount, 2);
    EXPECT_EQ(am.Info(ip).nLastTryTime, T0 - 40);

    am.Good(service, T0);
    CAddrInfo info = am.Info(ip);
    EXPECT_TRUE(info.fInTriedTable);
    EXPECT_EQ(info.nRefCount, 0);
    EXPECT_EQ(info.nAttemptCount, 0);
    EXPECT_EQ(info.nLastSuccessTime, T0);
    EXPECT_EQ(info.nSeenTime, T0);
    EXPECT_EQ(am.TriedCount(), 1);
    EXPECT_EQ(am.NewCount(), 0);
    EXPECT_TRUE(am.NewBucketsOf(ip).empty());
    EXPECT_CONSISTENT(am);
    am.Good(service, T0 + 5); // already tried: statistics only
    EXPECT_EQ(am.Info(ip).nLastSuccessTime, T0 + 5);
    EXPECT_EQ(ReadFile(LogPath()).substr(nLogStart), "Moving 1.2.3.4:17020 to tried\n");

    // Offered again: a tried entry takes no new bucket.
    EXPECT_FALSE(am.Add(PeerAddress(ip, T0 + 100), IPv4(9, 9, 9, 9)));
    EXPECT_EQ(am.TriedCount(), 1);
    EXPECT_CONSISTENT(am);

    am.Connected(service, T0 + 5 + 600); // 10 minutes: too fresh to update
    EXPECT_EQ(am.Info(ip).nSeenTime, T0 + 5);
    am.Connected(CService(ip, 1234), T0 + 5 + 1800);
    EXPECT_EQ(am.Info(ip).nSeenTime, T0 + 5);
    am.Connected(service, T0 + 5 + 1800);
    EXPECT_EQ(am.Info(ip).nSeenTime, T0 + 5 + 1800);

    // The attempt count saturates instead of overflowing.
    am.Adjust(ip, [](CAddrInfo& i) { i.nAttemptCount = INT_MAX; });
    am.Attempt(service, T0 + 6);
    EXPECT_EQ(am.Info(ip).nAttemptCount, INT_MAX);
}

TEST_F(AddrManTest, FullTriedBucketEvictsTheOldestOfFourSamples)
{
    TestAddrMan am;
    // One address group reaches 4 tried buckets; fill until the next address
    // of the group would go to a full one.
    CAddress candidate;
    int nFull = -1;
    for (int i = 0; nFull < 0; i++) {
        ASSERT_LT(i, 3000);
        const CAddress addr = PeerAddress(IPv4(1, 2, i / 200, i % 200 + 1), T0 - 100);
        const int nBucket = am.TriedBucketFor(addr);
        if (am.TriedBucket(nBucket).size() == TRIED_BUCKET_SLOTS) {
            candidate = addr;
            nFull = nBucket;
            break;
        }
        ASSERT_TRUE(am.Add(addr, IPv4(i % 100 + 20, 50, 0, 1)));
        am.Good(addr, T0 - 100000 + i);
        EXPECT_CONSISTENT(am);
    }
    EXPECT_CONSISTENT(am);
    ASSERT_TRUE(am.Add(candidate, IPv4(7, 7, 7, 7)));

    // With draws of 0 the samples are positions 0..3: position 2 has the
    // oldest success among them, position 10 the oldest of the bucket.
    const std::vector<int> vBefore = am.TriedBucket(nFull);
    const CAddress addrSampledOldest = am.AddressOfId(vBefore[2]);
    const CAddress addrOldest = am.AddressOfId(vBefore[10]);
    am.Adjust(addrSampledOldest, [](CAddrInfo& i) { i.nLastSuccessTime = T0 - 500000; });
    am.Adjust(addrOldest, [](CAddrInfo& i) { i.nLastSuccessTime = T0 - 900000; });
    const int nTried = am.TriedCount();
    const int nNew = am.NewCount();

    ScriptedRandom rnd;
    rnd.Push({0, 0, 0, 0, 0}); // the new-bucket search start, then the four samples
    am.Good(candidate, T0);
    EXPECT_EQ(rnd.Left(), 0u);

    const std::vector<int> vAfter = am.TriedBucket(nFull);
    EXPECT_EQ(vAfter[2], am.IdOf(candidate));
    EXPECT_TRUE(am.Info(candidate).fInTriedTable);
    const CAddrInfo evicted = am.Info(addrSampledOldest);
    EXPECT_FALSE(evicted.fInTriedTable);
    EXPECT_EQ(evicted.nRefCount, 1);
    EXPECT_EQ(am.NewBucketsOf(addrSampledOldest).size(), 1u);
    EXPECT_TRUE(am.Info(addrOldest).fInTriedTable);
    EXPECT_EQ(am.TriedCount(), nTried);
    EXPECT_EQ(am.NewCount(), nNew);
    EXPECT_CONSISTENT(am);
}

TEST_F(AddrManTest, FullNewBucketGivesUpTerribleThenOldestSampled)
{
    TestAddrMan am;
    // One address group from one source: one new bucket.
    auto addrOf = [](int i) { return PeerAddress(IPv4(1, 2, 0, i + 1), T0 - 100 - i); };
    for (int i = 0; i < NEW_BUCKET_SLOTS; i++) {
        ASSERT_TRUE(am.Add(addrOf(i), src));
        EXPECT_CONSISTENT(am);
    }
    const int nBucket = am.NewBucketFor(addrOf(0), src);
    ASSERT_EQ(am.NewBucket(nBucket).size(), static_cast<size_t>(NEW_BUCKET_SLOTS));
    EXPECT_CONSISTENT(am);

    // Terrible entries go first, in id order.
    for (int i : {20, 10})
        am.Adjust(addrOf(i), [](CAddrInfo& info) { info.nSeenTime = T0 - 31 * DAY; });
    ASSERT_TRUE(am.Add(addrOf(64), src));
    EXPECT_FALSE(am.Has(addrOf(10)));
    EXPECT_TRUE(am.Has(addrOf(20)));
    ASSERT_TRUE(am.Add(addrOf(65), src));
    EXPECT_FALSE(am.Has(addrOf(20)));
    EXPECT_EQ(am.size(), NEW_BUCKET_SLOTS);
    EXPECT_CONSISTENT(am);
    for (const CAddress& addr : am.GetAddr())
        EXPECT_TRUE(addr != addrOf(10) && addr != addrOf(20));

    // None terrible: the oldest seen among the drawn positions 5, 9, 9, 20.
    const std::set<int> setBucket = am.NewBucket(nBucket);
    const std::vector<int> vIds(setBucket.begin(), setBucket.end());
    const CAddress addrPos0 = am.AddressOfId(vIds[0]);
    const CAddress addrPos9 = am.AddressOfId(vIds[9]);
    am.Adjust(am.AddressOfId(vIds[5]), [](CAddrInfo& i) { i.nSeenTime = T0 - 4000; });
    am.Adjust(addrPos9, [](CAddrInfo& i) { i.nSeenTime = T0 - 5000; });
    am.Adjust(am.AddressOfId(vIds[20]), [](CAddrInfo& i) { i.nSeenTime = T0 - 3000; });
    am.Adjust(addrPos0, [](CAddrInfo& i) { i.nSeenTime = T0 - 9000; });
    ScriptedRandom rnd;
    rnd.Push({5, 9, 9, 20});
    ASSERT_TRUE(am.Add(addrOf(66), src));
    EXPECT_EQ(rnd.Left(), 0u);
    EXPECT_FALSE(am.Has(addrPos9));
    EXPECT_TRUE(am.Has(addrPos0));
    EXPECT_EQ(am.size(), NEW_BUCKET_SLOTS);
    EXPECT_CONSISTENT(am);
}

TEST(AddrInfoTest, TerribleRules)
{
    const int64_t now = T0;
    struct Case {
        const char* pszWhat;
        int64_t nLastTry;
        int64_t nSeen;
        int64_t nLastSuccess;
        int nAttempts;
        bool fTerrible;
    };
    const Case cases[] = {
        {"fresh", 0, now - 100, 0, 0, false},
        {"tried within a minute, never seen", now - 30, 0, 0, 9, false},
        {"seen in the future", 0, now + 601, 0, 0, true},
        {"seen 10 minutes ahead", 0, now + 600, 0, 0, false},
        {"never seen", 0, 0, 0, 0, true},
        {"seen 31 days ago", 0, now - 31 * DAY, 0, 0, true},
        {"seen 30 days ago", 0, now - 30 * DAY, 0, 0, false},
        {"3 attempts, never connected", 0, now - 100, 0, 3, true},
        {"2 attempts, never connected", 0, now - 100, 0, 2, false},
        {"10 failures, last success 8 days ago", 0, now - 100, now - 8 * DAY, 10, true},
        {"9 failures, last success 8 days ago", 0, now - 100, now - 8 * DAY, 9, false},
        {"10 failures, last success 6 days ago", 0, now - 100, now - 6 * DAY, 10, false},
        {"stored success time at the i64 minimum", 0, now - 100, INT64_MIN, 10, true},
    };
    for (const Case& c : cases) {
        CAddrInfo info(PeerAddress(IPv4(1, 2, 3, 4), 0), CNetAddr());
        info.nLastTryTime = c.nLastTry;
        info.nSeenTime = static_cast<uint32_t>(c.nSeen);
        info.nLastSuccessTime = c.nLastSuccess;
        info.nAttemptCount = c.nAttempts;
        EXPECT_EQ(info.IsTerrible(now), c.fTerrible) << c.pszWhat;
    }
}

TEST(AddrInfoTest, Chance)
{
    const int64_t now = T0;
    struct Case {
        int64_t nSeenAgo;
        int64_t nTriedAgo; // -1: never
        int nAttempts;
        double fChance;
    };
    const Case cases[] = {
        {0, -1, 0, 1.0},
        {600, -1, 0, 0.5},
        {-1000, -1, 0, 1.0}, // seen in the future counts as now
        {0, 300, 0, 0.01},
        {0, 600, 0, 1.0},
        {0, -1, 2, 1.0 / 2.25},
        {0, -1, -5, 1.0},
        {0, -1, INT_MAX, 0.0}, // one power: no loop of 2^31 divisions
    };
    for (const Case& c : cases) {
        CAddrInfo info(PeerAddress(IPv4(1, 2, 3, 4), static_cast<uint32_t>(now - c.nSeenAgo)), CNetAddr());
        info.nLastTryTime = c.nTriedAgo < 0 ? 0 : now - c.nTriedAgo;
        info.nAttemptCount = c.nAttempts;
        EXPECT_NEAR(info.GetChance(now), c.fChance, 1e-12) << c.nSeenAgo << " " << c.nTriedAgo << " " << c.nAttempts;
    }
}

TEST_F(AddrManTest, GetAddrShareAndCap)
{
    TestAddrMan am;
    for (int i = 0; i < 4; i++)
        ASSERT_TRUE(am.Add(PeerAddress(IPv4(1, i + 1, 0, 1), T0), src));
    EXPECT_TRUE(am.GetAddr().empty());
    for (int i = 4; i < 100; i++)
        ASSERT_TRUE(am.Add(PeerAddress(IPv4(1, i + 1, 0, 1), T0), src));
    ASSERT_EQ(am.size(), 100);
    const std::vector<CAddress> vAddr = am.GetAddr();
    EXPECT_EQ(vAddr.size(), 23u);
    EXPECT_EQ(std::set<CAddress>(vAddr.begin(), vAddr.end()).size(), 23u);
    EXPECT_CONSISTENT(am); // the partial shuffle keeps every random position

    // 20,000 entries (loaded without buckets, so the tables hold them all).
    std::vector<CAddrInfo> vNew;
    for (int i = 0; i < 20000; i++)
        vNew.push_back(StoredEntry(IPv4(20 + i / 250, i % 250 + 1, 0, 1), T0, src));
    CDataStream ss = StoredManager(am.Key(), vNew, {});
    TestAddrMan big;
    ss >> big;
    ASSERT_EQ(big.size(), 20000);
    EXPECT_EQ(big.GetAddr().size(), 2500u);
}

TEST_F(AddrManTest, SelectFollowsTheBiasBetweenTables)
{
    TestAddrMan am;
    EXPECT_FALSE(am.Select().IsValid()); // empty: the default address
    std::vector<CAddress> vAddr;
    for (int i = 0; i < 20; i++) {
        vAddr.push_back(PeerAddress(IPv4(1, i + 1, 0, 1), T0));
        ASSERT_TRUE(am.Add(vAddr.back(), src));
    }
    auto picksTried = [&](int nBias) {
        const CAddress addr = am.Select(nBias);
        EXPECT_TRUE(addr.IsValid());
        return am.Info(addr).fInTriedTable;
    };

    for (int nBias : {0, 1, 50, 99, 100})
        for (int n = 0; n < 10; n++)
            EXPECT_FALSE(picksTried(nBias)) << nBias; // no tried entry

    for (int i = 0; i < 10; i++)
        am.Good(vAddr[i], T0);
    ASSERT_EQ(am.TriedCount(), 10);
    for (int n = 0; n < 30; n++) {
        EXPECT_TRUE(picksTried(0));
        EXPECT_FALSE(picksTried(100));
    }

    for (int i = 10; i < 20; i++)
        am.Good(vAddr[i], T0);
    ASSERT_EQ(am.NewCount(), 0);
    for (int nBias : {1, 50, 99})
        for (int n = 0; n < 10; n++)
            EXPECT_TRUE(picksTried(nBias)) << nBias; // no new entry
    EXPECT_CONSISTENT(am);
}

TEST_F(AddrManTest, SelectEndsAfterBoundedDraws)
{
    // A fresh entry has chance 1: one draw.
    TestAddrMan fresh;
    ASSERT_TRUE(fresh.Add(PeerAddress(IPv4(1, 2, 3, 4), T0), src));
    int nDraws = 0;
    EXPECT_EQ(fresh.Select(50, &nDraws).ToStringIP(), "1.2.3.4");
    EXPECT_EQ(nDraws, 1);

    // Entries whose chance is 0: the last candidate after the fixed misses.
    TestAddrMan hopeless;
    for (int i = 0; i < 3; i++) {
        const CAddress addr = PeerAddress(IPv4(1, i + 1, 3, 4), T0);
        ASSERT_TRUE(hopeless.Add(addr, src));
        hopeless.Adjust(addr, [](CAddrInfo& info) { info.nAttemptCount = INT_MAX; });
    }
    const CAddress chosen = hopeless.Select(50, &nDraws);
    EXPECT_TRUE(hopeless.Has(chosen));
    EXPECT_EQ(nDraws, SELECT_MAX_MISSES);

    // New entries that no bucket holds cannot be drawn: the default address,
    // or a tried entry whatever the bias.
    std::vector<CAddrInfo> vNew = {StoredEntry(IPv4(1, 2, 3, 4), T0, src), StoredEntry(IPv4(1, 3, 3, 4), T0, src)};
    std::vector<CAddrInfo> vTried = {StoredEntry(IPv4(2, 2, 3, 4), T0, src)};
    for (bool fWithTried : {false, true}) {
        TestAddrMan loaded;
        CDataStream ss = StoredManager(loaded.Key(), vNew, fWithTried ? vTried : std::vector<CAddrInfo>());
        ss >> loaded;
        ASSERT_EQ(loaded.size(), fWithTried ? 3 : 2);
        const CAddress addr = loaded.Select(100, &nDraws);
        if (fWithTried) {
            EXPECT_EQ(addr.ToStringIP(), "2.2.3.4");
        } else {
            EXPECT_FALSE(addr.IsValid());
            EXPECT_EQ(nDraws, 0);
        }
        EXPECT_EQ(loaded.GetAddr().size(), 0u); // 23 % of 2 or 3
        EXPECT_CONSISTENT(loaded);
    }
}

TEST_F(AddrManTest, BucketReach)
{
    TestAddrMan am;
    const std::vector<unsigned char> vchKey = am.Key();

    // One source group reaches at most 32 new buckets, whatever the addresses
    // (fewer when two of its 32 hashes meet in one bucket).
    std::set<int> setNew;
    for (int i = 0; i < 3000; i++)
        setNew.insert(StoredEntry(IPv4(20 + i % 200, 1 + i / 200, 1, 1), T0, src).GetNewBucket(vchKey));
    EXPECT_LE(setNew.size(), static_cast<size_t>(NEW_BUCKETS_PER_SOURCE_GROUP));
    EXPECT_GE(setNew.size(), 24u);

    // One address group reaches at most 4 tried buckets.
    std::set<int> setTried;
    for (int i = 0; i < 1000; i++)
        setTried.insert(StoredEntry(IPv4(1, 2, i / 250, i % 250 + 1), T0, src).GetTriedBucket(vchKey));
    EXPECT_LE(setTried.size(), static_cast<size_t>(TRIED_BUCKETS_PER_GROUP));
    EXPECT_GE(setTried.size(), 2u);
    // Addresses of many groups from many sources spread over the whole tables.
    std::set<int> setAllNew, setAllTried;
    for (int i = 0; i < 5000; i++) {
        const CAddrInfo info = StoredEntry(IPv4(20 + i % 200, 1 + i / 200, 1, 1), T0, IPv4(30 + i % 150, i % 7, 1, 1));
        setAllNew.insert(info.GetNewBucket(vchKey));
        setAllTried.insert(info.GetTriedBucket(vchKey));
    }
    EXPECT_EQ(setAllNew.size(), static_cast<size_t>(NEW_TABLE_BUCKETS));
    EXPECT_EQ(setAllTried.size(), static_cast<size_t>(TRIED_TABLE_BUCKETS));

    // The key decides: another manager spreads the same addresses differently.
    TestAddrMan other;
    int nDiffer = 0;
    for (int i = 0; i < 50; i++) {
        const CAddrInfo info = StoredEntry(IPv4(1, i + 1, 1, 1), T0, src);
        nDiffer += info.GetNewBucket(vchKey) != info.GetNewBucket(other.Key());
    }
    EXPECT_GT(nDiffer, 25);
}

TEST_F(AddrManTest, OperationsFromSeveralThreads)
{
    // Under ThreadSanitizer this fails on any access outside cs_addrman.
    TestAddrMan am;
    std::thread adder([&] {
        for (int n = 0; n < 40; n++) {
            std::vector<CAddress> vAddr;
            for (int i = 0; i < 20; i++)
                vAddr.push_back(PeerAddress(IPv4(20 + n, i + 1, 1, 1), T0 - i));
            am.Add(vAddr, IPv4(30 + n, 1, 1, 1));
        }
    });
    std::thread user([&] {
        for (int n = 0; n < 200; n++) {
            const CAddress addr = am.Select(n % 100);
            if (addr.IsValid()) {
                am.Attempt(addr, T0);
                if (n % 3 == 0)
                    am.Good(addr, T0);
                am.Connected(addr, T0 + 2000);
            }
            (void)am.GetAddr();
        }
    });
    for (int n = 0; n < 50; n++) {
        CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ss << am;
        EXPECT_EQ(am.Check(), "");
    }
    adder.join();
    user.join();
    EXPECT_EQ(am.Check(), "");
    EXPECT_EQ(am.size(), 800);
}
