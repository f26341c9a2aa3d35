// Compact (recoverable) signatures, public-key recovery for every recovery
// id, and signed messages.
#include "crypto/key.h"

#include "crypto/ecdsa/recover.h"
#include "crypto/ecdsa/secp256k1.h"
#include "crypto/hash.h"
#include "crypto/signmessage.h"
#include "key_test_util.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>
#include <openssl/ecdsa.h>

#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// Gives a repeatable message hash for a label; the terminating NUL is not hashed.
uint256 HashOf(const std::string& s) { return Hash(s.begin(), s.end()); }

} // namespace

TEST(KeyCompactTest, SignaturesRecoverTheSigningKey)
{
    for (bool fCompressed : {false, true}) {
        CKey key;
        key.MakeNewKey(fCompressed);
        std::set<int> ids;
        // Runs at least 24 signatures, then goes on until two different ids were seen. Ids 0 and 1
        // are about equally likely, so the cap of 200 only stops a signer that keeps giving the
        // same one.
        for (int i = 0; i < 24 || ids.size() < 2; i++) {
            ASSERT_LT(i, 200) << "recovery ids 0 and 1 should both appear";
            const uint256 hash = HashOf("compact " + std::to_string(i));
            Bytes sig;
            ASSERT_TRUE(key.SignCompact(hash, sig));
            ASSERT_EQ(sig.size(), 65u);
            // The 65 bytes are a header, then r and s in 32 bytes each. The header is 27 plus the
            // recovery id, with 4 more for a compressed key: 32 means compressed with id 1.
            const int nHeader = sig[0];
            ASSERT_GE(nHeader, fCompressed ? 31 : 27);
            ASSERT_LE(nHeader, fCompressed ? 34 : 30);
            ids.insert(nHeader - (fCompressed ? 31 : 27));

            EXPECT_TRUE(key.VerifyCompact(hash, sig));
            // Recovery works for nearly any hash, but a different hash leads to a different key,
            // so this must fail on the comparison with the key itself.
            EXPECT_FALSE(key.VerifyCompact(HashOf("another"), sig));
            CKey recovered;
            ASSERT_TRUE(recovered.SetCompactSignature(hash, sig));
            // The recovered object started empty, so both its point and its compressed form can
            // only come from the hash and the 65 bytes.
            EXPECT_EQ(recovered.GetPubKey(), key.GetPubKey());
            EXPECT_EQ(recovered.IsCompressed(), fCompressed);

            // The same r and s in DER form verify as an ordinary signature.
            ECDSA_SIG* es = ECDSA_SIG_new();
            // set0 takes ownership of both numbers, so ECDSA_SIG_free releases them too. r starts
            // at byte 1 and s at byte 33, after the header.
            ECDSA_SIG_set0(es, BN_bin2bn(&sig[1], 32, nullptr), BN_bin2bn(&sig[33], 32, nullptr));
            unsigned char* p = nullptr;
            // With p null, OpenSSL allocates the buffer and leaves p at its start, which is why p
            // itself is freed below.
            const int n = i2d_ECDSA_SIG(es, &p);
            EXPECT_TRUE(key.Verify(hash, Bytes(p, p + n)));
            OPENSSL_free(p);
            ECDSA_SIG_free(es);
        }
        EXPECT_TRUE(ids.count(0) && ids.count(1));
    }
}

