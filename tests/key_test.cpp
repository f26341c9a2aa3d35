// CKey: secrets, public keys, the private-key form kept in wallet files,
// copies, and the key identifier.
#include "crypto/key.h"

#include "crypto/ecdsa/privkey_der.h"
#include "crypto/ecdsa/secp256k1.h"
#include "crypto/hash.h"
#include "hex.h"
#include "key_test_util.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

using keytest::SecretFromHex;

namespace {

const char* const SECRET_HEX = "e8fbcd77ff32d8be5dffe7cd951518340cae3a9a6acdbe9eeb7ee4f283f8348e";
// Leading zero byte: left padding must survive the round trip.
const char* const SECRET_HIGH_ZERO_HEX = "00f92d3e2a6bf44a01f3d3371f4fd7bf89654e1448f752c964ef35c96afb1d4e";
// The prefix 04, then x and y with 32 bytes each. The digits are lower case because the test
// compares them as text.
const char* const G_UNCOMPRESSED_HEX =
    "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
    "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";

// Returns the message of the key_error that f throws. Without a throw the result is a marker that
// equals no expected message, so the comparison at the caller fails and shows why. Other
// exceptions pass through and fail the test.
std::string KeyErrorText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const key_error& e) {
        return e.what();
    }
    return "(no key_error)";
}

} // namespace

TEST(KeyTest, Hash160KnownVectors)
{
    const std::vector<unsigned char> empty, abc = {'a', 'b', 'c'};
    const uint160 h0 = Hash160(empty), h1 = Hash160(abc.begin(), abc.end());
    EXPECT_EQ(HexStr(h0.begin(), h0.end()), "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb");
    EXPECT_EQ(HexStr(h1.begin(), h1.end()), "bb1be98c142444d7a56aa3981c3942a978e4dc33");
    // Three bytes are no public key, so this pins the identifier to the Hash160 of the raw bytes,
    // whether or not they form a key.
    EXPECT_EQ(CPubKey(abc).GetKeyID(), CKeyID(h1));
}

TEST(KeyTest, CurveConstantsMatchOpenSSL)
{
    // secret 1 gives G itself.
    CKey key;
    key.SetSecret(SecretFromHex("0000000000000000000000000000000000000000000000000000000000000001"));
    EXPECT_EQ(Hex(key.GetPubKey().Raw()), G_UNCOMPRESSED_HEX);
    unsigned char order[32];
    // BN_bn2binpad pads on the left and returns the width, or -1 if the number does not fit. The
    // fatal check keeps the comparison below from reading an unfilled buffer. The order exists
    // both as a BIGNUM and as a byte array, and the two must agree.
    ASSERT_EQ(BN_bn2binpad(ecdsa::Order(), order, 32), 32);
    EXPECT_EQ(0, memcmp(order, ecdsa::SECP256K1_N, 32));
}

TEST(KeyTest, SecretRoundTripsAndBadSecretsThrow)
{
    for (const char* hex : {SECRET_HEX, SECRET_HIGH_ZERO_HEX}) {
        CKey key;
        EXPECT_TRUE(key.SetSecret(SecretFromHex(hex)));
        EXPECT_FALSE(key.IsNull());
        EXPECT_FALSE(key.IsCompressed());
        EXPECT_EQ(key.GetPubKey().Raw().size(), 65u);
        EXPECT_TRUE(key.IsValid());
        // Starts with the opposite of the expected value, so the check below proves that GetSecret
        // writes the flag.
        bool fCompressed = true;
        EXPECT_EQ(Hex(key.GetSecret(fCompressed)), hex);
        EXPECT_FALSE(fCompressed);
    }

    // The first two secrets are 31 and 33 bytes long. The 33-byte one is SECRET_HEX behind a zero
    // byte, the same number as a good secret, so it is the length alone that refuses it.
    struct Case {
        const char* hex;
        const char* error;
    } cases[] = {
        {"f32ff3464e77019e44113864d0ef8104e2857d72722634214fce14f84a767c", "CKey::SetSecret() : secret must be 32 bytes"},
        {"00ea166af04c577e6a8d3f58be801e9cf8897b447a5588fd10f93e2766f3eb845e", "CKey::SetSecret() : secret must be 32 bytes"},
        // Zero and n are no private keys.
        {"0000000000000000000000000000000000000000000000000000000000000000", "CKey::SetSecret() : EC_KEY_regenerate_key failed"},
        {"fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141", "CKey::SetSecret() : EC_KEY_regenerate_key failed"},
    };
    for (const Case& c : cases) {
        CKey key;
        // The object must hold a key beforehand, or finding it null afterwards would prove nothing
        // about SetSecret dropping the old one.
        key.MakeNewKey(false);
        EXPECT_EQ(KeyErrorText([&] { key.SetSecret(SecretFromHex(c.hex)); }), c.error) << c.hex;
        // The old key is gone and the object says so.
        EXPECT_TRUE(key.IsNull());
        EXPECT_EQ(KeyErrorText([&] { key.GetPubKey(); }), "CKey::GetPubKey() : i2o_ECPublicKey failed");
    }
}

