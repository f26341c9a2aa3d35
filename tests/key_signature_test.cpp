// DER signatures: what we sign OpenSSL verifies and the other way round, and
// the loose encodings that older nodes accepted still verify while garbage
// does not.
#include "crypto/key.h"

#include "crypto/hash.h"
#include "key_test_util.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <openssl/ecdsa.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

uint256 HashOf(const std::string& s) { return Hash(s.begin(), s.end()); }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Identifier, length in the given form, content. nLenBytes 0: short form.
Bytes Tlv(unsigned char id, const Bytes& content, int nLenBytes = 0)
{
    // Braces make a vector holding the one byte id; parentheses would make id zero bytes.
    Bytes out{id};
    if (nLenBytes == 0) {
        // The short form carries lengths up to 127, which suffices here: two padded 32-byte
        // integers make a body of 70 bytes.
        out.push_back(static_cast<unsigned char>(content.size()));
    } else {
        out.push_back(static_cast<unsigned char>(0x80 | nLenBytes));
        // Length bytes go out highest first, so 70 in 4 bytes becomes 84 00 00 00 46. From i = 4
        // upwards a zero is written without shifting, because at i = 8 the shift would be 64 bits,
        // undefined for a 64-bit size_t.
        for (int i = nLenBytes - 1; i >= 0; i--)
            out.push_back(static_cast<unsigned char>(i >= 4 ? 0 : content.size() >> (8 * i)));
    }
    return Cat({out, content});
}

// Magnitudes of r and s of a strict DER signature.
void Magnitudes(const Bytes& der, Bytes& r, Bytes& s)
{
    // d2i_ECDSA_SIG advances the pointer it is given, so it gets a copy. The results come back
    // through references because the fatal ASSERT macros need a function returning void.
    const unsigned char* p = der.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
    ASSERT_NE(sig, nullptr);
    // BN_num_bytes leaves out leading zero bytes, so a small r or s gives fewer than 32 bytes;
    // callers that need 32 must check.
    r.resize(static_cast<size_t>(BN_num_bytes(ECDSA_SIG_get0_r(sig))));
    s.resize(static_cast<size_t>(BN_num_bytes(ECDSA_SIG_get0_s(sig))));
    BN_bn2bin(ECDSA_SIG_get0_r(sig), r.data());
    BN_bn2bin(ECDSA_SIG_get0_s(sig), s.data());
    ECDSA_SIG_free(sig);
}

// DER integers are signed, so a magnitude with its top bit set needs a zero byte in front to stay
// positive: 32 such bytes become 33. The magnitude must not be empty, as its first byte is read.
Bytes Padded(const Bytes& mag) { return (mag[0] & 0x80) ? Cat({{0x00}, mag}) : mag; }

} // namespace

TEST(KeySignatureTest, InteroperatesWithOpenSSLsVerifierAndSigner)
{
    for (bool fCompressed : {false, true}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        bool fComp;
        keytest::PkeyPtr evp = keytest::MakeEvpKey(key.GetPubKey().Raw(), key.GetSecret(fComp));
        ASSERT_TRUE(evp);
        for (int i = 0; i < 8; i++) {
            const uint256 hash = HashOf("message " + std::to_string(i));
            Bytes sig;
            ASSERT_TRUE(key.Sign(hash, sig));
            EXPECT_TRUE(keytest::EvpVerify(evp.get(), hash, sig));
            EXPECT_TRUE(key.Verify(hash, sig));
            EXPECT_FALSE(key.Verify(HashOf("other"), sig));

            const Bytes theirs = keytest::EvpSign(evp.get(), hash);
            ASSERT_FALSE(theirs.empty());
            EXPECT_TRUE(key.Verify(hash, theirs));
            // A key made from the public part alone verifies too.
            CKey pub;
            ASSERT_TRUE(pub.SetPubKey(key.GetPubKey()));
            EXPECT_TRUE(pub.Verify(hash, theirs));
            // sig still holds the good signature from above, so finding it empty shows that a
            // failed Sign clears its output.
            EXPECT_FALSE(pub.Sign(hash, sig));
            EXPECT_TRUE(sig.empty());
        }
    }
}