TEST(KeyCompactTest, SetCompactSignatureRefusesBadInput)
{
    CKey key;
    key.MakeNewKey(false);
    const uint256 hash = HashOf("refuse");
    Bytes sig;
    ASSERT_TRUE(key.SignCompact(hash, sig));

    // r must lie in 1 to n - 1, so 0 and n are the nearest values outside on either side.
    Bytes zeroR = sig, rIsN = sig;
    std::fill(zeroR.begin() + 1, zeroR.begin() + 33, 0);
    std::copy(ecdsa::SECP256K1_N, ecdsa::SECP256K1_N + 32, rIsN.begin() + 1);
    // Valid headers run from 27 to 34; these two sit just outside.
    Bytes h26 = sig, h35 = sig;
    h26[0] = 26;
    h35[0] = 35;
    struct Case {
        const char* name;
        Bytes sig;
    } cases[] = {
        {"64 bytes", Bytes(sig.begin(), sig.end() - 1)},
        {"66 bytes", [&] { Bytes b = sig; b.push_back(0); return b; }()},
        {"header 26", h26},
        {"header 35", h35},
    };
    for (const Case& c : cases) {
        CKey k2;
        // k2 starts with a real key so that a refused call which had already cleared or replaced
        // it would show.
        k2.MakeNewKey(true);
        const CPubKey before = k2.GetPubKey();
        EXPECT_FALSE(k2.SetCompactSignature(hash, c.sig)) << c.name;
        EXPECT_EQ(k2.GetPubKey(), before) << c.name; // untouched
        EXPECT_FALSE(key.VerifyCompact(hash, c.sig)) << c.name;
    }
    for (const Bytes& bad : {zeroR, rIsN, Bytes(65, 0xff)}) {
        Bytes b = bad;
        // A valid header makes sure the refusal comes from r or s. It matters most for the 0xff
        // bytes, whose own header would be refused before the numbers were looked at.
        b[0] = 27;
        CKey k2;
        EXPECT_FALSE(k2.SetCompactSignature(hash, b)) << HexStr(b);
        EXPECT_TRUE(k2.IsNull());
    }
}

// x(R) >= n happens with probability about 2^-128 for real signatures, so the
// ids 2 and 3 are shown on a constructed case: pick r small so that x = r + n
// is a curve x-coordinate, recover Q for an arbitrary s; (r, s) is then a
// valid signature by Q whose R has x = r + n.
TEST(KeyCompactTest, RecoveryIdsTwoAndThree)
{
    const uint256 hash = HashOf("wrap around the order");
    ecdsa::BnPtr r(BN_new()), s(BN_new());
    BN_set_word(s.get(), 0x1234567890abcdefULL);
    std::set<int> seen;
    // Roughly half of all x values belong to a curve point, so a few k are enough. Once r + n
    // fits, ids 2 and 3 pick the two points with that x, one with even y and one with odd.
    for (unsigned long k = 1; k < 64 && seen.size() < 2; k++) {
        BN_set_word(r.get(), k);
        for (int nRecId : {2, 3}) {
            ecdsa::PointPtr Q(EC_POINT_new(ecdsa::Group()));
            // Anything but 1 means no key for this k and id, usually because r + n is not on the
            // curve; the next candidate is tried.
            if (ecdsa::RecoverPubKey(r.get(), s.get(), hash.begin(), nRecId, true, Q.get()) != 1)
                continue;
            seen.insert(nRecId);
            // The reverse search must arrive at the same id from the key alone.
            EXPECT_EQ(ecdsa::FindRecoveryId(r.get(), s.get(), hash.begin(), Q.get()), nRecId);

            const Bytes pub = ecdsa::EncodePoint(Q.get(), false, nullptr);
            ECDSA_SIG* es = ECDSA_SIG_new();
            // Copies are passed because set0 takes ownership, while r and s stay owned by their
            // BnPtr and are used again below.
            ECDSA_SIG_set0(es, BN_dup(r.get()), BN_dup(s.get()));
            unsigned char* p = nullptr;
            const int n = i2d_ECDSA_SIG(es, &p);
            const Bytes der(p, p + n);
            OPENSSL_free(p);
            ECDSA_SIG_free(es);
            keytest::PkeyPtr evp = keytest::MakeEvpKey(pub);
            ASSERT_TRUE(evp);
            EXPECT_TRUE(keytest::EvpVerify(evp.get(), hash, der)) << "k=" << k;
            CKey key;
            ASSERT_TRUE(key.SetPubKey(pub));
            EXPECT_TRUE(key.Verify(hash, der));

            Bytes compact(65, 0);
            // Gives 29 or 30, in the range for uncompressed keys. The padded writes below matter
            // since r is under 64 and fills a single byte; without leading zeros it would land at
            // the wrong end of its field.
            compact[0] = static_cast<unsigned char>(27 + nRecId);
            BN_bn2binpad(r.get(), &compact[1], 32);
            BN_bn2binpad(s.get(), &compact[33], 32);
            EXPECT_TRUE(key.VerifyCompact(hash, compact));
            compact[0] -= 2; // the same r read as x itself: another point
            EXPECT_FALSE(key.VerifyCompact(hash, compact));
        }
    }
    EXPECT_EQ(seen, (std::set<int>{2, 3}));
    // x = r + n must stay below p: r = p - n is refused for ids 2 and 3.
    ecdsa::BnPtr field(BN_bin2bn(ecdsa::SECP256K1_P, 32, nullptr));
    // r + n is now exactly p, the first value outside the field.
    BN_sub(r.get(), field.get(), ecdsa::Order());
    ecdsa::PointPtr Q(EC_POINT_new(ecdsa::Group()));
    EXPECT_EQ(ecdsa::RecoverPubKey(r.get(), s.get(), hash.begin(), 2, true, Q.get()), 0);
    EXPECT_EQ(ecdsa::RecoverPubKey(r.get(), s.get(), hash.begin(), 4, true, Q.get()), 0);
}

