// Nodes as child processes on loopback (tests/lumorad_process.h): handshakes,
// -connect and -addnode, the fixture chain downloaded from one node to the
// next, a reorganisation carried over the wire, a transaction from a
// scripted peer, the inbound limit, the proxy options, -externalip, -onlynet
// and repeated start and stop. Each node has its own data directory and
// listens on its own 127.0.0.N; nothing leaves 127.0.0.0/8 (seeds, IRC,
// UPnP and discovery are off, proxies are fakes on 127.0.0.1).
#include "fake_socks_proxy.h"
#include "fixture_chain.h"
#include "lumorad_process.h"
#include "scripted_peer.h"

#include "net/addrman.h"
#include "net/addrdb.h"
#include "primitives/transaction.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "util/args.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string FixtureFile(const std::string& strChain) { return (FixtureDir() / strChain / "blk0001.dat").string(); }

// The "SetBestChain" line of a block at a height.
std::string BestLine(const CBlock& block, int nHeight)
{
    return "SetBestChain: new best=" + block.GetHash().ToShortString(20) + "  height=" + std::to_string(nHeight);
}

// The exit lines of the network threads every test node starts (the UPnP thread is
// never started; the DNS seed thread only with -dnsseed).
const char* const EXIT_LINES[] = {
    "ThreadSocketHandler exited\n", "ThreadOpenConnections exited\n", "ThreadMessageHandler exited\n",
    "ThreadOpenAddedConnections exited\n", "ThreadDumpAddress exited\n", "ThreadIRCSeed exited\n",
};

// The arguments of a node of these tests: its loopback ones on the test
// network, its port as the one it announces, no JSON-RPC server; then
// vExtra.
std::vector<std::string> PeerArgs(const CLumoradNode& node, const std::vector<std::string>& vExtra = {})
{
    std::vector<std::string> vArgs{"-port=" + std::to_string(node.Port()), "-server=0"};
    vArgs.insert(vArgs.end(), vExtra.begin(), vExtra.end());
    return node.NodeArgs(vArgs);
}

} // namespace

class MultiNodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTestNetwork(true);
        m_main = ReadFixtureBlocks("main");
    }
    void TearDown() override { SetTestNetwork(false); }

    // Stops the node and checks the orderly end: status 0, "StopNode()",
    // every exit line, no "still running", the last address dump, the end of
    // the teardown.
    static void StopAndCheck(CLumoradNode& node)
    {
        ASSERT_EQ(node.Stop(), 0) << node.Stderr();
        const std::string strLog = node.RunLog();
        EXPECT_NE(strLog.find("StopNode()\n"), std::string::npos);
        for (const char* pszLine : EXIT_LINES)
            EXPECT_NE(strLog.find(pszLine), std::string::npos) << pszLine << strLog;
        EXPECT_EQ(strLog.find("still running"), std::string::npos) << strLog;
        EXPECT_NE(strLog.find("Flushed 0 addresses to peers.dat  "), std::string::npos);
        EXPECT_NE(strLog.find("Lumora exited\n"), std::string::npos);
    }

    std::vector<CBlock> m_main;
};

// A has main; B connects to A only (-connect), handshakes both ways and
// downloads the chain to the same best block. A then restarts with fork4
// imported on top; B reconnects by itself and reorganises onto fork4.
TEST_F(MultiNodeTest, ConnectDownloadsTheChainAndCarriesAReorganisation)
{
    CLumoradNode a(true, 2), b(3);
    ASSERT_TRUE(a.Start(PeerArgs(a, {"-loadblock=" + FixtureFile("main")})));
    ASSERT_TRUE(a.WaitNewLog(BestLine(m_main[42], 42))) << a.Log();
    ASSERT_TRUE(b.Start(PeerArgs(b, {"-connect=" + a.PeerAddress()})));

    ASSERT_TRUE(b.WaitNewLog("receive version message: version 60003, blocks=42")) << b.Log();
    EXPECT_TRUE(b.WaitNewLog("send version message: version 60003, blocks=0"));
    EXPECT_TRUE(a.WaitNewLog("receive version message: version 60003, blocks=0"));
    EXPECT_TRUE(a.WaitNewLog("accepted connection 127.0.0.1:"));
    ASSERT_TRUE(b.WaitNewLog(BestLine(m_main[42], 42))) << b.Log();
    EXPECT_EQ(Count(b.NewLog(), "ProcessBlock: ACCEPTED\n"), 42u);
    EXPECT_EQ(b.NewLog().find("trying connection 203."), std::string::npos);

    StopAndCheck(a);
    ASSERT_TRUE(a.Start(PeerArgs(a, {"-loadblock=" + FixtureFile("fork4")})));
    const std::vector<CBlock> vFork4 = ReadFixtureBlocks("fork4");
    ASSERT_TRUE(a.WaitNewLog(BestLine(vFork4[3], 43))) << a.NewLog();
    b.Mark();
    ASSERT_TRUE(b.WaitNewLog(BestLine(vFork4[3], 43), 60000)) << b.NewLog();
    EXPECT_NE(b.NewLog().find("REORGANIZE: Disconnect 3 blocks"), std::string::npos);

    StopAndCheck(b);
    StopAndCheck(a);

    // The last dump of each run is a peers file that reads back.
    for (const CLumoradNode* pnode : {&a, &b}) {
        std::ifstream file(pnode->Dir() / "peers.dat", std::ios::binary);
        const std::vector<unsigned char> vchFile((std::istreambuf_iterator<char>(file)),
                                                 std::istreambuf_iterator<char>());
        CAddrMan addrRead;
        EXPECT_TRUE(CAddrDB::Parse(vchFile, addrRead));
    }
}

