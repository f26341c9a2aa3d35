// Test fixture for the peer network: the fixture-chain test (a temporary
// data directory, the block index database on the test network, the
// committed chains in memory) plus peers in this process. A peer is a CNode
// on one end of a socketpair (the other end is kept and never read); its
// address is a made-up routable one (203.0.113.0/24, never dialled). Tests
// feed framed bytes into a peer's receive stream and read the messages its
// send stream holds. Every network global a test may change is reset
// afterwards: peers, bans, relay state, local addresses, the address
// manager, the network time samples and the peers' block counts.
#ifndef LUMORA_TESTS_NET_FIXTURE_H
#define LUMORA_TESTS_NET_FIXTURE_H

#include "connect_fixture.h"
#include "socket_peers.h"
#include "scripted_peer.h"

#include "chain/chainstate.h"
#include "chain/locator.h"
#include "chain/status.h"
#include "chain/wallet_hooks.h"
#include "net/addrman.h"
#include "net/localaddr.h"
#include "net/messages.h"
#include "net/peer.h"
#include "net/relay.h"
#include "netbase/timedata.h"
#include "serialize/streams.h"
#include "util/version.h"
#include "validation/blockaccept.h"
#include "validation/orphans.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

// A wallet that records what the network asks of it.
class NetTestWallet : public CWalletInterface
{
public:
    std::vector<uint256> vTxSeen;    // AddToWalletIfInvolvingMe
    std::vector<uint256> vInventory; // Inventory
    int nResends = 0;                // ResendWalletTransactions
    std::set<uint256> setHeld;       // transactions it holds
    std::set<uint256> setSentByMe;   // of those, the ones it sent

    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock*, bool, bool) override
    {
        vTxSeen.push_back(tx.GetHash());
        return false;
    }
    void SetBestChain(const CBlockLocator&) override {}
    void UpdatedTransaction(const uint256&) override {}
    int64_t GetDebit(const CTransaction&) const override { return 0; }
    void Inventory(const uint256& hash) override { vInventory.push_back(hash); }
    void ResendWalletTransactions() override { nResends++; }
    bool GetTransaction(const uint256&, CWalletTx&) const override { return false; }
    bool GetSentByMe(const uint256& hash, bool& fSentByMe) const override
    {
        if (!setHeld.count(hash))
            return false;
        fSentByMe = setSentByMe.count(hash) != 0;
        return true;
    }
    void PrintWallet(const CBlock&) override {}
};

// One message read back from a send stream.
struct SentMessage {
    std::string strCommand;
    std::string strPayload;

    // The payload as a stream at nVersion, for reading its fields.
    CDataStream Payload(int nVersion = PROTOCOL_VERSION) const
    {
        return CDataStream(strPayload.data(), strPayload.data() + strPayload.size(), SERIAL_NETWORK, nVersion);
    }
};

class PeerTest : public FixtureChainTest
{
protected:
    void SetUp() override
    {
        FixtureChainTest::SetUp();
        ResetNetworkState();
        // New best blocks reach the peers, as once StartNode ran.
        SetBlockRelay(RelayNewBestBlock);
    }

    void TearDown() override
    {
        UnregisterWallet(&m_netWallet);
        SetBlockRelay(nullptr);
        m_peers.Clear();
        ResetNetworkState();
        FixtureChainTest::TearDown();
    }

