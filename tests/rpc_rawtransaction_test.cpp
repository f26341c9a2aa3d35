// Raw transactions shown as JSON: getrawtransaction of pool and chain
// transactions, TxToJSON's block members, and decoderawtransaction of
// hand-made transactions and scripts.
#include "rpc_chain_fixture.h"

#include "rpc/rawtransaction.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/strencodings.h"

#include <string>
#include <vector>

namespace {

// Takes a key ID or a script ID alike, since both convert to CDestination. The tests build their
// expected address text with it.
std::string Address(const CDestination& dest) { return CDravelAddress(dest).ToString(); }

// A transaction spending (uint256(1), 0) with the script OP_1, paying
// 1.5 coins to fixture key 1.
CTransaction SimpleTx()
{
    CTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256(1), 0), CScript() << OP_1, 7u);
    tx.vout.emplace_back(150000000, PayToFixtureKey(1));
    return tx;
}

} // namespace

// After the import the fork's block is the tip, so replaced main blocks supply the odd cases: the
// spend in main 42 is back in the pool, while the one in main 41 can no longer be found. Blocks
// still on the chain supply the rest.
TEST_F(RPCChainTest, GetRawTransactionOfPoolAndChain)
{
    ImportMainAndFork();
    // Refers into the fixture's block 42, which is no longer on the best chain. The replies below
    // carry no block members, because the transaction is found in the pool.
    const CTransaction& txPool = m_main[42].vtx[1];
    const std::string strPoolId = txPool.GetHash().GetHex();

    // Without verbose, or verbose 0 in its low 32 bits: the hex alone.
    for (const char* pszVerbose : {"", ",0", ",4294967296"}) {
        SCOPED_TRACE(pszVerbose);
        EXPECT_EQ(Call("getrawtransaction", "[\"" + strPoolId + "\"" + pszVerbose + "]").get_str(),
                  EncodeHexTx(txPool));
    }
    // Any non-zero value asks for the object, not just positive ones, hence -1.
    for (const char* pszVerbose : {",1", ",-1"}) {
        SCOPED_TRACE(pszVerbose);
        const json::Value result = Call("getrawtransaction", "[\"" + strPoolId + "\"" + pszVerbose + "]");
        EXPECT_EQ(Keys(result), "hex,txid,version,locktime,vin,vout");
        EXPECT_EQ(json::find_value(result.get_obj(), "hex").get_str(), EncodeHexTx(txPool));
        EXPECT_EQ(json::find_value(result.get_obj(), "txid").get_str(), strPoolId);
    }

    // In the tip, and nine blocks below it.
    struct Case
    {
        const CBlock* pblock;
        int nConfirmations;
    };
    for (const Case& c : {Case{&m_fork[3], 1}, Case{&m_main[34], 10}}) {
        SCOPED_TRACE(c.nConfirmations);
        const CTransaction& tx = c.pblock->vtx[1];
        const json::Value result = Call("getrawtransaction", json::Array{tx.GetHash().GetHex(), 1});
        EXPECT_EQ(Keys(result), "hex,txid,version,locktime,vin,vout,blockhash,confirmations,time");
        const json::Object& obj = result.get_obj();
        EXPECT_EQ(json::find_value(obj, "blockhash").get_str(), c.pblock->GetHash().GetHex());
        // The count includes the block itself: the tip has 1, and a block nine below it has 9 + 1
        // = 10.
        EXPECT_EQ(json::find_value(obj, "confirmations").get_int(), c.nConfirmations);
        EXPECT_EQ(json::find_value(obj, "time").get_int64(), c.pblock->nTime);
    }

    const std::string strHelp = "getrawtransaction <txid> [verbose=0]\n"
                                "If verbose=0, returns a string that is\n"
                                "serialized, hex-encoded data for <txid>.\n"
                                "If verbose is non-zero, returns an Object\n"
                                "with information about <txid>.";
    // Pairs the parameter text with the expected error code and message. Text that is not hex gets
    // the same -5 as an unknown id, a wrong JSON type gives -1, and a wrong number of parameters,
    // none or three here, returns the help text under -1.
    const std::pair<std::string, std::pair<int64_t, std::string>> vErrors[] = {
        {"[\"zz\"]", {-5, "No information available about transaction"}},
        {"[\"" + std::string(64, '0') + "\"]", {-5, "No information available about transaction"}},
        // Main 41's spend of coinbase 11 left the chain and did not return.
        {"[\"" + m_main[41].vtx[1].GetHash().GetHex() + "\"]", {-5, "No information available about transaction"}},
        {"[\"" + strPoolId + "\",\"1\"]", {-1, "value is type str, expected int"}},
        {"[\"" + strPoolId + "\",true]", {-1, "value is type bool, expected int"}},
        {"[5]", {-1, "value is type int, expected str"}},
        {"[]", {-1, strHelp}},
        {"[\"" + strPoolId + "\",1,2]", {-1, strHelp}},
    };
    for (const auto& [strParams, error] : vErrors) {
        SCOPED_TRACE(strParams);
        EXPECT_EQ(ErrorOf("getrawtransaction", strParams), error);
    }
}

