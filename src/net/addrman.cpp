// The address manager's entries, buckets and public operations.
#include "net/addrman.h"

#include "crypto/hash.h"
#include "util/log.h"
#include "util/random.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <iterator>

// Remembers peer addresses and picks which one to try next. An entry lives in mapInfo under an id,
// is found by address through mapIdByAddress, and is listed in vRandom for random sampling. Add_
// puts it in one or more "new" buckets, Good_ moves it to a single "tried" bucket after a success,
// and a full tried bucket sends one of its entries back. Select_ draws from the buckets, weighing
// entries by GetChance. The public operations take cs_addrman and then call the underscore
// methods, which rely on it being held.
CAddrMan addrman;

namespace {

constexpr int64_t ONE_DAY = 24 * 60 * 60;
// The scale of the draws that compare against a chance or a share.
constexpr int DRAW_SCALE = 1 << 30;
// Random bucket draws Select tries before it picks among the non-empty
// buckets directly (the same uniform choice, bounded in a sparse table).
constexpr int BUCKET_DRAW_TRIES = 8;

uint64_t HashLow64(CHashWriter& ss)
{
    return ss.GetHash().GetLow64();
}

} // namespace

//
// CAddrInfo
//

CAddrInfo::CAddrInfo()
    : nLastSuccessTime(0), nAttemptCount(0), nRefCount(0), fInTriedTable(false), nRandomIndex(-1)
{
}

CAddrInfo::CAddrInfo(const CAddress& addrIn, const CNetAddr& addrSourceIn)
    : CAddress(addrIn), addrSource(addrSourceIn), nLastSuccessTime(0), nAttemptCount(0), nRefCount(0),
      fInTriedTable(false), nRandomIndex(-1)
{
    // Zero stands for never tried; IsTerrible then grants no one-minute grace.
    nLastTryTime = 0;
}

// Hashes twice: the address picks one of TRIED_BUCKETS_PER_GROUP values, then that value and the
// address's group pick the bucket. However many addresses a group has, they therefore reach at
// most that many tried buckets. The key makes the placement differ from one manager to another.
int CAddrInfo::GetTriedBucket(const std::vector<unsigned char>& vchKey) const
{
    CHashWriter ss1(SERIAL_HASH, 0);
    ss1 << vchKey << GetKey();
    const uint64_t hash1 = HashLow64(ss1);
    CHashWriter ss2(SERIAL_HASH, 0);
    ss2 << vchKey << GetGroup() << static_cast<uint64_t>(hash1 % TRIED_BUCKETS_PER_GROUP);
    return static_cast<int>(HashLow64(ss2) % TRIED_TABLE_BUCKETS);
}

// Works like GetTriedBucket, but the second hash takes the source's group, so all addresses
// announced from one source group share at most NEW_BUCKETS_PER_SOURCE_GROUP buckets. The
// address's own group only chooses among these.
int CAddrInfo::GetNewBucket(const std::vector<unsigned char>& vchKey, const CNetAddr& src) const
{
    const std::vector<unsigned char> vchSourceGroup = src.GetGroup();
    CHashWriter ss1(SERIAL_HASH, 0);
    ss1 << vchKey << GetGroup() << vchSourceGroup;
    const uint64_t hash1 = HashLow64(ss1);
    CHashWriter ss2(SERIAL_HASH, 0);
    ss2 << vchKey << vchSourceGroup << static_cast<uint64_t>(hash1 % NEW_BUCKETS_PER_SOURCE_GROUP);
    return static_cast<int>(HashLow64(ss2) % NEW_TABLE_BUCKETS);
}

bool CAddrInfo::IsTerrible(int64_t nNow) const
{
    // Never discard what was tried within the last minute.
    if (nLastTryTime != 0 && nLastTryTime >= nNow - 60)
        return false;
    // Seen more than 10 minutes in the future.
    if (nSeenTime > nNow + 10 * 60)
        return true;
    // A seen time of 0 means unknown and is treated like one beyond the horizon.
    if (nSeenTime == 0 || nNow - nSeenTime > ADDRESS_HORIZON_DAYS * ONE_DAY)
        return true;
    if (nLastSuccessTime == 0 && nAttemptCount >= NEVER_CONNECTED_RETRIES)
        return true;
    // Written so that a stored success time of any value cannot overflow.
    if (nLastSuccessTime < nNow - FAILURE_WINDOW_DAYS * ONE_DAY && nAttemptCount >= MAX_RECENT_FAILURES)
        return true;
    return false;
}

