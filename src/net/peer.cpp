// The peer object's life cycle, references, bans, statistics, the version
// and "getblocks" pushes, the peer lookups, ConnectNode and the outbound slot
// semaphore.
#include "net/peer.h"

#include "chain/blockindex.h"
#include "chain/locator.h"
#include "net/addrman.h"
#include "net/localaddr.h"
#include "net/sockethandler.h"
#include "netbase/proxy.h"
#include "netbase/timedata.h"
#include "port/socket.h"
#include "util/args.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"
#include "util/version.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

// Peers live in vNodes as plain pointers, and references keep one allocated while it is in use.
// ConnectNode dials, builds the CNode, whose constructor queues "version" for an outbound peer,
// takes a reference and lists it under cs_vNodes. Dropping is split into steps: Misbehaving and
// CloseSocketDisconnect mark the peer, CloseSocketNow closes the descriptor, and Cleanup frees the
// buffers once it wins all its locks without waiting. Bans are kept per address in one map shared
// by the peers. The semaphore classes count outbound slots, and a grant can move its slot from the
// caller into a peer.
CCriticalSection cs_vNodes;
std::vector<CNode*> vNodes;
// Defined here, before the exit cleanup below, so that the cleanup runs
// while both lists still exist.
std::vector<int> vhListenSocket;

namespace {

// Closes the peer sockets and the listening sockets still open when the
// process ends. A thread still holding cs_vNodes then leaves the peers to
// the operating system.
class CNetCleanup
{
public:
    CNetCleanup() = default;
    CNetCleanup(const CNetCleanup&) = delete;
    CNetCleanup& operator=(const CNetCleanup&) = delete;
    ~CNetCleanup()
    {
        {
            TRY_LOCK(cs_vNodes, lockNodes);
            if (lockNodes) {
                for (CNode* pnode : vNodes) {
                    const int hSocket = pnode->hPeerSocket.exchange(INVALID_SOCKET);
                    if (hSocket != INVALID_SOCKET)
                        close(hSocket);
                }
            }
        }
        for (int& hListen : vhListenSocket) {
            if (hListen != INVALID_SOCKET && close(hListen) != 0)
                OutputDebugStringF("closesocket(hListenSocket) failed with error %d\n", errno);
            hListen = INVALID_SOCKET;
        }
    }
} instance_of_cnetcleanup;

} // namespace

std::atomic<uint64_t> nLocalHostNonce{0};
uint64_t nLocalServices = SERVICE_FULL_NODE;

// Maps an address to the second its ban ends. An expired entry stays until ClearBanned, so
// IsBanned has to compare with the clock rather than test for presence.
std::map<CNetAddr, int64_t> CNode::setBanned;
CCriticalSection CNode::cs_setBanned;

namespace {

// 1000 x the option (values below 1 count as 1), saturating instead of
// wrapping.
uint64_t BufferLimit(const char* pszOption, int64_t nDefault)
{
    const int64_t nValue = std::max<int64_t>(1, GetArg(pszOption, nDefault));
    // Capped before multiplying: the default 1000 gives 1000000 bytes, -5 gives 1000, and an
    // option above UINT64_MAX / 1000 gives just under UINT64_MAX.
    const uint64_t nMax = UINT64_MAX / 1000;
    return std::min<uint64_t>(static_cast<uint64_t>(nValue), nMax) * 1000;
}

} // namespace

uint64_t SendBufferLimit() { return BufferLimit("-maxsendbuffer", 1000); }
uint64_t ReceiveBufferLimit() { return BufferLimit("-maxreceivebuffer", 5000); }

//
// CSemaphore, CSemaphoreGrant
//

void CSemaphore::wait()
{
    std::unique_lock<std::mutex> lock(mtxCount);
    // The predicate is checked again after each wake-up, so a spurious one, or a slot that tryWait
    // took first, leaves the thread waiting.
    cvAvailable.wait(lock, [this] { return nAvailable >= 1; });
    nAvailable--;
}

bool CSemaphore::tryWait()
{
    std::lock_guard<std::mutex> lock(mtxCount);
    if (nAvailable < 1)
        return false;
    nAvailable--;
    return true;
}

void CSemaphore::release()
{
    {
        std::lock_guard<std::mutex> lock(mtxCount);
        nAvailable++;
    }
    cvAvailable.notify_one();
}

CSemaphoreGrant::CSemaphoreGrant(CSemaphore& sema, bool fTry) : pSemaphore(&sema), fHoldsSlot(false)
{
    if (fTry)
        TryAcquireSlot();
    else
        AcquireSlot();
}

