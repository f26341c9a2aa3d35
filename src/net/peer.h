// The peer connection object CNode: one connection to a peer with its
// socket, framed send and receive streams, handshake state, relay queues,
// request schedule, misbehaviour score and reference count; the list of live
// peers vNodes; the ban map; the outbound slot semaphore; and ConnectNode.
//
// Framing: PushMessage(command, args...) appends one message to dsSend (the
// wire layout is net/protocol.h). BeginMessage takes cs_dsSend and keeps it
// until EndMessage (which fills in the size and checksum) or AbortMessage
// (which cuts the unfinished message off again), so the socket thread, which
// only try-locks cs_dsSend to send, never sends half a message.
//
// Locks of a peer: cs_dsSend (dsSend and the framing offsets), cs_dsRecv
// (dsRecv and the pending "getdata" items), cs_invQueue (vInvQueue and
// setInvSeen), cs_addrQueue (vAddrQueue, setAddrSeen and addrLocalSeen; it is
// innermost: nothing is called while it is held), cs_replyHandlers. The
// members other threads read (the socket thread, AdvertizeLocal, the peer
// statistics) are atomics; strPeerSubVersion is written under cs_vNodes.
// The handshake and request state read by block processing and the message
// handler is guarded by cs_main.
//
// Lock order: cs_dsRecv, then cs_main, then cs_vNodes, then a peer's
// cs_invQueue, then cs_dsSend; cs_mapRelay (never held with cs_vNodes) is
// taken after cs_main and a wallet's locks and before cs_dsSend. SendMessages
// runs with cs_dsSend held and only tries cs_main; the wallets' rebroadcast
// runs outside every peer lock; the socket thread only tries a peer's locks.
// cs_addrQueue and cs_setBanned are innermost.
//
// Ownership: vNodes holds plain pointers. A peer is created by ConnectNode
// or the socket thread's accept and deleted by the socket thread once it has
// been dropped and no reference is left (see AddReference). The socket
// thread alone closes a listed peer's socket (CloseSocketDisconnect only
// marks it); the destructor closes a socket still open.
#ifndef LUMORA_NET_PEER_H
#define LUMORA_NET_PEER_H

#include "chain/chainstate.h"
#include "net/mruset.h"
#include "net/protocol.h"
#include "netbase/connect.h"
#include "netbase/netbase.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/sync.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class CBlockIndex;

// Items one "inv" or "getdata" may name (MAX_INV_ITEMS) also bound a peer's
// request schedule and its queue of items to announce; further items are
// ignored while either is full.
static constexpr size_t MAX_ASK_SCHEDULE = MAX_INV_ITEMS;
static constexpr size_t MAX_INV_QUEUE = MAX_INV_ITEMS;
// Addresses a peer is remembered to know (the oldest are forgotten first) and
// addresses waiting for its next trickle.
static constexpr size_t MAX_ADDR_SEEN = 5000;
static constexpr size_t MAX_ADDR_QUEUE = 5000;

// Bytes of unsent data at which message processing for a peer pauses:
// 1000 x -maxsendbuffer (default 1000). Bytes of unprocessed received data
// above which a peer is dropped: 1000 x -maxreceivebuffer (default 5000).
// Option values below 1 count as 1; the products never wrap.
uint64_t SendBufferLimit();
uint64_t ReceiveBufferLimit();

// Outbound connection slots at most; inbound connections keep this many of
// -maxconnections free for them.
static constexpr int MAX_OUTBOUND_PEERS = 8;

// A counting semaphore (outbound connection slots).
class CSemaphore
{
public:
    explicit CSemaphore(int nInitial) : nAvailable(nInitial) {}
    CSemaphore(const CSemaphore&) = delete;
    CSemaphore& operator=(const CSemaphore&) = delete;

    // Waits for a free slot and takes it.
    void wait();
    // Takes a free slot without waiting; false when none is free.
    bool tryWait();
    // Gives one slot back and wakes one waiter.
    void release();

private:
    std::condition_variable cvAvailable;
    std::mutex mtxCount;
    int nAvailable;
};

// One slot of a semaphore held by its owner; the destructor gives it back.
class CSemaphoreGrant
{
public:
    CSemaphoreGrant() : pSemaphore(nullptr), fHoldsSlot(false) {}
    // Takes a slot of sema: waiting, or with fTry only when one is free.
    explicit CSemaphoreGrant(CSemaphore& sema, bool fTry = false);
    ~CSemaphoreGrant() { ReleaseSlot(); }
    CSemaphoreGrant(const CSemaphoreGrant&) = delete;
    CSemaphoreGrant& operator=(const CSemaphoreGrant&) = delete;

    void AcquireSlot();
    bool TryAcquireSlot();
    void ReleaseSlot();
    // Gives the target's slot back, then moves this grant into the target;
    // this grant is left empty.
    void TransferTo(CSemaphoreGrant& grant);

    explicit operator bool() const { return fHoldsSlot; }

private:
    CSemaphore* pSemaphore;
    bool fHoldsSlot;
};

