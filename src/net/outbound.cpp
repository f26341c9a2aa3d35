// The outbound and added-node threads, the one-shot queue and
// OpenNetworkConnection.
#include "net/outbound.h"

#include "net/addrman.h"
#include "net/localaddr.h"
#include "net/peer.h"
#include "net/seeds.h"
#include "netbase/lookup.h"
#include "netbase/proxy.h"
#include "netbase/timedata.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

// Two threads open connections through OpenNetworkConnection: one dials the -connect texts or
// addresses drawn from addrman, the other keeps redialling the -addnode entries. Outside -connect
// mode each dial first takes a slot of semOutbound as a local grant, so the semaphore must exist
// before those loops run. A successful connect moves the slot into the peer; otherwise the grant's
// destructor returns it at the end of the scope. The outbound thread also works off the one-shot
// queue, at most one entry per pass.
CSemaphore* semOutbound = nullptr;

CCriticalSection cs_setservAddNodeAddresses;
std::set<CNetAddr> setservAddNodeAddresses;

namespace {

CCriticalSection cs_vOneShots;
std::deque<std::string> vOneShots GUARDED_BY(cs_vOneShots);

constexpr int64_t OUTBOUND_PASS_PAUSE_MS = 500;
constexpr int64_t ADDED_NODE_ROUND_PAUSE_MS = 120 * 1000;
// The fixed seeds are added once the manager stayed empty this long.
constexpr int64_t FIXED_SEED_DELAY_SECONDS = 60;
// Seconds since the last try within which an address waits its turn.
constexpr int64_t RECENT_TRY_SECONDS = 600;
// Draws from which a recently tried address, or one off the default port,
// is taken anyway.
constexpr int RECENT_TRY_DRAWS = 30;
constexpr int ANY_PORT_DRAWS = 50;

// Sleeps as the outbound thread does between steps, with its count given back.
bool PauseUncounted(ThreadKind kind, int64_t nMilliseconds)
{
    {
        CThreadCount idle(kind, CThreadCount::GIVE_BACK);
        SleepUnlessShutdown(nMilliseconds);
    }
    return !fShutdown;
}

// These peers are opened without a grant, so they take no outbound slot.
void RunConnectMode()
{
    const std::vector<std::string> vConnect = GetMultiArgs("-connect");
    for (int64_t nPass = 0;; nPass++) {
        ProcessOneShot();
        for (const std::string& strDest : vConnect) {
            OpenNetworkConnection(CAddress(), nullptr, strDest.c_str());
            // The pause after each destination grows with the pass number: none in pass 0, 3 x 500
            // ms = 1.5 s in pass 3, and 5 s from pass 10 on.
            for (int64_t i = 0; i < std::min<int64_t>(nPass, 10); i++)
                if (!SleepUnlessShutdown(OUTBOUND_PASS_PAUSE_MS))
                    return;
        }
        // Without destinations the loop above never sleeps, so this pause keeps the thread from
        // spinning.
        if (vConnect.empty() && !SleepUnlessShutdown(OUTBOUND_PASS_PAUSE_MS))
            return;
    }
}

// The groups of the connected outbound peers and their number.
int CollectOutboundGroups(std::set<std::vector<unsigned char>>& setConnected)
{
    int nOutbound = 0;
    LOCK(cs_vNodes);
    for (const CNode* pnode : vNodes) {
        if (pnode->fInboundConn)
            continue;
        setConnected.insert(pnode->addrPeer.GetGroup());
        nOutbound++;
    }
    return nOutbound;
}

} // namespace

int OutboundSlots()
{
    // Clamped in 64 bits before the cast, so a huge value cannot wrap: 125 gives 8, 5 gives 5 and
    // -3 gives 0.
    return static_cast<int>(std::clamp<int64_t>(GetArg("-maxconnections", 125), 0, MAX_OUTBOUND_PEERS));
}

bool IsAddedNodeAddress(const CNetAddr& addr)
{
    LOCK(cs_setservAddNodeAddresses);
    return setservAddNodeAddresses.count(addr) != 0;
}

void AddOneShot(const std::string& strDest)
{
    LOCK(cs_vOneShots);
    vOneShots.push_back(strDest);
}

void ProcessOneShot()
{
    std::string strDest;
    {
        // The lock covers just the removal: connecting blocks, and AddOneShot takes this lock
        // again.
        LOCK(cs_vOneShots);
        if (vOneShots.empty())
            return;
        strDest = vOneShots.front();
        vOneShots.pop_front();
    }
    if (semOutbound == nullptr)
        return;
    CSemaphoreGrant grant(*semOutbound, true);
    if (!grant)
        return;
    // A false result also covers a destination that already has a peer of that name, so that text
    // is queued again too.
    if (!OpenNetworkConnection(CAddress(), &grant, strDest.c_str(), true))
        AddOneShot(strDest);
}

