// Test helper: peers in this process. Each is a CNode on one end of a
// socketpair, listed in vNodes; the other end is kept (never read) until
// Clear, so the peer's socket stays open. Nothing is ever dialled.
#ifndef LUMORA_TESTS_TEST_PEERS_H
#define LUMORA_TESTS_TEST_PEERS_H

#include "net/node.h"
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

class CTestPeers
{
public:
    CTestPeers() = default;
    CTestPeers(const CTestPeers&) = delete;
    CTestPeers& operator=(const CTestPeers&) = delete;

    // A new peer at addr, appended to vNodes.
    CNode* Add(const CAddress& addr, bool fInbound)
    {
        int sv[2];
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        m_vEnds.push_back(sv[1]);
        CNode* pnode = new CNode(sv[0], addr, "", fInbound);
        LOCK(cs_vNodes);
        vNodes.push_back(pnode);
        return pnode;
    }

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

#endif // LUMORA_TESTS_TEST_PEERS_H
