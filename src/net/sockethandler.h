// The socket handler: the one thread that reads and writes every peer's
// socket, accepts inbound connections, drops and frees peers and enforces
// the inactivity time-outs; and the listening sockets it accepts on.
//
// A pass of the handler (CSocketHandler::RunPass):
//   1. drops every listed peer that asked to be dropped, or that no one
//      references and that has nothing left to read or send: out of vNodes,
//      outbound slot returned, socket closed ("disconnecting node %s"),
//      buffers released (CNode::Cleanup), held 15 minutes, own reference
//      released; then frees the dropped peers no one holds any more;
//   2. fires NotifyNumConnectionsChanged when the peer count changed;
//   3. waits (poll) up to 50 ms for the listening sockets and the peers;
//   4. accepts one connection per ready listening socket;
//   5. reads (up to 64 KiB) and writes each ready peer, drops a peer whose
//      unread data is above ReceiveBufferLimit, and marks idle peers for the
//      drop (no message in the first 60 s; 90 minutes without sending or
//      receiving).
// The handler never waits for a peer's lock: it only tries, and skips that
// peer's reading or writing for the pass when the lock is busy. It alone
// closes peers' sockets, so a descriptor it polls stays the peer's own.
//
// Implemented by sockethandler.cpp and listen.cpp (the listening sockets).
#ifndef LUMORA_NET_SOCKETHANDLER_H
#define LUMORA_NET_SOCKETHANDLER_H

#include "net/protocol.h"
#include "netbase/netbase.h"

#include <cstddef>
#include <list>
#include <string>
#include <vector>

class CNode;

// Seconds a dropped peer stays allocated after its drop.
static constexpr int64_t DROPPED_PEER_HOLD_SECONDS = 15 * 60;
// Bytes one read of a peer's socket takes at most.
static constexpr size_t SOCKET_READ_CHUNK = 64 * 1024;

// The listening sockets, filled by BindListenPort before the network threads
// start and closed at process exit.
extern std::vector<int> vhListenSocket;

// Opens one listening socket on addrBind: non-blocking, SO_REUSEADDR,
// backlog 128; logs "Bound to %s". A routable address becomes a local
// address (LOCAL_SCORE_BIND) while fDiscover is set. On failure strError is
// the reason (also logged) and the result false.
bool BindListenPort(const CService& addrBind, std::string& strError);
// Test hook: closes and forgets every listening socket.
void CloseListenSocketsForTest();

// Takes a connection just accepted from addr: closes it when the inbound
// peers already fill -maxconnections (default 125) less MAX_OUTBOUND_PEERS
// and addr is no added-node address (net/outbound.h), or when addr is banned ("connection
// from %s dropped (banned)"); otherwise logs "accepted connection %s" and
// lists a new inbound peer holding its own reference. The socket is set
// non-blocking. Takes cs_vNodes.
void AcceptInboundConnection(int hSocket, const CAddress& addr);

class CSocketHandler
{
public:
    CSocketHandler() = default;
    // Peers still in the disconnected list stay allocated: another thread
    // may hold them (see DeleteDisconnectedForTest).
    ~CSocketHandler() = default;
    CSocketHandler(const CSocketHandler&) = delete;
    CSocketHandler& operator=(const CSocketHandler&) = delete;

    // One pass (see the top of this file), waiting at most nWaitMillis for
    // the sockets. False when fShutdown was seen: the thread then ends.
    bool RunPass(int nWaitMillis = 50);

    // Dropped peers not freed yet.
    size_t DisconnectedCount() const { return lNodesDisconnected.size(); }
    // Test hook: deletes the dropped peers at once; no other thread may hold
    // one.
    void DeleteDisconnectedForTest();

private:
    void DropAndFreePeers();
    // Reads from and writes to one peer as poll reported it; then the
    // inactivity checks.
    void ServicePeer(CNode* pnode, short nEvents);

    std::list<CNode*> lNodesDisconnected;
    size_t nPrevNodeCount = 0;
};

// Thread entry "dravel-net" (counter TK_SOCKET_HANDLER); the argument is
// ignored. ThreadSocketHandler2 is its loop: a pass, then 10 ms of sleep. The
// loop's CSocketHandler lives as long as the process, so a thread started
// again goes on with the peers dropped before.
void ThreadSocketHandler(void* parg);
void ThreadSocketHandler2();
// Test hook: DeleteDisconnectedForTest on the socket thread's handler, while
// no socket thread runs.
void DeleteDisconnectedPeersForTest();

#endif // LUMORA_NET_SOCKETHANDLER_H