TEST(SignMessageTest, EmptyMessageHashesMagicAndZeroLength)
{
    const uint256 h = MessageHash("");
    EXPECT_EQ(HexStr(h.begin(), h.end()), "8d1ed69568071281034fe4788dda49dd673d93f811efaf119f9767d1472ca7c6");
    // \x17 is 23, the length of the magic with its newline, and the final zero byte is the length
    // of the empty message. It is built with a count because a "\0" literal would append nothing.
    const std::string raw = std::string("\x17") + strMessageMagic + std::string(1, '\0');
    EXPECT_EQ(h, Hash(raw.begin(), raw.end()));
    EXPECT_EQ(strMessageMagic, "Lumora Signed Message:\n");
}

TEST(SignMessageTest, SignatureMatchesOnlyTheAddressOfItsKeyForm)
{
    CKey compressed;
    compressed.MakeNewKey(true);
    bool fCompr;
    CKey uncompressed;
    // The same secret in both forms: one private key, but two public key encodings and therefore
    // two key ids. fCompr only receives the flag GetSecret reports.
    uncompressed.SetSecret(compressed.GetSecret(fCompr), false);
    ASSERT_FALSE(uncompressed.IsCompressed());
    const CKeyID idCompressed = compressed.GetPubKey().GetKeyID();
    const CKeyID idUncompressed = uncompressed.GetPubKey().GetKeyID();
    const std::string msg = "pay to the order of";

    std::string strSig;
    ASSERT_TRUE(SignMessage(compressed, msg, strSig));
    EXPECT_TRUE(VerifyMessage(idCompressed, strSig, msg));
    EXPECT_FALSE(VerifyMessage(idUncompressed, strSig, msg));
    EXPECT_FALSE(VerifyMessage(idCompressed, strSig, msg + "."));

    // Header lowered by 4: the same r and s now recover the uncompressed key.
    Bytes vch = DecodeBase64(strSig.c_str());
    ASSERT_EQ(vch.size(), 65u);
    // A header from 31 to 34 moves to 27 to 30, keeping the recovery id and changing only the key
    // form.
    vch[0] -= 4;
    const std::string strLowered = EncodeBase64(vch.data(), vch.size());
    EXPECT_FALSE(VerifyMessage(idCompressed, strLowered, msg));
    EXPECT_TRUE(VerifyMessage(idUncompressed, strLowered, msg));

    std::string strSigU;
    ASSERT_TRUE(SignMessage(uncompressed, msg, strSigU));
    EXPECT_TRUE(VerifyMessage(idUncompressed, strSigU, msg));
    EXPECT_FALSE(VerifyMessage(idCompressed, strSigU, msg));

    // fMalformed separates text that is not Base64 from text that decodes but is no usable
    // signature. The empty text decodes to zero bytes, and the last case to 64, so neither counts
    // as malformed.
    struct Case {
        std::string text;
        bool fMalformed;
    } bad[] = {{"not base64!", true}, {strSig.substr(0, strSig.size() - 1), true}, {"", false},
               {EncodeBase64(vch.data(), 64), false}};
    for (const Case& c : bad) {
        // Starts as the opposite of the expected answer, so a call that never sets the flag fails
        // the test.
        bool fMalformed = !c.fMalformed;
        EXPECT_FALSE(VerifyMessage(idCompressed, c.text, msg, &fMalformed)) << c.text;
        EXPECT_EQ(fMalformed, c.fMalformed) << c.text;
    }
}