// The block members of TxToJSON: none for a zero hash, "blockhash" alone for
// an unknown block, no "time" for a block off the best chain.
TEST_F(RPCChainTest, BlockMembersOfATransaction)
{
    ImportMainAndFork();
    // The same transaction serves all the cases, though it is in main 41 only. TxToJSON takes the
    // block members from the hash it is given and does not check that the block holds the
    // transaction.
    const CTransaction& tx = m_main[41].vtx[1];
    struct Case
    {
        uint256 hashBlock;
        const char* pszBlockKeys;
        int nConfirmations;  // -1: absent
    };
    // The fork leaves the main chain after block 39, so 40 and 41 are known but have 0
    // confirmations. Block 39 has the four fork blocks above it: 4 + 1 = 5.
    const Case vCases[] = {
        {0, "", -1},
        {uint256(12345), ",blockhash", -1},
        {m_main[41].GetHash(), ",blockhash,confirmations", 0},
        {m_main[40].GetHash(), ",blockhash,confirmations", 0},
        {m_main[39].GetHash(), ",blockhash,confirmations,time", 5},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszBlockKeys);
        // A fresh object for each case, so members written for an earlier hash cannot show up in
        // the key list.
        json::Object obj;
        {
            // TxToJSON is called directly here, not through Call, so the test takes cs_main itself
            // while the block is looked up.
            LOCK(cs_main);
            TxToJSON(tx, c.hashBlock, obj);
        }
        EXPECT_EQ(Keys(obj), std::string("txid,version,locktime,vin,vout") + c.pszBlockKeys);
        // Zero is a real expected count, for blocks off the best chain, so the test is >= 0 and
        // only -1 skips it. The key list above has already shown that the member is absent in
        // those cases.
        if (c.nConfirmations >= 0) {
            EXPECT_EQ(json::find_value(obj, "confirmations").get_int(), c.nConfirmations);
        }
    }
}