TEST(KeyTest, CompressedFlagFollowsEveryPath)
{
    const CKeySecret secret = SecretFromHex(SECRET_HEX);
    CKey key;
    key.SetSecret(secret, true);
    ASSERT_TRUE(key.IsCompressed());
    const CPubKey pubCompressed = key.GetPubKey();
    EXPECT_EQ(pubCompressed.Raw().size(), 33u);
    // Already compressed: SetSecret(..., false) keeps it so.
    key.SetSecret(secret, false);
    EXPECT_TRUE(key.IsCompressed());
    EXPECT_EQ(key.GetPubKey(), pubCompressed);

    const CKey copy(key);
    CKey assigned;
    assigned = key;
    // The casts give both pointers one type; copy is const and assigned is not, so the list's
    // element type could not be deduced otherwise.
    for (const CKey* k : {static_cast<const CKey*>(&copy), static_cast<const CKey*>(&assigned)}) {
        EXPECT_TRUE(k->IsCompressed());
        EXPECT_EQ(k->GetPubKey(), pubCompressed);
        bool fCompressed = false;
        EXPECT_EQ(Hex(k->GetSecret(fCompressed)), SECRET_HEX);
        EXPECT_TRUE(fCompressed);
    }
    CKey& self = assigned;
    // An assignment that released its own key before copying from the source would lose it here.
    assigned = self; // self-assignment keeps the key
    EXPECT_EQ(assigned.GetPubKey(), pubCompressed);

    CKey fresh;
    fresh.MakeNewKey(true);
    EXPECT_TRUE(fresh.IsCompressed());
    EXPECT_EQ(fresh.GetPubKey().Raw().size(), 33u);
    // Reset clears the compressed flag along with the key, so the object does not carry the old
    // form over to its next key.
    fresh.Reset();
    EXPECT_TRUE(fresh.IsNull());
    EXPECT_FALSE(fresh.IsCompressed());
}

TEST(KeyTest, SetPubKeyKeepsTheGivenForm)
{
    CKey source;
    source.SetSecret(SecretFromHex(SECRET_HEX));
    const std::vector<unsigned char> full = source.GetPubKey().Raw();
    source.SetCompressedPubKey();
    const std::vector<unsigned char> compressed = source.GetPubKey().Raw();
    std::vector<unsigned char> hybrid = full;
    // The hybrid form has the layout of the full one, but its prefix also tells the parity of y:
    // 06 for even, 07 for odd. full[64] is the last byte of y, so its low bit is that parity.
    hybrid[0] = static_cast<unsigned char>(0x06 | (full[64] & 1));

    for (const auto& vch : {compressed, full, hybrid}) {
        CKey key;
        ASSERT_TRUE(key.SetPubKey(vch)) << Hex(vch);
        EXPECT_EQ(key.GetPubKey().Raw(), vch);
        // The length decides the flag: the hybrid form has 65 bytes and counts as uncompressed.
        EXPECT_EQ(key.IsCompressed(), vch.size() == 33);
        // A public key alone has no secret.
        EXPECT_EQ(KeyErrorText([&] { key.IsValid(); }), "CKey::GetSecret() : EC_KEY_get0_private_key failed");
        EXPECT_EQ(KeyErrorText([&] { key.GetPrivKey(); }), "CKey::GetPrivKey() : i2d_ECPrivateKey failed");
    }

    std::vector<unsigned char> offCurve = full;
    // A given x allows only y and p - y, so changing the last bit of y moves the point off the
    // curve.
    offCurve[64] ^= 1;
    std::vector<unsigned char> wrongPrefix = compressed;
    // The point encodings use the prefixes 02, 03, 04, 06 and 07, so 05 is refused although the
    // length of 33 is right.
    wrongPrefix[0] = 0x05;
    const std::vector<std::vector<unsigned char>> garbage = {
        {}, {0x02}, offCurve, wrongPrefix, std::vector<unsigned char>(full.begin(), full.end() - 1),
        std::vector<unsigned char>(33, 0xff)};
    for (const auto& vch : garbage) {
        CKey key;
        EXPECT_FALSE(key.SetPubKey(vch)) << Hex(vch);
        EXPECT_TRUE(key.IsNull());
    }
}

