// Peers in this process for tests: a CNode on one end of a socketpair (the
// other end is kept open and never read), listed in vNodes. The peers never
// dial anything.
#ifndef LUMORA_TESTS_SOCKET_PEERS_H
#define LUMORA_TESTS_SOCKET_PEERS_H

#include "net/peer.h"
#include "netbase/netbase.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

class SocketPeers
{
public:
    SocketPeers() = default;
    ~SocketPeers() { Clear(); }
    SocketPeers(const SocketPeers&) = delete;
    SocketPeers& operator=(const SocketPeers&) = delete;

    // A new peer at addr, appended to vNodes; strName is the text the
    // connection was made with ("" for the address and port). An outbound
    // peer has queued its "version".
    CNode* Add(const CAddress& addr, bool fInbound, const std::string& strName = "")
    {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        m_vEnds.push_back(sv[1]);
        CNode* pnode = new CNode(sv[0], addr, strName, fInbound);
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        return pnode;
    }

    // The test's end of the last peer added.
    int LastEnd() const { return m_vEnds.back(); }
    // Keeps hEnd open until Clear: the end of a peer made outside Add.
    void KeepEnd(int hEnd) { m_vEnds.push_back(hEnd); }

    // Deletes every peer in vNodes and closes the kept ends.
    void Clear()
    {
        {
            LOCK(cs_vNodes);
            for (CNode* pnode : vNodes)
                delete pnode;
            vNodes.clear();
        }
        for (int hSocket : m_vEnds)
            close(hSocket);
        m_vEnds.clear();
    }

private:
    std::vector<int> m_vEnds;
};

#endif // LUMORA_TESTS_SOCKET_PEERS_H
