// Address gossip: "addr" (storing, and relaying fresh addresses to peers
// chosen by a keyed hash that stays the same for a day) and "getaddr".
#include "crypto/hash.h"
#include "net/addrman.h"
#include "net/localaddr.h"
#include "net/messages.h"
#include "net/msg_handlers.h"
#include "net/peer.h"
#include "netbase/timedata.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"

#include <cstdint>
#include <map>
#include <vector>

namespace {

// The secret of the relay choice, drawn on first use.
uint256 hashAddrRelaySalt GUARDED_BY(cs_vNodes);

// Queues addr to the one (unreachable network) or two peers, the sender
// included, whose keys for this address and day are smallest. Every peer
// from ADDR_TIME_VERSION on takes part.
void RelayAddress(const CAddress& addr, bool fReachable)
{
    LOCK(cs_vNodes);
    if (hashAddrRelaySalt == 0)
        hashAddrRelaySalt = GetRandHash();
    const uint64_t nHashAddr = addr.GetHash();
    const uint64_t nDay = (static_cast<uint64_t>(GetTime()) + nHashAddr) / (24 * 60 * 60);
    uint256 hashRand = hashAddrRelaySalt ^ uint256((nHashAddr << 32) ^ nDay);
    hashRand = Hash(hashRand.begin(), hashRand.end());

    std::multimap<uint256, CNode*> mapMix;
    for (CNode* pnode : vNodes) {
        if (pnode->nPeerVersion < ADDR_TIME_VERSION)
            continue;
        // Stable for the peer's lifetime, which is all the choice needs.
        const uint32_t nIdentity = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pnode));
        uint256 hashKey = hashRand ^ uint256(nIdentity);
        hashKey = Hash(hashKey.begin(), hashKey.end());
        mapMix.emplace(hashKey, pnode);
    }
    int nRelayNodes = fReachable ? 2 : 1;
    for (auto mi = mapMix.begin(); mi != mapMix.end() && nRelayNodes-- > 0; ++mi)
        mi->second->PushAddress(addr);
}

} // namespace

HandlerEnd ProcessAddr(CNode* pfrom, CDataStream& vRecv)
{
    std::vector<CAddress> vAddr;
    vRecv >> vAddr;

    // Old peers are not believed once we know enough addresses.
    if (pfrom->nPeerVersion < ADDR_TIME_VERSION && addrman.size() > 1000)
        return HandlerEnd::kStopped;
    if (vAddr.size() > MAX_ADDR_ITEMS) {
        pfrom->Misbehaving(20);
        error("message addr size() = %d", static_cast<int>(vAddr.size()));
        return HandlerEnd::kRefused;
    }

    std::vector<CAddress> vAddrOk;
    const int64_t nNow = GetAdjustedTime();
    const int64_t nSince = nNow - ADDR_FRESH_SECONDS;
    for (CAddress& addr : vAddr) {
        if (fShutdown)
            return HandlerEnd::kStopped;
        if (addr.nSeenTime <= ADDRESS_TIME_UNKNOWN || addr.nSeenTime > nNow + ADDR_FRESH_SECONDS)
            addr.nSeenTime = static_cast<uint32_t>(nNow - ADDR_UNKNOWN_TIME_AGE);
        pfrom->AddAddressKnown(addr);
        const bool fReachable = IsReachable(addr);
        if (addr.nSeenTime > nSince && !pfrom->fAwaitingAddr && vAddr.size() <= ADDR_RELAY_MAX_ENTRIES &&
            addr.IsRoutable())
            RelayAddress(addr, fReachable);
        if (fReachable)
            vAddrOk.push_back(addr);
    }
    addrman.Add(vAddrOk, pfrom->addrPeer, ADDR_GOSSIP_PENALTY);
    if (vAddr.size() < MAX_ADDR_ITEMS)
        pfrom->fAwaitingAddr = false;
    if (pfrom->fOneShotConn)
        pfrom->fDisconnectRequested = true;
    return HandlerEnd::kDone;
}

HandlerEnd ProcessGetAddr(CNode* pfrom, CDataStream&)
{
    {
        LOCK(pfrom->cs_addrQueue);
        pfrom->vAddrQueue.clear();
    }
    for (const CAddress& addr : addrman.GetAddr())
        pfrom->PushAddress(addr);
    return HandlerEnd::kDone;
}

void ResetAddrRelayForTest()
{
    LOCK(cs_vNodes);
    hashAddrRelaySalt = 0;
}
