// CKey on OpenSSL's EC_KEY. This is the one file of the project that uses the
// EC_KEY / ECDSA_do_* interfaces, which OpenSSL 3 deprecates but which alone
// give the key object, its point form and the signature calls used here.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/key.h"

#include "crypto/ecdsa/der_signature.h"
#include "crypto/ecdsa/privkey_der.h"
#include "crypto/ecdsa/recover.h"
#include "crypto/ecdsa/secp256k1.h"
#include "crypto/hash.h"

#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/err.h>

#include <memory>

using ecdsa::BnPtr;
using ecdsa::PointPtr;

namespace {

struct EcKeyDeleter {
    void operator()(EC_KEY* p) const { EC_KEY_free(p); }
};
struct SigDeleter {
    void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};
using EcKeyPtr = std::unique_ptr<EC_KEY, EcKeyDeleter>;
using SigPtr = std::unique_ptr<ECDSA_SIG, SigDeleter>;

// A fresh, empty key object on the shared secp256k1 group; null on failure.
EC_KEY* NewKeyObject()
{
    // The try turns an exception thrown while the shared group is fetched into a null result, so
    // callers have a single failure to test. ReplaceKeyObject converts that null into a key_error
    // with its own text, and SetPrivKey into false.
    try {
        EcKeyPtr key(EC_KEY_new());
        if (!key || EC_KEY_set_group(key.get(), ecdsa::Group()) != 1)
            return nullptr;
        // Ownership passes to the caller here. On the early return above, the smart pointer still
        // frees a half-made object.
        return key.release();
    } catch (const std::exception&) {
        return nullptr;
    }
}

// The secret and the stored public key (null when absent) of a private-key
// form that only OpenSSL's own reader understands. Curves other than
// secp256k1 are refused.
bool ReadPrivKeyWithOpenSSL(const CPrivKey& vch, BnPtr& d, PointPtr& pubStored, bool& fStoredCompressed)
{
    // d2i_ECPrivateKey advances the pointer it is given, so it gets this local copy.
    const unsigned char* p = vch.data();
    EcKeyPtr key(d2i_ECPrivateKey(nullptr, &p, static_cast<long>(vch.size())));
    // The parser leaves entries in the thread's OpenSSL error queue when it rejects input. They
    // are dropped so that a later, unrelated call does not appear to have failed.
    ERR_clear_error();
    if (!key)
        return false;
    const EC_GROUP* group = EC_KEY_get0_group(key.get());
    // EC_GROUP_cmp returns 0 for equal groups, 1 for different ones and -1 on error, so testing
    // for non-zero refuses the last two alike.
    if (group == nullptr || EC_GROUP_cmp(group, ecdsa::Group(), nullptr) != 0)
        return false;
    const BIGNUM* priv = EC_KEY_get0_private_key(key.get());
    if (priv == nullptr)
        return false;
    // The get0 result still belongs to key, which is freed on return, so the scalar has to be
    // duplicated to outlive this function.
    d.reset(BN_dup(priv));
    if (!d)
        return false;
    const EC_POINT* pub = EC_KEY_get0_public_key(key.get());
    fStoredCompressed = EC_KEY_get_conv_form(key.get()) == POINT_CONVERSION_COMPRESSED;
    if (pub != nullptr) {
        unsigned char buf[65];
        // The point is carried over as bytes, 1 + 32 + 32 = 65 in uncompressed form, and decoded
        // again. The result is an independent object that does not depend on the temporary key or
        // its group.
        const size_t n = EC_POINT_point2oct(group, pub, POINT_CONVERSION_UNCOMPRESSED, buf, sizeof(buf), nullptr);
        pubStored = ecdsa::DecodePoint(buf, n, nullptr);
        if (!pubStored)
            return false;
    }
    return true;
}

// Public key of the secret d, which must lie in [1, n-1]; null otherwise.
PointPtr PublicPointOf(const BIGNUM* d)
{
    // Zero and multiples of the group order n would give the point at infinity, which is no public
    // key. The check runs before the multiplication, and SetPrivKey, SetSecret and IsValid all
    // rely on it for their range rule.
    if (!ecdsa::IsValidScalar(d))
        return nullptr;
    PointPtr pub(EC_POINT_new(ecdsa::Group()));
    if (!pub || !ecdsa::MultiplyGenerator(d, pub.get(), nullptr))
        return nullptr;
    return pub;
}

} // namespace

