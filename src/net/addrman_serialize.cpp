// The address manager's stored form (the body of "peers.dat"), its loader and
// the consistency check.
#include "net/addrman.h"

#include "util/log.h"

#include <map>
#include <utility>

// Writes the manager as one byte stream and rebuilds it from that stream. The order is a format
// byte, the bucket key, the counts, the new records, the tried records and then one list per new
// bucket, and Load reads it back in exactly that order. Unserialize runs Load on a separate
// manager, has Check_ confirm the cross-references between the tables, and only then swaps the
// contents in. Bucket lists refer to new entries by their position among the written records, so
// record order is part of the format.
void CAddrMan::Serialize(CDataStream& s, int nType, int nVersion) const
{
    LOCK(cs_addrman);

    // Only entries in a bucket are written; the counts say how many follow.
    int nNewWritten = 0;
    int nTriedWritten = 0;
    // The counts precede the records in the stream, so they need a pass of their own. Its
    // conditions must stay the same as those of the two writing loops below, or the loader would
    // read too many or too few records.
    for (const auto& [nId, info] : mapInfo) {
        if (info.fInTriedTable)
            nTriedWritten++;
        else if (info.nRefCount > 0)
            nNewWritten++;
    }

    const unsigned char nFormat = 0;
    ::Serialize(s, nFormat, nType, nVersion);
    ::Serialize(s, vchBucketKey, nType, nVersion);
    ::Serialize(s, nNewWritten, nType, nVersion);
    ::Serialize(s, nTriedWritten, nType, nVersion);
    ::Serialize(s, static_cast<int>(NEW_TABLE_BUCKETS), nType, nVersion);

    // New entries numbered in writing order, for the bucket lists.
    std::map<int, int> mapUnkIds;
    int nIds = 0;
    for (const auto& [nId, info] : mapInfo) {
        if (!info.fInTriedTable && info.nRefCount > 0) {
            // The loader gives new entries the ids 0, 1, 2 in reading order, so this number is the
            // id after loading. With new ids 3 and 9 and tried id 7, entry 3 is written as 0 and
            // entry 9 as 1.
            mapUnkIds[nId] = nIds++;
            ::Serialize(s, info, nType, nVersion);
        }
    }
    // Tried entries get no bucket list: the loader works out their bucket again from the key and
    // the record.
    for (const auto& [nId, info] : mapInfo) {
        if (info.fInTriedTable)
            ::Serialize(s, info, nType, nVersion);
    }
    // Every id in a bucket has a positive nRefCount and so was numbered above. Were that broken,
    // operator[] would quietly add a 0 and the list would name the first record.
    for (const std::set<int>& vNew : vvNew) {
        ::Serialize(s, static_cast<int>(vNew.size()), nType, nVersion);
        for (const int nId : vNew)
            ::Serialize(s, mapUnkIds[nId], nType, nVersion);
    }
}

