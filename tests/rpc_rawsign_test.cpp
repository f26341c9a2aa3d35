// createrawtransaction and signrawtransaction on the fixture chains: the
// transaction created, signing with the wallet's keys or only with given
// ones, a locked wallet, previous outputs given by the caller, hash types,
// and merging the partial signatures of several copies.
#include "hex.h"
#include "rpc_chain_fixture.h"

#include "rpc/rawtransaction.h"
#include "script/base58.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {


// Creates unsigned transactions, has signrawtransaction sign or merge them, and verifies the
// resulting input scripts independently of the "complete" flag the call reports. The helpers turn
// fixture keys, scripts and transactions into the text forms the calls take and back again.
// RPCRawSignTest imports the fixture chains first, so that the coinbases it spends are known to
// the node; other previous outputs have to be passed in by the caller. Its Sign() runs the call
// and decodes the answer, and the tests then look at single inputs. Wallet keys are added step by
// step within a test, so the order of the statements matters there.
std::string Address(const CDestination& dest) { return CDravelAddress(dest).ToString(); }

// The private key text of fixture key i on the current network.
std::string Secret(int nIndex)
{
    // Filled in by GetSecret and handed on, because the key text records whether the public key is
    // compressed; losing the flag would give another public key and so another address.
    bool fCompressed = false;
    const CKeySecret secret = FixtureKey(nIndex).GetSecret(fCompressed);
    return CDravelSecret(secret, fCompressed).ToString();
}

// Base58Check text of a version byte and a payload.
template <typename Bytes>
std::string Base58WithVersion(unsigned char nVersion, const Bytes& payload)
{
    // One byte longer than the payload, for the version in front. EncodeBase58Check adds the
    // checksum, so the text is well formed and just its version decides whether it is accepted.
    std::vector<unsigned char> vch(1 + payload.size());
    vch[0] = nVersion;
    std::copy(payload.begin(), payload.end(), vch.begin() + 1);
    return EncodeBase58Check(vch);
}

CTransaction TxFromHex(const std::string& strHex)
{
    CDataStream ss = StreamFromHex(strHex);
    CTransaction tx;
    ss >> tx;
    // The hex must hold exactly one transaction; bytes left over would mean that a result still
    // carries several copies.
    EXPECT_TRUE(ss.empty());
    return tx;
}

// Builds one entry for the second parameter of signrawtransaction, which tells the node about an
// output it may not be able to look up itself.
json::Value PrevOut(const uint256& txid, int nOut, const CScript& script)
{
    json::Object o;
    o.emplace_back("txid", txid.GetHex());
    o.emplace_back("vout", nOut);
    o.emplace_back("scriptPubKey", Hex(script));
    return o;
}

// The pushes of a push-only script, in order.
std::vector<std::vector<unsigned char>> Pushes(const CScript& script)
{
    std::vector<std::vector<unsigned char>> vPushes;
    CScript::const_iterator pc = script.begin();
    opcodetype opcode;
    std::vector<unsigned char> vch;
    while (pc < script.end()) {
        // GetOp moves pc past the element and puts its data in vch. OP_0 carries no data and so
        // yields an empty vector, which is how the extra element of a multisig script shows up.
        EXPECT_TRUE(script.GetOp(pc, opcode, vch));
        vPushes.push_back(vch);
    }
    return vPushes;
}

const char* const SIGN_HELP =
    "signrawtransaction <hex string> [{\"txid\":txid,\"vout\":n,\"scriptPubKey\":hex},...] [<privatekey1>,...] "
    "[sighashtype=\"ALL\"]\n"
    "Sign inputs for raw transaction (serialized, hex-encoded).\n"
    "Second optional argument is an array of previous transaction outputs that\n"
    "this transaction depends on but may not yet be in the blockchain.\n"
    "Third optional argument is an array of base58-encoded private\n"
    "keys that, if given, will be the only keys used to sign the transaction.\n"
    "Fourth option is a string that is one of six values; ALL, NONE, SINGLE or\n"
    "ALL|ANYONECANPAY, NONE|ANYONECANPAY, SINGLE|ANYONECANPAY.\n"
    "Returns json object with keys:\n"
    "  hex : raw transaction with signature(s) (hex-encoded string)\n"
    "  complete : 1 if transaction has a complete set of signature (0 if not)";