// The relative weight of an entry in Select_, from above 0 up to 1. Seen 600 seconds ago gives 600
// / 1200 = 0.5; two failed attempts divide that by 2.25, giving about 0.22; a try within the last
// ten minutes leaves a hundredth of it, about 0.0022.
double CAddrInfo::GetChance(int64_t nNow) const
{
    // A seen time in the future counts as now, which keeps the quotient below from exceeding 1.
    const int64_t nSinceLastSeen = std::max<int64_t>(nNow - nSeenTime, 0);
    double fChance = 600.0 / (600.0 + static_cast<double>(nSinceLastSeen));
    if (nNow - nLastTryTime < 10 * 60)
        fChance *= 0.01;
    // One power rather than a division per attempt: the count may be any i32.
    return fChance / std::pow(1.5, std::max(nAttemptCount, 0));
}

//
// CAddrMan
//

CAddrMan::CAddrMan()
    : vchBucketKey(ADDRMAN_KEY_SIZE), nNextId(0), nTriedCount(0), vvTriedBuckets(TRIED_TABLE_BUCKETS), nNewCount(0),
      vvNew(NEW_TABLE_BUCKETS)
{
    GetStrongRandBytes(vchBucketKey.data(), static_cast<int>(vchBucketKey.size()));
}

// Looks up by address without the port, so two services on one address share a single entry.
// Callers for which the port matters compare the whole CService afterwards. The pointer leads into
// mapInfo and must not be used once the entry is deleted; pnId is left unset when the address is
// unknown.
CAddrInfo* CAddrMan::Find(const CNetAddr& addr, int* pnId)
{
    const auto it = mapIdByAddress.find(addr);
    if (it == mapIdByAddress.end())
        return nullptr;
    if (pnId)
        *pnId = it->second;
    const auto it2 = mapInfo.find(it->second);
    return it2 == mapInfo.end() ? nullptr : &it2->second;
}

// Enters the record in all three indexes but in no bucket, and leaves nNewCount alone. Add_
// completes both; until then the entry has no references.
CAddrInfo* CAddrMan::Create(const CAddress& addr, const CNetAddr& addrSource, int* pnId)
{
    const int nId = nNextId++;
    CAddrInfo& info = mapInfo[nId] = CAddrInfo(addr, addrSource);
    mapIdByAddress[addr] = nId;
    // Taken before the push: with five ids in vRandom the new one gets index 5, its position after
    // the next line.
    info.nRandomIndex = static_cast<int>(vRandom.size());
    vRandom.push_back(nId);
    if (pnId)
        *pnId = nId;
    return &info;
}

// Exchanges two positions of vRandom and keeps the rule that each entry's nRandomIndex names the
// place of its own id. Any reordering of vRandom has to go through here, or Delete would remove
// the wrong id.
void CAddrMan::SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2)
{
    if (nRndPos1 == nRndPos2)
        return;
    assert(nRndPos1 < vRandom.size() && nRndPos2 < vRandom.size());
    const int nId1 = vRandom[nRndPos1];
    const int nId2 = vRandom[nRndPos2];
    assert(mapInfo.count(nId1) == 1);
    assert(mapInfo.count(nId2) == 1);
    mapInfo[nId1].nRandomIndex = static_cast<int>(nRndPos2);
    mapInfo[nId2].nRandomIndex = static_cast<int>(nRndPos1);
    vRandom[nRndPos1] = nId2;
    vRandom[nRndPos2] = nId1;
}

// Removes an entry that no bucket refers to any more. It lowers nNewCount and leaves nTriedCount
// alone, so it must not be used on a tried entry.
void CAddrMan::Delete(int nId)
{
    assert(mapInfo.count(nId) == 1);
    CAddrInfo& info = mapInfo[nId];
    // Moving the id to the end first lets pop_back remove it without shifting the others, whose
    // stored indexes would otherwise become wrong.
    SwapRandom(static_cast<unsigned int>(info.nRandomIndex), static_cast<unsigned int>(vRandom.size() - 1));
    vRandom.pop_back();
    // Must come before the erase from mapInfo, because info refers to the record stored there.
    mapIdByAddress.erase(info);
    mapInfo.erase(nId);
    nNewCount--;
}

// Takes the entry out of one new bucket and deletes it entirely when that was its last reference,
// so a caller's reference to the entry may be dangling afterwards.
void CAddrMan::ClearNew(int nUBucket, int nId)
{
    assert(mapInfo.count(nId) == 1);
    CAddrInfo& info = mapInfo[nId];
    vvNew[nUBucket].erase(nId);
    if (--info.nRefCount == 0)
        Delete(nId);
}

