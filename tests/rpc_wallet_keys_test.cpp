// Key import and export: importprivkey with its rescan and label,
// compressed and uncompressed keys, a key already held, bad key texts and
// secrets; dumpprivkey of own, unknown, script and foreign-network
// addresses, on a locked wallet, and a dumped key imported into a second
// wallet.
#include "rpc_wallet_fixture.h"

#include "crypto/key.h"
#include "script/base58.h"
#include "util/amount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// Exercises importprivkey and dumpprivkey through the dispatcher, checking replies, error pairs
// and what each call leaves in the main wallet. Call is used where a command should succeed,
// ErrorOf where its code and message matter. Malformed keys and foreign addresses are built by
// Base58WithVersion, which can give a payload a valid checksum whatever its version or length.
// State builds up inside a test, so later checks rely on keys and labels left by earlier ones.
std::string Real(const json::Value& value) { return json::write_string(value, false); }

// Base58Check text of a version byte and a payload.
std::string Base58WithVersion(unsigned char nVersion, const std::vector<unsigned char>& vchPayload)
{
    // The version byte precedes the payload and nothing else is added here: a 32-byte secret gives
    // 33 bytes before the checksum, so a caller wanting the compressed-key flag must append it to
    // the payload.
    std::vector<unsigned char> vch(1 + vchPayload.size());
    vch[0] = nVersion;
    std::copy(vchPayload.begin(), vchPayload.end(), vch.begin() + 1);
    return EncodeBase58Check(vch);
}

std::vector<unsigned char> Bytes(const uint160& id) { return std::vector<unsigned char>(id.begin(), id.end()); }

} // namespace

TEST_F(RPCWalletTest, ImportAndDump)
{
    // The fixture chain already stands at 42 when this key arrives, so its payment in block 34 can
    // only be found by the rescan.
    Import(134, "imported");
    EXPECT_EQ(Call("getaccount", json::Array{AddressOf(134)}).get_str(), "imported");
    // Both amounts are compared as JSON text, so a difference in how the number is written would
    // fail as well.
    EXPECT_EQ(Real(Call("getreceivedbyaddress", json::Array{AddressOf(134)})), Real(ValueFromAmount(MainTx(34, 1).vout[0].nValue)));
    EXPECT_EQ(Call("dumpprivkey", json::Array{AddressOf(134)}).get_str(), SecretText(134));

    // A key already held: refused after the label was set.
    EXPECT_EQ(ErrorOf("importprivkey", json::Array{SecretText(134), "again"}),
              std::make_pair(int64_t{-4}, std::string("Error adding key to wallet")));
    // The new label stays although the import was refused, so an error from importprivkey does not
    // mean that the wallet is unchanged.
    EXPECT_EQ(Call("getaccount", json::Array{AddressOf(134)}).get_str(), "again");

    // Without a label the label is empty.
    EXPECT_TRUE(Call("importprivkey", json::Array{SecretText(135)}).is_null());
    // Only key 135 counts here, because 134 now carries the label "again".
    EXPECT_EQ(Call("getaddressesbyaccount", R"([""])").get_array().size(), 1u);

    // An uncompressed key keeps its form through both commands.
    bool fCompressed = true;
    // Only the secret bytes are used from here on; the uncompressed form is chosen by the explicit
    // false passed to SetSecret and CDravelSecret.
    const CKeySecret secret = FixtureKey(300).GetSecret(fCompressed);
    CKey keyUncompressed;
    keyUncompressed.SetSecret(secret, false);
    const std::string strSecret = m_secrets.Keep(CDravelSecret(secret, false).ToString());
    const std::string strAddress = AddressOfKey(keyUncompressed);
    // One secret has two public key encodings, hence two key hashes and two addresses. If these
    // were equal, the last check of this test would prove nothing.
    ASSERT_NE(strAddress, AddressOf(300));
    EXPECT_TRUE(Call("importprivkey", json::Array{strSecret, "long"}).is_null());
    EXPECT_EQ(Call("getaccount", json::Array{strAddress}).get_str(), "long");
    EXPECT_EQ(Call("dumpprivkey", json::Array{strAddress}).get_str(), strSecret);
    // Importing the uncompressed form does not make the compressed address of the same secret
    // known.
    EXPECT_EQ(ErrorOf("dumpprivkey", json::Array{AddressOf(300)}).first, -4);
}

