// signmessage and verifymessage: a signature made by one verifies for its
// address and message only; refusals of addresses, keys and base64.
#include "rpc_wallet_fixture.h"

#include "util/strencodings.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Refusals compares these texts whole, so a changed word or line break in either help text fails
// its wrong-count cases.
const std::string SIGN_HELP = "signmessage <lumoraaddress> <message>\n"
                              "Sign a message with the private key of an address";
const std::string VERIFY_HELP = "verifymessage <lumoraaddress> <signature> <message>\n"
                                "Verify a signed message";

// The wallet holds keys 50 (compressed) and 51 (uncompressed) and one script. Key 52 must stay out
// of it: Refusals uses its address to get "Private key not available".
class RPCMessageTest : public RPCWalletTest
{
protected:
    void SetUp() override
    {
        RPCWalletTest::SetUp();
        ASSERT_TRUE(Wallet().AddKey(FixtureKey(50)));
        ASSERT_TRUE(Wallet().AddKey(UncompressedKey(51)));
        CScript redeem;
        // The script pays to key 50, and the wallet holds both script and key. Its address is
        // still refused, because it carries a script hash and not a key's.
        redeem << FixtureKey(50).GetPubKey() << OP_CHECKSIG;
        ASSERT_TRUE(Wallet().AddCScript(redeem));
        m_strScriptAddress = CDravelAddress(GetScriptID(redeem)).ToString();
    }

    // For signatures that decode: a mismatch comes back as false, while a refusal is an error and
    // is checked through ErrorOf.
    bool Verify(const std::string& strAddress, const std::string& strSignature, const std::string& strMessage)
    {
        return Call("verifymessage", json::Array{strAddress, strSignature, strMessage}).get_bool();
    }

    std::string m_strScriptAddress;
};

} // namespace

TEST_F(RPCMessageTest, SignedMessagesVerifyOnlyForTheirAddressAndText)
{
    const std::string strCompressed = AddressOf(50);
    const std::string strUncompressed = AddressOfKey(UncompressedKey(51));
    for (const std::string& strAddress : {strCompressed, strUncompressed}) {
        SCOPED_TRACE(strAddress);
        // The elements are all std::string because a braced list in a range-for needs one type; a
        // bare literal among them would not compile.
        for (const std::string& strMessage : {std::string(), std::string("Pay Bob 5 LUMR"), std::string(5000, 'x')}) {
            const std::string strSignature = Call("signmessage", json::Array{strAddress, strMessage}).get_str();
            const std::vector<unsigned char> vchSig = DecodeBase64(strSignature.c_str());
            // A compact signature is one header byte plus two 32-byte numbers, whatever the key
            // form or message length.
            EXPECT_EQ(vchSig.size(), 65u);
            EXPECT_TRUE(Verify(strAddress, strSignature, strMessage));
            // One added character is enough to fail, also for the empty message, which becomes
            // ".".
            EXPECT_FALSE(Verify(strAddress, strSignature, strMessage + "."));
            // The same signature recovers a key that is not the other address's.
            EXPECT_FALSE(Verify(strAddress == strCompressed ? strUncompressed : strCompressed, strSignature, strMessage));
        }
    }

    const std::string strSignature = Call("signmessage", json::Array{strCompressed, "text"}).get_str();
    // The key form is part of the signature: the uncompressed key's address
    // of the same secret does not match.
    EXPECT_FALSE(Verify(AddressOfKey(UncompressedKey(50)), strSignature, "text"));
    // 64 bytes, and a header no key is recovered with.
    const std::string str64 = EncodeBase64(std::string(64, '\x1f'));
    // One byte short of 65 but valid base64, so the answer is false and not an error.
    EXPECT_FALSE(Verify(strCompressed, str64, "text"));
    // The length is right here, so the header byte decides.
    EXPECT_FALSE(Verify(strCompressed, EncodeBase64(std::string(65, '\x01')), "text"));
    // Empty text counts as no signature, not as malformed base64.
    EXPECT_FALSE(Verify(strCompressed, "", "text"));

    // verifymessage needs no wallet key, and no unlocked wallet.
    EXPECT_TRUE(Verify(strCompressed, strSignature, "text"));
    // Encryption comes last, after the signature is made, since signing needs the private key.
    ASSERT_TRUE(Wallet().EncryptWallet("a-Passphrase-4711"));
    EXPECT_TRUE(Verify(strCompressed, strSignature, "text"));
}

TEST_F(RPCMessageTest, Refusals)
{
    // A genuine signature, so each verifymessage case fails only through the parameter it changes.
    const std::string strSignature = Call("signmessage", json::Array{AddressOf(50), "text"}).get_str();
    // Key 50 again, encoded for the other network: well formed, yet refused like nonsense.
    const std::string strMainNet = MainNetAddressOf(50);

    // Dropping one character breaks the base64: 65 bytes encode to 88 characters, and the 87 left
    // are not a multiple of four.
    const std::vector<std::tuple<const char*, json::Array, ErrorPair>> vCases = {
        {"signmessage", {"nonsense", "m"}, {-3, "Invalid address"}},
        {"signmessage", {strMainNet, "m"}, {-3, "Invalid address"}},
        {"signmessage", {m_strScriptAddress, "m"}, {-3, "Address does not refer to key"}},
        {"signmessage", {AddressOf(52), "m"}, {-4, "Private key not available"}},
        {"signmessage", {AddressOf(50), 5}, {-1, "value is type int, expected str"}},
        {"signmessage", {AddressOf(50)}, {-1, SIGN_HELP}},
        {"signmessage", {AddressOf(50), "m", "x"}, {-1, SIGN_HELP}},
        {"verifymessage", {"nonsense", strSignature, "text"}, {-3, "Invalid address"}},
        {"verifymessage", {strMainNet, strSignature, "text"}, {-3, "Invalid address"}},
        {"verifymessage", {m_strScriptAddress, strSignature, "text"}, {-3, "Address does not refer to key"}},
        {"verifymessage", {AddressOf(50), "not base64!", "text"}, {-5, "Malformed base64 encoding"}},
        {"verifymessage", {AddressOf(50), strSignature.substr(1), "text"}, {-5, "Malformed base64 encoding"}},
        // Every parameter is read as a string before the address is looked at.
        {"verifymessage", {"nonsense", strSignature, 5}, {-1, "value is type int, expected str"}},
        {"verifymessage", {AddressOf(50), strSignature}, {-1, VERIFY_HELP}},
        {"verifymessage", {AddressOf(50), strSignature, "text", "x"}, {-1, VERIFY_HELP}},
    };
    for (const auto& [pszMethod, params, error] : vCases) {
        // Several cases share a method and an error, so the trace adds the parameters to tell them
        // apart.
        SCOPED_TRACE(pszMethod + json::write_string(params, false));
        EXPECT_EQ(ErrorOf(pszMethod, params), error);
    }
}