CKeyID CPubKey::GetKeyID() const
{
    // The identifier depends on the encoding, not just on the point: the 33-byte and 65-byte forms
    // of one key hash to different identifiers.
    return CKeyID(Hash160(vchPubKey));
}

// The pointer must start as null because Reset goes through ReplaceKeyObject, which frees the
// current object. EC_KEY_free does nothing on null, so the first call is no special case.
CKey::CKey() : ecKey(nullptr)
{
    Reset();
}

// Makes a deep copy, so each CKey frees its own object. The point form travels inside the EC_KEY,
// which keeps it in step with the copied flag.
CKey::CKey(const CKey& b) : ecKey(EC_KEY_dup(b.ecKey)), fKeySet(b.fKeySet), fKeyCompressed(b.fKeyCompressed)
{
    if (ecKey == nullptr)
        throw key_error("CKey::CKey(const CKey&) : EC_KEY_dup failed");
}

CKey& CKey::operator=(const CKey& b)
{
    if (this == &b)
        return *this;
    // Copies into the existing object instead of replacing it, so ecKey stays the same pointer.
    // The two flags follow only after the copy has succeeded.
    if (EC_KEY_copy(ecKey, b.ecKey) == nullptr)
        throw key_error("CKey::operator=(const CKey&) : EC_KEY_copy failed");
    fKeySet = b.fKeySet;
    fKeyCompressed = b.fKeyCompressed;
    return *this;
}

CKey::~CKey()
{
    EC_KEY_free(ecKey);
}

// Shared by Reset, SetSecret and SetCompactSignature. It leaves fKeyCompressed alone, so a key
// once marked compressed stays so when new material is loaded.
void CKey::ReplaceKeyObject(const char* pszError)
{
    // The replacement is made before the old object is freed. If this fails, the throw leaves
    // ecKey pointing at a live object that the destructor can still free.
    EC_KEY* fresh = NewKeyObject();
    if (fresh == nullptr)
        throw key_error(pszError);
    EC_KEY_free(ecKey);
    ecKey = fresh;
    fKeySet = false;
    // A new EC_KEY starts in uncompressed form, so the form has to be set again to match the flag.
    if (fKeyCompressed)
        EC_KEY_set_conv_form(ecKey, POINT_CONVERSION_COMPRESSED);
}

void CKey::Reset()
{
    // The flag is cleared first because ReplaceKeyObject reads it to choose the form of the fresh
    // object.
    fKeyCompressed = false;
    ReplaceKeyObject("CKey::CKey() : EC_KEY_new_by_curve_name failed");
}

// Form and flag are set together: the EC_KEY's form drives the encoding in GetPubKey and
// GetPrivKey, while the flag drives the compact header and what GetSecret reports. Whenever the
// flag is set, the form is compressed too, but the reverse need not hold after SetPrivKey.
void CKey::SetCompressedPubKey()
{
    EC_KEY_set_conv_form(ecKey, POINT_CONVERSION_COMPRESSED);
    fKeyCompressed = true;
}

void CKey::MakeNewKey(bool fCompressed)
{
    if (EC_KEY_generate_key(ecKey) != 1)
        throw key_error("CKey::MakeNewKey() : EC_KEY_generate_key failed");
    if (fCompressed)
        SetCompressedPubKey();
    fKeySet = true;
}

