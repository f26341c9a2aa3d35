// The socket handler's passes: dropping and freeing peers, the poll of every
// socket, accepting, reading, writing and the inactivity time-outs.
#include "net/sockethandler.h"

#include "hub/ui_interface.h"
#include "net/outbound.h"
#include "net/peer.h"
#include "port/socket.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

namespace {

// Seconds after the connection by which both sides must have sent.
constexpr int64_t FIRST_MESSAGE_SECONDS = 60;
// Seconds without sending, or without receiving, after which a peer goes.
constexpr int64_t INACTIVITY_SECONDS = 90 * 60;

// Errors of a non-blocking read or write that only mean "not now".
bool IsTransientSocketError(int nErr)
{
    // The caller keeps the socket open after one of these and tries again in a later pass.
    // EWOULDBLOCK and EAGAIN are both listed because POSIX allows them to differ.
    return nErr == EWOULDBLOCK || nErr == EAGAIN || nErr == EMSGSIZE || nErr == EINTR || nErr == EINPROGRESS;
}

// Whether the peer has nothing left to read or send; false when either
// stream is busy (it is then not known to be empty).
bool StreamsEmpty(CNode* pnode)
{
    // Only tries the locks: the caller holds cs_vNodes, while SendMessages runs under cs_dsSend
    // and may take cs_vNodes, so waiting here could deadlock.
    TRY_LOCK(pnode->cs_dsRecv, lockRecv);
    if (!lockRecv || !pnode->dsRecv.empty())
        return false;
    TRY_LOCK(pnode->cs_dsSend, lockSend);
    return lockSend && pnode->dsSend.empty();
}

} // namespace

// Takes over hSocket: it is either closed here or handed to a new CNode in vNodes.
void AcceptInboundConnection(int hSocket, const CAddress& addr)
{
    int nInbound = 0;
    {
        LOCK(cs_vNodes);
        for (const CNode* pnode : vNodes)
            if (pnode->fInboundConn)
                nInbound++;
    }
    // Keeps room for the outbound peers. If MAX_OUTBOUND_PEERS were 8, the default would give 125
    // - 8 = 117, and the 118th inbound peer would be refused. A setting at or below
    // MAX_OUTBOUND_PEERS leaves room for added nodes only, which pass this limit but not the ban
    // check.
    const int64_t nMaxInbound = GetArg("-maxconnections", 125) - MAX_OUTBOUND_PEERS;
    if (nInbound >= nMaxInbound && !IsAddedNodeAddress(addr)) {
        close(hSocket);
        return;
    }
    if (CNode::IsBanned(addr)) {
        OutputDebugStringF("connection from %s dropped (banned)\n", addr.ToString().c_str());
        close(hSocket);
        return;
    }

    if (!port::SetNonBlocking(hSocket))
        OutputDebugStringF("ConnectSocket() : fcntl nonblocking setting failed, error %d\n", errno);
    port::SetNoSigPipe(hSocket);

    OutputDebugStringF("accepted connection %s\n", addr.ToString().c_str());
    CNode* pnode = new CNode(hSocket, addr, "", true);
    // The connection's own reference, taken before other threads can see the peer.
    // DropAndFreePeers gives it back; without any reference, a peer with empty streams would be
    // dropped in the next pass.
    pnode->AddReference();
    LOCK(cs_vNodes);
    vNodes.push_back(pnode);
}