// Three nodes in a line: B keeps A as an added node and downloads from it,
// then C connects to B only and downloads from B.
TEST_F(MultiNodeTest, AddedNodeAndThreeNodesInALine)
{
    CLumoradNode a(true, 2), b(3), c(4);
    ASSERT_TRUE(a.Start(PeerArgs(a, {"-loadblock=" + FixtureFile("main")})));
    ASSERT_TRUE(a.WaitNewLog(BestLine(m_main[42], 42))) << a.Log();
    ASSERT_TRUE(b.Start(PeerArgs(b, {"-addnode=" + a.PeerAddress()})));
    EXPECT_TRUE(b.WaitNewLog("trying connection " + a.PeerAddress()));
    ASSERT_TRUE(b.WaitNewLog(BestLine(m_main[42], 42))) << b.Log();
    // A node asks its first peer for blocks; C comes once B has them.
    ASSERT_TRUE(c.Start(PeerArgs(c, {"-connect=" + b.PeerAddress()})));
    ASSERT_TRUE(c.WaitNewLog(BestLine(m_main[42], 42))) << c.Log();
    EXPECT_TRUE(c.NewLog().find("receive version message: version 60003") != std::string::npos);

    StopAndCheck(c);
    StopAndCheck(b);
    StopAndCheck(a);
}

// A scripted peer hands B a transaction signed with a fixture key; B takes
// it into its pool.
TEST_F(MultiNodeTest, TransactionFromAScriptedPeerIsAccepted)
{
    CLumoradNode b(true, 3);
    ASSERT_TRUE(b.Start(PeerArgs(b, {"-loadblock=" + FixtureFile("main")})));
    ASSERT_TRUE(b.WaitNewLog(BestLine(m_main[42], 42))) << b.Log();

    // Block 34's vtx[1] pays fixture key 134 and is never spent in main.
    const CTransaction& txFrom = m_main[34].vtx[1];
    CBasicKeyStore keystore;
    keystore.AddKey(FixtureKey(134));
    CTransaction tx;
    tx.vin.emplace_back(COutPoint(txFrom.GetHash(), 0));
    tx.vout.emplace_back(txFrom.vout[0].nValue - 1000000, PayToFixtureKey(900));
    ASSERT_TRUE(SignSignature(keystore, txFrom, tx, 0));

    ScriptedPeer peer;
    ASSERT_TRUE(peer.Connect(b.Host(), b.Port(), "127.0.0.30"));
    ASSERT_TRUE(peer.Handshake(42));
    ASSERT_TRUE(peer.Send("tx", tx));
    EXPECT_TRUE(b.WaitNewLog("CTxMemPool::accept() : accepted " + tx.GetHash().ToShortString(10)))
        << b.NewLog();
    StopAndCheck(b);
}