// Everything is gathered in locals, and the members change only in the last steps, after the final
// check that can fail. That order is what lets a false result leave the old key intact.
bool CKey::SetPrivKey(const CPrivKey& vchPrivKey)
{
    BnPtr d;
    PointPtr pubStored;
    bool fStoredCompressed = false;
    ecdsa::PrivKeyDerFields fields;
    if (ecdsa::ParsePrivKeyDer(vchPrivKey, fields)) {
        d.reset(BN_bin2bn(fields.secret.data(), 32, nullptr));
        if (!d)
            return false;
        if (!fields.pub.empty()) {
            pubStored = ecdsa::DecodePoint(fields.pub.data(), fields.pub.size(), nullptr);
            if (!pubStored)
                return false;
            // A leading 02 or 03 marks a compressed point. The form is noted here because the
            // decoded point no longer carries it.
            fStoredCompressed = fields.pub[0] == 0x02 || fields.pub[0] == 0x03;
        }
    } else if (!ReadPrivKeyWithOpenSSL(vchPrivKey, d, pubStored, fStoredCompressed)) {
        return false;
    }

    // The public point is always computed from the secret, even when the input stores one. The
    // stored point serves only for the comparison below and for choosing the form.
    PointPtr pub = PublicPointOf(d.get());
    if (!pub)
        return false;
    if (pubStored && EC_POINT_cmp(ecdsa::Group(), pub.get(), pubStored.get(), nullptr) != 0)
        return false;

    EcKeyPtr fresh(NewKeyObject());
    if (!fresh || EC_KEY_set_private_key(fresh.get(), d.get()) != 1 ||
        EC_KEY_set_public_key(fresh.get(), pub.get()) != 1)
        return false;
    // The choice goes in order: a set flag wins, then the form of the stored public key, then the
    // form of the object being replaced. For example, with the flag clear and a stored key
    // starting with 03, GetPubKey will return 33 bytes while IsCompressed still says false.
    const bool fCompressedForm =
        fKeyCompressed || (pubStored ? fStoredCompressed
                                        : EC_KEY_get_conv_form(ecKey) == POINT_CONVERSION_COMPRESSED);
    EC_KEY_set_conv_form(fresh.get(), fCompressedForm ? POINT_CONVERSION_COMPRESSED : POINT_CONVERSION_UNCOMPRESSED);
    EC_KEY_free(ecKey);
    // release hands the object to the member. Without it the smart pointer would free the key on
    // return and leave ecKey dangling.
    ecKey = fresh.release();
    fKeySet = true;
    return true;
}

CPrivKey CKey::GetPrivKey() const
{
    const BIGNUM* priv = EC_KEY_get0_private_key(ecKey);
    const EC_POINT* pub = EC_KEY_get0_public_key(ecKey);
    if (priv == nullptr || pub == nullptr)
        throw key_error("CKey::GetPrivKey() : i2d_ECPrivateKey failed");
    CKeySecret secret(32);
    // The padded conversion keeps leading zeros, so a scalar of 1 becomes 31 zero bytes followed
    // by 01. The fixed width is what lets the secret be read back as 32 bytes.
    if (BN_bn2binpad(priv, secret.data(), 32) != 32)
        throw key_error("CKey::GetPrivKey() : i2d_ECPrivateKey failed");
    // The form is read from the key object and not from fKeyCompressed, because SetPrivKey can
    // make the two differ. A hybrid form counts as uncompressed here.
    const bool fCompressedForm = EC_KEY_get_conv_form(ecKey) == POINT_CONVERSION_COMPRESSED;
    const std::vector<unsigned char> vchPub = ecdsa::EncodePoint(pub, fCompressedForm, nullptr);
    CPrivKey der;
    if (!ecdsa::WritePrivKeyDer(secret, vchPub, der))
        throw key_error("CKey::GetPrivKey() : i2d_ECPrivateKey returned unexpected size");
    return der;
}

bool CKey::SetSecret(const CKeySecret& vchSecret, bool fCompressed)
{
    // The old key is gone; fKeySet is set again only once the new one is in place.
    ReplaceKeyObject("CKey::SetSecret() : EC_KEY_new_by_curve_name failed");
    if (vchSecret.size() != 32)
        throw key_error("CKey::SetSecret() : secret must be 32 bytes");
    BnPtr d(BN_bin2bn(vchSecret.data(), 32, nullptr));
    if (!d)
        throw key_error("CKey::SetSecret() : BN_bin2bn failed");
    PointPtr pub = PublicPointOf(d.get());
    // Both setters store copies, so d and pub may be freed on return. The public half has to be
    // set explicitly, since setting the private scalar does not derive it.
    if (!pub || EC_KEY_set_private_key(ecKey, d.get()) != 1 || EC_KEY_set_public_key(ecKey, pub.get()) != 1)
        throw key_error("CKey::SetSecret() : EC_KEY_regenerate_key failed");
    fKeySet = true;
    // Passing false does not undo an earlier compressed flag; Reset does that.
    if (fCompressed || fKeyCompressed)
        SetCompressedPubKey();
    return true;
}

