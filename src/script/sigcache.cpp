/*
 * Checks one script signature against one public key and remembers what verified, so that a
 * repeated check skips the elliptic-curve work. CheckSig settles the hash type, computes the
 * digest, asks the cache, and only then verifies and stores. Get and Set lock separately, so two
 * threads may both miss and verify the same triple; the set still keeps one copy.
 */
#include "script/sigcache.h"

#include "crypto/key.h"
#include "script/interpreter.h"
#include "script/sighash.h"
#include "util/args.h"
#include "util/random.h"

#include <new>

bool CSignatureCache::Get(const uint256& hash, const std::vector<unsigned char>& vchSig,
                          const std::vector<unsigned char>& vchPubKey)
{
    LOCK(cs_signatureCache);
    return setVerified.count(sigdata_type(hash, vchSig, vchPubKey)) != 0;
}

void CSignatureCache::Set(const uint256& hash, const std::vector<unsigned char>& vchSig,
                          const std::vector<unsigned char>& vchPubKey)
{
    const int64_t nMaxCacheSize = GetArg("-maxsigcachesize", DEFAULT_MAX_SIG_CACHE_SIZE);
    if (nMaxCacheSize <= 0)
        return;

    LOCK(cs_signatureCache);
    // With a maximum of 2, a set of 2 is not trimmed and grows to 3; the next call evicts one and
    // inserts one, ending at 3 again for a new triple.
    while (static_cast<int64_t>(setVerified.size()) > nMaxCacheSize) {
        // Evict a random entry: the first one not smaller than
        // (random hash, empty signature, empty key).
        auto it = setVerified.lower_bound(GetRandHash());
        if (it == setVerified.end())
            it = setVerified.begin();
        setVerified.erase(it);
    }
    setVerified.insert(sigdata_type(hash, vchSig, vchPubKey));
}

size_t CSignatureCache::size()
{
    LOCK(cs_signatureCache);
    return setVerified.size();
}

CSignatureCache& GetSignatureCache()
{
    static CSignatureCache signatureCache;
    return signatureCache;
}

bool CheckSig(std::vector<unsigned char> vchSig, const std::vector<unsigned char>& vchPubKey,
              const CScript& scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType)
{
    try {
        ScriptFaultPointForTest(ScriptFaultPoint::CheckSig);
        if (vchSig.empty())
            return false;
        const int nSigHashType = vchSig.back();
        if (nHashType == 0)
            nHashType = nSigHashType;
        else if (nHashType != nSigHashType)
            return false;
        // The type byte is not part of the DER signature. The cache key can leave it out because
        // the digest already covers the type.
        vchSig.pop_back();

        const uint256 hash = SignatureHash(scriptCode, txTo, nIn, nHashType);

        CSignatureCache& cache = GetSignatureCache();
        if (cache.Get(hash, vchSig, vchPubKey))
            return true;

        CKey key;
        if (!key.SetPubKey(vchPubKey))
            return false;
        if (!key.Verify(hash, vchSig))
            return false;

        cache.Set(hash, vchSig, vchPubKey);
        return true;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        return false;
    }
}
