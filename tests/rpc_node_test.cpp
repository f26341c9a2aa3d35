// The node and network commands: getinfo (member order, the wallet's
// encryption state, proxy and warning), getconnectioncount and getpeerinfo
// with peers and without.
#include "rpc_peer_fixture.h"

#include "rpc/util.h"
#include "util/log.h"
#include "util/time.h"
#include "wallet/relock.h"

#include <string>

namespace {

const char* const PLAIN_KEYS = "version,protocolversion,walletversion,balance,blocks,connections,proxy,difficulty,"
                               "testnet,keypoololdest,keypoolsize,paytxfee,mininput,errors";
const char* const ENCRYPTED_KEYS = "version,protocolversion,walletversion,balance,blocks,connections,proxy,"
                                   "difficulty,testnet,keypoololdest,keypoolsize,paytxfee,mininput,"
                                   "unlocked_until,errors";

std::string Text(const json::Value& value) { return json::write_string(value, false); }

void SetUnlockTime(int64_t nMs)
{
    LOCK(cs_nWalletUnlockTime);
    nWalletUnlockTime = nMs;
}

} // namespace

TEST_F(RPCPeerTest, GetInfoOnAPlainWallet)
{
    Fund({134, 135});
    nTransactionFee = 1234;
    AddPeer(1, true);
    AddPeer(2, false);
    const int64_t nBefore = GetTime();
    const json::Value info = Call("getinfo", "[]");
    ASSERT_EQ(Keys(info), PLAIN_KEYS);
    const json::Object& obj = info.get_obj();
    EXPECT_EQ(Text(json::find_value(obj, "version")), "1030001");
    EXPECT_EQ(Text(json::find_value(obj, "protocolversion")), "60003");
    EXPECT_EQ(json::find_value(obj, "walletversion").get_int(), WALLET_FEATURE_BASE);
    EXPECT_EQ(Text(json::find_value(obj, "balance")), Text(ValueFromAmount(CoinOf(34) + CoinOf(35))));
    EXPECT_EQ(json::find_value(obj, "blocks").get_int(), 42);
    EXPECT_EQ(json::find_value(obj, "connections").get_int(), 2);
    EXPECT_EQ(json::find_value(obj, "proxy").get_str(), "");
    EXPECT_EQ(json::find_value(obj, "difficulty").type(), json::real_type);
    EXPECT_EQ(json::find_value(obj, "testnet").get_bool(), true);
    // The pool was empty: asking for its oldest entry filled it first.
    EXPECT_GE(json::find_value(obj, "keypoololdest").get_int64(), nBefore);
    EXPECT_LE(json::find_value(obj, "keypoololdest").get_int64(), GetTime());
    {
        LOCK(Wallet().cs_walletData);
        EXPECT_EQ(json::find_value(obj, "keypoolsize").get_int64(), static_cast<int64_t>(Wallet().setKeyPool.size()));
        EXPECT_EQ(Wallet().setKeyPool.size(), 2u); // -keypool 1, plus one
    }
    EXPECT_EQ(Text(json::find_value(obj, "paytxfee")), "0.00001234");
    EXPECT_EQ(Text(json::find_value(obj, "mininput")), "0.01000000");
    EXPECT_EQ(json::find_value(obj, "errors").get_str(), "");
}

TEST_F(RPCPeerTest, GetInfoProxyAndWarning)
{
    ASSERT_TRUE(SetProxy(NET_IP4, CService("127.0.0.1", 9050), 5));
    SetMiscWarning("a warning for the status bar");
    const json::Value info = Call("getinfo", "[]");
    SetMiscWarning("");
    EXPECT_EQ(json::find_value(info.get_obj(), "proxy").get_str(), "127.0.0.1:9050");
    EXPECT_EQ(json::find_value(info.get_obj(), "errors").get_str(), "a warning for the status bar");
}

// "unlocked_until" appears with encryption, locked or not, as the relock
// deadline in whole seconds (0 while none is pending).
TEST_F(RPCPeerTest, GetInfoOnAnEncryptedWallet)
{
    ASSERT_TRUE(Wallet().EncryptWallet("a-Passphrase-4711"));
    json::Value info = Call("getinfo", "[]");
    ASSERT_EQ(Keys(info), ENCRYPTED_KEYS);
    EXPECT_EQ(Text(json::find_value(info.get_obj(), "unlocked_until")), "0");
    EXPECT_GE(json::find_value(info.get_obj(), "walletversion").get_int(), WALLET_FEATURE_CRYPT);

    ASSERT_TRUE(Wallet().Unlock("a-Passphrase-4711"));
    SetUnlockTime(1700000000999);
    info = Call("getinfo", "[]");
    SetUnlockTime(0);
    ASSERT_EQ(Keys(info), ENCRYPTED_KEYS);
    EXPECT_EQ(Text(json::find_value(info.get_obj(), "unlocked_until")), "1700000000");
}

TEST_F(RPCPeerTest, NoPeers)
{
    EXPECT_EQ(Text(Call("getconnectioncount", "[]")), "0");
    EXPECT_EQ(Text(Call("getpeerinfo", "[]")), "[]");
}

// One object per peer in the order they were added, every member from the
// peer's statistics.
TEST_F(RPCPeerTest, PeerInfo)
{
    CNode* pnodeIn = AddPeer(1, true);
    CNode* pnodeOut = AddPeer(2, false, "peer.invalid:17020");
    pnodeIn->nPeerServices = 1;
    pnodeIn->nLastSendTime = 1700000001;
    pnodeIn->nLastRecvTime = 1700000002;
    pnodeIn->nConnectedSince = 1700000000;
    pnodeIn->nPeerVersion = 60003;
    pnodeIn->nHoldUntilTime = 1700000100;
    pnodeIn->nPeerStartHeight = 41;
    pnodeIn->nMisbehaviorScore = 7;
    pnodeOut->nPeerServices = 0x123456789ULL;
    pnodeOut->nLastSendTime = 0;
    pnodeOut->nConnectedSince = 1700000050;
    {
        LOCK(cs_vNodes);
        pnodeIn->strPeerSubVersion = "/peer:1.0/";
    }

    EXPECT_EQ(Text(Call("getconnectioncount", "[]")), "2");
    EXPECT_EQ(Text(Call("getpeerinfo", "[]")),
              "[{\"addr\":\"203.0.113.1:17020\",\"services\":\"00000001\",\"lastsend\":1700000001,"
              "\"lastrecv\":1700000002,\"conntime\":1700000000,\"version\":60003,\"subver\":\"/peer:1.0/\","
              "\"inbound\":true,\"releasetime\":1700000100,\"startingheight\":41,\"banscore\":7},"
              "{\"addr\":\"peer.invalid:17020\",\"services\":\"123456789\",\"lastsend\":0,\"lastrecv\":0,"
              "\"conntime\":1700000050,\"version\":0,\"subver\":\"\",\"inbound\":false,\"releasetime\":0,"
              "\"startingheight\":-1,\"banscore\":0}]");
}