CKeySecret CKey::GetSecret(bool& fCompressed) const
{
    const BIGNUM* priv = EC_KEY_get0_private_key(ecKey);
    if (priv == nullptr)
        throw key_error("CKey::GetSecret() : EC_KEY_get0_private_key failed");
    CKeySecret vchRet(32);
    if (BN_bn2binpad(priv, vchRet.data(), 32) != 32)
        throw key_error("CKey::GetSecret(): BN_bn2bin failed");
    // This reports the flag, not the object's point form, so a caller that passes it back to
    // SetSecret carries the flag over.
    fCompressed = fKeyCompressed;
    return vchRet;
}

bool CKey::SetPubKey(const CPubKey& vchPubKey)
{
    return SetPubKey(vchPubKey.Raw());
}

bool CKey::SetPubKey(const std::vector<unsigned char>& vchPubKey)
{
    // Decoding comes first, so unreadable bytes are refused before the key is touched.
    PointPtr point = ecdsa::DecodePoint(vchPubKey.data(), vchPubKey.size(), nullptr);
    ERR_clear_error();
    if (!point || EC_KEY_set_public_key(ecKey, point.get()) != 1)
        return false;
    fKeySet = true;
    if (vchPubKey.size() == 33) {
        SetCompressedPubKey();
    } else if (!fKeyCompressed) {
        // The key takes the form it was given in (uncompressed or hybrid), so
        // GetPubKey returns the same bytes.
        const unsigned char form = vchPubKey[0] & ~1;
        if (form == POINT_CONVERSION_UNCOMPRESSED || form == POINT_CONVERSION_HYBRID)
            EC_KEY_set_conv_form(ecKey, static_cast<point_conversion_form_t>(form));
    }
    return true;
}

CPubKey CKey::GetPubKey() const
{
    const EC_POINT* pub = EC_KEY_get0_public_key(ecKey);
    if (pub == nullptr)
        throw key_error("CKey::GetPubKey() : i2o_ECPublicKey failed");
    // 65 bytes is the longest form; the vector is cut to the length actually written, 33 for a
    // compressed key.
    std::vector<unsigned char> vch(65);
    const size_t n = EC_POINT_point2oct(EC_KEY_get0_group(ecKey), pub, EC_KEY_get_conv_form(ecKey), vch.data(),
                                        vch.size(), nullptr);
    if (n == 0)
        throw key_error("CKey::GetPubKey() : i2o_ECPublicKey failed");
    vch.resize(n);
    return CPubKey(vch);
}

bool CKey::Sign(uint256 hash, std::vector<unsigned char>& vchSig) const
{
    vchSig.clear();
    SigPtr sig(ECDSA_do_sign(hash.begin(), 32, ecKey));
    if (!sig) {
        ERR_clear_error();
        return false;
    }
    // The first call, with a null output, only measures. The length varies because DER integers
    // drop leading zeros and gain a zero byte when their top bit is set.
    const int n = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (n <= 0)
        return false;
    vchSig.resize(static_cast<size_t>(n));
    // i2d_ECDSA_SIG moves the pointer past what it wrote, so it gets a separate variable.
    unsigned char* p = vchSig.data();
    if (i2d_ECDSA_SIG(sig.get(), &p) != n) {
        vchSig.clear();
        return false;
    }
    return true;
}

bool CKey::Verify(uint256 hash, const std::vector<unsigned char>& vchSig) const
{
    std::span<const unsigned char> r, s;
    if (!ecdsa::ParseSignatureLax(vchSig, r, s))
        return false;
    BnPtr bnR(BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr));
    BnPtr bnS(BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr));
    SigPtr sig(ECDSA_SIG_new());
    // ECDSA_SIG_set0 takes ownership of both numbers only when it succeeds. They are therefore
    // released afterwards: keeping them would free them twice, and releasing them earlier would
    // leak them on failure.
    if (!bnR || !bnS || !sig || ECDSA_SIG_set0(sig.get(), bnR.get(), bnS.get()) != 1)
        return false;
    bnR.release(); // owned by sig now
    bnS.release();
    // The library returns 1 for a valid signature, 0 for a wrong one and -1 for an error, so only
    // an exact 1 counts. A plain truth test would accept the error.
    if (ECDSA_do_verify(hash.begin(), 32, sig.get(), ecKey) == 1)
        return true;
    ERR_clear_error();
    return false;
}