// Fixture for the signing tests: the node knows the chain, but the wallet starts without the keys
// that its coinbases pay to.
class RPCRawSignTest : public RPCChainTest
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up before blocks can be imported into it.
        RPCChainTest::SetUp();
        ImportMainAndFork();
    }

    // The coinbase of main block h (paying fixture key h).
    const CTransaction& Coinbase(int nHeight) const { return m_main[nHeight].vtx[0]; }

    // An unsigned spend of the coinbases of the given heights to fixture key
    // 99, with nOutputs outputs.
    std::string SpendOfCoinbases(const std::vector<int>& vHeights, int nOutputs = 1) const
    {
        // Input i spends output 0 of the coinbase at vHeights[i], so the order of the heights
        // fixes which fixture key has to sign which input. The number of outputs can be chosen
        // because SINGLE pairs inputs with outputs by position.
        CTransaction tx;
        for (int h : vHeights)
            tx.vin.emplace_back(COutPoint(Coinbase(h).GetHash(), 0));
        for (int i = 0; i < nOutputs; i++)
            tx.vout.emplace_back(100000000, PayToFixtureKey(99));
        return EncodeHexTx(tx);
    }

    // One decoded answer: the hex as returned, the flag, and the transaction parsed from that hex.
    struct CSigned
    {
        std::string strHex;
        bool fComplete = false;
        CTransaction tx;
    };
    CSigned Sign(const json::Array& params)
    {
        const json::Value result = Call("signrawtransaction", params);
        // The answer must have these two members and no others, in this order.
        EXPECT_EQ(Keys(result), "hex,complete");
        CSigned s;
        // A failed check above does not stop the test, so a result of another type is returned as
        // an empty CSigned before get_obj() is used on it.
        if (result.type() != json::obj_type)
            return s;
        s.strHex = json::find_value(result.get_obj(), "hex").get_str();
        s.fComplete = json::find_value(result.get_obj(), "complete").get_bool();
        s.tx = TxFromHex(s.strHex);
        return s;
    }

    // Whether input i of tx verifies against the coinbase of height h.
    bool SpendsCoinbase(const CTransaction& tx, unsigned int i, int nHeight) const
    {
        // Runs the input's script against the real coinbase output, which makes it a check apart
        // from the "complete" flag.
        return VerifySignature(Coinbase(nHeight), tx, i, true, 0);
    }
};

} // namespace

