// The address manager: the addresses of peers the node has heard of, and the
// choice of which to try next.
//
// Two tables of buckets: "new" for addresses only heard about, "tried" for
// addresses a connection once succeeded to. The bucket an address may take is
// a keyed hash of its group (CNetAddr::GetGroup) and of the group of whoever
// reported it, under a secret random key per node, so one peer or one address
// range cannot fill the tables. A full bucket makes room by dropping a
// terrible or an old entry. Select weighs candidates by freshness and failed
// attempts, and ends after at most SELECT_MAX_MISSES refused candidates.
//
// Every public operation takes cs_addrman for its whole run; cs_addrman is
// innermost (only the debug log's mutex is taken while it is held). Times are
// seconds; callers pass the adjusted network time.
//
// Invariants, kept by every operation and checked by Check():
// - every entry of mapInfo stands once in vRandom (at its nRandomIndex) and
//   its address maps back to its id in mapIdByAddress (one entry per address,
//   port ignored); every address is routable;
// - an entry is in exactly one tried bucket (fInTriedTable, nRefCount 0), or
//   in 0..MAX_NEW_REFERENCES new buckets with nRefCount their number (0 only
//   for entries loaded from a peers file that no bucket list names: GetAddr
//   returns them, Select does not, and the next Add places them);
// - nTriedCount and nNewCount count the entries of each kind; no bucket holds
//   more than its slots.
// The peers file (net/addrdb.h) is the manager's serialized form.
//
// Implemented by addrman.cpp and addrman_serialize.cpp (the stored form, its
// loader and Check).
#ifndef LUMORA_NET_ADDRMAN_H
#define LUMORA_NET_ADDRMAN_H

#include "net/protocol.h"
#include "netbase/netbase.h"
#include "netbase/timedata.h"
#include "serialize/streams.h"
#include "util/sync.h"

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

static constexpr int TRIED_TABLE_BUCKETS = 64;
static constexpr int TRIED_BUCKET_SLOTS = 64;
static constexpr int NEW_TABLE_BUCKETS = 256;
static constexpr int NEW_BUCKET_SLOTS = 64;
// Tried buckets one address group can reach; new buckets one source group can reach.
static constexpr int TRIED_BUCKETS_PER_GROUP = 4;
static constexpr int NEW_BUCKETS_PER_SOURCE_GROUP = 32;
// New buckets one entry may occupy.
static constexpr int MAX_NEW_REFERENCES = 4;
// Random picks compared when a full bucket must give up an entry.
static constexpr int EVICTION_SAMPLE_SIZE = 4;
// Terrible: not seen for this many days; this many attempts without any
// success; this many failures with no success in the failure window.
static constexpr int ADDRESS_HORIZON_DAYS = 30;
static constexpr int NEVER_CONNECTED_RETRIES = 3;
static constexpr int MAX_RECENT_FAILURES = 10;
static constexpr int FAILURE_WINDOW_DAYS = 7;
// GetAddr returns this share of all entries, at most GETADDR_MAX_ENTRIES.
static constexpr int GETADDR_PERCENT = 23;
static constexpr int GETADDR_MAX_ENTRIES = 2500;
// Connected refreshes the seen time only when it is older than this.
static constexpr int64_t CONNECTED_UPDATE_SECONDS = 1200;
// Select returns the candidate it drew last after this many refusals, so it
// ends whatever the chances of the entries are.
static constexpr int SELECT_MAX_MISSES = 200;

// Length of the bucket key.
static constexpr size_t ADDRMAN_KEY_SIZE = 32;

// An entry of the address manager: the address record, who reported it, and
// connection statistics.
//
// Stored form (62 bytes): the CAddress disk form with version 0 (34 bytes),
// addrSource (16), i64 nLastSuccessTime, i32 nAttemptCount. nRefCount,
// fInTriedTable and nRandomIndex are memory only, as is nLastTryTime.
class CAddrInfo : public CAddress
{
public:
    CNetAddr addrSource;      // who told us: a peer, a seed, 127.0.0.1 for the fixed seeds
    int64_t nLastSuccessTime; // last successful connection; 0 = never
    int nAttemptCount;        // attempts since the last success
    int nRefCount;            // new buckets holding the entry; 0 in the tried table
    bool fInTriedTable;
    int nRandomIndex;         // position in vRandom; -1 before it is placed

    CAddrInfo();
    CAddrInfo(const CAddress& addrIn, const CNetAddr& addrSourceIn);

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        ::SerReadWrite(s, *static_cast<CAddress*>(this), nType, 0, ser_action);
        READWRITE(addrSource);
        READWRITE(nLastSuccessTime);
        READWRITE(nAttemptCount);
    }
    IMPLEMENT_SERIALIZE_METHODS

    // The tried bucket this entry belongs to under vchKey, 0..63.
    int GetTriedBucket(const std::vector<unsigned char>& vchKey) const;
    // The new bucket an entry reported by src belongs to, 0..255.
    int GetNewBucket(const std::vector<unsigned char>& vchKey, const CNetAddr& src) const;
    int GetNewBucket(const std::vector<unsigned char>& vchKey) const { return GetNewBucket(vchKey, addrSource); }

    // Whether the entry is worth forgetting: seen too long ago or too far in
    // the future, or failed too often; never within 60 s of an attempt.
    bool IsTerrible(int64_t nNow) const;
    // The relative chance of being chosen: falls with the time since last
    // seen, by 100 within 10 minutes of an attempt, and by 1.5 per failed
    // attempt.
    double GetChance(int64_t nNow) const;
};

