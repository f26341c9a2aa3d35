// The local address table and the reachable and limited flags.
#include "net/localaddr.h"

#include "net/addrman.h"
#include "net/peer.h"
#include "netbase/timedata.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/sync.h"

#include <arpa/inet.h>

#include <map>

// Keeps the scored table of our own addresses and picks from it the one to tell each peer.
// Discovery sources feed AddLocal and peers' reports feed SeenLocal; both change a score under
// cs_mapLocalHost, release it and call AdvertizeLocal. That walks the connected peers, asks
// GetLocalAddress for the best choice for each, and queues it where it differs from the last one
// remembered. The same lock guards the per-network flags, which limit what AddLocal accepts and
// what IsReachable reports.
std::atomic<bool> fDiscover{true};

namespace {

CCriticalSection cs_mapLocalHost;
// Keyed by address without port, so one IP has one entry and lookups with a CService ignore its
// port.
std::map<CNetAddr, LocalServiceInfo> mapLocalHost GUARDED_BY(cs_mapLocalHost);
bool vfReachable[NET_MAX] GUARDED_BY(cs_mapLocalHost) = {};
bool vfLimited[NET_MAX] GUARDED_BY(cs_mapLocalHost) = {};

} // namespace

unsigned short GetDefaultPeerPort() { return fTestNet ? 27020 : 17020; }

// The cast wraps values above 65535: -port=70000 gives 4464.
unsigned short GetListenPort() { return static_cast<unsigned short>(GetArg("-port", GetDefaultPeerPort())); }

CService AnyIPv4Service()
{
    struct in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    return CService(any, 0);
}

bool AddLocal(const CService& addr, int nScore)
{
    if (!addr.IsRoutable())
        return false;
    if (!fDiscover && nScore < LOCAL_SCORE_MANUAL)
        return false;
    if (IsLimited(addr))
        return false;

    OutputDebugStringF("AddLocal(%s,%i)\n", addr.ToString().c_str(), nScore);
    {
        LOCK(cs_mapLocalHost);
        const CNetAddr& ip = addr;
        auto it = mapLocalHost.find(ip);
        if (it == mapLocalHost.end()) {
            mapLocalHost[ip] = LocalServiceInfo{nScore, addr.GetPort()};
        } else if (nScore >= it->second.nLocalScore) {
            it->second.nLocalScore = nScore + 1;
            it->second.nLocalPort = addr.GetPort();
        }
        // SetReachable takes cs_mapLocalHost again, so this relies on the lock being recursive.
        SetReachable(addr.GetNetwork());
    }
    // Called after the lock is released: AdvertizeLocal takes cs_vNodes first, and holding the
    // table lock here would reverse that order and could deadlock.
    AdvertizeLocal();
    return true;
}

bool AddLocal(const CNetAddr& addr, int nScore) { return AddLocal(CService(addr, GetListenPort()), nScore); }

bool GetLocal(CService& addr, const CNetAddr* paddrPeer)
{
    if (fNoListen)
        return false;
    int nBestScore = -1;
    int nBestReachability = -1;
    LOCK(cs_mapLocalHost);
    for (const auto& [ip, info] : mapLocalHost) {
        const int nReachability = ip.GetReachabilityFrom(paddrPeer);
        // Score only breaks ties: an address with better reachability wins even with a lower
        // score. Both comparisons are strict, so the earlier map entry stays on a full tie.
        if (nReachability > nBestReachability ||
            (nReachability == nBestReachability && info.nLocalScore > nBestScore)) {
            addr = CService(ip, static_cast<uint16_t>(info.nLocalPort));
            nBestReachability = nReachability;
            nBestScore = info.nLocalScore;
        }
    }
    return nBestScore >= 0;
}

CAddress GetLocalAddress(const CNetAddr* paddrPeer)
{
    CService addr;
    if (GetLocal(addr, paddrPeer)) {
        CAddress ret(addr, nLocalServices);
        ret.nSeenTime = static_cast<uint32_t>(GetAdjustedTime());
        return ret;
    }
    return CAddress(AnyIPv4Service(), 0);
}

bool SeenLocal(const CService& addr)
{
    {
        LOCK(cs_mapLocalHost);
        auto it = mapLocalHost.find(addr);
        if (it == mapLocalHost.end())
            return false;
        // Each report counts as a vote, which can lift this entry past another and change what
        // GetLocal picks. That is why the peers are checked again afterwards.
        it->second.nLocalScore++;
    }
    AdvertizeLocal();
    return true;
}

bool IsLocal(const CService& addr)
{
    LOCK(cs_mapLocalHost);
    return mapLocalHost.count(addr) != 0;
}

void AdvertizeLocal()
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        if (!pnode->fHandshakeDone)
            continue;
        const CAddress addrLocal = GetLocalAddress(&pnode->addrPeer);
        if (!addrLocal.IsRoutable())
            continue;
        bool fNew;
        {
            LOCK(pnode->cs_addrQueue);
            // Compared as CService, so a new time or changed services alone do not cause another
            // announcement. Testing and storing under one hold of cs_addrQueue keeps two callers
            // from both seeing the address as new.
            fNew = static_cast<const CService&>(addrLocal) != pnode->addrLocalSeen;
            if (fNew)
                pnode->addrLocalSeen = addrLocal;
        }
        if (fNew)
            pnode->PushAddress(addrLocal);
    }
}

void SetReachable(enum Network net, bool fFlag)
{
    LOCK(cs_mapLocalHost);
    vfReachable[net] = fFlag;
    if (net == NET_IP6 && fFlag)
        vfReachable[NET_IP4] = true;
}

void SetLimited(enum Network net, bool fLimited)
{
    if (net == NET_UNROUTED)
        return;
    LOCK(cs_mapLocalHost);
    vfLimited[net] = fLimited;
}

bool IsLimited(enum Network net)
{
    LOCK(cs_mapLocalHost);
    return vfLimited[net];
}

bool IsLimited(const CNetAddr& addr) { return IsLimited(addr.GetNetwork()); }

bool IsReachable(const CNetAddr& addr)
{
    // Reads both flags under one hold of the lock, so they belong to the same moment.
    LOCK(cs_mapLocalHost);
    const enum Network net = addr.GetNetwork();
    return vfReachable[net] && !vfLimited[net];
}

void AddressCurrentlyConnected(const CService& addr) { addrman.Connected(addr, GetAdjustedTime()); }

void ClearLocalAddressesForTest()
{
    LOCK(cs_mapLocalHost);
    mapLocalHost.clear();
    for (int i = 0; i < NET_MAX; i++)
        vfReachable[i] = vfLimited[i] = false;
}

bool GetLocalInfoForTest(const CNetAddr& addr, LocalServiceInfo& info)
{
    LOCK(cs_mapLocalHost);
    auto it = mapLocalHost.find(addr);
    if (it == mapLocalHost.end())
        return false;
    // Copied out under the lock, so the caller holds no reference into the table.
    info = it->second;
    return true;
}