bool CKey::SignCompact(uint256 hash, std::vector<unsigned char>& vchSig) const
{
    SigPtr sig(ECDSA_do_sign(hash.begin(), 32, ecKey));
    if (!sig) {
        ERR_clear_error();
        return false;
    }
    vchSig.clear();
    vchSig.resize(65, 0);
    const BIGNUM* r = ECDSA_SIG_get0_r(sig.get());
    const BIGNUM* s = ECDSA_SIG_get0_s(sig.get());
    // Each number must fit its 32-byte field, which the padded writes below depend on.
    if (BN_num_bits(r) > 256 || BN_num_bits(s) > 256)
        return false;
    const EC_POINT* pub = EC_KEY_get0_public_key(ecKey);
    // The recovery id tells which candidate point, among those matching r and s, is this key. A
    // key without a public point takes the same failing path, as -1.
    const int nRecId = pub == nullptr ? -1 : ecdsa::FindRecoveryId(r, s, hash.begin(), pub);
    if (nRecId < 0)
        throw key_error("CKey::SignCompact() : unable to construct recoverable key");
    // Recovery id 1 on a compressed key gives 27 + 1 + 4 = 32. SetCompactSignature undoes this: 32
    // is at least 31, so it sets the compressed form, subtracts 4 and passes 28 - 27 = 1 to the
    // recovery.
    vchSig[0] = static_cast<unsigned char>(27 + nRecId + (fKeyCompressed ? 4 : 0));
    BN_bn2binpad(r, &vchSig[1], 32);
    BN_bn2binpad(s, &vchSig[33], 32);
    return true;
}

bool CKey::SetCompactSignature(uint256 hash, const std::vector<unsigned char>& vchSig)
{
    if (vchSig.size() != 65)
        return false;
    int nHeader = vchSig[0];
    if (nHeader < 27 || nHeader > 34)
        return false;
    BnPtr r(BN_bin2bn(&vchSig[1], 32, nullptr));
    BnPtr s(BN_bin2bn(&vchSig[33], 32, nullptr));
    if (!r || !s)
        return false;

    // This is the point of no return: the checks above leave the key as it was, and from here on
    // the old key is gone. The compressed flag survives, so a key already marked compressed stays
    // compressed even for headers 27 to 30.
    ReplaceKeyObject("CKey::CKey() : EC_KEY_new_by_curve_name failed");
    if (nHeader >= 31) {
        SetCompressedPubKey();
        nHeader -= 4;
    }
    PointPtr Q(EC_POINT_new(ecdsa::Group()));
    if (!Q || ecdsa::RecoverPubKey(r.get(), s.get(), hash.begin(), nHeader - 27, false, Q.get()) != 1 ||
        EC_KEY_set_public_key(ecKey, Q.get()) != 1) {
        ERR_clear_error();
        return false;
    }
    fKeySet = true;
    return true;
}

bool CKey::VerifyCompact(uint256 hash, const std::vector<unsigned char>& vchSig) const
{
    try {
        // Recovery runs in a new, uncompressed key, so its form is decided by the header alone.
        CKey key;
        if (!key.SetCompactSignature(hash, vchSig))
            return false;
        // The comparison is on encoded bytes, so the form counts as well: a header of 27 to 30
        // does not match a key held in compressed form. GetPubKey throws when this key has no
        // public part, which the catch turns into false.
        return key.GetPubKey() == GetPubKey();
    } catch (const key_error&) {
        return false;
    }
}

bool CKey::IsValid() const
{
    // An empty key is answered here, because GetSecret would throw for it.
    if (!fKeySet)
        return false;
    bool fCompr;
    const CKeySecret secret = GetSecret(fCompr); // throws for a public key alone
    BnPtr d(BN_bin2bn(secret.data(), static_cast<int>(secret.size()), nullptr));
    const PointPtr pub = PublicPointOf(d.get());
    const EC_POINT* held = EC_KEY_get0_public_key(ecKey);
    // Points, not encodings: a key whose form differs from its flag (a
    // compressed private-key form loaded into an uncompressed key) is valid.
    return pub && held != nullptr && EC_POINT_cmp(ecdsa::Group(), pub.get(), held, nullptr) == 0;
}
