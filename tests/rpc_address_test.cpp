// addmultisigaddress and validateaddress: the redeem script from wallet
// addresses and hex keys, its label and description, every refusal leaving
// the wallet unchanged (more than 16 keys included), and the description of
// own, foreign, labelled, compressed, uncompressed and script addresses.
#include "hex.h"
#include "rpc_wallet_fixture.h"

#include "util/strencodings.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Compared whole with the reply to a call with too few or too many parameters, so a change of
// wording in the command has to be made here too.
const std::string MULTISIG_HELP = "addmultisigaddress <nrequired> <'[\"key\",\"key\"]'> [account]\n"
                                  "Add a nrequired-to-sign multisignature address to the wallet\"\n"
                                  "each key is a Lumora address or hex-encoded public key\n"
                                  "If [account] is specified, assign address to [account].";

// The key's own form decides the length: 66 digits for a compressed key, 130 for an uncompressed
// one.
std::string HexOf(const CKey& key) { return Hex(key.GetPubKey().Raw()); }

// Gives the wallet two keys of its own, 60 compressed and 61 uncompressed, so that the tests can
// name a key by its address alone. Other keys have to be passed as hex, or serve as foreign
// addresses.
class RPCAddressTest : public RPCWalletTest
{
protected:
    // The base SetUp has to come first, since it prepares what Wallet() returns. A failed ASSERT
    // here keeps the test body from running at all.
    void SetUp() override
    {
        RPCWalletTest::SetUp();
        ASSERT_TRUE(Wallet().AddKey(FixtureKey(60)));
        ASSERT_TRUE(Wallet().AddKey(UncompressedKey(61)));
    }

    // The wallet's labels and its count of record writes (every script or
    // label added writes one).
    std::pair<unsigned int, std::map<CDestination, std::string>> WritesAndLabels()
    {
        // The returned pair holds a copy of the labels made under the lock, so callers can compare
        // two snapshots later without holding it.
        LOCK(Wallet().cs_walletData);
        return {nWalletDBUpdated.load(), Wallet().mapAddressBook};
    }

    static std::string Validate(const std::string& strAddress)
    {
        // The compact text makes the order of the keys, and the absence of a key, part of each
        // comparison.
        return json::write_string(Call("validateaddress", json::Array{strAddress}), false);
    }
};

} // namespace

// nrequired of n keys given as wallet addresses or hex (either form), the
// script labelled and described as such.
TEST_F(RPCAddressTest, AddMultisigAddress)
{
    // Key 60 can be named by its address because the wallet has its public key. The hex entries
    // carry the full public key themselves and need nothing from the wallet.
    const std::string strAddress =
        Call("addmultisigaddress", json::Array{2, json::Array{AddressOf(60), HexOf(FixtureKey(62)), HexOf(UncompressedKey(64))},
                                               "shared"})
            .get_str();
    // Built apart from the command, with the keys in the order of the call. Another order would
    // give another script, and so another address.
    CScript expected;
    ASSERT_TRUE(SetMultisig(expected, 2, {FixtureKey(60), FixtureKey(62), UncompressedKey(64)}));
    const CScriptID scriptID = GetScriptID(expected);
    EXPECT_EQ(strAddress, CDravelAddress(scriptID).ToString());
    CScript stored;
    ASSERT_TRUE(Wallet().GetCScript(scriptID, stored));
    EXPECT_EQ(stored, expected);
    {
        LOCK(Wallet().cs_walletData);
        EXPECT_EQ(Wallet().mapAddressBook.at(scriptID), "shared");
    }
    // "ismine" is true although SetUp added only key 60 of the three: holding the script is enough
    // for it. The addresses come in the order of the keys in the script.
    EXPECT_EQ(Validate(strAddress),
              "{\"isvalid\":true,\"address\":\"" + strAddress +
                  "\",\"ismine\":true,\"isscript\":true,\"script\":\"multisig\",\"addresses\":[\"" + AddressOf(60) +
                  "\",\"" + AddressOf(62) + "\",\"" + AddressOfKey(UncompressedKey(64)) +
                  "\"],\"sigsrequired\":2,\"account\":\"shared\"}");

    // The uncompressed wallet key by its address, no account: the empty label.
    const std::string strSecond =
        Call("addmultisigaddress", json::Array{1, json::Array{AddressOfKey(UncompressedKey(61))}}).get_str();
    // The script has to hold the key in its 65-byte form. The compressed form of the same key
    // would hash to a different address.
    CScript expectedSecond;
    ASSERT_TRUE(SetMultisig(expectedSecond, 1, {UncompressedKey(61)}));
    EXPECT_EQ(strSecond, CDravelAddress(GetScriptID(expectedSecond)).ToString());
    {
        LOCK(Wallet().cs_walletData);
        // at() throws for a missing entry, so this proves that an entry with an empty label was
        // written, which operator[] would not.
        EXPECT_EQ(Wallet().mapAddressBook.at(GetScriptID(expectedSecond)), "");
    }

    // 16 keys is the most a script holds.
    json::Array sixteen;
    for (int i = 0; i < 16; i++)
        sixteen.emplace_back(HexOf(FixtureKey(70 + i)));
    // Code 0 from ErrorOf means that the call succeeded. The refusals below go one key further, to
    // 17.
    EXPECT_EQ(ErrorOf("addmultisigaddress", json::Array{16, sixteen}).first, 0);
}

