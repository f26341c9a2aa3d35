// Arbitrary bytes as a DER signature (the tolerant reader and CKey::Verify),
// a public key, a compact signature, a private-key form and a signed
// message's text: no crash, no read outside the input, the tolerant reader
// agrees with OpenSSL's strict one on every input that is strict DER, and a
// message verifies exactly for the signer its recovery names.
#include "crypto/ecdsa/der_signature.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "crypto/signmessage.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const CKey& SigningKey()
{
    static const CKey key = [] {
        CKey k;
        CKeySecret secret(32, 0x11);
        k.SetSecret(secret, true);
        return k;
    }();
    return key;
}

// Strict DER accepted by OpenSSL must give the same r and s here.
void CheckAgainstStrictReader(const std::vector<unsigned char>& v)
{
    std::span<const unsigned char> r, s;
    const bool fLax = ecdsa::ParseSignatureLax(v, r, s);
    const unsigned char* p = v.data();
    ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(v.size()));
    if (sig == nullptr)
        return;
    unsigned char* der = nullptr;
    const int n = i2d_ECDSA_SIG(sig, &der);
    const bool fStrict = n > 0 && static_cast<size_t>(n) == v.size() && std::memcmp(der, v.data(), v.size()) == 0;
    OPENSSL_free(der);
    if (fStrict) {
        if (!fLax)
            std::abort();
        BIGNUM* br = BN_bin2bn(r.data(), static_cast<int>(r.size()), nullptr);
        BIGNUM* bs = BN_bin2bn(s.data(), static_cast<int>(s.size()), nullptr);
        if (BN_cmp(br, ECDSA_SIG_get0_r(sig)) != 0 || BN_cmp(bs, ECDSA_SIG_get0_s(sig)) != 0)
            std::abort();
        BN_free(br);
        BN_free(bs);
    }
    ECDSA_SIG_free(sig);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<unsigned char> v(data, data + size);
    const uint256 hash = Hash(v.begin(), v.end());
    CheckAgainstStrictReader(v);

    (void)SigningKey().Verify(hash, v);
    (void)SigningKey().VerifyCompact(hash, v);

    CKey pub;
    if (pub.SetPubKey(v)) {
        (void)pub.GetPubKey();
        (void)pub.Verify(hash, v);
    }
    CKey recovered;
    if (recovered.SetCompactSignature(hash, v)) {
        // A recovered key verifies the same r and s as a DER signature.
        std::vector<unsigned char> der = {0x30, 0x46, 0x02, 0x21, 0x00};
        der.insert(der.end(), v.begin() + 1, v.begin() + 33);
        der.insert(der.end(), {0x02, 0x21, 0x00});
        der.insert(der.end(), v.begin() + 33, v.end());
        if (!recovered.Verify(hash, der))
            std::abort();
    }
    // The input as a signature text over a message that is the same text.
    const std::string text(v.begin(), v.end());
    CKeyID signer;
    const MessageSigner found = RecoverMessageSigner(text, text, signer);
    bool fMalformed = false;
    if (VerifyMessage(signer, text, text, &fMalformed) != (found == MessageSigner::RECOVERED) ||
        fMalformed != (found == MessageSigner::MALFORMED))
        std::abort();

    CKey priv;
    if (priv.SetPrivKey(CPrivKey(v.begin(), v.end()))) {
        if (!priv.IsValid())
            std::abort();
        CKey again;
        if (!again.SetPrivKey(priv.GetPrivKey()) || again.GetPubKey() != priv.GetPubKey())
            std::abort();
    }
    return 0;
}