TEST_F(RPCWalletTest, ImportErrors)
{
    bool fCompressed = false;
    CKeySecret secret = FixtureKey(136).GetSecret(fCompressed);
    const std::vector<unsigned char> vchSecret(secret.begin(), secret.end());
    // A good payload is 32 bytes, or 33 with a final 0x01 for a compressed key. These two break
    // that rule by a wrong flag value and by a 34-byte length.
    std::vector<unsigned char> vchFlag2 = vchSecret, vchLong = vchSecret;
    vchFlag2.push_back(0x02);
    vchLong.insert(vchLong.end(), {0x01, 0x01});
    const std::string strMainNet = m_secrets.Keep(Base58WithVersion(CDravelSecret::PRIVKEY_VERSION, vchSecret));
    const std::string strFlag2 = m_secrets.Keep(Base58WithVersion(CDravelSecret::PRIVKEY_VERSION_TEST, vchFlag2));
    const std::string strLong = m_secrets.Keep(Base58WithVersion(CDravelSecret::PRIVKEY_VERSION_TEST, vchLong));
    // A secp256k1 secret must lie between 1 and the group order minus 1. All ones and zero are
    // outside that range yet well formed as text, so they get past decoding and fail with -1
    // instead of -5.
    const std::string strAboveOrder = Base58WithVersion(CDravelSecret::PRIVKEY_VERSION_TEST, std::vector<unsigned char>(32, 0xff));
    const std::string strZero = Base58WithVersion(CDravelSecret::PRIVKEY_VERSION_TEST, std::vector<unsigned char>(32, 0));

    struct Case
    {
        json::Array params;
        int64_t nCode;
        std::string strMessage; // empty: any
    };
    const std::string INVALID = "Invalid private key";
    // Rows with SecretText(136) carry a usable key, so their refusal comes from the argument count
    // or the label's type alone.
    const Case vCases[] = {
        {{"not base58 at all!"}, -5, INVALID},
        {{AddressOf(136)}, -5, INVALID},
        {{strMainNet}, -5, INVALID},
        {{strFlag2}, -5, INVALID},
        {{strLong}, -5, INVALID},
        {{strAboveOrder}, -1, ""}, // the key code refuses the secret
        {{strZero}, -1, ""},
        {{}, -1, "importprivkey <lumoraprivkey> [label]\nAdds a private key (as returned by dumpprivkey) to your wallet."},
        {{SecretText(136), "a", "b"}, -1, "importprivkey <lumoraprivkey> [label]\nAdds a private key (as returned by dumpprivkey) to your wallet."},
        {{5}, -1, "value is type int, expected str"},
        {{SecretText(136), 5}, -1, "value is type int, expected str"},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(json::write_string(c.params, false));
        const auto [nCode, strMessage] = ErrorOf("importprivkey", c.params);
        EXPECT_EQ(nCode, c.nCode);
        if (!c.strMessage.empty()) {
            EXPECT_EQ(strMessage, c.strMessage);
        }
    }
    // The valid key 136 appeared in refused calls, so its absence matters; the empty address book
    // shows that these refusals came before a label was set.
    EXPECT_FALSE(Main().HaveKey(FixtureKey(136).GetPubKey().GetKeyID()));
    LOCK(Main().cs_walletData);
    EXPECT_TRUE(Main().mapAddressBook.empty());
}

TEST_F(RPCWalletTest, DumpErrors)
{
    // Key 134 is held, so the refusals of its main network address and of its private key text
    // below are not due to a missing key.
    Import(134, "own");
    const std::string strScript = Base58WithVersion(CDravelAddress::SCRIPT_ADDRESS_TEST, Bytes(uint160(7)));
    const std::string strMainNet = MainNetAddressOf(134);
    const std::string strUnknown = " " + AddressOf(88); // white space around base58 is accepted, and echoed
    struct Case
    {
        json::Array params;
        std::pair<int64_t, std::string> error;
    };
    // The codes separate three stages: -5 when the text does not decode, -3 when it decodes but
    // names no key on this network, -4 when it names a key that cannot be supplied.
    const std::pair<int64_t, std::string> NO_KEY{-3, "Address does not refer to a key"};
    const Case vCases[] = {
        {{"nonsense"}, {-5, "Invalid Lumora address"}},
        {{AddressOf(88) + "x"}, {-5, "Invalid Lumora address"}},
        {{strScript}, NO_KEY},
        {{strMainNet}, NO_KEY},
        {{SecretText(134)}, NO_KEY},
        {{strUnknown}, {-4, "Private key for address " + strUnknown + " is not known"}},
        {{}, {-1, "dumpprivkey <lumoraaddress>\nReveals the private key corresponding to <lumoraaddress>."}},
        {{5}, {-1, "value is type int, expected str"}},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(json::write_string(c.params, false));
        EXPECT_EQ(ErrorOf("dumpprivkey", c.params), c.error);
    }

    // Locked: the key is not known, and no key can be added (the label is).
    Encrypt("keys-Passphrase-2290");
    // The reply matches the one for an address never held, so a caller cannot tell a locked wallet
    // from a missing key by it.
    EXPECT_EQ(ErrorOf("dumpprivkey", json::Array{AddressOf(134)}),
              std::make_pair(int64_t{-4}, "Private key for address " + AddressOf(134) + " is not known"));
    EXPECT_EQ(ErrorOf("importprivkey", json::Array{SecretText(136), "locked"}),
              std::make_pair(int64_t{-4}, std::string("Error adding key to wallet")));
    EXPECT_EQ(Call("getaccount", json::Array{AddressOf(136)}).get_str(), "locked");
    // The address book now has an entry for a key the wallet does not hold.
    EXPECT_FALSE(Main().HaveKey(FixtureKey(136).GetPubKey().GetKeyID()));
}

TEST_F(RPCWalletTest, DumpedKeyImportsIntoSecondWallet)
{
    const std::string strAddress = Call("getnewaddress", R"(["mine"])").get_str();
    // The dump has to come before Restart, which points the commands at the other wallet.
    const std::string strSecret = m_secrets.Keep(Call("dumpprivkey", json::Array{strAddress}).get_str());

    Restart("wallet2.dat");
    // Shows that the second wallet starts without the key, so the later dump can only come from
    // the import.
    EXPECT_EQ(ErrorOf("dumpprivkey", json::Array{strAddress}).first, -4);
    EXPECT_TRUE(Call("importprivkey", json::Array{strSecret, "copy"}).is_null());
    EXPECT_EQ(json::write_string(Call("getaddressesbyaccount", R"(["copy"])"), false), "[\"" + strAddress + "\"]");
    EXPECT_EQ(Call("dumpprivkey", json::Array{strAddress}).get_str(), strSecret);
}