// Returns the position, not the id, of the entry with the oldest success among up to
// EVICTION_SAMPLE_SIZE random ones, or -1 for an empty bucket. The bucket is reordered on the way.
int CAddrMan::SelectTried(int nKBucket)
{
    std::vector<int>& vTried = vvTriedBuckets[nKBucket];
    int nOldest = -1;
    int nOldestPos = -1;
    for (unsigned int i = 0; i < EVICTION_SAMPLE_SIZE && i < vTried.size(); i++) {
        // Draws from the positions not yet sampled, i to the end, so no entry is looked at twice.
        // Later swaps touch only higher positions, which keeps nOldestPos valid.
        const unsigned int nPos = i + static_cast<unsigned int>(GetRandInt(static_cast<int>(vTried.size() - i)));
        std::swap(vTried[i], vTried[nPos]);
        assert(nOldest == -1 || mapInfo.count(vTried[i]) == 1);
        if (nOldest == -1 || mapInfo[vTried[i]].nLastSuccessTime < mapInfo[nOldest].nLastSuccessTime) {
            nOldest = vTried[i];
            nOldestPos = static_cast<int>(i);
        }
    }
    return nOldestPos;
}

// Frees one place in a new bucket, which must not be empty. The entry survives if other buckets
// still refer to it.
void CAddrMan::ShrinkNew(int nUBucket)
{
    assert(nUBucket >= 0 && (unsigned int)nUBucket < vvNew.size());
    std::set<int>& vNew = vvNew[nUBucket];
    const int64_t nNow = GetAdjustedTime();

    // The first terrible entry, in id order, gives up this bucket.
    for (const int nId : vNew) {
        assert(mapInfo.count(nId));
        if (mapInfo[nId].IsTerrible(nNow)) {
            ClearNew(nUBucket, nId);
            // Leaving at once is necessary: ClearNew has just erased the element the loop's
            // iterator stands on.
            return;
        }
    }

    // Otherwise the oldest seen of a few random positions (they may coincide).
    int nPositions[EVICTION_SAMPLE_SIZE];
    for (int& nPos : nPositions)
        nPos = GetRandInt(static_cast<int>(vNew.size()));
    int nI = 0;
    int nOldest = -1;
    for (const int nId : vNew) {
        // A set has no index, so nI counts along and is compared with the drawn positions.
        // Coinciding draws merely mean fewer candidates.
        if (std::find(std::begin(nPositions), std::end(nPositions), nI) != std::end(nPositions)) {
            assert(nOldest == -1 || mapInfo.count(nId) == 1);
            if (nOldest == -1 || mapInfo[nId].nSeenTime < mapInfo[nOldest].nSeenTime)
                nOldest = nId;
        }
        nI++;
    }
    assert(mapInfo.count(nOldest) == 1);
    ClearNew(nUBucket, nOldest);
}

// Moves an entry from the new table to its tried bucket. nOrigin must be a new bucket that holds
// nId: the place freed there is the fallback for an entry pushed out of a full tried bucket.
void CAddrMan::MakeTried(CAddrInfo& info, int nId, int nOrigin)
{
    assert(vvNew[nOrigin].count(nId) == 1);

    // Out of every new bucket.
    for (std::set<int>& vNew : vvNew) {
        if (vNew.erase(nId))
            info.nRefCount--;
    }
    // Once per entry, not per bucket: nNewCount counts addresses, while nRefCount counts the
    // buckets holding one.
    nNewCount--;
    assert(info.nRefCount == 0);

    const int nKBucket = info.GetTriedBucket(vchBucketKey);
    std::vector<int>& vTried = vvTriedBuckets[nKBucket];
    if (vTried.size() < TRIED_BUCKET_SLOTS) {
        vTried.push_back(nId);
        nTriedCount++;
        info.fInTriedTable = true;
        return;
    }

    // The bucket is full: one of it goes back to the new table.
    const int nPos = SelectTried(nKBucket);
    assert(mapInfo.count(vTried[nPos]) == 1);
    const int nIdEvict = vTried[nPos];
    CAddrInfo& infoOld = mapInfo[nIdEvict];
    infoOld.fInTriedTable = false;
    // The evicted entry returns with exactly one reference, matching the single insertion below.
    infoOld.nRefCount = 1;
    const int nUBucket = infoOld.GetNewBucket(vchBucketKey);
    if (vvNew[nUBucket].size() < NEW_BUCKET_SLOTS)
        vvNew[nUBucket].insert(nIdEvict);
    else
        vvNew[nOrigin].insert(nIdEvict); // has room: the promoted id just left it
    // Balances the decrement above. With 10 new and 5 tried entries, an exchange ends at 10 and 5
    // again, which is why nTriedCount is not touched on this path.
    nNewCount++;

    vTried[nPos] = nId;
    info.fInTriedTable = true;
}