// Expects empty tables already sized to their bucket counts. A throw can leave this object half
// filled, which is why Unserialize calls it on a manager it can discard.
void CAddrMan::Load(CDataStream& s, int nType, int nVersion)
{
    unsigned char nFormat;
    int nNew, nTried, nUBuckets;
    ::Unserialize(s, nFormat, nType, nVersion); // not tested: a single format exists
    // The key as a byte vector; its length is checked before anything is
    // allocated for it.
    const uint64_t nKeySize = ReadCompactSize(s);
    if (nKeySize != ADDRMAN_KEY_SIZE)
        throw addrman_error(strprintf("bucket key of %llu bytes", static_cast<unsigned long long>(nKeySize)));
    std::vector<unsigned char> vchKey(ADDRMAN_KEY_SIZE);
    s.read(reinterpret_cast<char*>(vchKey.data()), vchKey.size());
    ::Unserialize(s, nNew, nType, nVersion);
    ::Unserialize(s, nTried, nType, nVersion);
    ::Unserialize(s, nUBuckets, nType, nVersion);
    if (nNew < 0 || nTried < 0)
        throw addrman_error(strprintf("negative entry count (%d new, %d tried)", nNew, nTried));
    // Must be set before any record is placed, since both bucket computations below hash with it.
    vchBucketKey = vchKey;

    // Every record must be a routable address not seen before.
    auto readRecord = [&](CAddrInfo& info) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman) {
        ::Unserialize(s, info, nType, nVersion);
        if (!info.IsRoutable())
            throw addrman_error(strprintf("unroutable address %s", info.ToStringIPPort().c_str()));
        // The lookup is by address alone, so two records that differ only in port count as
        // duplicates. New and tried records share the map, so an address cannot stand in both
        // tables either.
        if (mapIdByAddress.count(info))
            throw addrman_error(strprintf("duplicate address %s", info.ToStringIP().c_str()));
    };
    auto store = [&](int nId, const CAddrInfo& info) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman) {
        CAddrInfo& stored = mapInfo[nId] = info;
        // The size before the push_back below is the index the id is about to take: 0 for the
        // first entry stored.
        stored.nRandomIndex = static_cast<int>(vRandom.size());
        mapIdByAddress[info] = nId;
        vRandom.push_back(nId);
        // The pointer lets the caller change the stored copy instead of its local one; it stays
        // valid because std::map does not move its elements on insertion.
        return &stored;
    };

    // The new entries take ids 0..nNew-1. Without the standard bucket lists
    // each goes into the bucket of its own source.
    for (int n = 0; n < nNew; n++) {
        CAddrInfo info;
        readRecord(info);
        CAddrInfo* pinfo = store(n, info);
        // With the standard bucket count the entry stays unplaced here, and its references are
        // counted as the bucket lists are read below.
        if (nUBuckets != NEW_TABLE_BUCKETS) {
            const int nUBucket = pinfo->GetNewBucket(vchBucketKey);
            if (vvNew[nUBucket].size() >= NEW_BUCKET_SLOTS)
                throw addrman_error(strprintf("new bucket %d over its %d slots", nUBucket, NEW_BUCKET_SLOTS));
            vvNew[nUBucket].insert(n);
            pinfo->nRefCount = 1;
        }
    }
    // Tried ids follow on from the new ones: after 10 new entries (0..9) the first tried entry
    // kept gets id 10.
    nNextId = nNew;

    // Tried entries whose bucket is already full are dropped.
    int nLost = 0;
    for (int n = 0; n < nTried; n++) {
        CAddrInfo info;
        readRecord(info);
        const int nKBucket = info.GetTriedBucket(vchBucketKey);
        std::vector<int>& vTried = vvTriedBuckets[nKBucket];
        // A dropped record never reaches store, so it uses up no id and leaves nothing in
        // mapIdByAddress or vRandom.
        if (vTried.size() >= TRIED_BUCKET_SLOTS) {
            nLost++;
            continue;
        }
        // Set before store, which copies the entry into mapInfo.
        info.fInTriedTable = true;
        store(nNextId, info);
        vTried.push_back(nNextId);
        nNextId++;
    }
    // With 100 records read and 3 dropped this gives 97, the number Check_ will find by counting.
    nTriedCount = nTried - nLost;
    nNewCount = nNew;

    // The lists are read even when their contents are not used, because the stream has to be used
    // up for the test at the end.
    for (int nBucket = 0; nBucket < nUBuckets; nBucket++) {
        int nSize;
        ::Unserialize(s, nSize, nType, nVersion);
        if (nUBuckets == NEW_TABLE_BUCKETS && (nSize < 0 || nSize > NEW_BUCKET_SLOTS))
            throw addrman_error(strprintf("new bucket %d lists %d entries", nBucket, nSize));
        for (int n = 0; n < nSize; n++) {
            int nIndex;
            ::Unserialize(s, nIndex, nType, nVersion);
            if (nUBuckets != NEW_TABLE_BUCKETS)
                continue; // the entries are already placed by their source
            if (nIndex < 0 || nIndex >= nNew)
                throw addrman_error(strprintf("new bucket %d names entry %d of %d", nBucket, nIndex, nNew));
            CAddrInfo& info = mapInfo[nIndex];
            // A fifth bucket for an entry, or an index repeated within one list, is skipped rather
            // than refused. Counting only successful insertions keeps nRefCount equal to the
            // number of buckets that hold the entry.
            if (info.nRefCount < MAX_NEW_REFERENCES && vvNew[nBucket].insert(nIndex).second)
                info.nRefCount++;
        }
    }

    if (!s.empty())
        throw addrman_error(strprintf("%u bytes after the bucket lists", static_cast<unsigned int>(s.size())));
}

void CAddrMan::Unserialize(CDataStream& s, int nType, int nVersion)
{
    CAddrMan loaded;
    {
        LOCK(loaded.cs_addrman);
        loaded.Load(s, nType, nVersion);
        const std::string strFault = loaded.Check_();
        if (!strFault.empty())
            throw addrman_error(strFault);
    }

    // This manager is locked only now, so other threads can go on using it while the stream is
    // parsed and checked.
    LOCK2(cs_addrman, loaded.cs_addrman);
    // All nine fields have to change together: ids, random positions and bucket contents refer to
    // each other, and the buckets depend on the key. The old contents go away with the local
    // manager.
    std::swap(vchBucketKey, loaded.vchBucketKey);
    std::swap(nNextId, loaded.nNextId);
    std::swap(mapInfo, loaded.mapInfo);
    std::swap(mapIdByAddress, loaded.mapIdByAddress);
    std::swap(vRandom, loaded.vRandom);
    std::swap(nTriedCount, loaded.nTriedCount);
    std::swap(vvTriedBuckets, loaded.vvTriedBuckets);
    std::swap(nNewCount, loaded.nNewCount);
    std::swap(vvNew, loaded.vvNew);
}

