// SHA-256 based hashes: double SHA-256 of byte ranges and of serialized
// records (transaction and block identifiers, Merkle nodes, checksums), and
// RIPEMD-160 of SHA-256 (Hash160) for key and script identifiers.
//
// The SHA-256 implementation is fetched from OpenSSL once per process.
// Failures of the library (which do not occur with the default provider
// loaded) throw std::runtime_error.
#ifndef LUMORA_HASH_H
#define LUMORA_HASH_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"
#include "util/version.h"

#include <cstddef>
#include <vector>

typedef struct evp_md_st EVP_MD;
typedef struct evp_md_ctx_st EVP_MD_CTX;

// The process-wide SHA-256 digest; never null, never to be freed.
const EVP_MD* GetSHA256Digest();

// Double SHA-256 of n bytes at p (p may be null when n is 0).
uint256 Hash256Bytes(const unsigned char* p, size_t n);
// Double SHA-256 of the concatenation of two byte ranges.
uint256 Hash256Bytes(const unsigned char* p1, size_t n1, const unsigned char* p2, size_t n2);

// Double SHA-256 of a contiguous range [pbegin, pend) of any element type;
// an empty range hashes the empty message.
template <typename T1>
uint256 Hash(const T1 pbegin, const T1 pend)
{
    if (pbegin == pend)
        return Hash256Bytes(nullptr, 0);
    return Hash256Bytes(reinterpret_cast<const unsigned char*>(&pbegin[0]),
                        static_cast<size_t>(pend - pbegin) * sizeof(pbegin[0]));
}

// Double SHA-256 of the concatenation of [p1begin, p1end) and [p2begin, p2end).
template <typename T1, typename T2>
uint256 Hash(const T1 p1begin, const T1 p1end, const T2 p2begin, const T2 p2end)
{
    const unsigned char* p1 = p1begin == p1end ? nullptr : reinterpret_cast<const unsigned char*>(&p1begin[0]);
    const unsigned char* p2 = p2begin == p2end ? nullptr : reinterpret_cast<const unsigned char*>(&p2begin[0]);
    return Hash256Bytes(p1, static_cast<size_t>(p1end - p1begin) * sizeof(p1begin[0]),
                        p2, static_cast<size_t>(p2end - p2begin) * sizeof(p2begin[0]));
}

// Sink that hashes what is serialized into it. Used once: write, then
// GetHash; writing after GetHash is a programming error (assertion).
class CHashWriter
{
public:
    CHashWriter(int nTypeIn, int nVersionIn);
    ~CHashWriter();
    CHashWriter(const CHashWriter&) = delete;
    CHashWriter& operator=(const CHashWriter&) = delete;

    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    void write(const char* pch, size_t nSize);

    // Double SHA-256 of everything written. Later calls return the same value.
    uint256 GetHash();

    template <typename T>
    CHashWriter& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }

private:
    EVP_MD_CTX* ctx; // owned
    bool fFinished = false;
    uint256 hashResult;
    const int nType;
    const int nVersion;
};

// Double SHA-256 of obj's encoding; identifiers use the defaults.
template <typename T>
uint256 SerializeHash(const T& obj, int nType = SERIAL_HASH, int nVersion = PROTOCOL_VERSION)
{
    CHashWriter ss(nType, nVersion);
    ss << obj;
    return ss.GetHash();
}

// The process-wide SHA-1 digest (for OP_SHA1); never null, never to be freed.
const EVP_MD* GetSHA1Digest();

// ---- RIPEMD-160 of SHA-256: key and script identifiers ----

// The process-wide RIPEMD-160 digest (default provider, or the legacy one
// when the default lacks it); never null, never to be freed.
const EVP_MD* GetRIPEMD160Digest();

// RIPEMD-160 of the SHA-256 of n bytes at p (p may be null when n is 0).
uint160 HashRipemd160(const unsigned char* p, size_t n);

// RIPEMD-160 of the SHA-256 of a contiguous range of bytes.
template <typename T1>
uint160 Hash160(const T1 pbegin, const T1 pend)
{
    static_assert(sizeof(pbegin[0]) == 1, "Hash160 takes ranges of bytes");
    if (pbegin == pend)
        return HashRipemd160(nullptr, 0);
    return HashRipemd160(reinterpret_cast<const unsigned char*>(&pbegin[0]), static_cast<size_t>(pend - pbegin));
}

template <typename A>
uint160 Hash160(const std::vector<unsigned char, A>& vch)
{
    return HashRipemd160(vch.data(), vch.size());
}

#endif // LUMORA_HASH_H