TEST_F(RPCAddressTest, AddMultisigAddressRefusals)
{
    // A valid key given as hex, so that a row using it fails for its other values and not for this
    // key.
    const std::string strKey = HexOf(FixtureKey(62));
    CScript redeem;
    // The smallest script that gives a well-formed script address; what it does is of no matter
    // here.
    redeem << OP_1;
    const std::string strScriptAddress = CDravelAddress(GetScriptID(redeem)).ToString();
    // x = 5 is no point of the curve; (1, 1) neither.
    const std::string strOffCurve = "02" + std::string(62, '0') + "05";
    // Byte 04 and two coordinates of 64 digits each. Prefix and length are right, so only the
    // check of the point itself can refuse it.
    const std::string strOffCurveFull = "04" + std::string(62, '0') + "01" + std::string(62, '0') + "01";
    json::Array seventeen;
    // Keys 70 to 86, one more than the limit.
    for (int i = 0; i < 17; i++)
        seventeen.emplace_back(HexOf(FixtureKey(70 + i)));
    // Shared by nrequired 1 and 17. In the second case there are enough keys for nrequired, so the
    // upper limit has to be a check of its own.
    const std::string TOO_MANY = "too many keys supplied (got 17 keys, but at most 16 can be used)";

    // Some rows fix the order of the checks: nrequired 0 with an empty list is answered for
    // nrequired, not for the missing keys. A key given twice counts twice, hence "got 2 keys" for
    // the row that needs 3.
    const std::vector<std::pair<json::Array, ErrorPair>> vCases = {
        {{0, json::Array{strKey}}, {-1, "a multisignature address must require at least one key to redeem"}},
        {{0, json::Array()}, {-1, "a multisignature address must require at least one key to redeem"}},
        {{-1, json::Array{strKey}}, {-1, "a multisignature address must require at least one key to redeem"}},
        {{1, json::Array()}, {-1, "not enough keys supplied (got 0 keys, but need at least 1 to redeem)"}},
        {{3, json::Array{strKey, strKey}}, {-1, "not enough keys supplied (got 2 keys, but need at least 3 to redeem)"}},
        {{1, seventeen}, {-1, TOO_MANY}},
        {{17, seventeen}, {-1, TOO_MANY}},
        {{1, json::Array{AddressOf(63)}}, {-1, "no full public key for address " + AddressOf(63)}},
        {{1, json::Array{strScriptAddress}}, {-1, strScriptAddress + " does not refer to a key"}},
        {{1, json::Array{"nothex"}}, {-1, " Invalid public key: nothex"}},
        {{1, json::Array{""}}, {-1, " Invalid public key: "}},
        {{1, json::Array{"02ab"}}, {-1, " Invalid public key: 02ab"}},
        {{1, json::Array{strKey + "00"}}, {-1, " Invalid public key: " + strKey + "00"}},
        {{1, json::Array{strOffCurve}}, {-1, " Invalid public key: " + strOffCurve}},
        {{1, json::Array{strOffCurveFull}}, {-1, " Invalid public key: " + strOffCurveFull}},
        // A good first key does not make the wallet keep anything.
        {{1, json::Array{strKey, "zz"}}, {-1, " Invalid public key: zz"}},
        {{1, json::Array{strKey, 5}}, {-1, "value is type int, expected str"}},
        {{1, json::Array{strKey}, "*"}, {-11, "Invalid account name"}},
        {{1, json::Array{strKey}, 5}, {-1, "value is type int, expected str"}},
        {{1, json::Object()}, {-1, "value is type obj, expected array"}},
        {{"1", json::Array{strKey}}, {-1, "value is type str, expected int"}},
        {{1}, {-1, MULTISIG_HELP}},
        {{1, json::Array{strKey}, "", 1}, {-1, MULTISIG_HELP}},
    };
    // Taken once, before the first row, so that a write by any of the rows shows in the comparison
    // after the loop.
    const auto before = WritesAndLabels();
    for (const auto& [params, error] : vCases) {
        // Cut short because the rows with 17 keys hold more than 1100 hex digits.
        SCOPED_TRACE(json::write_string(params, false).substr(0, 200));
        EXPECT_EQ(ErrorOf("addmultisigaddress", params), error);
    }
    // The write count also betrays a change that was made and then taken back, which equal labels
    // alone would hide.
    EXPECT_EQ(WritesAndLabels(), before);
}