// Works in two stages: a dropped peer leaves vNodes and loses its socket at once, but waits in
// lNodesDisconnected until no reference is left and its locks are free. cs_vNodes is held
// throughout both stages.
void CSocketHandler::DropAndFreePeers()
{
    size_t nNodeCount;
    {
        LOCK(cs_vNodes);
        // The loop walks a copy because it erases from vNodes.
        const std::vector<CNode*> vNodesCopy = vNodes;
        for (CNode* pnode : vNodesCopy) {
            if (!pnode->fDisconnectRequested && !(pnode->GetReferenceCount() <= 0 && StreamsEmpty(pnode)))
                continue;
            vNodes.erase(std::find(vNodes.begin(), vNodes.end(), pnode));
            pnode->grantOutboundSlot.ReleaseSlot();
            pnode->CloseSocketNow();
            pnode->fCleanedUp = pnode->Cleanup();
            // The timed hold comes before the release below, so giving back the connection's
            // reference does not leave the peer without one in between.
            pnode->AddReference(DROPPED_PEER_HOLD_SECONDS);
            if (pnode->fNetworkConn || pnode->fInboundConn)
                pnode->ReleaseReference();
            lNodesDisconnected.push_back(pnode);
        }

        const std::list<CNode*> lCopy = lNodesDisconnected;
        for (CNode* pnode : lCopy) {
            if (!pnode->fCleanedUp)
                pnode->fCleanedUp = pnode->Cleanup();
            if (pnode->GetReferenceCount() > 0)
                continue;
            // Winning all four locks shows that no other thread is inside the peer's queues. The
            // result leaves the block in fFree because the locks are members of the peer: they
            // must be released before the delete destroys them. A busy lock just postpones the
            // delete to a later pass.
            bool fFree = false;
            {
                TRY_LOCK(pnode->cs_dsSend, lockSend);
                if (lockSend) {
                    TRY_LOCK(pnode->cs_dsRecv, lockRecv);
                    if (lockRecv) {
                        TRY_LOCK(pnode->cs_replyHandlers, lockReply);
                        if (lockReply) {
                            TRY_LOCK(pnode->cs_invQueue, lockInv);
                            fFree = lockInv;
                        }
                    }
                }
            }
            if (fFree) {
                lNodesDisconnected.remove(pnode);
                delete pnode;
            }
        }
        nNodeCount = vNodes.size();
    }
    // Notifies after cs_vNodes is released, so listeners do not run under it, and only when the
    // count differs from the last one reported.
    if (nNodeCount != nPrevNodeCount) {
        nPrevNodeCount = nNodeCount;
        uiInterface.NotifyNumConnectionsChanged(static_cast<int>(nNodeCount));
    }
}