std::string CAddrMan::Check() const
{
    LOCK(cs_addrman);
    return Check_();
}

// Tallies the ids found in the buckets first, then walks mapInfo and compares each entry with its
// tallies. It returns at the first mismatch, so later tests can rely on earlier ones.
std::string CAddrMan::Check_() const
{
    if (vchBucketKey.size() != ADDRMAN_KEY_SIZE)
        return strprintf("bucket key of %u bytes", static_cast<unsigned int>(vchBucketKey.size()));
    if (vvTriedBuckets.size() != TRIED_TABLE_BUCKETS || vvNew.size() != NEW_TABLE_BUCKETS)
        return "wrong number of buckets";
    // Equal sizes complete the per-entry tests below: when every entry has its own position and
    // its own address key, no position or key is left over for a missing entry.
    if (vRandom.size() != mapInfo.size() || mapIdByAddress.size() != mapInfo.size())
        return strprintf("%u entries, %u random positions, %u addresses", static_cast<unsigned int>(mapInfo.size()),
                         static_cast<unsigned int>(vRandom.size()), static_cast<unsigned int>(mapIdByAddress.size()));

    // How often each id stands in a new and in a tried bucket.
    std::map<int, int> mapNewRefs;
    std::map<int, int> mapTriedRefs;
    for (size_t nBucket = 0; nBucket < vvNew.size(); nBucket++) {
        if (vvNew[nBucket].size() > NEW_BUCKET_SLOTS)
            return strprintf("new bucket %u holds %u entries", static_cast<unsigned int>(nBucket),
                             static_cast<unsigned int>(vvNew[nBucket].size()));
        for (const int nId : vvNew[nBucket])
            mapNewRefs[nId]++;
    }
    for (size_t nBucket = 0; nBucket < vvTriedBuckets.size(); nBucket++) {
        if (vvTriedBuckets[nBucket].size() > TRIED_BUCKET_SLOTS)
            return strprintf("tried bucket %u holds %u entries", static_cast<unsigned int>(nBucket),
                             static_cast<unsigned int>(vvTriedBuckets[nBucket].size()));
        for (const int nId : vvTriedBuckets[nBucket])
            mapTriedRefs[nId]++;
    }

    int nTried = 0;
    int nNew = 0;
    for (const auto& [nId, info] : mapInfo) {
        if (nId < 0 || nId >= nNextId)
            return strprintf("id %d outside 0..%d", nId, nNextId - 1);
        if (!info.IsRoutable())
            return strprintf("unroutable address %s", info.ToStringIPPort().c_str());
        const auto itAddr = mapIdByAddress.find(info);
        if (itAddr == mapIdByAddress.end() || itAddr->second != nId)
            return strprintf("address %s does not map to id %d", info.ToStringIP().c_str(), nId);
        if (info.nRandomIndex < 0 || static_cast<size_t>(info.nRandomIndex) >= vRandom.size() ||
            vRandom[info.nRandomIndex] != nId)
            return strprintf("id %d not at its random position", nId);
        const int nNewRefs = mapNewRefs.count(nId) ? mapNewRefs[nId] : 0;
        const int nTriedRefs = mapTriedRefs.count(nId) ? mapTriedRefs[nId] : 0;
        if (info.fInTriedTable) {
            if (info.nRefCount != 0 || nNewRefs != 0 || nTriedRefs != 1)
                return strprintf("tried id %d in %d tried and %d new buckets", nId, nTriedRefs, nNewRefs);
            nTried++;
        } else {
            // Zero references pass when no bucket holds the entry, the state of a loaded entry
            // that no list names.
            if (nTriedRefs != 0 || info.nRefCount != nNewRefs || info.nRefCount > MAX_NEW_REFERENCES)
                return strprintf("new id %d counts %d references, in %d new and %d tried buckets", nId,
                                 info.nRefCount, nNewRefs, nTriedRefs);
            nNew++;
        }
        // Taking out each id that has an entry leaves only ids that buckets name without one,
        // which the test after the loop reports.
        mapNewRefs.erase(nId);
        mapTriedRefs.erase(nId);
    }
    if (!mapNewRefs.empty() || !mapTriedRefs.empty())
        return "a bucket names an id without an entry";
    if (nTried != nTriedCount || nNew != nNewCount)
        return strprintf("%d tried and %d new entries counted as %d and %d", nTried, nNew, nTriedCount, nNewCount);
    return "";
}