TEST_F(RPCChainTest, DecodeRawTransaction)
{
    // One transaction in full.
    const CTransaction tx = SimpleTx();
    const std::string strHex = EncodeHexTx(tx);
    const std::string strScript = HexStr(tx.vout[0].scriptPubKey.begin(), tx.vout[0].scriptPubKey.end());
    // Comparing whole text fixes the order of members and the form of numbers too. The amount
    // 150000000 must appear as 1.50000000, with all eight decimals, and the input script OP_1 as
    // "1" in asm and as its opcode byte 51 in hex.
    const std::string strExpected =
        "{\"txid\":\"" + tx.GetHash().GetHex() + "\",\"version\":1,\"locktime\":0,\"vin\":[{\"txid\":\"" +
        uint256(1).GetHex() + "\",\"vout\":0,\"scriptSig\":{\"asm\":\"1\",\"hex\":\"51\"},\"sequence\":7}],"
        "\"vout\":[{\"value\":1.50000000,\"n\":0,\"scriptPubKey\":{\"asm\":\"" +
        tx.vout[0].scriptPubKey.ToString() + "\",\"hex\":\"" + strScript +
        "\",\"reqSigs\":1,\"type\":\"pubkeyhash\",\"addresses\":[\"" +
        Address(FixtureKey(1).GetPubKey().GetKeyID()) + "\"]}}]}";
    EXPECT_EQ(json::write_string(Call("decoderawtransaction", json::Array{strHex}), false), strExpected);

    // Whatever follows the transaction is ignored: text that is not hex, or
    // further bytes.
    for (const std::string& strTail : {std::string("zz"), std::string("00ff"), strHex, std::string("0")}) {
        SCOPED_TRACE(strTail);
        EXPECT_EQ(json::write_string(Call("decoderawtransaction", json::Array{strHex + strTail}), false), strExpected);
    }

    const std::string strHelp =
        "decoderawtransaction <hex string>\nReturn a JSON object representing the serialized, hex-encoded transaction.";
    // Text that is not hex is harmless after a whole transaction but fails when it stands alone.
    // Cutting two digits removes the last byte, so the read runs out of data. A wrong type gives
    // -3 here, where getrawtransaction gives -1.
    const std::pair<json::Array, std::pair<int64_t, std::string>> vErrors[] = {
        {{""}, {-22, "TX decode failed"}},
        {{"zz"}, {-22, "TX decode failed"}},
        {{strHex.substr(0, strHex.size() - 2)}, {-22, "TX decode failed"}},
        // A count of inputs above the largest size.
        {{"01000000fe00000010"}, {-22, "TX decode failed"}},
        {{5}, {-3, "Expected type str, got int"}},
        {{json::Value()}, {-3, "Expected type str, got null"}},
        {{}, {-1, strHelp}},
        {{strHex, strHex}, {-1, strHelp}},
    };
    for (const auto& [params, error] : vErrors) {
        SCOPED_TRACE(json::write_string(params, false));
        EXPECT_EQ(ErrorOf("decoderawtransaction", params), error);
    }
}

TEST_F(RPCChainTest, DecodedInputForms)
{
    ImportMainTo(5);
    // A coinbase's one input: exactly "coinbase" and "sequence".
    const CTransaction& txCoinbase = m_main[5].vtx[0];
    // Kept in a named value, because the reference taken next points to an element inside it.
    const json::Value coinbase = Call("decoderawtransaction", json::Array{EncodeHexTx(txCoinbase)});
    const json::Value& in = json::find_value(coinbase.get_obj(), "vin").get_array().at(0);
    EXPECT_EQ(Keys(in), "coinbase,sequence");
    // A coinbase script is shown as plain hex, with no asm form beside it.
    EXPECT_EQ(json::find_value(in.get_obj(), "coinbase").get_str(),
              HexStr(txCoinbase.vin[0].scriptSig.begin(), txCoinbase.vin[0].scriptSig.end()));
    // The sequence is unsigned: 4294967295 is 2^32 - 1, too large for a signed 32-bit int, so it
    // is read as int64.
    EXPECT_EQ(json::find_value(in.get_obj(), "sequence").get_int64(), 4294967295);

    // Null prevouts in a transaction of two inputs are ordinary inputs; the
    // lock time and version keep their unsigned and signed forms.
    CTransaction tx;
    // Version and lock time get the same 32 bits, all set, yet must print differently: -1 for the
    // signed version and 4294967295 for the unsigned lock time.
    tx.nTxVersion = -1;
    tx.nLockTime = 0xFFFFFFFFu;
    // A lone input with a null prevout would make this a coinbase. The second input is what
    // prevents that.
    tx.vin.emplace_back(COutPoint());
    tx.vin.emplace_back(COutPoint());
    const json::Value decoded = Call("decoderawtransaction", json::Array{EncodeHexTx(tx)});
    const json::Object& obj = decoded.get_obj();
    EXPECT_EQ(json::find_value(obj, "version").get_int64(), -1);
    EXPECT_EQ(json::find_value(obj, "locktime").get_int64(), 4294967295);
    // Decoding does not demand outputs; with none, the member is still present as an empty array.
    EXPECT_EQ(json::write_string(json::find_value(obj, "vout"), false), "[]");
    for (const json::Value& input : json::find_value(obj, "vin").get_array()) {
        EXPECT_EQ(Keys(input), "txid,vout,scriptSig,sequence");
        EXPECT_EQ(json::find_value(input.get_obj(), "txid").get_str(), std::string(64, '0'));
        // A null prevout has a zero hash and the index 0xFFFFFFFF, shown as an unsigned number and
        // not as -1.
        EXPECT_EQ(json::find_value(input.get_obj(), "vout").get_int64(), 4294967295);
        // An empty script keeps both of its members, as empty strings.
        EXPECT_EQ(json::write_string(json::find_value(input.get_obj(), "scriptSig"), false),
                  "{\"asm\":\"\",\"hex\":\"\"}");
    }
}

