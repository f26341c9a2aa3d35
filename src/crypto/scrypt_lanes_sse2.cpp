// The SSE2 nonce-search path: four lanes per 128-bit vector. SSE2 is part
// of the x86-64 baseline; the unit is kept apart like the wider paths so
// that each path is one unit with its own instantiation of the lane kernel.
#include "crypto/scrypt_lanes_paths.h"

#if defined(__x86_64__)

#include "crypto/scrypt_lanes_kernel.h"

#include <emmintrin.h>

namespace {

struct Sse2Ops : scrypt_lanes::RotateByShifts<Sse2Ops> {
    using T = __m128i;
    static constexpr unsigned L = 4;

    static T Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
    static T Lanes() { return _mm_setr_epi32(0, 1, 2, 3); }
    static T Add(T a, T b) { return _mm_add_epi32(a, b); }
    static T Xor(T a, T b) { return _mm_xor_si128(a, b); }
    static T Or(T a, T b) { return _mm_or_si128(a, b); }
    static T And(T a, T b) { return _mm_and_si128(a, b); }
    template <int n>
    static T Shl(T a) { return _mm_slli_epi32(a, n); }
    template <int n>
    static T Shr(T a) { return _mm_srli_epi32(a, n); }
    // No byte shuffle in SSE2: swap the bytes of each 16-bit half, then the
    // halves.
    static T Bswap(T a)
    {
        const T b = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0xb1), 0xb1);
    }
    static T Load(const uint32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(uint32_t* p, T v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

    // Lane k's 32 words to row + 32 k: a 4x4 transpose per four words.
    static void StoreBlock(uint32_t* row, const T X[32])
    {
#pragma GCC unroll 8
        for (unsigned q = 0; q < 8; ++q) {
            const T u0 = _mm_unpacklo_epi32(X[4 * q], X[4 * q + 1]);
            const T u1 = _mm_unpackhi_epi32(X[4 * q], X[4 * q + 1]);
            const T u2 = _mm_unpacklo_epi32(X[4 * q + 2], X[4 * q + 3]);
            const T u3 = _mm_unpackhi_epi32(X[4 * q + 2], X[4 * q + 3]);
            Store(row + 4 * q, _mm_unpacklo_epi64(u0, u2));
            Store(row + 32 + 4 * q, _mm_unpackhi_epi64(u0, u2));
            Store(row + 64 + 4 * q, _mm_unpacklo_epi64(u1, u3));
            Store(row + 96 + 4 * q, _mm_unpackhi_epi64(u1, u3));
        }
    }

    // X ^= lane k's block in row j_k = X[16] lane k mod 1024.
    static void XorBlock(T X[32], const uint32_t* region)
    {
        alignas(16) uint32_t j[L];
        Store(j, And(X[16], Set1(1023)));
        const uint32_t* p[L];
#pragma GCC unroll 8
        for (unsigned k = 0; k < L; ++k)
            p[k] = region + (j[k] * L + k) * 32;
#pragma GCC unroll 8
        for (unsigned q = 0; q < 8; ++q) {
            const T a0 = Load(p[0] + 4 * q), a1 = Load(p[1] + 4 * q);
            const T a2 = Load(p[2] + 4 * q), a3 = Load(p[3] + 4 * q);
            const T t0 = _mm_unpacklo_epi32(a0, a1);
            const T t1 = _mm_unpackhi_epi32(a0, a1);
            const T t2 = _mm_unpacklo_epi32(a2, a3);
            const T t3 = _mm_unpackhi_epi32(a2, a3);
            X[4 * q] = Xor(X[4 * q], _mm_unpacklo_epi64(t0, t2));
            X[4 * q + 1] = Xor(X[4 * q + 1], _mm_unpackhi_epi64(t0, t2));
            X[4 * q + 2] = Xor(X[4 * q + 2], _mm_unpacklo_epi64(t1, t3));
            X[4 * q + 3] = Xor(X[4 * q + 3], _mm_unpackhi_epi64(t1, t3));
        }
    }
};

} // namespace

const unsigned SCRYPT_LANES_SSE2 = Sse2Ops::L;

void ScryptLanesHashSse2(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch)
{
    scrypt_lanes::Kernel<Sse2Ops>::Hash(prep, nNonce0, pHashes, pScratch);
}

#endif // __x86_64__
