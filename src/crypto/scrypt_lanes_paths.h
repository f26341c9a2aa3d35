// What the nonce search (scrypt_lanes.cpp) and its per-instruction-set
// paths (scrypt_lanes_scalar.cpp, which also holds the per-header
// precomputation, scrypt_lanes_sse2.cpp, scrypt_lanes_avx2.cpp and
// scrypt_lanes_avx512.cpp) share: the per-header precomputation and one
// entry point per path. Plain declarations and data only, so that a unit
// built for a wider instruction set shares no inline code with the others.
#ifndef LUMORA_SCRYPT_LANES_PATHS_H
#define LUMORA_SCRYPT_LANES_PATHS_H

#include <cstddef>
#include <cstdint>

// What every nonce of one 80-byte header has in common, computed once per
// search by ScryptLanesPrepare.
struct ScryptLanesHeader {
    // SHA-256 state after header bytes 0..63 (the HMAC key is the SHA-256
    // of the whole header, whose last 16 bytes hold the nonce).
    uint32_t midstate[8];
    // Header bytes 64..75 (end of the Merkle root, time, bits) as big-endian
    // words; bytes 76..79, the nonce, are supplied per lane.
    uint32_t tail[3];
    // SHA-256 message schedule of header bytes 0..63: the first block of the
    // salt, the same for every nonce.
    uint32_t schedule[64];
};

// Fills prep from the 80 bytes at pHeader (the nonce bytes are not read).
void ScryptLanesPrepare(const unsigned char* pHeader, ScryptLanesHeader& prep);

// A path hashes its fixed number of consecutive nonces nNonce0, nNonce0 + 1,
// ... (modulo 2^32) of the prepared header in one call and writes hash k as
// the eight words of its uint256 (least significant word first) at
// pHashes[8 k .. 8 k + 7]. pScratch: the path's scratch bytes, aligned to
// 64, owned by the caller for the duration of the call.
using ScryptLanesHashFn = void (*)(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes,
                                   void* pScratch);

// Bytes of mixing memory for one nonce.
inline constexpr std::size_t SCRYPT_LANE_SCRATCH_BYTES = 1024 * 128;

// The scalar path, built on every architecture: one nonce per call.
inline constexpr unsigned SCRYPT_LANES_SCALAR = 1;
void ScryptLanesHashScalar(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch);

#if defined(__x86_64__)
// Nonces per call (lanes) of each vector path.
extern const unsigned SCRYPT_LANES_SSE2;
extern const unsigned SCRYPT_LANES_AVX2;
extern const unsigned SCRYPT_LANES_AVX512;
void ScryptLanesHashSse2(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch);
void ScryptLanesHashAvx2(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch);
void ScryptLanesHashAvx512(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch);
#endif

#endif // LUMORA_SCRYPT_LANES_PATHS_H