TEST(KeyTest, PrivKeyFormSizesRoundTripAndOpenSSLReadsIt)
{
    for (bool fCompressed : {false, true}) {
        for (const char* hex : {SECRET_HEX, SECRET_HIGH_ZERO_HEX}) {
            CKey key;
            key.SetSecret(SecretFromHex(hex), fCompressed);
            const CPrivKey der = key.GetPrivKey();
            ASSERT_EQ(der.size(), fCompressed ? ecdsa::PRIVKEY_DER_SIZE_COMPRESSED : ecdsa::PRIVKEY_DER_SIZE);
            const size_t nSecret = fCompressed ? ecdsa::PRIVKEY_DER_SECRET_OFFSET_COMPRESSED : ecdsa::PRIVKEY_DER_SECRET_OFFSET;
            const size_t nPub = fCompressed ? ecdsa::PRIVKEY_DER_PUBKEY_OFFSET_COMPRESSED : ecdsa::PRIVKEY_DER_PUBKEY_OFFSET;
            // The secret takes its full 32 bytes at a fixed offset; with SECRET_HIGH_ZERO_HEX this
            // shows that the leading zero byte is written too.
            EXPECT_EQ(HexStr(der.begin() + nSecret, der.begin() + nSecret + 32), hex);
            // The public key is the last element, so it runs from its offset to the end of the
            // DER.
            EXPECT_EQ(std::vector<unsigned char>(der.begin() + nPub, der.end()), key.GetPubKey().Raw());

            // Into a key of the other form: the flag stays, the public key
            // takes the stored form.
            CKey back;
            ASSERT_TRUE(back.SetPrivKey(der));
            EXPECT_FALSE(back.IsCompressed());
            EXPECT_EQ(back.GetPubKey(), key.GetPubKey());
            EXPECT_TRUE(back.IsValid());
            // The form written follows the stored public key and not the flag: after reading a
            // compressed form IsCompressed() is false, yet the same compressed bytes come out.
            EXPECT_EQ(back.GetPrivKey(), der);

            // OpenSSL's own reader takes the same secret from it.
            const unsigned char* p = der.data();
            EVP_PKEY* pkey = d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size()));
            ASSERT_NE(pkey, nullptr);
            BIGNUM* priv = nullptr;
            // priv is null on entry, so OpenSSL allocates the number and the test has to free it.
            ASSERT_EQ(EVP_PKEY_get_bn_param(pkey, "priv", &priv), 1);
            unsigned char buf[32];
            // A BIGNUM does not keep leading zeros, so the padding to 32 bytes is needed for
            // SECRET_HIGH_ZERO_HEX to compare equal.
            BN_bn2binpad(priv, buf, 32);
            EXPECT_EQ(HexStr(buf, buf + 32), hex);
            BN_clear_free(priv);
            EVP_PKEY_free(pkey);
        }
    }
}