// A grant holds one slot at most, so a second call does nothing. pSemaphore is null in a
// default-built grant and after TransferTo; such a grant must not acquire.
void CSemaphoreGrant::AcquireSlot()
{
    if (fHoldsSlot)
        return;
    pSemaphore->wait();
    fHoldsSlot = true;
}

bool CSemaphoreGrant::TryAcquireSlot()
{
    if (!fHoldsSlot && pSemaphore->tryWait())
        fHoldsSlot = true;
    return fHoldsSlot;
}

void CSemaphoreGrant::ReleaseSlot()
{
    if (!fHoldsSlot)
        return;
    pSemaphore->release();
    fHoldsSlot = false;
}

void CSemaphoreGrant::TransferTo(CSemaphoreGrant& grant)
{
    // The target's old slot goes back first, or overwriting the flag would lose it for good. This
    // grant is then emptied so that its destructor does not return the same slot a second time.
    grant.ReleaseSlot();
    grant.pSemaphore = pSemaphore;
    grant.fHoldsSlot = fHoldsSlot;
    pSemaphore = nullptr;
    fHoldsSlot = false;
}

//
// CNode
//

CNode::CNode(int hSocketIn, const CAddress& addrIn, const std::string& strName, bool fInboundIn)
    : hPeerSocket(hSocketIn), dsSend(SERIAL_NETWORK, MIN_PEER_VERSION), dsRecv(SERIAL_NETWORK, MIN_PEER_VERSION),
      nLastSendEmptyTime(GetTime()), nConnectedSince(GetTime()), addrPeer(addrIn),
      strPeerName(strName.empty() ? addrIn.ToStringIPPort() : strName), fInboundConn(fInboundIn)
{
    {
        LOCK(cs_addrQueue);
        setAddrSeen.capacity(MAX_ADDR_SEEN);
    }
    {
        // A capacity of 0 would make the set unbounded.
        LOCK(cs_invQueue);
        setInvSeen.capacity(static_cast<size_t>(std::max<uint64_t>(1, SendBufferLimit() / 1000)));
    }
    if (!fInboundConn)
        PushVersion();
}

CNode::~CNode()
{
    const int hSocket = hPeerSocket.exchange(INVALID_SOCKET);
    if (hSocket != INVALID_SOCKET)
        close(hSocket);
}

CNode* CNode::AddReference(int64_t nTimeout)
{
    if (nTimeout != 0) {
        const int64_t nUntil = GetTime() + nTimeout;
        int64_t nOld = nHoldUntilTime.load();
        // A failed exchange reloads nOld, so the loop ends once the stored time is late enough,
        // whoever set it. With a hold until 1000 and the clock at 900, a timeout of 50 changes
        // nothing and one of 200 moves it to 1100. Such a hold runs out by itself and takes no
        // ReleaseReference.
        while (nOld < nUntil && !nHoldUntilTime.compare_exchange_weak(nOld, nUntil)) {
        }
    } else {
        nPeerRefCount++;
    }
    return this;
}

int CNode::GetReferenceCount() const
{
    // A running hold counts as one reference. The count is floored at 0 first, so surplus releases
    // cannot cancel the hold.
    return std::max(nPeerRefCount.load(), 0) + (GetTime() < nHoldUntilTime.load() ? 1 : 0);
}

void CNode::CloseSocketDisconnect()
{
    // Set before the lock is tried, so the peer is marked even when another thread is busy with
    // the stream.
    fDisconnectRequested = true;
    // The thread processing the stream (if another) drops it with the peer.
    TRY_LOCK(cs_dsRecv, lockRecv);
    if (lockRecv)
        dsRecv.clear();
}

void CNode::CloseSocketNow()
{
    CloseSocketDisconnect();
    const int hSocket = hPeerSocket.exchange(INVALID_SOCKET);
    if (hSocket == INVALID_SOCKET)
        return;
    OutputDebugStringF("disconnecting node %s\n", strPeerName.c_str());
    close(hSocket);
}