// A callback waiting for the "reply" to a request (never registered today).
struct CRequestTracker {
    void (*fn)(void*, CDataStream&) = nullptr;
    void* param1 = nullptr;
    bool IsNull() const { return fn == nullptr; }
};

// A snapshot of a peer for the user interface and JSON-RPC.
struct CNodeStats {
    uint64_t nPeerServices;
    int64_t nLastSendTime;
    int64_t nLastRecvTime;
    int64_t nConnectedSince;
    std::string strPeerName;
    int nPeerVersion;
    std::string strPeerSubVersion;
    bool fInboundConn;
    int64_t nHoldUntilTime;
    int nPeerStartHeight;
    int nMisbehaviorScore;
};

extern CCriticalSection cs_vNodes ACQUIRED_AFTER(cs_main);

class CNode
{
public:
    std::atomic<uint64_t> nPeerServices{0};
    // INVALID_SOCKET once closed; CloseSocketDisconnect closes it once.
    std::atomic<int> hPeerSocket;
    CDataStream dsSend; // cs_dsSend
    CDataStream dsRecv; // cs_dsRecv
    CCriticalSection cs_dsSend;
    CCriticalSection cs_dsRecv;
    std::atomic<int64_t> nLastSendTime{0};
    std::atomic<int64_t> nLastRecvTime{0};
    std::atomic<int64_t> nLastSendEmptyTime;
    std::atomic<int64_t> nConnectedSince;
    // Offsets in the unread part of dsSend of the header and the payload of
    // the message under construction; -1 when none is (cs_dsSend).
    int64_t nHeaderStart = -1;
    int64_t nMessageStart = -1;
    const CAddress addrPeer;
    const std::string strPeerName;
    std::atomic<int> nPeerVersion{0};
    std::string strPeerSubVersion GUARDED_BY(cs_vNodes);
    std::atomic<bool> fOneShotConn{false};
    std::atomic<bool> fClientPeer{false};
    const bool fInboundConn;
    std::atomic<bool> fNetworkConn{false};
    std::atomic<bool> fHandshakeDone{false};
    std::atomic<bool> fDisconnectRequested{false};
    CSemaphoreGrant grantOutboundSlot;
    std::atomic<int> nMisbehaviorScore{0};
    std::atomic<int64_t> nHoldUntilTime{0};

    std::map<uint256, CRequestTracker> mapReplyHandlers GUARDED_BY(cs_replyHandlers);
    CCriticalSection cs_replyHandlers;

    uint256 hashContinueBlock GUARDED_BY(cs_main);
    CBlockIndex* pindexLastGetBlocksFrom GUARDED_BY(cs_main) = nullptr;
    uint256 hashLastGetBlocksStop GUARDED_BY(cs_main);
    std::atomic<int> nPeerStartHeight{-1};

    // Address relay: what waits for the next trickle, what the peer is known
    // to have, and our address as last pushed to or reported by the peer.
    CCriticalSection cs_addrQueue;
    std::vector<CAddress> vAddrQueue GUARDED_BY(cs_addrQueue);
    mruset<CAddress> setAddrSeen GUARDED_BY(cs_addrQueue);
    CService addrLocalSeen GUARDED_BY(cs_addrQueue);
    bool fAwaitingAddr GUARDED_BY(cs_main) = false;

    // Inventory relay: items the peer is known to have, items to announce.
    CCriticalSection cs_invQueue;
    mruset<CInv> setInvSeen GUARDED_BY(cs_invQueue);
    std::vector<CInv> vInvQueue GUARDED_BY(cs_invQueue);

    // Items to request by "getdata", by due time in microseconds, and the
    // set of the items scheduled.
    std::multimap<int64_t, CInv> mapAskSchedule GUARDED_BY(cs_main);
    std::set<CInv> setAskScheduled GUARDED_BY(cs_main);

    // "getdata" items not answered yet because dsSend was full; answered in
    // order before the peer's next message (message handler thread, with
    // cs_dsRecv held).
    std::deque<CInv> vRecvGetData;

    // Queues "version" at once for an outbound peer (the caller holds no
    // lock of the peer). strName empty: addrIn's ToStringIPPort.
    CNode(int hSocketIn, const CAddress& addrIn, const std::string& strName = "", bool fInboundIn = false);
    // Closes the socket; the outbound slot, if still held, goes back.
    ~CNode();
    CNode(const CNode&) = delete;
    CNode& operator=(const CNode&) = delete;

    // References keep a peer allocated after it was dropped: with nTimeout
    // > 0 until GetTime() reaches now + nTimeout (extended, never
    // shortened), otherwise until the matching ReleaseReference.
    CNode* AddReference(int64_t nTimeout = 0);
    void ReleaseReference() { nPeerRefCount--; }
    int GetReferenceCount() const;