// A peers file or stream whose content does not form a consistent manager
// (CAddrMan::Unserialize); what() names the fault.
class addrman_error : public std::runtime_error
{
public:
    explicit addrman_error(const std::string& strWhat) : std::runtime_error(strWhat) {}
};

class CAddrMan
{
public:
    // Empty tables and a fresh random key.
    CAddrMan();

    // Number of entries.
    int size() const;

    // Adds addr, reported by source, with its seen time moved back by
    // nTimePenalty seconds. True only when a new entry was created (logged as
    // "Added <addr> from <source>: <n> tried, <n> new"). Unroutable addresses
    // are refused; a known address may gain another new bucket.
    bool Add(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty = 0);
    // Adds each address in order under one lock; true when any was new
    // (logged as "Added <n> addresses from <source>: ...").
    bool Add(const std::vector<CAddress>& vAddr, const CNetAddr& source, int64_t nTimePenalty = 0);
    // A connection to addr (address and port) succeeded: its statistics are
    // reset and a new entry moves to the tried table.
    void Good(const CService& addr, int64_t nTime = GetAdjustedTime());
    // A connection to addr (address and port) is being attempted.
    void Attempt(const CService& addr, int64_t nTime = GetAdjustedTime());
    // An address to try: a tried entry or a new one by nUnkBias (0..100, the
    // weight of new entries). The default CAddress (not valid) when no entry
    // is in a bucket. *pnDraws, when given, receives the number of candidates
    // drawn.
    CAddress Select(int nUnkBias = 50, int* pnDraws = nullptr);
    // GETADDR_PERCENT percent of the entries (at most GETADDR_MAX_ENTRIES),
    // distinct and in random order.
    std::vector<CAddress> GetAddr();
    // A connected peer at addr was heard from: refreshes its seen time when
    // that is more than CONNECTED_UPDATE_SECONDS old.
    void Connected(const CService& addr, int64_t nTime = GetAdjustedTime());

    // "" when the invariants above hold, else the first fault found.
    std::string Check() const;

    // The peers-file form (after the magic; net/addrdb.h has the layout).
    // New entries that no bucket holds are not written, and the count
    // written is the number of records that follow.
    void Serialize(CDataStream& s, int nType, int nVersion) const;
    // Loads a manager from the stream into a separate manager and swaps it in
    // only when it is complete and consistent (a 32-byte key, counts that
    // match the records, bucket lists that name loaded new entries and fit
    // their slots, no duplicate or unroutable address, nothing left over).
    // Throws std::ios_base::failure on a stream failure and addrman_error on
    // inconsistent content; either way this manager is unchanged.
    void Unserialize(CDataStream& s, int nType, int nVersion);

protected:
    mutable CCriticalSection cs_addrman;

    std::vector<unsigned char> vchBucketKey GUARDED_BY(cs_addrman);
    int nNextId GUARDED_BY(cs_addrman);
    std::map<int, CAddrInfo> mapInfo GUARDED_BY(cs_addrman);
    std::map<CNetAddr, int> mapIdByAddress GUARDED_BY(cs_addrman);
    std::vector<int> vRandom GUARDED_BY(cs_addrman);
    int nTriedCount GUARDED_BY(cs_addrman);
    std::vector<std::vector<int>> vvTriedBuckets GUARDED_BY(cs_addrman);
    int nNewCount GUARDED_BY(cs_addrman);
    std::vector<std::set<int>> vvNew GUARDED_BY(cs_addrman);

    // The entry for addr's address (port not compared) and its id, or null.
    CAddrInfo* Find(const CNetAddr& addr, int* pnId = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // A new entry under the next id, placed at the end of vRandom; the
    // counters are the caller's business.
    CAddrInfo* Create(const CAddress& addr, const CNetAddr& addrSource, int* pnId = nullptr)
        EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // Swaps two positions of vRandom and updates both entries' nRandomIndex.
    void SwapRandom(unsigned int nRndPos1, unsigned int nRndPos2) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // Removes a new entry that no bucket holds any more.
    void Delete(int nId) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // The entry at nId gives up new bucket nUBucket; it is deleted when that
    // was its last reference.
    void ClearNew(int nUBucket, int nId) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // The position in tried bucket nKBucket of the entry to evict: the one
    // with the oldest success among EVICTION_SAMPLE_SIZE random picks.
    int SelectTried(int nKBucket) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // Frees one slot of the new bucket: its first terrible entry, else the
    // oldest seen of EVICTION_SAMPLE_SIZE random picks, gives it up.
    void ShrinkNew(int nUBucket) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // Moves the entry (held by new bucket nOrigin) into the tried table,
    // evicting one of a full tried bucket into the new table.
    void MakeTried(CAddrInfo& info, int nId, int nOrigin) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);

    void Good_(const CService& addr, int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    bool Add_(const CAddress& addr, const CNetAddr& source, int64_t nTimePenalty) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    void Attempt_(const CService& addr, int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    CAddress Select_(int nUnkBias, int* pnDraws) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    void GetAddr_(std::vector<CAddress>& vAddr) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    void Connected_(const CService& addr, int64_t nTime) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);

    // Whether any new bucket holds an entry.
    bool NewTableHasEntries() const EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // A bucket of the tried (fTried) or new table drawn uniformly among those
    // holding an entry; at least one must.
    int DrawNonEmptyBucket(bool fTried) const EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    std::string Check_() const EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
    // Reads the stored form into this (empty) manager; see Unserialize.
    void Load(CDataStream& s, int nType, int nVersion) EXCLUSIVE_LOCKS_REQUIRED(cs_addrman);
};

// The node's address manager (filled from "peers.dat" at start-up).
extern CAddrMan addrman;

#endif // LUMORA_NET_ADDRMAN_H