// Reads, then writes, then checks the time-outs. With nEvents 0 nothing is read or sent, but the
// time-outs still apply.
void CSocketHandler::ServicePeer(CNode* pnode, short nEvents)
{
    const int hSocket = pnode->hPeerSocket;
    // POLLERR and POLLHUP lead to a read too, so that recv reports the error or the end of the
    // stream.
    if ((nEvents & (POLLIN | POLLERR | POLLHUP)) != 0) {
        TRY_LOCK(pnode->cs_dsRecv, lockRecv);
        if (lockRecv) {
            // Tested before reading, so one read may take the stream past the limit by up to
            // SOCKET_READ_CHUNK bytes; the peer is closed if it is still over the limit at a later
            // read event.
            if (pnode->dsRecv.size() > ReceiveBufferLimit()) {
                if (!pnode->fDisconnectRequested)
                    OutputDebugStringF("socket recv flood control disconnect (%u bytes)\n",
                                       static_cast<unsigned int>(pnode->dsRecv.size()));
                pnode->CloseSocketNow();
            } else {
                char pchBuf[SOCKET_READ_CHUNK];
                // MSG_DONTWAIT keeps this from blocking even where SetNonBlocking failed, which is
                // only logged.
                const ssize_t nBytes = recv(hSocket, pchBuf, sizeof(pchBuf), MSG_DONTWAIT);
                if (nBytes > 0) {
                    pnode->dsRecv.write(pchBuf, static_cast<size_t>(nBytes));
                    pnode->nLastRecvTime = GetTime();
                } else if (nBytes == 0) {
                    if (!pnode->fDisconnectRequested)
                        OutputDebugStringF("socket closed\n");
                    pnode->CloseSocketNow();
                } else {
                    const int nErr = errno;
                    if (!IsTransientSocketError(nErr)) {
                        if (!pnode->fDisconnectRequested)
                            OutputDebugStringF("socket recv error %d\n", nErr);
                        pnode->CloseSocketNow();
                    }
                }
            }
        }
    }
    // The read may have closed the socket. hSocket would then name a closed descriptor, whose
    // number the system can give to another file.
    if (pnode->hPeerSocket == INVALID_SOCKET)
        return;

    {
        TRY_LOCK(pnode->cs_dsSend, lockSend);
        if (lockSend) {
            CDataStream& ds = pnode->dsSend;
            if ((nEvents & POLLOUT) != 0 && !ds.empty()) {
                const ssize_t nBytes = send(hSocket, &ds[0], ds.size(), MSG_DONTWAIT | port::SEND_FLAGS);
                if (nBytes > 0) {
                    // A send may be partial: if 60 of 100 bytes are accepted, the other 40 stay at
                    // the front and RunPass asks for POLLOUT again.
                    ds.erase(ds.begin(), ds.begin() + nBytes);
                    pnode->nLastSendTime = GetTime();
                } else if (nBytes < 0) {
                    const int nErr = errno;
                    if (!IsTransientSocketError(nErr)) {
                        OutputDebugStringF("socket send error %d\n", nErr);
                        pnode->CloseSocketNow();
                    }
                }
            }
            // Renewed in each pass that finds the stream empty, so its age tells how long a
            // backlog has been waiting.
            if (ds.empty())
                pnode->nLastSendEmptyTime = GetTime();
        }
    }

    const int64_t nNow = GetTime();
    // The time-outs only set the flag; DropAndFreePeers closes the peer in the next pass. Not
    // sending for 90 minutes counts only if the stream has not been seen empty for as long: a peer
    // last sent to 100 minutes ago with nothing queued stays, provided it has sent something
    // within 90 minutes.
    if (nNow - pnode->nConnectedSince > FIRST_MESSAGE_SECONDS) {
        const int64_t nLastRecv = pnode->nLastRecvTime;
        const int64_t nLastSend = pnode->nLastSendTime;
        if (nLastRecv == 0 || nLastSend == 0) {
            OutputDebugStringF("socket no message in first 60 seconds, %d %d\n", nLastRecv != 0, nLastSend != 0);
            pnode->fDisconnectRequested = true;
        } else if (nNow - nLastSend > INACTIVITY_SECONDS && nNow - pnode->nLastSendEmptyTime > INACTIVITY_SECONDS) {
            OutputDebugStringF("socket not sending\n");
            pnode->fDisconnectRequested = true;
        } else if (nNow - nLastRecv > INACTIVITY_SECONDS) {
            OutputDebugStringF("socket inactivity timeout\n");
            pnode->fDisconnectRequested = true;
        }
    }
}

