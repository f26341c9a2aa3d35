// The signature check of the script interpreter and the process-wide cache
// of signatures already found valid.
//
// Locks: cs_signatureCache is innermost; nothing else is taken while it is
// held. CheckSig may be called from any thread, with or without cs_main.
#ifndef LUMORA_SCRIPT_SIGCACHE_H
#define LUMORA_SCRIPT_SIGCACHE_H

#include "primitives/script.h"
#include "serialize/uint256.h"
#include "util/sync.h"
#include "util/threadsafety.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

class CTransaction;

// Default of the option -maxsigcachesize (the number of cached triples).
constexpr int64_t DEFAULT_MAX_SIG_CACHE_SIZE = 50000;

// Set of (signature hash, signature without its hash-type byte, public key)
// triples that passed verification, ordered by the hash, then the signature
// bytes, then the key bytes. Only ever added to or evicted from.
class CSignatureCache
{
public:
    CSignatureCache() = default;
    CSignatureCache(const CSignatureCache&) = delete;
    CSignatureCache& operator=(const CSignatureCache&) = delete;

    // True when the triple is cached. Takes cs_signatureCache.
    bool Get(const uint256& hash, const std::vector<unsigned char>& vchSig,
             const std::vector<unsigned char>& vchPubKey) LOCKS_EXCLUDED(cs_signatureCache);

    // Caches the triple. Reads -maxsigcachesize on every call; when it is 0
    // or negative nothing is stored and the lock is not taken. Otherwise,
    // while more triples than the maximum are held, evicts the first triple
    // whose hash is at least a fresh random value (the first triple when
    // there is none); then inserts. The set may therefore hold the maximum
    // plus one triples.
    void Set(const uint256& hash, const std::vector<unsigned char>& vchSig,
             const std::vector<unsigned char>& vchPubKey) LOCKS_EXCLUDED(cs_signatureCache);

    // Number of cached triples (for tests and statistics).
    size_t size() LOCKS_EXCLUDED(cs_signatureCache);

private:
    using sigdata_type = std::tuple<uint256, std::vector<unsigned char>, std::vector<unsigned char>>;

    // The triple order; a bare hash compares with the triples by their hash,
    // so lower_bound(hash) is the first triple whose hash is at least it.
    struct SigDataLess {
        using is_transparent = void;
        bool operator()(const sigdata_type& a, const sigdata_type& b) const { return a < b; }
        bool operator()(const sigdata_type& a, const uint256& h) const { return std::get<0>(a) < h; }
        bool operator()(const uint256& h, const sigdata_type& a) const { return h < std::get<0>(a); }
    };

    CCriticalSection cs_signatureCache;
    std::set<sigdata_type, SigDataLess> setVerified GUARDED_BY(cs_signatureCache);
};

// The process-wide cache that CheckSig uses; made on first use (thread-safe)
// and destroyed at exit.
CSignatureCache& GetSignatureCache();

// Verifies vchSig (DER signature followed by its hash-type byte) by the
// public key vchPubKey over SignatureHash(scriptCode, txTo, nIn, type).
// With nHashType 0 the signature's last byte gives the type; otherwise a
// signature whose last byte differs from nHashType is false unchecked. An
// empty signature is false. A hit in the signature cache is true without the
// elliptic-curve check; only successful checks are cached. Any exception
// of the check is false, except std::bad_alloc: running out of memory says
// nothing about the signature, so it propagates to the caller.
bool CheckSig(std::vector<unsigned char> vchSig, const std::vector<unsigned char>& vchPubKey,
              const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType);

#endif // LUMORA_SCRIPT_SIGCACHE_H
