// sendrawtransaction on the fixture chain: admission, the wallet's record of
// the transaction, relay to a peer, a transaction already in the pool, in a
// block or refused by the pool, and undecodable input.
#include "rpc_peer_fixture.h"

#include "rpc/rawtransaction.h"
#include "util/strencodings.h"

#include <set>
#include <string>

namespace {

const char* const SEND_HELP =
    "sendrawtransaction <hex string>\nSubmits raw transaction (serialized, hex-encoded) to local node and network.";

bool RelayStoreHolds(const CInv& inv)
{
    LOCK(cs_mapRelay);
    return mapRelay.count(inv) != 0;
}

bool RelayStoreEmpty()
{
    LOCK(cs_mapRelay);
    return mapRelay.empty();
}

} // namespace

// A payment to the wallet's key from a coin the wallet does not hold: the
// pool admits it, the wallet stores and lists it, the peer gets it
// announced. Sent again (with bytes after it, which are ignored) it comes
// from the pool and is announced once more.
TEST_F(RPCPeerTest, SendRawTransactionAdmitsStoresAndRelays)
{
    Fund({134});
    CNode* pnode = AddPeer(1, true);
    const CTransaction tx = SpendTo(m_main[36].vtx[1], 0, 136, 134);
    const std::string strId = tx.GetHash().GetHex();
    const CInv inv(INV_TX, tx.GetHash());
    const size_t nWalletTx = WalletTxCount();

    EXPECT_EQ(Call("sendrawtransaction", json::Array{EncodeHexTx(tx)}).get_str(), strId);
    EXPECT_EQ(PoolIds(), std::set<uint256>{tx.GetHash()});
    EXPECT_EQ(Queued(pnode, inv), 1u);
    EXPECT_TRUE(RelayStoreHolds(inv));
    EXPECT_EQ(WalletTxCount(), nWalletTx + 1);
    EXPECT_EQ(Record(tx.GetHash()).GetHash(), tx.GetHash());
    bool fListed = false;
    const json::Value unspent = Call("listunspent", "[0]");
    for (const json::Value& entry : unspent.get_array()) {
        const json::Object& obj = entry.get_obj();
        if (json::find_value(obj, "txid").get_str() != strId)
            continue;
        fListed = true;
        EXPECT_EQ(json::find_value(obj, "vout").get_int(), 0);
        EXPECT_EQ(json::find_value(obj, "confirmations").get_int(), 0);
    }
    EXPECT_TRUE(fListed);

    EXPECT_EQ(Call("sendrawtransaction", json::Array{EncodeHexTx(tx) + "00ff"}).get_str(), strId);
    EXPECT_EQ(PoolIds(), std::set<uint256>{tx.GetHash()});
    EXPECT_EQ(Queued(pnode, inv), 2u);
    EXPECT_EQ(WalletTxCount(), nWalletTx + 1);
}

// Each refusal leaves the pool, the wallet and the relay store as they were.
TEST_F(RPCPeerTest, SendRawTransactionRefusals)
{
    Fund({135});
    CTransaction txMissing;
    txMissing.vin.emplace_back(COutPoint(uint256(7), 0));
    txMissing.vout.emplace_back(100000000, PayToFixtureKey(135));
    // Pays out more than the coin holds.
    const CTransaction txOverspend = SpendTo(m_main[37].vtx[1], 0, 137, 135, -1);
    // A signed spend whose output changed after signing.
    CTransaction txBadSignature = SpendTo(m_main[38].vtx[1], 0, 138, 135);
    txBadSignature.vout[0].nValue -= 1;
    const std::string strFull = EncodeHexTx(txMissing);

    const std::pair<std::string, ErrorPair> vCases[] = {
        {"[\"" + EncodeHexTx(m_main[35].vtx[1]) + "\"]",
         {-5, "transaction already in block " + m_main[35].GetHash().GetHex()}},
        {"[\"" + EncodeHexTx(m_main[20].vtx[0]) + "\"]",
         {-5, "transaction already in block " + m_main[20].GetHash().GetHex()}},
        {"[\"" + strFull + "\"]", {-22, "TX rejected"}},
        {"[\"" + EncodeHexTx(txOverspend) + "\"]", {-22, "TX rejected"}},
        {"[\"" + EncodeHexTx(txBadSignature) + "\"]", {-22, "TX rejected"}},
        {"[\"\"]", {-22, "TX decode failed"}},
        {"[\"zz\"]", {-22, "TX decode failed"}},
        {"[\"" + strFull.substr(0, strFull.size() / 2) + "\"]", {-22, "TX decode failed"}},
        {"[1]", {-3, "Expected type str, got int"}},
        {"[null]", {-3, "Expected type str, got null"}},
        {"[]", {-1, SEND_HELP}},
        {"[\"00\",\"00\"]", {-1, SEND_HELP}},
    };
    const size_t nWalletTx = WalletTxCount();
    for (const auto& [strParams, error] : vCases) {
        SCOPED_TRACE(strParams.substr(0, 80));
        EXPECT_EQ(ErrorOf("sendrawtransaction", strParams), error);
        EXPECT_TRUE(PoolIds().empty());
        EXPECT_EQ(WalletTxCount(), nWalletTx);
        EXPECT_TRUE(RelayStoreEmpty());
    }
    EXPECT_EQ(Call("help", "[\"sendrawtransaction\"]").get_str(), SEND_HELP);
}
