// Helpers for the key tests: OpenSSL EVP keys built from our key's bytes, so
// that signatures can be checked against OpenSSL's own verifier and signer.
#ifndef LUMORA_TESTS_KEY_TEST_UTIL_H
#define LUMORA_TESTS_KEY_TEST_UTIL_H

#include "crypto/key.h"
#include "serialize/uint256.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>
#include <vector>

namespace keytest {

struct PkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;

// An EVP key on secp256k1 with the given public point and, when secret is
// non-empty, the private scalar. Null on failure.
inline PkeyPtr MakeEvpKey(const std::vector<unsigned char>& pub, const CKeySecret& secret = CKeySecret())
{
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    BIGNUM* priv = secret.empty() ? nullptr : BN_bin2bn(secret.data(), static_cast<int>(secret.size()), nullptr);
    OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "secp256k1", 0);
    OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, pub.data(), pub.size());
    if (priv != nullptr)
        OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_PRIV_KEY, priv);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* pkey = nullptr;
    if (ctx != nullptr && params != nullptr && EVP_PKEY_fromdata_init(ctx) == 1)
        EVP_PKEY_fromdata(ctx, &pkey, priv != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    BN_clear_free(priv);
    return PkeyPtr(pkey);
}

// OpenSSL's verdict on a DER signature of the 32 hash bytes (no digest).
inline bool EvpVerify(EVP_PKEY* pkey, const uint256& hash, const std::vector<unsigned char>& sig)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    const bool ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1 &&
                    EVP_PKEY_verify(ctx, sig.data(), sig.size(), hash.begin(), 32) == 1;
    EVP_PKEY_CTX_free(ctx);
    return ok;
}

// OpenSSL's DER signature of the 32 hash bytes; empty on failure.
inline std::vector<unsigned char> EvpSign(EVP_PKEY* pkey, const uint256& hash)
{
    std::vector<unsigned char> sig(80);
    size_t n = sig.size();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pkey, nullptr);
    if (ctx == nullptr || EVP_PKEY_sign_init(ctx) != 1 || EVP_PKEY_sign(ctx, sig.data(), &n, hash.begin(), 32) != 1)
        n = 0;
    EVP_PKEY_CTX_free(ctx);
    sig.resize(n);
    return sig;
}

inline CKeySecret SecretFromHex(const char* hex)
{
    CKeySecret v;
    for (const char* p = hex; p[0] && p[1]; p += 2) {
        auto digit = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        v.push_back(static_cast<unsigned char>(digit(p[0]) * 16 + digit(p[1])));
    }
    return v;
}

} // namespace keytest

#endif