// Records a successful connection and promotes the entry to the tried table if it is not there
// yet.
void CAddrMan::Good_(const CService& addr, int64_t nTime)
{
    int nId;
    CAddrInfo* pinfo = Find(addr, &nId);
    if (!pinfo)
        return;
    CAddrInfo& info = *pinfo;
    // The entry was found by address alone; a success on another port says nothing about the
    // stored service, so nothing is changed.
    if (static_cast<const CService&>(info) != addr)
        return;

    info.nLastSuccessTime = nTime;
    info.nLastTryTime = nTime;
    info.nSeenTime = static_cast<uint32_t>(nTime);
    info.nAttemptCount = 0;

    if (info.fInTriedTable)
        return;

    // Any new bucket holding it, searched from a random start.
    const int nRnd = GetRandInt(NEW_TABLE_BUCKETS);
    int nUBucket = -1;
    for (int n = 0; n < NEW_TABLE_BUCKETS; n++) {
        // Wraps around, so each bucket is visited once: of 256 buckets, a start at 250 looks at
        // 250 to 255 and then at 0 to 249.
        const int nB = (n + nRnd) % NEW_TABLE_BUCKETS;
        if (vvNew[nB].count(nId)) {
            nUBucket = nB;
            break;
        }
    }
    // An entry held by no new bucket stays where it is, since MakeTried requires an origin; the
    // times set above remain.
    if (nUBucket == -1)
        return;

    OutputDebugStringF("Moving %s to tried\n", addr.ToString().c_str());
    MakeTried(info, nId, nUBucket);
}

// Returns true only when the address was unknown. For a known one it may refresh the seen time,
// add service flags and take a further new bucket, yet still returns false.
bool CAddrMan::Add_(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty)
{
    if (!addr.IsRoutable())
        return false;

    const int64_t nOfferedTime = addr.nSeenTime;
    // The clamp keeps the result within 32 bits: an offered time of 1000 with a penalty of 7200
    // becomes 0, the value for unknown, instead of wrapping to a far future time.
    const uint32_t nPenalisedTime =
        static_cast<uint32_t>(std::clamp<int64_t>(nOfferedTime - nTimePenalty, 0, UINT32_MAX));
    bool fNew = false;
    int nId;
    CAddrInfo* pinfo = Find(addr, &nId);

    if (pinfo) {
        // An address seen within the last day is updated at most hourly,
        // others at most daily.
        const bool fCurrentlyOnline = GetAdjustedTime() - nOfferedTime < ONE_DAY;
        const int64_t nUpdateInterval = fCurrentlyOnline ? 60 * 60 : ONE_DAY;
        // The offer must be newer than the stored time by more than interval and penalty together:
        // with an hourly interval and a penalty of 7200 seconds, by more than 10800 seconds.
        if (nOfferedTime != 0 &&
            (pinfo->nSeenTime == 0 || pinfo->nSeenTime < nOfferedTime - nUpdateInterval - nTimePenalty))
            pinfo->nSeenTime = nPenalisedTime;

        // Flags are only added here, and before the early returns, so even an otherwise ignored
        // offer contributes them.
        pinfo->nServiceFlags |= addr.nServiceFlags;

        // Nothing newer to learn, or no further bucket to take.
        if (nOfferedTime == 0 || (pinfo->nSeenTime != 0 && nOfferedTime <= pinfo->nSeenTime))
            return false;
        if (pinfo->fInTriedTable)
            return false;
        if (pinfo->nRefCount >= MAX_NEW_REFERENCES)
            return false;
        // Each further bucket is half as likely as the one before.
        const int nFactor = 1 << pinfo->nRefCount;
        // An entry in two buckets has a factor of 4 and goes on in one case out of four; one
        // without references has a factor of 1 and goes on without a draw.
        if (nFactor > 1 && GetRandInt(nFactor) != 0)
            return false;
    } else {
        pinfo = Create(addr, source, &nId);
        pinfo->nSeenTime = nPenalisedTime;
        nNewCount++;
        fNew = true;
    }

    // Uses the source of this announcement rather than the one stored at creation, which is how an
    // address offered by several source groups comes to be in several buckets.
    const int nUBucket = pinfo->GetNewBucket(vchBucketKey, source);
    if (!vvNew[nUBucket].count(nId)) {
        pinfo->nRefCount++;
        // The entry itself is not in this bucket yet, so ShrinkNew cannot pick it and pinfo stays
        // valid. One place is freed, which keeps the bucket within NEW_BUCKET_SLOTS.
        if (vvNew[nUBucket].size() == NEW_BUCKET_SLOTS)
            ShrinkNew(nUBucket);
        vvNew[nUBucket].insert(nId);
    }
    return fNew;
}