TEST_F(RPCChainTest, CreateRawTransaction)
{
    // The smallest result, 10 bytes: version 1 in 4 little-endian bytes, a zero count of inputs, a
    // zero count of outputs and 4 bytes of lock time.
    EXPECT_EQ(Call("createrawtransaction", "[[],{}]").get_str(), "01000000000000000000");

    CScript redeem;
    redeem << OP_1;
    const std::string strKeyAddress = Address(FixtureKey(1).GetPubKey().GetKeyID());
    const std::string strScriptAddress = Address(GetScriptID(redeem));
    const std::string strTxid = uint256(0xabcdef).GetHex();
    // The second input shows how loosely its object is read: the keys may come in any order, the
    // unknown "other" is ignored, and of the two "vout" entries the first, 3, is used. Its short
    // txid "00" is accepted and becomes the zero hash.
    const std::string strHex =
        Call("createrawtransaction", "[[{\"txid\":\"" + strTxid + "\",\"vout\":0},{\"vout\":3,\"txid\":\"00\","
                                     "\"other\":1,\"vout\":\"x\"}],{\"" + strKeyAddress + "\":1.5,\"" +
                                         strScriptAddress + "\":0.25}]")
            .get_str();
    const CTransaction tx = TxFromHex(strHex);
    EXPECT_EQ(tx.nTxVersion, 1);
    EXPECT_EQ(tx.nLockTime, 0u);
    ASSERT_EQ(tx.vin.size(), 2u);
    EXPECT_EQ(tx.vin[0].prevout, COutPoint(uint256(0xabcdef), 0));
    EXPECT_EQ(tx.vin[1].prevout, COutPoint(uint256(0), 3));
    // Inputs are created unsigned and with the final sequence number.
    for (const CTxIn& txin : tx.vin) {
        EXPECT_TRUE(txin.scriptSig.empty());
        EXPECT_EQ(txin.nSequence, 0xFFFFFFFFu);
    }
    ASSERT_EQ(tx.vout.size(), 2u);
    // Amounts are given in coins and stored in units of 1/100000000, so 1.5 becomes 150000000 and
    // 0.25 becomes 25000000. The outputs stand in the order of the address object.
    EXPECT_EQ(tx.vout[0].nValue, 150000000);
    EXPECT_EQ(tx.vout[0].scriptPubKey, PayToFixtureKey(1));
    CScript p2sh;
    SetDestination(p2sh, GetScriptID(redeem));
    EXPECT_EQ(tx.vout[1].nValue, 25000000);
    EXPECT_EQ(tx.vout[1].scriptPubKey, p2sh);

    // The key address on the other network (main-network version 60).
    const std::string strForeign = Base58WithVersion(60, FixtureKey(1).GetPubKey().GetKeyID());

    const std::string strHelp = "createrawtransaction [{\"txid\":txid,\"vout\":n},...] {address:amount,...}\n"
                                "Create a transaction spending given inputs\n"
                                "(array of objects containing transaction id and output number),\n"
                                "sending to given address(es).\n"
                                "Returns hex-encoded raw transaction.\n"
                                "Note that the transaction's inputs are not signed, and\n"
                                "it is not stored in the wallet or transmitted to the network.";
    const std::string strIn = "{\"txid\":\"" + strTxid + "\",\"vout\":1}";
    // A vout that is no integer counts as missing, even 1.0, and so does a txid that is no string,
    // whereas an empty or non-hex txid gets a message of its own. Amounts have to be numbers above
    // zero, and 500000001 is already too much. A wrong number of parameters brings the help text
    // with code -1.
    const std::pair<std::string, std::pair<int64_t, std::string>> vErrors[] = {
        {"[[{\"txid\":\"" + strTxid + "\",\"vout\":-1}],{}]", {-8, "Invalid parameter, vout must be positive"}},
        {"[[{\"txid\":\"" + strTxid + "\",\"vout\":\"1\"}],{}]", {-8, "Invalid parameter, missing vout key"}},
        {"[[{\"txid\":\"" + strTxid + "\"}],{}]", {-8, "Invalid parameter, missing vout key"}},
        {"[[{\"txid\":\"" + strTxid + "\",\"vout\":1.0}],{}]", {-8, "Invalid parameter, missing vout key"}},
        {"[[{\"txid\":\"abc\",\"vout\":0}],{}]", {-8, "Invalid parameter, expected hex txid"}},
        {"[[{\"txid\":\"\",\"vout\":0}],{}]", {-8, "Invalid parameter, expected hex txid"}},
        {"[[{\"txid\":\"0g\",\"vout\":0}],{}]", {-8, "Invalid parameter, expected hex txid"}},
        {"[[{\"vout\":0}],{}]", {-8, "Invalid parameter, missing txid key"}},
        {"[[{\"txid\":5,\"vout\":0}],{}]", {-8, "Invalid parameter, missing txid key"}},
        {"[[" + strIn + ",7],{}]", {-1, "value is type int, expected obj"}},
        {"[[]," "{\"" + strKeyAddress + "\":1,\"" + strKeyAddress + "\":2}]",
         {-8, "Invalid parameter, duplicated address: " + strKeyAddress}},
        {"[[],{\"" + strForeign + "\":1}]", {-5, "Invalid Dravel address:" + strForeign}},
        {"[[],{\"nonsense\":1}]", {-5, "Invalid Dravel address:nonsense"}},
        {"[[],{\"" + strKeyAddress + "\":0}]", {-3, "Invalid amount"}},
        {"[[],{\"" + strKeyAddress + "\":500000001}]", {-3, "Invalid amount"}},
        {"[[],{\"" + strKeyAddress + "\":\"1\"}]", {-1, "value is type str, expected real"}},
        {"[{},{}]", {-3, "Expected type array, got obj"}},
        {"[[],[]]", {-3, "Expected type obj, got array"}},
        {"[[]]", {-1, strHelp}},
        {"[[],{},1]", {-1, strHelp}},
    };
    for (const auto& [strParams, error] : vErrors) {
        SCOPED_TRACE(strParams);
        EXPECT_EQ(ErrorOf("createrawtransaction", strParams), error);
    }
}

