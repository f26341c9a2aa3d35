// Test helpers for the address manager: a manager whose tables a test can
// look into and adjust, and addresses built from numbers.
#ifndef LUMORA_TESTS_ADDRMAN_FIXTURE_H
#define LUMORA_TESTS_ADDRMAN_FIXTURE_H

#include "net/addrman.h"

#include "serialize/streams.h"
#include "util/version.h"

#include "util/log.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <climits>
#include <functional>
#include <set>
#include <string>
#include <vector>

// The IPv4 address a.b.c.d; no lookup.
inline CNetAddr IPv4(int a, int b, int c, int d)
{
    struct in_addr ip;
    ip.s_addr = htonl((static_cast<uint32_t>(a) << 24) | (b << 16) | (c << 8) | d);
    return CNetAddr(ip);
}

inline CAddress PeerAddress(const CNetAddr& ip, uint32_t nSeenTime, uint16_t nPort = 17020)
{
    CAddress addr(CService(ip, nPort), SERVICE_FULL_NODE);
    addr.nSeenTime = nSeenTime;
    return addr;
}

class TestAddrMan : public CAddrMan
{
public:
    int TriedCount() const
    {
        LOCK(cs_addrman);
        return nTriedCount;
    }
    int NewCount() const
    {
        LOCK(cs_addrman);
        return nNewCount;
    }
    std::vector<unsigned char> Key() const
    {
        LOCK(cs_addrman);
        return vchBucketKey;
    }
    // A copy of the entry for addr's address; nRandomIndex -1 when absent.
    CAddrInfo Info(const CNetAddr& addr)
    {
        LOCK(cs_addrman);
        CAddrInfo* pinfo = Find(addr);
        return pinfo ? *pinfo : CAddrInfo();
    }
    int IdOf(const CNetAddr& addr)
    {
        LOCK(cs_addrman);
        int nId = -1;
        Find(addr, &nId);
        return nId;
    }
    bool Has(const CNetAddr& addr) { return IdOf(addr) != -1; }
    // Changes the stored entry of addr's address.
    void Adjust(const CNetAddr& addr, const std::function<void(CAddrInfo&)>& fn)
    {
        LOCK(cs_addrman);
        CAddrInfo* pinfo = Find(addr);
        ASSERT_NE(pinfo, nullptr) << addr.ToString();
        fn(*pinfo);
    }
    std::set<int> NewBucket(int nBucket) const
    {
        LOCK(cs_addrman);
        return vvNew[nBucket];
    }
    std::vector<int> TriedBucket(int nBucket) const
    {
        LOCK(cs_addrman);
        return vvTriedBuckets[nBucket];
    }
    // The new buckets holding addr's entry.
    std::set<int> NewBucketsOf(const CNetAddr& addr)
    {
        const int nId = IdOf(addr);
        std::set<int> setBuckets;
        LOCK(cs_addrman);
        for (int n = 0; n < NEW_TABLE_BUCKETS; n++)
            if (vvNew[n].count(nId))
                setBuckets.insert(n);
        return setBuckets;
    }
    int NewBucketFor(const CAddress& addr, const CNetAddr& source) const
    {
        return CAddrInfo(addr, source).GetNewBucket(Key(), source);
    }
    int TriedBucketFor(const CAddress& addr) const { return CAddrInfo(addr, CNetAddr()).GetTriedBucket(Key()); }
    // The address of the entry with id nId.
    CAddress AddressOfId(int nId) const
    {
        LOCK(cs_addrman);
        return mapInfo.at(nId);
    }
};

// A count argument of StoredManager meaning "the number of records given".
constexpr int COUNT_OF_RECORDS = INT_MIN;

// The stored form of a manager (what follows the magic in a peers file):
// format 0, the key, the counts (those of the vectors unless given), the
// bucket count, the records, then nLists bucket lists (vBuckets, padded with
// empty lists; nLists -1 means one per bucket).
inline CDataStream StoredManager(const std::vector<unsigned char>& vchKey, const std::vector<CAddrInfo>& vNew,
                                 const std::vector<CAddrInfo>& vTried,
                                 const std::vector<std::vector<int>>& vBuckets = {}, int nBuckets = NEW_TABLE_BUCKETS,
                                 int nLists = -1, int nNewCount = COUNT_OF_RECORDS,
                                 int nTriedCount = COUNT_OF_RECORDS)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << static_cast<unsigned char>(0) << vchKey;
    ss << (nNewCount == COUNT_OF_RECORDS ? static_cast<int>(vNew.size()) : nNewCount);
    ss << (nTriedCount == COUNT_OF_RECORDS ? static_cast<int>(vTried.size()) : nTriedCount);
    ss << nBuckets;
    for (const CAddrInfo& info : vNew)
        ss << info;
    for (const CAddrInfo& info : vTried)
        ss << info;
    const int nWrite = nLists < 0 ? nBuckets : nLists;
    for (int n = 0; n < nWrite; n++) {
        const std::vector<int> vList = n < static_cast<int>(vBuckets.size()) ? vBuckets[n] : std::vector<int>();
        ss << static_cast<int>(vList.size());
        for (int nIndex : vList)
            ss << nIndex;
    }
    return ss;
}

inline CAddrInfo StoredEntry(const CNetAddr& ip, uint32_t nSeenTime, const CNetAddr& source)
{
    CAddrInfo info(PeerAddress(ip, nSeenTime), source);
    return info;
}

// Fails the current test with the fault when the manager is inconsistent.
#define EXPECT_CONSISTENT(addrman) EXPECT_EQ((addrman).Check(), "")

#endif // LUMORA_TESTS_ADDRMAN_FIXTURE_H
