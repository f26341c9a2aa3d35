/*
 * Computes double SHA-256 and RIPEMD-160 of SHA-256 through OpenSSL's EVP interface. The digests
 * are fetched once into function-local statics, which C++ initializes safely across threads. The
 * free functions share one context per thread and initialize it anew for each round, so nothing
 * carries over from an earlier hash, even one that threw halfway. CHashWriter owns its context
 * instead, so an open writer is not disturbed by other hashes on the same thread.
 */
#include "crypto/hash.h"

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cassert>
#include <memory>
#include <stdexcept>

const EVP_MD* GetSHA256Digest()
{
    // Fetched once; the process keeps it until exit.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    // A failed fetch is kept as well: the static stays null and later calls throw again without a
    // new attempt.
    if (md == nullptr)
        throw std::runtime_error("GetSHA256Digest : EVP_MD_fetch(SHA256) failed");
    return md;
}

namespace {

struct MdCtxDeleter {
    void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

// One reusable context per thread, so that a hash allocates nothing.
EVP_MD_CTX* ThreadContext()
{
    // Since the thread has just this one context, a hash must be finished before the next one on
    // the same thread begins.
    thread_local std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
    if (!ctx)
        throw std::runtime_error("Hash : EVP_MD_CTX_new failed");
    return ctx.get();
}

void Check(int ok, const char* what)
{
    if (ok != 1)
        throw std::runtime_error(what);
}

// Second round: SHA-256 of a 32-byte first-round digest into the result.
void FinishDouble(EVP_MD_CTX* ctx, uint256& result)
{
    // Expects ctx to hold the unfinished first round. Finalizing ends that round, so the context
    // has to be initialized again before it can take the 32 bytes.
    unsigned char first[32];
    Check(EVP_DigestFinal_ex(ctx, first, nullptr), "Hash : EVP_DigestFinal_ex failed");
    Check(EVP_DigestInit_ex(ctx, GetSHA256Digest(), nullptr), "Hash : EVP_DigestInit_ex failed");
    Check(EVP_DigestUpdate(ctx, first, sizeof(first)), "Hash : EVP_DigestUpdate failed");
    Check(EVP_DigestFinal_ex(ctx, result.begin(), nullptr), "Hash : EVP_DigestFinal_ex failed");
}

} // namespace

uint256 Hash256Bytes(const unsigned char* p, size_t n)
{
    return Hash256Bytes(p, n, nullptr, 0);
}

uint256 Hash256Bytes(const unsigned char* p1, size_t n1, const unsigned char* p2, size_t n2)
{
    EVP_MD_CTX* ctx = ThreadContext();
    Check(EVP_DigestInit_ex(ctx, GetSHA256Digest(), nullptr), "Hash : EVP_DigestInit_ex failed");
    // Empty ranges are skipped, so a null pointer never reaches the library. No separator goes
    // between the two ranges: "ab" with "c" hashes the same as "a" with "bc".
    if (n1 != 0)
        Check(EVP_DigestUpdate(ctx, p1, n1), "Hash : EVP_DigestUpdate failed");
    if (n2 != 0)
        Check(EVP_DigestUpdate(ctx, p2, n2), "Hash : EVP_DigestUpdate failed");
    uint256 result;
    FinishDouble(ctx, result);
    return result;
}

CHashWriter::CHashWriter(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn)
{
    ctx = EVP_MD_CTX_new();
    if (ctx == nullptr)
        throw std::runtime_error("CHashWriter : EVP_MD_CTX_new failed");
    if (EVP_DigestInit_ex(ctx, GetSHA256Digest(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so the context must be freed
        // here.
        EVP_MD_CTX_free(ctx);
        throw std::runtime_error("CHashWriter : EVP_DigestInit_ex failed");
    }
}

CHashWriter::~CHashWriter()
{
    EVP_MD_CTX_free(ctx);
}

void CHashWriter::write(const char* pch, size_t nSize)
{
    assert(!fFinished);
    if (nSize != 0)
        Check(EVP_DigestUpdate(ctx, pch, nSize), "CHashWriter : EVP_DigestUpdate failed");
}

uint256 CHashWriter::GetHash()
{
    // FinishDouble uses up the context, so it may run only once; later calls are answered from
    // hashResult.
    if (!fFinished) {
        FinishDouble(ctx, hashResult);
        fFinished = true;
    }
    return hashResult;
}

const EVP_MD* GetSHA1Digest()
{
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
    if (md == nullptr)
        throw std::runtime_error("GetSHA1Digest : EVP_MD_fetch(SHA1) failed");
    return md;
}

const EVP_MD* GetRIPEMD160Digest()
{
    // Fetched once; the process keeps it (and any provider loaded for it).
    static EVP_MD* const md = [] {
        EVP_MD* p = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        // The legacy provider is loaded only after the first fetch has failed. If loading fails
        // too, p stays null and the check below throws.
        if (p == nullptr && OSSL_PROVIDER_load(nullptr, "legacy") != nullptr)
            p = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
        return p;
    }();
    if (md == nullptr)
        throw std::runtime_error("GetRIPEMD160Digest : EVP_MD_fetch(RIPEMD160) failed");
    return md;
}

uint160 HashRipemd160(const unsigned char* p, size_t n)
{
    EVP_MD_CTX* ctx = ThreadContext();
    unsigned char sha[32];
    Check(EVP_DigestInit_ex(ctx, GetSHA256Digest(), nullptr), "Hash160 : EVP_DigestInit_ex failed");
    if (n != 0)
        Check(EVP_DigestUpdate(ctx, p, n), "Hash160 : EVP_DigestUpdate failed");
    Check(EVP_DigestFinal_ex(ctx, sha, nullptr), "Hash160 : EVP_DigestFinal_ex failed");
    uint160 result;
    // Switches the same context to the other digest, which is possible only because the SHA-256
    // result has already been copied out to sha.
    Check(EVP_DigestInit_ex(ctx, GetRIPEMD160Digest(), nullptr), "Hash160 : EVP_DigestInit_ex failed");
    Check(EVP_DigestUpdate(ctx, sha, sizeof(sha)), "Hash160 : EVP_DigestUpdate failed");
    Check(EVP_DigestFinal_ex(ctx, result.begin(), nullptr), "Hash160 : EVP_DigestFinal_ex failed");
    return result;
}
