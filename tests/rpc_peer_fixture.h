// Test fixture for the node, network and sending commands: the wallet
// fixture (rpc_wallet_fixture.h, main imported to 42) with the main wallet
// registered for chain events, plus peers in this process (socket_peers.h)
// at made-up addresses of the documentation range. Peers, the relay store
// and the proxy table are reset afterwards.
#ifndef LUMORA_TESTS_RPC_PEER_FIXTURE_H
#define LUMORA_TESTS_RPC_PEER_FIXTURE_H

#include "rpc_wallet_fixture.h"
#include "socket_peers.h"

#include "chain/wallet_hooks.h"
#include "net/peer.h"
#include "net/relay.h"
#include "netbase/proxy.h"

#include <algorithm>
#include <string>
#include <vector>

class RPCPeerTest : public RPCWalletTest
{
protected:
    void SetUp() override
    {
        RPCWalletTest::SetUp();
        ResetRelayStateForTest();
        RegisterWallet(&Wallet());
    }

    void TearDown() override
    {
        UnregisterWallet(&Wallet());
        m_peers.Clear();
        ResetRelayStateForTest();
        SetProxy(NET_IP4, CService(), 0);
        RPCWalletTest::TearDown();
    }

    // A peer at 203.0.113.<nHost>:17020, listed in vNodes; strName is the
    // text the connection was made with ("" for the address and port).
    CNode* AddPeer(int nHost, bool fInbound, const std::string& strName = "")
    {
        return m_peers.Add(CAddress(CService(("203.0.113." + std::to_string(nHost)).c_str(), 17020)), fInbound,
                           strName);
    }

    // How often the peer's queue of items to announce holds inv.
    static size_t Queued(CNode* pnode, const CInv& inv)
    {
        LOCK(pnode->cs_invQueue);
        return static_cast<size_t>(std::count(pnode->vInvQueue.begin(), pnode->vInvQueue.end(), inv));
    }

private:
    SocketPeers m_peers;
};

#endif // LUMORA_TESTS_RPC_PEER_FIXTURE_H