void CAddrMan::Attempt_(const CService& addr, int64_t nTime)
{
    CAddrInfo* pinfo = Find(addr);
    if (!pinfo || static_cast<const CService&>(*pinfo) != addr)
        return;
    pinfo->nLastTryTime = nTime;
    // Stops at the maximum, since a signed overflow would be undefined. Good_ sets the count back
    // to 0.
    if (pinfo->nAttemptCount < INT_MAX)
        pinfo->nAttemptCount++;
}

// Looks at the buckets themselves, because Select_ must know that one can be drawn; a positive
// nNewCount alone does not show that.
bool CAddrMan::NewTableHasEntries() const
{
    return std::any_of(vvNew.begin(), vvNew.end(), [](const std::set<int>& s) { return !s.empty(); });
}

// Requires that the chosen table has a non-empty bucket, which Select_ establishes first;
// otherwise the assertion below fails. With a single filled bucket among 256, the eight quick
// draws all miss about 97 times in 100, and the full scan then decides.
int CAddrMan::DrawNonEmptyBucket(bool fTried) const
{
    const int nBuckets = fTried ? TRIED_TABLE_BUCKETS : NEW_TABLE_BUCKETS;
    auto fHolds = [&](int nBucket) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman) { return fTried ? !vvTriedBuckets[nBucket].empty() : !vvNew[nBucket].empty(); };
    for (int i = 0; i < BUCKET_DRAW_TRIES; i++) {
        const int nBucket = GetRandInt(nBuckets);
        if (fHolds(nBucket))
            return nBucket;
    }
    std::vector<int> vHolding;
    for (int nBucket = 0; nBucket < nBuckets; nBucket++) {
        if (fHolds(nBucket))
            vHolding.push_back(nBucket);
    }
    assert(!vHolding.empty());
    return vHolding[GetRandInt(static_cast<int>(vHolding.size()))];
}

CAddress CAddrMan::Select_(int nUnkBias, int* pnDraws)
{
    if (pnDraws)
        *pnDraws = 0;
    if (vRandom.empty())
        return CAddress();

    // Only a table that has an entry in a bucket can be drawn from.
    const bool fTriedUsable = nTriedCount > 0;
    const bool fNewUsable = nNewCount > 0 && NewTableHasEntries();
    if (!fTriedUsable && !fNewUsable)
        return CAddress();
    bool fTried;
    if (!fNewUsable) {
        fTried = true;
    } else if (!fTriedUsable) {
        fTried = false;
    } else {
        // Weighs the tables by the square root of their sizes and by the bias, a percentage
        // towards new entries. With 100 tried, 400 new and a bias of 50 the weights are 10 * 50 =
        // 500 and 20 * 50 = 1000, so the tried table is taken one time in three.
        const double fCorTried = std::sqrt(static_cast<double>(nTriedCount)) * (100.0 - nUnkBias);
        const double fCorNew = std::sqrt(static_cast<double>(nNewCount)) * nUnkBias;
        fTried = (fCorTried + fCorNew) * GetRandInt(DRAW_SCALE) / DRAW_SCALE < fCorTried;
    }

    const int64_t nNow = GetAdjustedTime();
    double fChanceFactor = 1.0;
    int nDraws = 0;
    int nMisses = 0;
    for (;;) {
        const int nBucket = DrawNonEmptyBucket(fTried);
        int nId;
        if (fTried) {
            const std::vector<int>& vTried = vvTriedBuckets[nBucket];
            nId = vTried[GetRandInt(static_cast<int>(vTried.size()))];
        } else {
            const std::set<int>& vNew = vvNew[nBucket];
            auto it = vNew.begin();
            std::advance(it, GetRandInt(static_cast<int>(vNew.size())));
            nId = *it;
        }
        nDraws++;
        assert(mapInfo.count(nId) == 1);
        const CAddrInfo& info = mapInfo[nId];
        // Accepts the entry with its chance times the factor, which grows by a fifth per refusal:
        // a chance of 0.1 counts as 0.12 on the second draw and 0.144 on the third. The miss
        // counter advances only on a refusal, and at SELECT_MAX_MISSES the entry is taken
        // regardless, so the loop ends even when every chance is tiny.
        if (GetRandInt(DRAW_SCALE) < fChanceFactor * info.GetChance(nNow) * DRAW_SCALE ||
            ++nMisses >= SELECT_MAX_MISSES) {
            if (pnDraws)
                *pnDraws = nDraws;
            return static_cast<const CAddress&>(info);
        }
        fChanceFactor *= 1.2;
    }
}