bool OpenNetworkConnection(const CAddress& addrConnect, CSemaphoreGrant* pgrantOutbound, const char* pszDest,
                           bool fOneShot)
{
    if (fShutdown)
        return false;
    if (pszDest == nullptr) {
        // The CNetAddr lookup ignores the port, so a second connection to the same host on another
        // port is refused as well. The last lookup catches a peer opened by name with this very
        // address text.
        if (IsLocal(addrConnect) || FindNode(static_cast<const CNetAddr&>(addrConnect)) ||
            CNode::IsBanned(addrConnect) || FindNode(addrConnect.ToStringIPPort()))
            return false;
    } else if (FindNode(std::string(pszDest))) {
        return false;
    }

    CNode* pnode;
    {
        CThreadCount idle(TK_OPEN_CONNECTIONS, CThreadCount::GIVE_BACK);
        pnode = ConnectNode(addrConnect, pszDest);
    }
    if (fShutdown || pnode == nullptr)
        return false;
    // Without this move the caller's grant would free the slot at its scope end while the
    // connection is still open.
    if (pgrantOutbound)
        pgrantOutbound->TransferTo(pnode->grantOutboundSlot);
    pnode->fNetworkConn = true;
    if (fOneShot)
        pnode->fOneShotConn = true;
    return true;
}

CAddress SelectOutboundAddress(const std::set<std::vector<unsigned char>>& setConnectedGroups, int nOutbound,
                               int64_t nNow)
{
    // With no outbound peer the bias is 10, with 3 it is 40, and from 8 on it stays at 90.
    const int nBias = 10 + std::min(nOutbound, MAX_OUTBOUND_PEERS) * 10;
    for (int nTries = 1; nTries <= OUTBOUND_SELECT_MAX_DRAWS; nTries++) {
        const CAddress addr = addrman.Select(nBias);
        if (!addr.IsValid() || setConnectedGroups.count(addr.GetGroup()) || IsLocal(addr))
            break;
        if (IsLimited(addr))
            continue;
        // Draws 1 to 29 skip an address tried 599 s ago; draw 30 lets it through to the port test,
        // which applies until draw 50.
        if (nTries < RECENT_TRY_DRAWS && nNow - addr.nLastTryTime < RECENT_TRY_SECONDS)
            continue;
        if (nTries >= ANY_PORT_DRAWS || addr.GetPort() == GetDefaultPeerPort())
            return addr;
    }
    return CAddress(CService(), 0);
}

std::vector<CAddress> FixedSeedAddresses()
{
    std::vector<CAddress> vAdd;
    for (const uint32_t nSeed : FixedSeeds()) {
        struct in_addr ip;
        // The bytes are copied as they lie in memory, without conversion, so the seed must already
        // hold them in the network order in_addr uses.
        std::memcpy(&ip, &nSeed, sizeof(ip));
        CAddress addr(CService(ip, GetDefaultPeerPort()), SERVICE_FULL_NODE);
        const int64_t nOneWeek = 7 * 24 * 60 * 60;
        addr.nSeenTime = static_cast<uint32_t>(GetTime() - nOneWeek - static_cast<int64_t>(GetRand(nOneWeek)));
        vAdd.push_back(addr);
    }
    return vAdd;
}

void ThreadOpenConnections2()
{
    OutputDebugStringF("ThreadOpenConnections started\n");
    if (IsArgSet("-connect")) {
        RunConnectMode();
        return;
    }

    const int64_t nStart = GetTime();
    bool fSeedsLogged = false;
    for (;;) {
        ProcessOneShot();
        if (!PauseUncounted(TK_OPEN_CONNECTIONS, OUTBOUND_PASS_PAUSE_MS))
            return;

        CThreadCount idle(TK_OPEN_CONNECTIONS, CThreadCount::GIVE_BACK);
        // Blocks until a slot is free, which may take until a peer is dropped. Shutdown can begin
        // meanwhile, hence the check that follows.
        CSemaphoreGrant grant(*semOutbound);
        idle.End();
        if (fShutdown)
            return;

        // Once seeds are stored the size is no longer 0, which keeps later passes from adding them
        // again.
        if (addrman.size() == 0 && GetTime() - nStart > FIXED_SEED_DELAY_SECONDS && !fTestNet) {
            const std::vector<CAddress> vAdd = FixedSeedAddresses();
            if (vAdd.empty()) {
                if (!fSeedsLogged)
                    OutputDebugStringF("No fixed seed addresses known\n");
                fSeedsLogged = true;
            } else {
                addrman.Add(vAdd, CNetAddr("127.0.0.1"));
            }
        }

        std::set<std::vector<unsigned char>> setConnected;
        const int nOutbound = CollectOutboundGroups(setConnected);
        const CAddress addrConnect = SelectOutboundAddress(setConnected, nOutbound, GetAdjustedTime());
        if (addrConnect.IsValid())
            OpenNetworkConnection(addrConnect, &grant);
    }
}