bool CNode::Cleanup()
{
    // Trying instead of waiting matters: cs_main comes after cs_dsSend here, against the usual
    // order, and waiting could deadlock. The locks stay held until return, so nothing is freed
    // unless all six were won.
    TRY_LOCK(cs_dsSend, lockSend);
    if (!lockSend)
        return false;
    TRY_LOCK(cs_dsRecv, lockRecv);
    if (!lockRecv)
        return false;
    TRY_LOCK(cs_invQueue, lockInv);
    if (!lockInv)
        return false;
    TRY_LOCK(cs_replyHandlers, lockReply);
    if (!lockReply)
        return false;
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain)
        return false;
    TRY_LOCK(cs_addrQueue, lockAddr);
    if (!lockAddr)
        return false;

    // Assigning fresh streams and containers gives their memory back; clear()
    // would keep it allocated.
    dsSend = CDataStream(dsSend.GetType(), dsSend.GetVersion());
    // The offsets refer to the stream just replaced, so they are reset with it.
    nHeaderStart = -1;
    nMessageStart = -1;
    dsRecv = CDataStream(dsRecv.GetType(), dsRecv.GetVersion());
    std::deque<CInv>().swap(vRecvGetData);
    std::vector<CInv>().swap(vInvQueue);
    setInvSeen.clear();
    std::vector<CAddress>().swap(vAddrQueue);
    setAddrSeen.clear();
    mapAskSchedule.clear();
    setAskScheduled.clear();
    mapReplyHandlers.clear();
    return true;
}

size_t CNode::SendQueueSize()
{
    LOCK(cs_dsSend);
    return dsSend.size();
}

void CNode::PushVersion()
{
    int nBestHeightNow;
    {
        LOCK(cs_main);
        nBestHeightNow = nBestHeight;
    }
    const int64_t nTime = fInboundConn ? GetAdjustedTime() : GetTime();
    // A peer that is not routable, or whose address is a proxy's, is sent the any-address in place
    // of its own.
    const CAddress addrYou =
        (addrPeer.IsRoutable() && !IsProxy(addrPeer)) ? addrPeer : CAddress(AnyIPv4Service(), SERVICE_FULL_NODE);
    const CAddress addrMe = GetLocalAddress(&addrPeer);
    uint64_t nNonce;
    GetStrongRandBytes(reinterpret_cast<unsigned char*>(&nNonce), sizeof(nNonce));
    // Stored before the message is queued, so the nonce is in place before the peer can see it.
    // One variable serves all peers, and each push overwrites it.
    nLocalHostNonce = nNonce;
    OutputDebugStringF("send version message: version %d, blocks=%d, us=%s, them=%s, peer=%s\n", PROTOCOL_VERSION,
                       nBestHeightNow, addrMe.ToString().c_str(), addrYou.ToString().c_str(),
                       addrPeer.ToString().c_str());
    // Arguments are serialized by their C++ type, so their order and width here are the wire
    // format; the casts pin version and height to 32 bits.
    PushMessage("version", static_cast<int32_t>(PROTOCOL_VERSION), nLocalServices, nTime, addrYou, addrMe, nNonce,
                FormatSubVersion(CLIENT_NAME, CLIENT_VERSION_NUMBER, std::vector<std::string>()),
                static_cast<int32_t>(nBestHeightNow));
}

void CNode::PushGetBlocks(CBlockIndex* pindexBegin, const uint256& hashEnd)
{
    if (pindexBegin == pindexLastGetBlocksFrom && hashEnd == hashLastGetBlocksStop)
        return;
    pindexLastGetBlocksFrom = pindexBegin;
    hashLastGetBlocksStop = hashEnd;
    CBlockLocator locator;
    locator.Set(pindexBegin);
    PushMessage("getblocks", locator, hashEnd);
}

bool CNode::Misbehaving(int nHowMuch)
{
    if (addrPeer.IsLocal()) {
        OutputDebugStringF("Warning: local node %s misbehaving\n", strPeerName.c_str());
        return false;
    }
    // Stored saturated: a score never wraps round to a small one.
    const int64_t nScore = static_cast<int64_t>(nMisbehaviorScore.load()) + nHowMuch;
    nMisbehaviorScore = static_cast<int>(std::clamp<int64_t>(nScore, INT_MIN, INT_MAX));
    // With the default limit of 100, a score of 90 plus 9 stays below it and 90 plus 10 bans.
    if (nScore < GetArg("-banscore", 100))
        return false;

    const int64_t nBanEnd = GetTime() + GetArg("-bantime", 60 * 60 * 24);
    {
        LOCK(cs_setBanned);
        // The key is the CNetAddr part of addrPeer, so the ban covers the address on all ports. A
        // missing entry starts at 0, which the maximum below replaces.
        int64_t& nEnd = setBanned[addrPeer];
        nEnd = std::max(nEnd, nBanEnd);
    }
    CloseSocketDisconnect();
    OutputDebugStringF("Disconnected %s for misbehavior (score=%d)\n", strPeerName.c_str(), nMisbehaviorScore.load());
    return true;
}