TEST(KeySignatureTest, LooseEncodingsVerifyGarbageDoesNot)
{
    CKey key;
    key.MakeNewKey(false);
    const uint256 hash = HashOf("loose");
    // A signature whose r and s both have their top bit set, so that the
    // unpadded ("negative") integer case is exercised.
    Bytes der, r, s;
    // This ends only because Sign gives a different signature for the same hash each time and does
    // not force s into the lower half of its range, where the top bit of 32 bytes is clear. About
    // one signature in four qualifies.
    do {
        ASSERT_TRUE(key.Sign(hash, der));
        Magnitudes(der, r, s);
    } while (r.size() != 32 || s.size() != 32 || !(r[0] & 0x80) || !(s[0] & 0x80));
    const Bytes ri = Tlv(0x02, Padded(r)), si = Tlv(0x02, Padded(s));
    const Bytes body = Cat({ri, si});
    // Rebuilding the signature from its parts must give the same bytes, here 30 46 and the 70-byte
    // body. Each case below then differs from a good signature only by its own change.
    ASSERT_EQ(Tlv(0x30, body), der);

    // The valid cases keep the values of r and s and change only their wrapping. For the high-form
    // tags, 3f 10 is the sequence tag in two bytes and 1f 80 02 the integer tag in three; the
    // latter replaces the first byte of ri, so the length grows by 2 to 72. Among the refused
    // cases, "wrong r" and "s changed" are well formed and fail on their values.
    struct Case {
        const char* name;
        Bytes sig;
        bool fValid;
    } cases[] = {
        {"strict", der, true},
        {"sequence long-form length", Tlv(0x30, body, 1), true},
        {"sequence length in 4 bytes", Tlv(0x30, body, 4), true},
        {"sequence length in 8 bytes", Tlv(0x30, body, 8), true},
        {"integer long-form lengths", Tlv(0x30, Cat({Tlv(0x02, Padded(r), 2), Tlv(0x02, Padded(s), 1)})), true},
        {"extra zero padding", Tlv(0x30, Cat({Tlv(0x02, Cat({{0, 0, 0}, r})), si})), true},
        {"negative-looking r and s", Tlv(0x30, Cat({Tlv(0x02, r), Tlv(0x02, s)})), true},
        {"bytes after the sequence", Cat({der, {0x01, 0x02, 0x03}}), true},
        {"indefinite-length sequence", Cat({{0x30, 0x80}, body, {0x00, 0x00}}), true},
        {"high-form tags", Cat({{0x3f, 0x10, static_cast<unsigned char>(body.size() + 2)}, {0x1f, 0x80, 0x02},
                                Bytes(ri.begin() + 1, ri.end()), si}),
         true},
        {"empty", {}, false},
        {"truncated", Bytes(der.begin(), der.end() - 1), false},
        {"only the header", Bytes(der.begin(), der.begin() + 2), false},
        {"sequence too long", Cat({{0x30, static_cast<unsigned char>(body.size() + 1)}, body}), false},
        {"byte inside the sequence", Tlv(0x30, Cat({body, {0x00}})), false},
        {"one integer", Tlv(0x30, ri), false},
        {"set instead of sequence", Tlv(0x31, body), false},
        {"primitive sequence", Tlv(0x10, body), false},
        {"constructed integer", Tlv(0x30, Cat({Tlv(0x22, Padded(r)), si})), false},
        {"octet string for r", Tlv(0x30, Cat({Tlv(0x04, Padded(r)), si})), false},
        {"length in 9 bytes", Tlv(0x30, body, 9), false},
        {"indefinite integer", Cat({{0x30, 0x80, 0x02, 0x80}, Padded(r), {0, 0}, si, {0, 0}}), false},
        {"indefinite without end mark", Cat({{0x30, 0x80}, body}), false},
        {"r zero", Tlv(0x30, Cat({Tlv(0x02, {}), si})), false},
        {"wrong r", Tlv(0x30, Cat({Tlv(0x02, {0x01}), si})), false},
        {"s changed", Tlv(0x30, Cat({ri, Tlv(0x02, Cat({{0x00}, Bytes(s.begin(), s.end() - 1), {static_cast<unsigned char>(s.back() ^ 1)}}))})), false},
        {"all ones", Bytes(72, 0xff), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(key.Verify(hash, c.sig), c.fValid) << c.name << ": " << HexStr(c.sig);

    // r + n as r: a different value (>= n), refused by the range check.
    BIGNUM* bn = BN_bin2bn(r.data(), 32, nullptr);
    BIGNUM* n = BN_new();
    BN_hex2bn(&n, "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    BN_add(bn, bn, n);
    // r is at least 2^255 and n lies just below 2^256, so the sum takes 33 bytes.
    Bytes rPlusN(static_cast<size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, rPlusN.data());
    BN_free(bn);
    BN_free(n);
    // The sum equals r modulo n, so arithmetic modulo n alone could not tell them apart. The extra
    // zero byte is not what gets it refused: the padding case above verifies.
    EXPECT_FALSE(key.Verify(hash, Tlv(0x30, Cat({Tlv(0x02, Cat({{0x00}, rPlusN})), si}))));
}