// The signer of a message is recovered, or the reason it cannot be; the key
// id is given back only with RECOVERED.
TEST(SignMessageTest, RecoveryNamesTheSignerOrWhatFailed)
{
    CKey key;
    key.MakeNewKey(true);
    const CKeyID idSigner = key.GetPubKey().GetKeyID();
    const std::string msg = "I own this address";
    std::string strSig;
    ASSERT_TRUE(SignMessage(key, msg, strSig));
    // 65 bytes make 22 Base64 groups of four. Below, 87 characters break the last group and are
    // malformed, while 84 are 21 whole groups that decode to too few bytes.
    ASSERT_EQ(strSig.size(), 88u);

    CKeyID idFound;
    EXPECT_EQ(RecoverMessageSigner(strSig, msg, idFound), MessageSigner::RECOVERED);
    EXPECT_EQ(idFound, idSigner);

    // Another message: either no key at all or some other key, never the
    // signer's.
    for (const std::string& other : {msg + " ", msg + "\n", std::string("i own this address")}) {
        CKeyID id;
        const MessageSigner result = RecoverMessageSigner(strSig, other, id);
        EXPECT_TRUE(result == MessageSigner::NOT_RECOVERED || (result == MessageSigner::RECOVERED && id != idSigner))
            << other;
    }

    Bytes vchOutOfRange(65, 0xff); // header 255: no recovery id
    // The header is valid here, so only r = 0 can stop the recovery.
    Bytes vchZeroR(65, 0);
    vchZeroR[0] = 27;
    const struct {
        std::string text;
        MessageSigner result;
    } bad[] = {
        {"AAAAA", MessageSigner::MALFORMED},
        {"not base64!", MessageSigner::MALFORMED},
        {strSig.substr(0, 87), MessageSigner::MALFORMED},
        {"", MessageSigner::NOT_RECOVERED},
        {strSig.substr(0, 84), MessageSigner::NOT_RECOVERED}, // 63 bytes
        {EncodeBase64(vchOutOfRange.data(), vchOutOfRange.size()), MessageSigner::NOT_RECOVERED},
        {EncodeBase64(vchZeroR.data(), vchZeroR.size()), MessageSigner::NOT_RECOVERED},
    };
    for (const auto& c : bad) {
        // An arbitrary non-zero id, so that a failed call resetting the output to zero would be
        // noticed.
        const CKeyID idUntouched(uint160(77));
        CKeyID id = idUntouched;
        EXPECT_EQ(RecoverMessageSigner(c.text, msg, id), c.result) << c.text;
        EXPECT_EQ(id, idUntouched) << c.text;
        bool fMalformed = false;
        EXPECT_FALSE(VerifyMessage(idSigner, c.text, msg, &fMalformed)) << c.text;
        // Both functions must agree on what malformed means: the flag is set for MALFORMED and
        // stays false for NOT_RECOVERED.
        EXPECT_EQ(fMalformed, c.result == MessageSigner::MALFORMED) << c.text;
    }
}