// With -maxconnections=10 two inbound peers fit (10 less the 8 outbound
// slots); the third is closed at once, but a peer from an -addnode address
// is still taken.
TEST_F(MultiNodeTest, InboundLimitClosesTheThirdButAdmitsAnAddedNode)
{
    PeerListener added("127.0.0.9");
    CLumoradNode n(true, 2);
    ASSERT_TRUE(n.Start(PeerArgs(n, {"-maxconnections=10", "-addnode=" + added.Address()})));
    ASSERT_TRUE(n.WaitNewLog("trying connection " + added.Address())) << n.Log();

    ScriptedPeer peers[4];
    const char* const apszSource[] = {"127.0.0.21", "127.0.0.22", "127.0.0.23", "127.0.0.9"};
    for (int i = 0; i < 2; i++) {
        ASSERT_TRUE(peers[i].Connect(n.Host(), n.Port(), apszSource[i]));
        ASSERT_TRUE(n.WaitNewLog(std::string("accepted connection ") + apszSource[i])) << n.NewLog();
    }
    ASSERT_TRUE(peers[2].Connect(n.Host(), n.Port(), apszSource[2]));
    EXPECT_TRUE(peers[2].WaitClosed());
    ASSERT_TRUE(peers[3].Connect(n.Host(), n.Port(), apszSource[3]));
    EXPECT_TRUE(n.WaitNewLog("accepted connection 127.0.0.9:")) << n.NewLog();
    EXPECT_TRUE(peers[3].Handshake());
    EXPECT_FALSE(peers[0].Closed());
    EXPECT_EQ(n.NewLog().find("accepted connection 127.0.0.23"), std::string::npos);
    StopAndCheck(n);
}

// Behind a SOCKS 5 proxy a -connect name goes to the proxy unresolved, as
// the name itself.
TEST_F(MultiNodeTest, ProxyGetsTheConnectNameUnresolved)
{
    FakeSocksProxy proxy({FakeSocksProxy::Recv(3), FakeSocksProxy::Send({0x05, 0x00}),
                          FakeSocksProxy::RecvSocks5Request(), FakeSocksProxy::Send({0x05, 0x04, 0x00, 0x01})});
    CLumoradNode n(true, 2);
    // A short -timeout: the retries find the proxy gone within it.
    ASSERT_TRUE(n.Start(PeerArgs(n, {"-proxy=" + proxy.Address().ToStringIPPort(), "-timeout=300",
                         "-connect=seed.lumora.invalid:27020"})));
    const std::vector<unsigned char> vch = proxy.Received();
    const std::string strReceived(vch.begin(), vch.end());
    EXPECT_NE(strReceived.find("\x13seed.lumora.invalid\x69\x8c"), std::string::npos);
    EXPECT_TRUE(n.WaitNewLog("SOCKS5 connecting seed.lumora.invalid\n")) << n.Log();
    StopAndCheck(n);
}

// -timeout bounds the wait for a proxy that accepts and never answers.
TEST_F(MultiNodeTest, TimeoutBoundsASilentProxy)
{
    FakeSocksProxy proxy({FakeSocksProxy::Hold()});
    CLumoradNode n(true, 2);
    ASSERT_TRUE(n.Start(PeerArgs(n, {"-proxy=" + proxy.Address().ToStringIPPort(), "-timeout=300",
                         "-connect=silent.lumora.invalid"})));
    ASSERT_TRUE(n.WaitNewLog("SOCKS5 connecting silent.lumora.invalid\n")) << n.Log();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(n.WaitNewLog("ERROR: Error reading proxy response\n", 10000)) << n.Log();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
    StopAndCheck(n);
}

// The address given by -externalip is what the node tells its peers it is.
TEST_F(MultiNodeTest, ExternalIpIsTheAddressPeersAreTold)
{
    CLumoradNode a(true, 2), b(3);
    ASSERT_TRUE(b.Start(PeerArgs(b)));
    ASSERT_TRUE(a.Start(PeerArgs(a, {"-externalip=203.0.113.7", "-connect=" + b.PeerAddress()})));
    ASSERT_TRUE(b.WaitNewLog("receive version message: ")) << b.Log();
    EXPECT_TRUE(b.WaitNewLog("them=203.0.113.7:" + std::to_string(a.Port()) + ",")) << b.NewLog();
    StopAndCheck(a);
    StopAndCheck(b);
}

// With IPv4 limited by -onlynet=tor the wildcard address is not bound, so
// nothing is, and start-up stops.
TEST_F(MultiNodeTest, OnlynetTorBindsNothing)
{
    CLumoradNode n(true, 2);
    // Without -bind: the node's data directory and the seeds off, no more.
    ASSERT_TRUE(n.Start({"-datadir=" + n.DataDir().string(), "-testnet", "-server=0", "-keypool=2",
                         "-port=" + std::to_string(n.Port()), "-irc=0", "-dnsseed=0", "-upnp=0", "-discover=0",
                         "-onlynet=tor"}));
    EXPECT_EQ(n.Wait(), 1);
    EXPECT_NE(n.Stderr().find("Failed to listen on any port. Use -listen=0 if you want this."), std::string::npos)
        << n.Stderr();
    EXPECT_EQ(n.Log().find("Bound to"), std::string::npos);
}