void ThreadOpenConnections(void*)
{
    RenameThread("dravel-opencon");
    RunCountedThread(TK_OPEN_CONNECTIONS, "ThreadOpenConnections()", UnknownException::REPORT,
                     "ThreadOpenConnections exited\n", [] { ThreadOpenConnections2(); });
}

void ThreadOpenAddedConnections2()
{
    OutputDebugStringF("ThreadOpenAddedConnections started\n");
    if (!IsArgSet("-addnode"))
        return;
    const std::vector<std::string> vAddNode = GetMultiArgs("-addnode");

    // Behind a name proxy the texts are handed on unresolved, so setservAddNodeAddresses is not
    // filled in this mode. An entry already connected is recognised by its exact name in
    // OpenNetworkConnection.
    if (GetNameProxy()) {
        while (!fShutdown) {
            for (const std::string& strAddNode : vAddNode) {
                CSemaphoreGrant grant(*semOutbound);
                OpenNetworkConnection(CAddress(), &grant, strAddNode.c_str());
                SleepUnlessShutdown(OUTBOUND_PASS_PAUSE_MS);
            }
            if (!PauseUncounted(TK_ADDED_CONNECTIONS, ADDED_NODE_ROUND_PAUSE_MS))
                return;
        }
        return;
    }

    // One inner list per entry that resolved. Resolution happens once, before the loop, so an
    // entry that fails here is not tried again by this thread.
    std::vector<std::vector<CService>> vEntries;
    for (const std::string& strAddNode : vAddNode) {
        std::vector<CService> vServ;
        if (!Lookup(strAddNode.c_str(), vServ, GetDefaultPeerPort(), fNameLookup, 0))
            continue;
        vEntries.push_back(vServ);
        LOCK(cs_setservAddNodeAddresses);
        for (const CService& serv : vServ)
            setservAddNodeAddresses.insert(serv);
    }

    for (;;) {
        // A fresh copy each round, so an entry whose peer has gone is dialled again.
        std::vector<std::vector<CService>> vPending = vEntries;
        {
            LOCK(cs_vNodes);
            for (const CNode* pnode : vNodes)
                std::erase_if(vPending, [&](const std::vector<CService>& vServ) {
                    // One connected address, port included, settles the whole entry: if it
                    // resolved to A and B, a peer at B removes it from this round, although only A
                    // would be dialled below.
                    return std::find(vServ.begin(), vServ.end(), static_cast<const CService&>(pnode->addrPeer)) !=
                           vServ.end();
                });
        }
        for (const std::vector<CService>& vServ : vPending) {
            CSemaphoreGrant grant(*semOutbound);
            OpenNetworkConnection(CAddress(vServ[0], SERVICE_FULL_NODE), &grant);
            SleepUnlessShutdown(OUTBOUND_PASS_PAUSE_MS);
            if (fShutdown)
                return;
        }
        if (fShutdown)
            return;
        if (!PauseUncounted(TK_ADDED_CONNECTIONS, ADDED_NODE_ROUND_PAUSE_MS))
            return;
    }
}

void ThreadOpenAddedConnections(void*)
{
    RenameThread("lumora-opencon");
    RunCountedThread(TK_ADDED_CONNECTIONS, "ThreadOpenAddedConnections()", UnknownException::REPORT,
                     "ThreadOpenAddedConnections exited\n", [] { ThreadOpenAddedConnections2(); });
}

std::deque<std::string> GetOneShotsForTest()
{
    LOCK(cs_vOneShots);
    return vOneShots;
}

void ResetOutboundStateForTest()
{
    {
        // The block lets cs_vOneShots go before the other lock is taken, so the two are never held
        // together.
        LOCK(cs_vOneShots);
        vOneShots.clear();
    }
    LOCK(cs_setservAddNodeAddresses);
    setservAddNodeAddresses.clear();
}