// Wraps each script in a one-output transaction and compares its whole scriptPubKey object.
// Recognised forms add reqSigs, type and addresses, while the others add the type alone.
TEST_F(RPCChainTest, DecodedOutputScripts)
{
    const CPubKey pub1 = FixtureKey(1).GetPubKey(), pub2 = FixtureKey(2).GetPubKey();
    CScript redeem;
    // Used twice: as an output script of its own in the "pubkey" case, and as the script whose
    // hash p2sh pays to.
    redeem << pub1 << OP_CHECKSIG;
    CScript p2sh;
    SetDestination(p2sh, GetScriptID(redeem));
    CScript multisig;
    // The order of the keys matters, as the expected addresses list key 1 before key 2. ASSERT
    // ends the test here if the script cannot be built.
    ASSERT_TRUE(SetMultisig(multisig, 1, {FixtureKey(1), FixtureKey(2)}));
    // Multisig-shaped, but 3 of 2.
    CScript badMultisig;
    // Three signatures are demanded but only two keys are given, so the script must be reported as
    // nonstandard, without reqSigs or addresses, despite its familiar shape.
    badMultisig << OP_3 << pub1 << pub2 << OP_2 << OP_CHECKMULTISIG;

    struct Case
    {
        const char* pszName;
        CScript script;
        // Starts with a comma because it is joined straight after the closing quote of "hex".
        std::string strMembers;  // after "asm" and "hex"
    };
    // In "unreadable", OP_PUSHDATA1 ends the script without the length byte it needs, and decoding
    // must still succeed. The "scripthash" case expects the address of the script hash, not that
    // of the key inside redeem, which the output does not reveal.
    const Case vCases[] = {
        {"nonstandard", CScript() << OP_1, ",\"type\":\"nonstandard\""},
        {"unreadable", CScript() << OP_DUP << OP_PUSHDATA1, ",\"type\":\"nonstandard\""},
        {"empty", CScript(), ",\"type\":\"nonstandard\""},
        {"bad multisig", badMultisig, ",\"type\":\"nonstandard\""},
        {"pubkey", redeem,
         ",\"reqSigs\":1,\"type\":\"pubkey\",\"addresses\":[\"" + Address(pub1.GetKeyID()) + "\"]"},
        {"scripthash", p2sh,
         ",\"reqSigs\":1,\"type\":\"scripthash\",\"addresses\":[\"" + Address(GetScriptID(redeem)) + "\"]"},
        {"multisig", multisig,
         ",\"reqSigs\":1,\"type\":\"multisig\",\"addresses\":[\"" + Address(pub1.GetKeyID()) + "\",\"" +
             Address(pub2.GetKeyID()) + "\"]"},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.pszName);
        CTransaction tx;
        // No input is added, since decoding does not need one. The amount is arbitrary, as only
        // scriptPubKey is compared.
        tx.vout.emplace_back(1, c.script);
        const json::Value decoded = Call("decoderawtransaction", json::Array{EncodeHexTx(tx)});
        const json::Value& out = json::find_value(decoded.get_obj(), "vout").get_array().at(0);
        EXPECT_EQ(json::write_string(json::find_value(out.get_obj(), "scriptPubKey"), false),
                  "{\"asm\":\"" + c.script.ToString() + "\",\"hex\":\"" + HexStr(c.script.begin(), c.script.end()) +
                      "\"" + c.strMembers + "}");
    }
    // The script address carries the script version of the network.
    EXPECT_TRUE(CDravelAddress(Address(GetScriptID(redeem))).IsScriptHash());
}