// The openssl tool's DER parser accepts both forms.
TEST(KeyTest, PrivKeyFormPassesAsn1parse)
{
    ASSERT_EQ(std::system("command -v openssl >/dev/null 2>&1"), 0)
        << "the openssl program is missing (scripts/install-deps.sh installs the package openssl)";
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/lumora_key_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::filesystem::path dir(tmpl);
    for (bool fCompressed : {false, true}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        const CPrivKey der = key.GetPrivKey();
        const std::filesystem::path file = dir / (fCompressed ? "compressed.der" : "uncompressed.der");
        // The temporary stream is closed at the end of this statement, so the whole file is on
        // disk before openssl reads it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
        const std::string cmd = "openssl asn1parse -inform DER -in '" + file.string() + "' > '" + file.string() + ".txt' 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(file.string() + ".txt");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The words "prime-field" appear because the curve is written out with its parameters; a
        // form that only named the curve would not have them. The BIT STRING is the public key.
        EXPECT_NE(text.find("prime-field"), std::string::npos) << text;
        EXPECT_NE(text.find("BIT STRING"), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

TEST(KeyTest, SetPrivKeyReadsOtherFormsAndRefusesBadOnes)
{
    CKey key;
    key.SetSecret(SecretFromHex(SECRET_HIGH_ZERO_HEX));
    const CPrivKey der = key.GetPrivKey();

    // OpenSSL 3's own form: SEC 1 with the named curve.
    keytest::PkeyPtr evp = keytest::MakeEvpKey(key.GetPubKey().Raw(), SecretFromHex(SECRET_HIGH_ZERO_HEX));
    ASSERT_TRUE(evp);
    unsigned char* pOut = nullptr;
    // With a null pOut, i2d_PrivateKey allocates the buffer itself, and it has to be released with
    // OPENSSL_free once the bytes are copied.
    const int nNamed = i2d_PrivateKey(evp.get(), &pOut);
    ASSERT_GT(nNamed, 0);
    const CPrivKey named(pOut, pOut + nNamed);
    OPENSSL_free(pOut);

    // The secret in 31 bytes, as writers that dropped leading zeros left it.
    CPrivKey shortSecret(der.begin(), der.begin() + 9);
    // Skips der[9], the first byte of the secret. It is zero for this key, so the number stays the
    // same, but the two lengths around it must each drop by one.
    shortSecret.insert(shortSecret.end(), der.begin() + 10, der.end());
    shortSecret[3] -= 1; // outer length
    shortSecret[8] = 31; // octet string length
    // No public key at all.
    CPrivKey noPub(der.begin(), der.begin() + ecdsa::PRIVKEY_DER_PUBKEY_OFFSET - 5);
    // The cut also removes the 5 bytes before the public key: tag and length of the wrapper, tag
    // and length of the bit string, and its count of unused bits. The outer length keeps its
    // two-byte form, so the reader must accept a length that is not minimal.
    noPub[2] = 0x00; // long-form length, now with a leading zero byte
    // The 4 bytes not counted are the outer tag, the byte giving the number of length bytes, and
    // the two length bytes.
    noPub[3] = static_cast<unsigned char>(noPub.size() - 4);

    for (const CPrivKey& form : {named, shortSecret, noPub}) {
        CKey back;
        ASSERT_TRUE(back.SetPrivKey(form)) << HexStr(form.begin(), form.end());
        // For noPub this means that the public key is computed from the secret, in the
        // uncompressed form.
        EXPECT_EQ(back.GetPubKey(), key.GetPubKey());
    }

    CPrivKey wrongPub = der;
    wrongPub.back() ^= 1; // no longer the secret's point (or none at all)
    CPrivKey wrongCurve = der;
    // Counted from the end of the 32-byte secret, 30 bytes on lies within the field prime of the
    // written-out curve parameters.
    wrongCurve[ecdsa::PRIVKEY_DER_SECRET_OFFSET + 32 + 30] ^= 1; // a byte of p
    CPrivKey zeroSecret = der;
    std::fill(zeroSecret.begin() + 9, zeroSecret.begin() + 41, 0);
    // The outer length now promises one byte more than there is.
    CPrivKey truncated(der.begin(), der.end() - 1);

    keytest::PkeyPtr p256(EVP_EC_gen("prime256v1"));
    ASSERT_TRUE(p256);
    // Must be null again: otherwise i2d_PrivateKey would write into the buffer just freed instead
    // of allocating one.
    pOut = nullptr;
    const int nP256 = i2d_PrivateKey(p256.get(), &pOut);
    const CPrivKey otherCurve(pOut, pOut + nP256);
    OPENSSL_free(pOut);

    for (const CPrivKey& form : {wrongPub, wrongCurve, zeroSecret, truncated, otherCurve, CPrivKey(), CPrivKey(300, 0x30)}) {
        CKey back;
        // Each bad form meets an object that already holds a key. Unlike SetSecret, which drops
        // the old key when it fails, a failed SetPrivKey has to leave it in place.
        back.SetSecret(SecretFromHex(SECRET_HEX));
        const CPubKey before = back.GetPubKey();
        EXPECT_FALSE(back.SetPrivKey(form)) << HexStr(form.begin(), form.end());
        EXPECT_EQ(back.GetPubKey(), before); // unchanged
    }
}