void CAddrMan::GetAddr_(std::vector<CAddress>& vAddr)
{
    int nNodes = GETADDR_PERCENT * static_cast<int>(vRandom.size()) / 100;
    if (nNodes > GETADDR_MAX_ENTRIES)
        nNodes = GETADDR_MAX_ENTRIES;

    // A partial shuffle of vRandom: its first nNodes ids.
    for (int n = 0; n < nNodes; n++) {
        // Draws from position n onwards, so an address already handed out is not chosen again.
        // Swapping through SwapRandom keeps the entries' indexes right.
        const int nRndPos = GetRandInt(static_cast<int>(vRandom.size()) - n) + n;
        SwapRandom(static_cast<unsigned int>(n), static_cast<unsigned int>(nRndPos));
        assert(mapInfo.count(vRandom[n]) == 1);
        vAddr.push_back(mapInfo[vRandom[n]]);
    }
}

void CAddrMan::Connected_(const CService& addr, int64_t nTime)
{
    CAddrInfo* pinfo = Find(addr);
    if (!pinfo || static_cast<const CService&>(*pinfo) != addr)
        return;
    // Refreshes the seen time only once it lags by more than the limit; a stored time ahead of
    // nTime gives a negative difference and stays. Success time and attempt count are left to
    // Good_.
    if (nTime - pinfo->nSeenTime > CONNECTED_UPDATE_SECONDS)
        pinfo->nSeenTime = static_cast<uint32_t>(nTime);
}

//
// Public operations: each under cs_addrman for its whole run.
//

int CAddrMan::size() const
{
    LOCK(cs_addrman);
    // Counts new and tried entries together, each address once however many buckets hold it.
    return static_cast<int>(vRandom.size());
}

bool CAddrMan::Add(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty)
{
    bool fRet;
    int nTried, nNew;
    {
        LOCK(cs_addrman);
        fRet = Add_(addr, source, nTimePenalty);
        // Copied under the lock so that the message, written after its release, shows the counts
        // as this call left them.
        nTried = nTriedCount;
        nNew = nNewCount;
    }
    if (fRet)
        OutputDebugStringF("Added %s from %s: %i tried, %i new\n", addr.ToStringIPPort().c_str(),
                           source.ToString().c_str(), nTried, nNew);
    return fRet;
}

bool CAddrMan::Add(const std::vector<CAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty)
{
    int nAdd = 0;
    int nTried, nNew;
    {
        // One lock for the whole batch: other threads see either none or all of its addresses.
        LOCK(cs_addrman);
        for (const CAddress& addr : vAddr)
            nAdd += Add_(addr, source, nTimePenalty) ? 1 : 0;
        nTried = nTriedCount;
        nNew = nNewCount;
    }
    if (nAdd)
        OutputDebugStringF("Added %i addresses from %s: %i tried, %i new\n", nAdd, source.ToString().c_str(), nTried,
                           nNew);
    return nAdd > 0;
}

void CAddrMan::Good(const CService& addr, int64_t nTime)
{
    LOCK(cs_addrman);
    Good_(addr, nTime);
}

void CAddrMan::Attempt(const CService& addr, int64_t nTime)
{
    LOCK(cs_addrman);
    Attempt_(addr, nTime);
}

CAddress CAddrMan::Select(int nUnkBias, int* pnDraws)
{
    LOCK(cs_addrman);
    return Select_(nUnkBias, pnDraws);
}

std::vector<CAddress> CAddrMan::GetAddr()
{
    std::vector<CAddress> vAddr;
    LOCK(cs_addrman);
    GetAddr_(vAddr);
    return vAddr;
}

void CAddrMan::Connected(const CService& addr, int64_t nTime)
{
    LOCK(cs_addrman);
    Connected_(addr, nTime);
}