TEST_F(RPCAddressTest, ValidateAddress)
{
    {
        // Key 80 gets a label but is not added to the wallet here, and key 61 is in the wallet
        // without a label. That keeps "account" and "ismine" independent of each other in the
        // table.
        LOCK(Wallet().cs_walletData);
        ASSERT_TRUE(Wallet().SetAddressBookName(FixtureKey(80).GetPubKey().GetKeyID(), "friend"));
        ASSERT_TRUE(Wallet().SetAddressBookName(FixtureKey(60).GetPubKey().GetKeyID(), "mine"));
    }
    // Not in the wallet while the table runs. The same address is asked for again at the end, once
    // the script has been added.
    CScript redeem;
    redeem << OP_1;
    const std::string strScriptAddress = CDravelAddress(GetScriptID(redeem)).ToString();

    const std::string strCompressedHex = HexOf(FixtureKey(60));
    const std::string strUncompressedHex = HexOf(UncompressedKey(61));
    // 33 and 65 bytes. Checked first, since the "iscompressed" rows mean nothing unless the two
    // keys really differ in form.
    ASSERT_EQ(strCompressedHex.size(), 66u);
    ASSERT_EQ(strUncompressedHex.size(), 130u);
    const std::string strOwnUncompressed = AddressOfKey(UncompressedKey(61));

    // Key 60 appears with its address of either network, and only one of them is valid here. A
    // foreign address gets neither "isscript" nor "pubkey", even when it has a label, and
    // "account" appears only for a labelled one.
    const std::pair<std::string, std::string> vCases[] = {
        {"nonsense", "{\"isvalid\":false}"},
        {"", "{\"isvalid\":false}"},
        {MainNetAddressOf(60), "{\"isvalid\":false}"},
        {AddressOf(80), "{\"isvalid\":true,\"address\":\"" + AddressOf(80) + "\",\"ismine\":false,\"account\":\"friend\"}"},
        {AddressOf(81), "{\"isvalid\":true,\"address\":\"" + AddressOf(81) + "\",\"ismine\":false}"},
        {strScriptAddress, "{\"isvalid\":true,\"address\":\"" + strScriptAddress + "\",\"ismine\":false}"},
        {AddressOf(60), "{\"isvalid\":true,\"address\":\"" + AddressOf(60) +
                            "\",\"ismine\":true,\"isscript\":false,\"pubkey\":\"" + strCompressedHex +
                            "\",\"iscompressed\":true,\"account\":\"mine\"}"},
        {strOwnUncompressed, "{\"isvalid\":true,\"address\":\"" + strOwnUncompressed +
                                 "\",\"ismine\":true,\"isscript\":false,\"pubkey\":\"" + strUncompressedHex +
                                 "\",\"iscompressed\":false}"},
    };
    for (const auto& [strAddress, strExpected] : vCases) {
        SCOPED_TRACE(strAddress);
        EXPECT_EQ(Validate(strAddress), strExpected);
    }

    // A script the wallet holds that is not multisig has no "sigsrequired".
    ASSERT_TRUE(Wallet().AddCScript(redeem));
    // Adding the script alone turns "ismine" from false to true. OP_1 names no key, so the address
    // list is there but empty.
    EXPECT_EQ(Validate(strScriptAddress), "{\"isvalid\":true,\"address\":\"" + strScriptAddress +
                                              "\",\"ismine\":true,\"isscript\":true,\"script\":\"nonstandard\","
                                              "\"addresses\":[]}");

    const std::string strHelp = "validateaddress <lumoraaddress>\nReturn information about <lumoraaddress>.";
    EXPECT_EQ(ErrorOf("validateaddress", "[]"), ErrorPair(-1, strHelp));
    EXPECT_EQ(ErrorOf("validateaddress", "[\"a\",\"b\"]"), ErrorPair(-1, strHelp));
    EXPECT_EQ(ErrorOf("validateaddress", "[5]"), ErrorPair(-1, "value is type int, expected str"));
}