// One round: drop and free, poll, accept, then serve the peers. Returns false only on shutdown.
bool CSocketHandler::RunPass(int nWaitMillis)
{
    DropAndFreePeers();

    // The poll set: listening sockets first, then every open peer socket.
    std::vector<struct pollfd> vPoll;
    std::vector<CNode*> vPolledPeers;
    for (int hListen : vhListenSocket)
        if (hListen != INVALID_SOCKET)
            vPoll.push_back({hListen, POLLIN, 0});
    // Closed listeners were left out, so this is the offset of the peers: with 2 listeners,
    // vPolledPeers[0] belongs to vPoll[2].
    const size_t nListeners = vPoll.size();
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            const int hSocket = pnode->hPeerSocket;
            if (hSocket == INVALID_SOCKET)
                continue;
            // POLLOUT is added only for a stream with data. An idle socket is nearly always
            // writable, so asking for it every time would end each poll at once.
            short nEvents = POLLIN;
            {
                TRY_LOCK(pnode->cs_dsSend, lockSend);
                if (lockSend && !pnode->dsSend.empty())
                    nEvents |= POLLOUT;
            }
            vPoll.push_back({hSocket, nEvents, 0});
            vPolledPeers.push_back(pnode);
        }
    }

    int nReady;
    {
        CThreadCount idle(TK_SOCKET_HANDLER, CThreadCount::GIVE_BACK);
        nReady = poll(vPoll.data(), vPoll.size(), nWaitMillis);
    }
    if (fShutdown)
        return false;
    // After a failed poll the revents mean nothing, so every socket is treated as readable and
    // tried; the sleep keeps a lasting error from spinning the loop.
    if (nReady < 0) {
        OutputDebugStringF("socket select error %d\n", errno);
        for (struct pollfd& pfd : vPoll)
            pfd.revents = POLLIN;
        MilliSleep(50);
    }

    // Takes one connection per listener and pass; others stay in the system's queue, and the next
    // poll reports them.
    for (size_t i = 0; i < nListeners; i++) {
        if ((vPoll[i].revents & POLLIN) == 0)
            continue;
        struct sockaddr_in sockaddr;
        socklen_t len = sizeof(sockaddr);
        const int hSocket = accept(vPoll[i].fd, reinterpret_cast<struct sockaddr*>(&sockaddr), &len);
        if (hSocket == INVALID_SOCKET) {
            if (errno != EWOULDBLOCK && errno != EAGAIN)
                OutputDebugStringF("socket error accept failed: %d\n", errno);
            continue;
        }
        CAddress addr;
        if (!addr.SetSockAddr(reinterpret_cast<const struct sockaddr*>(&sockaddr)))
            OutputDebugStringF("warning: unknown socket family\n");
        AcceptInboundConnection(hSocket, addr);
    }

    // Only this thread drops and frees peers, so the polled ones are alive.
    std::map<CNode*, short> mapEvents;
    // Keyed by peer rather than position, since vNodes may have grown since the poll.
    for (size_t i = 0; i < vPolledPeers.size(); i++)
        mapEvents[vPolledPeers[i]] = vPoll[nListeners + i].revents;

    const std::vector<CNode*> vNodesCopy = SnapshotPeers();
    for (CNode* pnode : vNodesCopy) {
        if (fShutdown) {
            // The snapshot has to be released on both ways out, or its peers could not be freed.
            ReleasePeers(vNodesCopy);
            return false;
        }
        if (pnode->hPeerSocket == INVALID_SOCKET)
            continue;
        const auto it = mapEvents.find(pnode);
        // A peer missing from the map, such as one accepted just above, was not polled and gets no
        // events in this pass.
        ServicePeer(pnode, it == mapEvents.end() ? 0 : it->second);
    }
    ReleasePeers(vNodesCopy);
    return true;
}

// Checks neither references nor locks, so no thread may still be using a dropped peer.
void CSocketHandler::DeleteDisconnectedForTest()
{
    for (CNode* pnode : lNodesDisconnected)
        delete pnode;
    lNodesDisconnected.clear();
}

namespace {

// The socket thread's state. It outlives the thread (a restarted thread goes
// on with it), so peers dropped but not yet freed stay reachable.
CSocketHandler& SocketThreadHandler()
{
    // Allocated and not deleted, so no destructor runs on it at process exit.
    static CSocketHandler* phandler = new CSocketHandler;
    return *phandler;
}

} // namespace

void ThreadSocketHandler2()
{
    OutputDebugStringF("ThreadSocketHandler started\n");
    CSocketHandler& handler = SocketThreadHandler();
    // Data queued during a poll does not wake it, so the short wait bounds the delay: up to 50 ms
    // in poll and 10 ms asleep, plus the pass's own work.
    while (handler.RunPass(50))
        MilliSleep(10);
}

void DeleteDisconnectedPeersForTest() { SocketThreadHandler().DeleteDisconnectedForTest(); }

void ThreadSocketHandler(void*)
{
    RenameThread("dravel-net");
    RunCountedThread(TK_SOCKET_HANDLER, "ThreadSocketHandler()", UnknownException::RETHROW,
                     "ThreadSocketHandler exited\n", [] { ThreadSocketHandler2(); });
}
