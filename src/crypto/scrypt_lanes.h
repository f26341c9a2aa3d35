// The miner's nonce search: scrypt_1024_1_1_256 of one 80-byte block header
// at a run of nonces, several nonces at once in the 32-bit lanes of the
// widest vector unit this CPU has, each hash checked against a target.
//
// Every path gives exactly the bytes of scrypt_1024_1_1_256. The path is
// chosen once per process by CPU feature detection (AVX-512F, AVX2, SSE2,
// else scalar; other architectures have the scalar path only); tests and
// benchmarks may force any path this CPU has.
//
// A CScryptLanesContext belongs to one thread at a time: it owns the
// scratchpad (lanes x 128 KiB, allocated once). The search functions touch
// nothing but their arguments and that context, take no lock and allocate
// nothing.
#ifndef LUMORA_SCRYPT_LANES_H
#define LUMORA_SCRYPT_LANES_H

#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

enum class ScryptLanesPath { Scalar, Sse2, Avx2, Avx512 };

// "scalar", "sse2", "avx2", "avx512".
const char* ScryptLanesPathName(ScryptLanesPath path);

// The paths built for this architecture that this CPU (and its operating
// system) supports, narrowest first; always starts with Scalar.
std::vector<ScryptLanesPath> ScryptLanesPathsAvailable();

// The widest available path, chosen on the first call.
ScryptLanesPath ScryptLanesDefaultPath();

struct ScryptLanesHeader;
struct ScryptSearchResult;

class CScryptLanesContext
{
public:
    // Throws std::invalid_argument when this CPU lacks the path, and
    // std::bad_alloc when the scratchpad cannot be allocated.
    explicit CScryptLanesContext(ScryptLanesPath path = ScryptLanesDefaultPath());
    CScryptLanesContext(const CScryptLanesContext&) = delete;
    CScryptLanesContext& operator=(const CScryptLanesContext&) = delete;

    ScryptLanesPath GetPath() const { return path; }
    // Nonces hashed together in one step of the path.
    unsigned GetLanes() const { return nLanes; }

private:
    friend ScryptSearchResult ScryptSearchNonces(CScryptLanesContext&, const char*, const uint256&, uint32_t,
                                                 uint32_t);
    friend void ScryptHashNonces(CScryptLanesContext&, const char*, uint32_t, uint32_t, uint256*);

    struct FreeScratch {
        void operator()(void* p) const;
    };

    ScryptLanesPath path;
    unsigned nLanes;
    // The path's step: nLanes hashes from a nonce into pHashWords.
    void (*fnHash)(const ScryptLanesHeader&, uint32_t, uint32_t*, void*);
    std::unique_ptr<void, FreeScratch> pScratch; // nLanes x 128 KiB, 64-byte aligned
    std::unique_ptr<uint32_t[]> pHashWords;      // 8 words per lane
};

struct ScryptSearchResult {
    // A nonce met the target; nNonce is the first such in search order.
    bool fFound = false;
    uint32_t nNonce = 0;
    // Nonces that missed the target before the hit, or nCount when none hit:
    // the nonces a hash meter counts (the hit itself is not counted).
    uint32_t nHashesDone = 0;
};

// Searches the nonces nNonceStart, nNonceStart + 1, ... (nCount of them,
// modulo 2^32) of the 80-byte header at pHeader, whose own nonce bytes
// (76..79) are ignored and not changed, for the first whose scrypt hash,
// as a uint256, is <= hashTarget. A result depends only on the arguments
// (header, target, start, count), never on the path or on earlier calls.
ScryptSearchResult ScryptSearchNonces(CScryptLanesContext& context, const char* pHeader,
                                      const uint256& hashTarget, uint32_t nNonceStart, uint32_t nCount);

// The hashes themselves: phashOut[i] = scrypt_1024_1_1_256 of the header
// with nonce nNonceStart + i, for i < nCount.
void ScryptHashNonces(CScryptLanesContext& context, const char* pHeader, uint32_t nNonceStart,
                      uint32_t nCount, uint256* phashOut);

#endif // LUMORA_SCRYPT_LANES_H
