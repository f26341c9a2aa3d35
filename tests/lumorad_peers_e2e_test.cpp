// Two real lumorad processes on the test network, connected over 127.0.0.1
// (-connect, each on its own ports), both with the fixture chain: each lists
// the other in getpeerinfo; a raw transaction funded by an imported fixture
// key, signed and sent to one node, reaches the other's memory pool, and the
// sending wallet lists it.
#include "e2e_fixture.h"

#include "script/base58.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Fixture key 142 holds main 42:vtx[1] output 0, spent nowhere on main.
constexpr int FUNDED_KEY = 142;

// The switch covers the test process alone, which encodes the fixture secret itself; the nodes are
// separate processes and learn their network from the -testnet that NodeArgs puts on their command
// lines.
class LumoradPeersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetTestNetwork(true);
    }
    void TearDown() override { SetTestNetwork(false); }
};

// A value that is no array counts as not holding the string. That covers the null Result hands
// back after a failed call, so a poll goes on, though Result has by then recorded a failed
// expectation.
bool ArrayHolds(const json::Value& array, const std::string& str)
{
    if (array.type() != json::array_type) return false;
    for (const json::Value& value : array.get_array())
        if (value.type() == json::str_type && value.get_str() == str) return true;
    return false;
}

TEST_F(LumoradPeersTest, ConnectedNodesListEachOtherAndRelayARawTransaction)
{
    const std::string strChain = "-loadblock=" + FixtureBlockFile("main").string();
    // Both nodes are declared before both processes: destruction runs in reverse, so on an early
    // ASSERT exit the processes are killed before the nodes remove the data directories they use.
    CLumoradNode receiver;
    CLumoradNode sender;
    CLumoradProcess receiverProcess(receiver.NodeArgs({strChain}));
    // Only the sender gets -connect, which fixes the direction of the single link: outbound for
    // the sender, inbound for the receiver.
    CLumoradProcess senderProcess(sender.NodeArgs({strChain, "-connect=" + receiver.PeerAddress()}));
    ASSERT_TRUE(receiver.WaitReady(receiverProcess)) << receiverProcess.Stderr();
    ASSERT_TRUE(sender.WaitReady(senderProcess)) << senderProcess.Stderr();
    // WaitReady proves only that JSON-RPC answers. The funding coin sits in block 42, the last
    // one, so the import must reach that height before a rescan can find it.
    ASSERT_TRUE(receiver.WaitHeight(42));
    ASSERT_TRUE(sender.WaitHeight(42));

    // One connection on each side, the handshake done.
    for (const CLumoradNode* pnode : {&receiver, &sender})
        EXPECT_TRUE(WaitForNode([&] {
            const json::Value peers = pnode->Result("getpeerinfo");
            // The size test comes before the index, so an empty list gives false and another poll
            // instead of an access past the end.
            return pnode->IntResult("getconnectioncount") == 1 && peers.type() == json::array_type &&
                   peers.get_array().size() == 1 && Member(peers.get_array()[0], "version").type() == json::int_type &&
                   Member(peers.get_array()[0], "version").get_int() > 0;
        })) << pnode->Log();
    const json::Value senderPeers = sender.Result("getpeerinfo");
    ASSERT_EQ(senderPeers.type(), json::array_type);
    ASSERT_EQ(senderPeers.get_array().size(), 1u);
    EXPECT_EQ(Member(senderPeers.get_array()[0], "addr").get_str(), receiver.PeerAddress());
    EXPECT_EQ(Member(senderPeers.get_array()[0], "inbound").type(), json::bool_type);
    EXPECT_FALSE(Member(senderPeers.get_array()[0], "inbound").get_bool());
    const json::Value receiverPeers = receiver.Result("getpeerinfo");
    ASSERT_EQ(receiverPeers.type(), json::array_type);
    ASSERT_EQ(receiverPeers.get_array().size(), 1u);
    // The receiver sees the port the sender's system chose for the outgoing connection, not the
    // sender's listening port, so only the address prefix can be checked.
    EXPECT_EQ(Member(receiverPeers.get_array()[0], "addr").get_str().rfind("127.0.0.1:", 0), 0u);
    EXPECT_TRUE(Member(receiverPeers.get_array()[0], "inbound").get_bool());

    // Funds: the fixture key's coin, found by the import's rescan.
    bool fCompressed = false;
    // GetSecret fills fCompressed, and the encoded secret must carry the same flag: the compressed
    // and uncompressed forms of a public key hash to different addresses.
    const CKeySecret secret = FixtureKey(FUNDED_KEY).GetSecret(fCompressed);
    const std::string strSecret = CDravelSecret(secret, fCompressed).ToString();
    // Null is also what Result returns after a failure, but Result reports that case through its
    // own expectation.
    EXPECT_TRUE(sender.Result("importprivkey", "[\"" + strSecret + "\", \"fixture\"]").is_null());
    const json::Value unspent = sender.Result("listunspent");
    ASSERT_EQ(unspent.type(), json::array_type);
    ASSERT_EQ(unspent.get_array().size(), 1u) << json::write_string(unspent, false);
    const json::Value& coin = unspent.get_array()[0];
    const std::string strPrevout = Member(coin, "txid").get_str();
    const int nPrevout = Member(coin, "vout").get_int();
    const double dAmount = Member(coin, "amount").get_real();
    // With more than 0.02 in the coin, over 0.01 is left to pay once the fee is off.
    ASSERT_GT(dAmount, 0.02);

    // Pay the receiver's new address, less a fee of 0.01.
    const std::string strTo = receiver.Result("getnewaddress").get_str();
    char szAmount[64];
    // Eight decimals are kept, where std::to_string would round to six: a coin of 1.23456789 gives
    // "1.22456789", not "1.224568". The whole remainder goes to one output, so there is no change.
    std::snprintf(szAmount, sizeof(szAmount), "%.8f", dAmount - 0.01);
    const json::Value unsigned_ =
        sender.Result("createrawtransaction", "[[{\"txid\":\"" + strPrevout + "\",\"vout\":" + std::to_string(nPrevout) +
                                                  "}], {\"" + strTo + "\":" + szAmount + "}]");
    ASSERT_EQ(unsigned_.type(), json::str_type);
    const json::Value signedTx = sender.Result("signrawtransaction", "[\"" + unsigned_.get_str() + "\"]");
    ASSERT_TRUE(Member(signedTx, "complete").get_bool()) << json::write_string(signedTx, false);
    const std::string strHex = Member(signedTx, "hex").get_str();

    const CProgramResult sent = sender.Cli({"sendrawtransaction", strHex});
    ASSERT_EQ(sent.nExit, 0) << sent.strStderr << senderProcess.Stderr();
    // lumora-cli prints the bare id and a newline: 64 hex digits plus 1 make 65, and substr drops
    // the newline.
    ASSERT_EQ(sent.strStdout.size(), 65u) << sent.strStdout;
    const std::string strTxid = sent.strStdout.substr(0, 64);
    // Checking the sender's own pool first tells a transaction missing there from one that was not
    // relayed.
    EXPECT_TRUE(ArrayHolds(sender.Result("getrawmempool"), strTxid));

    // The peer gets it over the wire.
    ASSERT_TRUE(WaitForNode([&] { return ArrayHolds(receiver.Result("getrawmempool"), strTxid); }))
        << receiver.Log() << senderProcess.Stderr() << receiverProcess.Stderr();
    const json::Value relayed = receiver.Result("getrawtransaction", "[\"" + strTxid + "\"]");
    EXPECT_EQ(relayed.type(), json::str_type);
    // EXPECT_EQ does not end the test, so the type is tested again before get_str. Equal hex means
    // the relay left the signed bytes unchanged.
    if (relayed.type() == json::str_type) {
        EXPECT_EQ(relayed.get_str(), strHex);
    }

    // The sending wallet lists the transaction it sent.
    const json::Value tx = sender.Result("gettransaction", "[\"" + strTxid + "\"]");
    EXPECT_EQ(Member(tx, "txid").get_str(), strTxid);
    // Neither node is started with -gen, so no block takes the transaction in and it stays at 0.
    EXPECT_EQ(Member(tx, "confirmations").get_int(), 0);
    const json::Value listing = sender.Result("listtransactions", R"(["*", 10])");
    ASSERT_EQ(listing.type(), json::array_type);
    // The entry is searched for by id and category, since the list may also hold the coin the
    // import found.
    bool fListed = false;
    for (const json::Value& entry : listing.get_array())
        if (Member(entry, "txid").type() == json::str_type && Member(entry, "txid").get_str() == strTxid &&
            Member(entry, "category").get_str() == "send")
            fListed = true;
    EXPECT_TRUE(fListed) << json::write_string(listing, false);
    // Spent: the wallet has no coin left.
    const json::Value after = sender.Result("listunspent", "[0]");
    // The minimum of 0 confirmations lets unconfirmed outputs count too, so an empty list also
    // shows that no change came back.
    EXPECT_EQ(json::write_string(after, false), "[]");

    for (CLumoradNode* pnode : {&sender, &receiver}) {
        const CProgramResult stop = pnode->Cli({"stop"});
        EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    }
    // The processes are locals here, not owned by the nodes, so the exit is awaited on them; a
    // timeout yields nullopt and a death by signal -1, and both differ from 0.
    EXPECT_EQ(senderProcess.WaitExit(), 0) << senderProcess.Stderr();
    EXPECT_EQ(receiverProcess.WaitExit(), 0) << receiverProcess.Stderr();
}

} // namespace