bool CNode::IsBanned(const CNetAddr& ip)
{
    LOCK(cs_setBanned);
    const auto it = setBanned.find(ip);
    // At the end second itself the ban is over: with an end of 5000, the address is banned at 4999
    // and not at 5000.
    return it != setBanned.end() && GetTime() < it->second;
}

void CNode::ClearBanned()
{
    LOCK(cs_setBanned);
    setBanned.clear();
}

int64_t CNode::GetBanEnd(const CNetAddr& ip)
{
    LOCK(cs_setBanned);
    const auto it = setBanned.find(ip);
    return it == setBanned.end() ? 0 : it->second;
}

// The atomics are read one after another, so the values may come from slightly different moments.
void CNode::copyStats(CNodeStats& stats)
{
    stats.nPeerServices = nPeerServices;
    stats.nLastSendTime = nLastSendTime;
    stats.nLastRecvTime = nLastRecvTime;
    stats.nConnectedSince = nConnectedSince;
    stats.strPeerName = strPeerName;
    stats.nPeerVersion = nPeerVersion;
    stats.strPeerSubVersion = strPeerSubVersion;
    stats.fInboundConn = fInboundConn;
    stats.nHoldUntilTime = nHoldUntilTime;
    stats.nPeerStartHeight = nPeerStartHeight;
    stats.nMisbehaviorScore = nMisbehaviorScore;
}

//
// Lookups and connecting
//

namespace {

// The lock ends with the return and no reference is added. A caller that goes on to use the
// pointer must hold cs_vNodes around the call, as ConnectNode does, or the socket thread may free
// the peer.
template <typename Pred>
CNode* FindNodeIf(Pred pred)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        if (pred(*pnode))
            return pnode;
    return nullptr;
}

} // namespace

std::vector<CNode*> SnapshotPeers()
{
    LOCK(cs_vNodes);
    std::vector<CNode*> vNodesCopy = vNodes;
    // References are added under the same lock as the copy; a gap between the two would let the
    // socket thread delete a copied peer.
    for (CNode* pnode : vNodesCopy)
        pnode->AddReference();
    return vNodesCopy;
}

void ReleasePeers(const std::vector<CNode*>& vNodesCopy)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodesCopy)
        pnode->ReleaseReference();
}

CNode* FindNode(const CNetAddr& ip)
{
    return FindNodeIf([&](const CNode& node) { return static_cast<const CNetAddr&>(node.addrPeer) == ip; });
}

CNode* FindNode(const std::string& strName)
{
    return FindNodeIf([&](const CNode& node) { return node.strPeerName == strName; });
}

CNode* FindNode(const CService& addr)
{
    return FindNodeIf([&](const CNode& node) { return static_cast<const CService&>(node.addrPeer) == addr; });
}

CNode* ConnectNode(CAddress addrConnect, const char* pszDest, int64_t nTimeout)
{
    if (pszDest == nullptr) {
        if (IsLocal(addrConnect))
            return nullptr;
        // The reference is taken before the list is let go, so the socket
        // thread cannot free the peer in between.
        LOCK(cs_vNodes);
        // FindNode locks cs_vNodes again while it is held here, so the lock has to be recursive.
        if (CNode* pnode = FindNode(static_cast<const CService&>(addrConnect)))
            return pnode->AddReference(nTimeout);
    }

    OutputDebugStringF("trying connection %s lastseen=%.1fhrs\n",
                       pszDest ? pszDest : addrConnect.ToString().c_str(),
                       pszDest ? 0.0 : static_cast<double>(GetAdjustedTime() - addrConnect.nSeenTime) / 3600.0);

    int hSocket = INVALID_SOCKET;
    if (!(pszDest ? ConnectSocketByName(addrConnect, hSocket, pszDest, GetDefaultPeerPort())
                  : ConnectSocket(addrConnect, hSocket)))
        return nullptr;
    addrman.Attempt(addrConnect);
    OutputDebugStringF("connected %s\n", pszDest ? pszDest : addrConnect.ToString().c_str());

    if (!port::SetNonBlocking(hSocket))
        OutputDebugStringF("ConnectSocket() : fcntl nonblocking setting failed, error %d\n", errno);

    // Built before cs_vNodes is taken: the constructor pushes "version", which locks cs_main, and
    // cs_main comes before cs_vNodes in the lock order. An empty name makes it use the address
    // text.
    CNode* pnode = new CNode(hSocket, addrConnect, pszDest ? pszDest : "", false);
    // Counted before the peer is listed, so the socket thread cannot meet it without a reference.
    pnode->AddReference(nTimeout);
    {
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
    }
    pnode->nConnectedSince = GetTime();
    return pnode;
}