    static void ResetNetworkState()
    {
        ResetRelayStateForTest();
        ResetMessageStateForTest();
        SetCheckOrderKeySource(nullptr);
        ClearLocalAddressesForTest();
        CNode::ClearBanned();
        ResetTimeDataForTest();
        fDiscover = true;
        fNoListen = false;
        fShutdown = false;
        fRequestShutdown = false;
        fDebug = false;
        fDebugNet = false;
        nLocalHostNonce = 0;
        {
            // A fresh manager, through the peers-file form of an empty one.
            CAddrMan empty;
            CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
            empty.Serialize(ss, SERIAL_DISK, CLIENT_VERSION_NUMBER);
            addrman.Unserialize(ss, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        }
        LOCK(cs_main);
        cPeerBlockCounts = CMedianFilter<int>(5, 0);
        ClearOrphanBlocks();
        for (auto& entry : mapOrphanTransactions)
            delete entry.second;
        mapOrphanTransactions.clear();
        mapOrphanTransactionsByPrev.clear();
    }

    // A made-up routable address of the documentation range.
    static CAddress PeerAddress(int nHost, uint16_t nPort = 17020)
    {
        return CAddress(CService(("203.0.113." + std::to_string(nHost)).c_str(), nPort));
    }

    // A peer on a socketpair, listed in vNodes. An outbound peer has queued
    // its "version" already.
    CNode* AddPeer(const CAddress& addr, bool fInbound = true) { return m_peers.Add(addr, fInbound); }
    CNode* AddPeer(int nHost = 1, bool fInbound = true) { return AddPeer(PeerAddress(nHost), fInbound); }

    // Header and payload bytes of one message (tests/scripted_peer.h).
    static std::string FrameRaw(const char* pszCommand, const std::string& strPayload)
    {
        return FrameMessage(pszCommand, strPayload);
    }

    // A message whose payload is args serialized at nVersion.
    template <typename... Args>
    static std::string FrameAt(int nVersion, const char* pszCommand, const Args&... args)
    {
        return ::FrameAt(nVersion, pszCommand, args...);
    }
    template <typename... Args>
    static std::string Frame(const char* pszCommand, const Args&... args)
    {
        return FrameAt(PROTOCOL_VERSION, pszCommand, args...);
    }

    // A full "version" from a peer at addrFrom (written at the handshake
    // version, as every node writes it).
    static std::string VersionMessage(int32_t nVersion, const CAddress& addrFrom, int32_t nStartHeight = 0,
                                      uint64_t nNonce = 0x1234, uint64_t nServices = SERVICE_FULL_NODE,
                                      const CAddress& addrMe = CAddress())
    {
        return FrameAt(MIN_PEER_VERSION, "version", nVersion, nServices, static_cast<int64_t>(GetTime()), addrMe,
                       addrFrom, nNonce, std::string("/test:1.0/"), nStartHeight);
    }

    // Appends bytes to the peer's receive stream and processes it.
    static void Feed(CNode* pnode, const std::string& strBytes)
    {
        LOCK(pnode->cs_dsRecv);
        pnode->dsRecv.write(strBytes.data(), strBytes.size());
        ProcessMessages(pnode);
    }

    // "version" and "verack" from the peer; what it was sent is dropped.
    void Handshake(CNode* pnode, int32_t nVersion = PROTOCOL_VERSION, int32_t nStartHeight = 0)
    {
        Feed(pnode, VersionMessage(nVersion, pnode->addrPeer, nStartHeight, 0x1000 + m_nNonces++) + Frame("verack"));
        ASSERT_TRUE(pnode->fHandshakeDone);
        TakeSent(pnode);
    }

    // The messages in the peer's send stream, which is emptied (as if the
    // socket thread had sent them). Each header must be valid and match its
    // payload.
    static std::vector<SentMessage> TakeSent(CNode* pnode)
    {
        std::vector<SentMessage> vSent;
        LOCK(pnode->cs_dsSend);
        CDataStream& ds = pnode->dsSend;
        while (ds.size() >= CMessageHeader::HEADER_SIZE) {
            CMessageHeader hdr;
            ds >> hdr;
            EXPECT_TRUE(hdr.IsValid());
            EXPECT_LE(hdr.nMessageSize, ds.size());
            const std::string strPayload(ds.begin(), ds.begin() + std::min<size_t>(hdr.nMessageSize, ds.size()));
            EXPECT_EQ(hdr.nChecksum, GetMessageChecksum(strPayload.data(), strPayload.size()));
            ds.ignore(strPayload.size());
            vSent.push_back({hdr.GetCommand(), strPayload});
        }
        EXPECT_TRUE(ds.empty());
        ds.clear();
        return vSent;
    }

    static std::vector<std::string> Commands(const std::vector<SentMessage>& vSent)
    {
        std::vector<std::string> vCommands;
        for (const SentMessage& msg : vSent)
            vCommands.push_back(msg.strCommand);
        return vCommands;
    }

    // The items of every "inv" (or other item list) with this command.
    static std::vector<CInv> ItemsOf(const std::vector<SentMessage>& vSent, const std::string& strCommand)
    {
        std::vector<CInv> vAll;
        for (const SentMessage& msg : vSent) {
            if (msg.strCommand != strCommand)
                continue;
            std::vector<CInv> vInv;
            CDataStream ss = msg.Payload();
            ss >> vInv;
            vAll.insert(vAll.end(), vInv.begin(), vInv.end());
        }
        return vAll;
    }

    // SendMessages as the message handler calls it.
    static void Send(CNode* pnode, bool fTrickle)
    {
        LOCK(pnode->cs_dsSend);
        SendMessages(pnode, fTrickle);
    }


    NetTestWallet m_netWallet;
    SocketPeers m_peers;
    uint64_t m_nNonces = 0;
};

#endif // LUMORA_TESTS_NET_FIXTURE_H