// The wallet's keys sign what they can; given keys are then the only ones.
TEST_F(RPCRawSignTest, SignsWithTheWalletOrOnlyTheGivenKeys)
{
    const std::string strHex = SpendOfCoinbases({20, 21});
    const size_t nPool = Call("getrawmempool", "[]").get_array().size();

    // Without a fitting key the call does not fail: it returns the transaction unchanged with
    // complete false.
    CSigned s = Sign({strHex});
    EXPECT_FALSE(s.fComplete);
    EXPECT_EQ(s.strHex, strHex);

    ASSERT_TRUE(Wallet().AddKey(FixtureKey(20)));
    s = Sign({strHex});
    EXPECT_FALSE(s.fComplete);
    // A partial result is kept: input 0 is already valid while input 1 still has an empty script.
    EXPECT_TRUE(SpendsCoinbase(s.tx, 0, 20));
    EXPECT_TRUE(s.tx.vin[1].scriptSig.empty());

    ASSERT_TRUE(Wallet().AddKey(FixtureKey(21)));
    s = Sign({strHex});
    EXPECT_TRUE(s.fComplete);
    EXPECT_TRUE(SpendsCoinbase(s.tx, 0, 20));
    EXPECT_TRUE(SpendsCoinbase(s.tx, 1, 21));

    // Only the given key, though the wallet holds both.
    s = Sign({strHex, json::Array(), json::Array{Secret(21)}});
    EXPECT_FALSE(s.fComplete);
    EXPECT_TRUE(s.tx.vin[0].scriptSig.empty());
    EXPECT_TRUE(SpendsCoinbase(s.tx, 1, 21));
    // An empty key list still counts as a given one. It shuts out the wallet's keys, so nothing is
    // signed although the wallet holds both.
    s = Sign({strHex, json::Array(), json::Array()});
    EXPECT_FALSE(s.fComplete);
    EXPECT_EQ(s.strHex, strHex);

    // Signing changes neither the pool nor the wallet.
    EXPECT_EQ(Call("getrawmempool", "[]").get_array().size(), nPool);
    // Exactly the two keys added above: one passed in the key list takes part in that call and
    // adds nothing to the wallet.
    std::set<CKeyID> setKeys;
    Wallet().GetKeys(setKeys);
    EXPECT_EQ(setKeys.size(), 2u);
}