    // Requests the drop, from any thread: marks the peer and empties dsRecv
    // unless another thread holds it. The socket stays open until the socket
    // thread drops the peer on its next pass and closes it there ("disconnecting
    // node %s"): only that thread closes a peer's descriptor, so a number it
    // may be polling or reading is never closed and reused under it.
    void CloseSocketDisconnect();
    // Releases what a dropped peer holds besides the object itself: the send
    // and receive streams, the relay queues and known sets, the request
    // schedule, the pending "getdata" items and the reply handlers. Only tries
    // the locks (cs_dsSend, cs_dsRecv, cs_invQueue, cs_replyHandlers, cs_main,
    // then cs_addrQueue): false, with nothing released, when one is busy. The
    // socket thread calls it when it drops the peer and again on later passes
    // until it succeeds.
    bool Cleanup();

    // Framing (see the top of this file; framing.cpp). A command longer
    // than 12 characters is cut to 12. A BeginMessage while this thread's
    // previous message is unfinished aborts that one first.
    void BeginMessage(const char* pszCommand);
    void EndMessage();
    void AbortMessage();

    // Unread bytes of dsSend (takes cs_dsSend).
    size_t SendQueueSize();

    // One message: the arguments serialized in order at dsSend's type and
    // version. On an exception the partial message is removed and the
    // exception propagates.
    template <typename... Args>
    void PushMessage(const char* pszCommand, const Args&... args)
    {
        try {
            BeginMessage(pszCommand);
            (void)(dsSend << ... << args);
            EndMessage();
        } catch (...) {
            AbortMessage();
            throw;
        }
    }

    // Our "version": adjusted time towards an inbound peer, the plain clock
    // towards an outbound one; a new nLocalHostNonce. Takes cs_main for the
    // best height.
    void PushVersion();
    // "getblocks" from pindexBegin's locator up to hashEnd, unless that
    // exact pair was the last one sent to this peer.
    void PushGetBlocks(CBlockIndex* pindexBegin, const uint256& hashEnd) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Relay queues (net/relay.cpp). PushAddress queues a valid address the
    // peer is not known to have; PushInventory an item it is not known to
    // have; the Known forms record that the peer has it.
    void PushAddress(const CAddress& addr);
    void AddAddressKnown(const CAddress& addr);
    void PushInventory(const CInv& inv);
    void AddInventoryKnown(const CInv& inv);
    // Schedules a request of inv from this peer (net/relay.h).
    void AskFor(const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Adds nHowMuch to the score; at -banscore (default 100) bans the
    // address for -bantime seconds (default 86400; an existing longer ban
    // stays), disconnects and returns true. A peer on a local address is
    // never scored.
    bool Misbehaving(int nHowMuch);

    // Whether addr (port ignored) is banned now.
    static bool IsBanned(const CNetAddr& addr);
    static void ClearBanned();
    // The end of addr's ban in seconds, 0 when none was recorded.
    static int64_t GetBanEnd(const CNetAddr& addr);

    // The caller holds cs_vNodes.
    void copyStats(CNodeStats& stats) EXCLUSIVE_LOCKS_REQUIRED(cs_vNodes);

private:
    friend class CSocketHandler;

    // Socket thread only: CloseSocketDisconnect, then closes the socket when
    // it is open, logging "disconnecting node %s".
    void CloseSocketNow();

    std::atomic<int> nPeerRefCount{0};
    // Set by the socket thread once Cleanup succeeded.
    bool fCleanedUp = false;

    static std::map<CNetAddr, int64_t> setBanned;
    static CCriticalSection cs_setBanned;
};

// The live peers in the order they were added.
extern std::vector<CNode*> vNodes GUARDED_BY(cs_vNodes);

// The nonce of the last "version" sent to any peer.
extern std::atomic<uint64_t> nLocalHostNonce;
// The service bits we announce: SERVICE_FULL_NODE.
extern uint64_t nLocalServices;

// With -dropmessagestest=n: true for about one call in n (every call for 0
// or 1); false without the option.
bool DropMessageForTest();

// The listed peers, each given a reference under cs_vNodes, so they stay
// allocated while the caller works on them without the lock; ReleasePeers
// gives those references back.
std::vector<CNode*> SnapshotPeers() LOCKS_EXCLUDED(cs_vNodes);
void ReleasePeers(const std::vector<CNode*>& vNodesCopy) LOCKS_EXCLUDED(cs_vNodes);

// The first peer in vNodes with those 16 address bytes / that name (exact) /
// that address and port, or null. Take cs_vNodes; add no reference.
CNode* FindNode(const CNetAddr& ip);
CNode* FindNode(const std::string& strName);
CNode* FindNode(const CService& addr);

// A connected outbound peer holding a reference (AddReference(nTimeout)) for
// the caller, or null for one of our own local addresses or a failed
// connection. Without pszDest an existing peer at the same address and port
// is returned instead of a new connection. Blocks for the connection time.
CNode* ConnectNode(CAddress addrConnect, const char* pszDest = nullptr, int64_t nTimeout = 0);

#endif // LUMORA_NET_PEER_H