TEST_F(RPCRawSignTest, RefusedParameters)
{
    const std::string strHex = SpendOfCoinbases({20});
    const CScript& script = Coinbase(20).vout[0].scriptPubKey;
    const std::string strTxid = Coinbase(20).GetHash().GetHex();

    // A private key of the other network (main-network version 188).
    bool fCompressed = false;
    // The byte 1 appended to the secret marks a compressed key in the text form, so the payload is
    // shaped like a proper key and the version 188 is what gets it refused.
    CKeySecret secret = FixtureKey(20).GetSecret(fCompressed);
    secret.push_back(1);
    const std::string strForeignKey = Base58WithVersion(188, secret);

    // Wraps the text of one previous output into a full parameter list around strHex.
    const auto P = [&](const std::string& strPrevOuts) { return "[\"" + strHex + "\",[" + strPrevOuts + "]]"; };
    const std::string strGood = "\"txid\":\"" + strTxid + "\",\"vout\":0,\"scriptPubKey\":\"" + Hex(script) + "\"";
    // The first parameter may hold several transactions in a row and is decoded to its end, so
    // half a transaction after a whole one is an error, while no decodable bytes at all give
    // "Missing transaction". An explicit null is not the same as a parameter left out and fails
    // the type check. Hash type names must match exactly, hence the refusal of "all" and "ALL|".
    // If all three members of a previous output are absent, scriptPubKey is the one named.
    const std::pair<std::string, std::pair<int64_t, std::string>> vErrors[] = {
        {"[\"\"]", {-22, "Missing transaction"}},
        {"[\"zz\"]", {-22, "Missing transaction"}},
        // One and a half transactions.
        {"[\"" + strHex + strHex.substr(0, strHex.size() / 2) + "\"]", {-22, "TX decode failed"}},
        {"[5]", {-3, "Expected type str, got int"}},
        {"[\"" + strHex + "\",{}]", {-3, "Expected type array, got obj"}},
        {"[\"" + strHex + "\",null]", {-3, "Expected type array, got null"}},
        {"[\"" + strHex + "\",[],null]", {-3, "Expected type array, got null"}},
        {P("5"), {-22, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}"}},
        {P("{}"), {-3, "Missing scriptPubKey"}},
        {P("{\"txid\":\"00\",\"scriptPubKey\":\"51\"}"), {-3, "Missing vout"}},
        {P("{\"txid\":1,\"vout\":0,\"scriptPubKey\":\"51\"}"), {-3, "Expected type str for txid, got int"}},
        {P("{\"txid\":\"00\",\"vout\":\"0\",\"scriptPubKey\":\"51\"}"), {-3, "Expected type int for vout, got str"}},
        {P("{\"txid\":\"zz\",\"vout\":0,\"scriptPubKey\":\"51\"}"), {-22, "txid must be hexadecimal"}},
        {P("{\"txid\":\"00\",\"vout\":-1,\"scriptPubKey\":\"51\"}"), {-22, "vout must be positive"}},
        {P("{\"txid\":\"00\",\"vout\":0,\"scriptPubKey\":\"5\"}"), {-22, "scriptPubKey must be hexadecimal"}},
        {P("{\"txid\":\"00\",\"vout\":0,\"scriptPubKey\":\"\"}"), {-22, "scriptPubKey must be hexadecimal"}},
        {"[\"" + strHex + "\",[],[\"nokey\"]]", {-5, "Invalid private key"}},
        {"[\"" + strHex + "\",[],[\"" + strForeignKey + "\"]]", {-5, "Invalid private key"}},
        {"[\"" + strHex + "\",[],[5]]", {-1, "value is type int, expected str"}},
        {"[\"" + strHex + "\",[],[],\"all\"]", {-8, "Invalid sighash param"}},
        {"[\"" + strHex + "\",[],[],\"ALL|\"]", {-8, "Invalid sighash param"}},
        {"[\"" + strHex + "\",[],[],1]", {-1, "value is type int, expected str"}},
        {"[]", {-1, SIGN_HELP}},
        {"[\"" + strHex + "\",[],[],\"ALL\",1]", {-1, SIGN_HELP}},
    };
    for (const auto& [strParams, error] : vErrors) {
        SCOPED_TRACE(strParams);
        EXPECT_EQ(ErrorOf("signrawtransaction", strParams), error);
    }

    // The output the node knows, repeated: with its own script accepted,
    // with another refused.
    ASSERT_TRUE(Wallet().AddKey(FixtureKey(20)));
    EXPECT_TRUE(Sign({strHex, json::Array{PrevOut(Coinbase(20).GetHash(), 0, script)}}).fComplete);
    const CScript other = PayToFixtureKey(21);
    // The script from the chain wins over the caller's: a different one is refused with both
    // scripts in the message, the known one first.
    EXPECT_EQ(ErrorOf("signrawtransaction", json::Array{strHex, json::Array{PrevOut(Coinbase(20).GetHash(), 0, other)}}),
              std::make_pair(int64_t{-22}, "Previous output scriptPubKey mismatch:\n" + script.ToString() + "\nvs:\n" +
                                               other.ToString()));
    // And an outpoint given twice.
    const json::Value prevOther = PrevOut(uint256(77), 0, other);
    // Hash 77 is not on the chain, so the first entry sets the script for that outpoint and the
    // second, with a different script, contradicts it.
    EXPECT_EQ(ErrorOf("signrawtransaction", json::Array{strHex, json::Array{prevOther, PrevOut(uint256(77), 0, script)}}).first,
              -22);
    // Repeating the very same entry is no contradiction; code 0 stands for a call without an
    // error.
    EXPECT_EQ(ErrorOf("signrawtransaction", json::Array{strHex, json::Array{prevOther, prevOther}}).first, 0);
}

TEST_F(RPCRawSignTest, LockedWallet)
{
    const std::string strHex = SpendOfCoinbases({20, 21});
    ASSERT_TRUE(Wallet().AddKey(FixtureKey(20)));
    ASSERT_TRUE(Wallet().AddKey(FixtureKey(21)));
    // Signed while the wallet is still open, because the complete transaction is needed again
    // below, once the wallet is locked.
    const CSigned signedTx = Sign({strHex});
    ASSERT_TRUE(signedTx.fComplete);
    EXPECT_EQ(Call("help", "[\"signrawtransaction\"]").get_str(), SIGN_HELP);

    // Encrypting also locks the wallet, as the next assertion confirms, so no separate lock call
    // is needed.
    ASSERT_TRUE(Wallet().EncryptWallet("a-Passphrase-4711"));
    ASSERT_TRUE(Wallet().IsLocked());
    EXPECT_EQ(ErrorOf("signrawtransaction", json::Array{strHex}),
              std::make_pair(int64_t{-13}, std::string("Error: Please enter the wallet passphrase with "
                                                       "walletpassphrase first.")));
    // A list of previous outputs alone does not lift the need for the passphrase; a key list as
    // third parameter does.
    EXPECT_EQ(ErrorOf("signrawtransaction", json::Array{strHex, json::Array()}).first, -13);
    // Before any parameter is looked at.
    EXPECT_EQ(ErrorOf("signrawtransaction", "[5]").first, -13);

    // With a key list (empty included) the wallet is not needed.
    CSigned s = Sign({strHex, json::Array(), json::Array()});
    EXPECT_FALSE(s.fComplete);
    EXPECT_EQ(s.strHex, strHex);
    // The flag comes from verifying the scripts that are present, not from having signed: no key
    // is given here, yet the finished transaction is reported complete and returned unchanged.
    s = Sign({signedTx.strHex, json::Array(), json::Array()});
    EXPECT_TRUE(s.fComplete);
    EXPECT_EQ(s.strHex, signedTx.strHex);
    // The keys are listed in the opposite order to the inputs, so they have to be found by the
    // output they belong to and not by position.
    s = Sign({strHex, json::Array(), json::Array{Secret(21), Secret(20)}});
    EXPECT_TRUE(s.fComplete);

    // The help text gains a line once the wallet is encrypted; before that the same call returned
    // the bare text. The error for missing parameters carries the extra line too.
    EXPECT_EQ(Call("help", "[\"signrawtransaction\"]").get_str(),
              std::string(SIGN_HELP) + "\nrequires wallet passphrase to be set with walletpassphrase first");
    EXPECT_EQ(ErrorOf("signrawtransaction", "[]"),
              std::make_pair(int64_t{-1}, std::string(SIGN_HELP) +
                                              "\nrequires wallet passphrase to be set with walletpassphrase first"));
}

// Given keys come without redeem scripts, so a pay-to-script-hash input
// stays unsigned; the wallet holding both signs it.
TEST_F(RPCRawSignTest, ScriptHashNeedsTheRedeemScript)
{
    // The output holds just the hash of this script. A spender has to supply the script itself
    // along with the signature, so the private key alone is not enough.
    CScript redeem;
    redeem << FixtureKey(30).GetPubKey() << OP_CHECKSIG;
    CScript p2sh;
    SetDestination(p2sh, GetScriptID(redeem));
    CTransaction tx;
    // This outpoint is not on the fixture chain, so the script to sign for can only come from
    // prevouts.
    tx.vin.emplace_back(COutPoint(uint256(0x5151), 2));
    tx.vout.emplace_back(1000, PayToFixtureKey(99));
    const std::string strHex = EncodeHexTx(tx);
    const json::Array prevouts{PrevOut(uint256(0x5151), 2, p2sh)};

    EXPECT_FALSE(Sign({strHex, prevouts, json::Array{Secret(30)}}).fComplete);
    ASSERT_TRUE(Wallet().AddKey(FixtureKey(30)));
    // The wallet now has the key but not the script, which is as little use as the key list was.
    EXPECT_FALSE(Sign({strHex, prevouts}).fComplete);
    ASSERT_TRUE(Wallet().AddCScript(redeem));
    const CSigned s = Sign({strHex, prevouts});
    EXPECT_TRUE(s.fComplete);
    // The script hash rule is switched on here, so the redeem script inside scriptSig is run as
    // well and not merely compared with its hash.
    EXPECT_TRUE(VerifyScript(s.tx.vin[0].scriptSig, p2sh, s.tx, 0, true, 0));
}

// SINGLE signs only inputs that have an output of their own position: for
// the others the signature would cover the constant 1 and could be reused
// to spend any other coin of the key. Such an input keeps what the variants
// bring, and counts as complete only when that already verifies.
TEST_F(RPCRawSignTest, SingleNeverSignsAnInputWithoutItsOutput)
{
    // Two inputs but one output: input 0 is matched by output 0, while input 1 has no output 1.
    const std::string strHex = SpendOfCoinbases({20, 21}, 1);
    const json::Array keys{Secret(20), Secret(21)};

    // 0x83 is SINGLE, 0x03, with the ANYONECANPAY bit 0x80 added. That bit limits the signature to
    // its own input and does nothing about the missing output, so both types must behave alike.
    for (const auto& [pszHashType, nHashType] : {std::pair{"SINGLE", 0x03}, std::pair{"SINGLE|ANYONECANPAY", 0x83}}) {
        SCOPED_TRACE(pszHashType);
        const CSigned s = Sign({strHex, json::Array(), keys, pszHashType});
        EXPECT_FALSE(s.fComplete);
        EXPECT_TRUE(SpendsCoinbase(s.tx, 0, 20));
        // The signature is the first push, and its last byte is the hash type it was made with.
        EXPECT_EQ(Pushes(s.tx.vin[0].scriptSig).at(0).back(), nHashType);
        EXPECT_TRUE(s.tx.vin[1].scriptSig.empty());
    }

    // Inputs signed with ALL before stay as they are.
    const CSigned all = Sign({strHex, json::Array(), keys});
    ASSERT_TRUE(all.fComplete);
    // Input 0 is signed anew and now ends in 0x03, while input 1 keeps its ALL signature. That
    // signature stays valid because the hash it covers leaves out the scripts of the other inputs,
    // so replacing the one of input 0 does not disturb it.
    const CSigned s = Sign({all.strHex, json::Array(), keys, "SINGLE"});
    EXPECT_TRUE(s.fComplete);
    EXPECT_EQ(Pushes(s.tx.vin[0].scriptSig).at(0).back(), 0x03);
    EXPECT_EQ(s.tx.vin[1].scriptSig, all.tx.vin[1].scriptSig);

    // With an output for each input, SINGLE signs both; NONE and ALL with
    // ANYONECANPAY sign whatever the outputs.
    const std::string strTwoOutputs = SpendOfCoinbases({20, 21}, 2);
    for (const char* pszHashType : {"SINGLE", "NONE", "NONE|ANYONECANPAY", "ALL|ANYONECANPAY", "ALL"}) {
        SCOPED_TRACE(pszHashType);
        EXPECT_TRUE(Sign({strTwoOutputs, json::Array(), keys, pszHashType}).fComplete);
    }
    // NONE covers no outputs at all, so having fewer outputs than inputs does not matter to it.
    EXPECT_TRUE(Sign({strHex, json::Array(), keys, "NONE"}).fComplete);
}

// Two copies of a 2-of-3 spend, each signed by another key, merge into one
// complete transaction with the signatures in key order.
TEST_F(RPCRawSignTest, PartialMultisigSignaturesMerge)
{
    // Any two of the three keys can spend. The test signs with the first (A, key 50) and the third
    // (C, key 52), so the merge also has to cope with a key in between that did not sign.
    CScript multisig;
    ASSERT_TRUE(SetMultisig(multisig, 2, {FixtureKey(50), FixtureKey(51), FixtureKey(52)}));
    const uint256 txidPrev(0x2233);
    const json::Array prevouts{PrevOut(txidPrev, 1, multisig)};
    const std::string strHex = Call("createrawtransaction", "[[{\"txid\":\"" + txidPrev.GetHex() +
                                                                "\",\"vout\":1}],{\"" +
                                                                Address(FixtureKey(99).GetPubKey().GetKeyID()) +
                                                                "\":2}]")
                                   .get_str();

    // Each copy is made from the same unsigned hex, so neither contains the other's signature and
    // just the merge can bring them together.
    const CSigned byC = Sign({strHex, prevouts, json::Array{Secret(52)}});
    const CSigned byA = Sign({strHex, prevouts, json::Array{Secret(50)}});
    EXPECT_FALSE(byC.fComplete);
    EXPECT_FALSE(byA.fComplete);
    // Push 0 is the empty element that the multisig check consumes in addition to the signatures,
    // so the signature itself is push 1.
    const std::vector<unsigned char> vchSigA = Pushes(byA.tx.vin[0].scriptSig).at(1);
    const std::vector<unsigned char> vchSigC = Pushes(byC.tx.vin[0].scriptSig).at(1);

    // Copies are passed as one hex string, one behind the other. Both orders are tried because the
    // result must not depend on them: the multisig check walks keys and signatures in step, so a
    // signature of C placed before that of A would fail.
    for (const std::string& strBoth : {byC.strHex + byA.strHex, byA.strHex + byC.strHex}) {
        // The empty key list rules out new signatures, so completeness can come from the merge
        // alone.
        const CSigned merged = Sign({strBoth, prevouts, json::Array()});
        EXPECT_TRUE(merged.fComplete);
        const std::vector<std::vector<unsigned char>> vExpected = {{}, vchSigA, vchSigC};
        EXPECT_EQ(Pushes(merged.tx.vin[0].scriptSig), vExpected);
        EXPECT_TRUE(VerifyScript(merged.tx.vin[0].scriptSig, multisig, merged.tx, 0, true, 0));
    }
    // One copy alone stays incomplete.
    EXPECT_FALSE(Sign({byC.strHex + byC.strHex, prevouts, json::Array()}).fComplete);
}

// A later copy without the input is passed over for it; an input whose
// previous output is nowhere to be found comes back untouched.
TEST_F(RPCRawSignTest, ShortVariantsAndUnknownInputs)
{
    CTransaction tx;
    tx.vin.emplace_back(COutPoint(Coinbase(20).GetHash(), 0));
    // The previous output of this input is unknown, and its script OP_1 OP_2 is a marker that
    // shows whether the input was touched.
    tx.vin.emplace_back(COutPoint(uint256(0xdead), 0), CScript() << OP_1 << OP_2);
    tx.vout.emplace_back(1000, PayToFixtureKey(99));
    const std::string strHex = EncodeHexTx(tx);

    const CSigned first = Sign({strHex, json::Array(), json::Array{Secret(20)}});
    EXPECT_FALSE(first.fComplete);
    EXPECT_TRUE(SpendsCoinbase(first.tx, 0, 20));
    EXPECT_EQ(first.tx.vin[1].scriptSig, tx.vin[1].scriptSig);

    CTransaction shortTx = tx;
    shortTx.vin.resize(1);
    // Three copies: unsigned, cut to one input, and signed for input 0. The first sets the shape
    // of the result, so both inputs remain; input 0 takes its signature from the third copy, and
    // the short one in the middle must not cause a read past its single input.
    const CSigned merged = Sign({strHex + EncodeHexTx(shortTx) + first.strHex, json::Array(), json::Array()});
    EXPECT_FALSE(merged.fComplete);
    EXPECT_EQ(merged.tx.vin[0].scriptSig, first.tx.vin[0].scriptSig);
    EXPECT_EQ(merged.tx.vin[1].scriptSig, tx.vin[1].scriptSig);

    // Given for the second input, the output makes it signable; its old
    // script is replaced.
    CScript script = PayToFixtureKey(21);
    // Input 0 is looked up on the chain and input 1 in the list given here, so one call can draw
    // on both sources.
    const CSigned both =
        Sign({strHex, json::Array{PrevOut(uint256(0xdead), 0, script)}, json::Array{Secret(20), Secret(21)}});
    EXPECT_TRUE(both.fComplete);
    EXPECT_TRUE(VerifyScript(both.tx.vin[1].scriptSig, script, both.tx, 1, true, 0));
}
