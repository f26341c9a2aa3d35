// The AVX2 nonce-search path: eight lanes per 256-bit vector. This unit
// alone is built with -mavx2; it includes no header whose inline code it
// could share with baseline units.
#include "crypto/scrypt_lanes_paths.h"

#if defined(__x86_64__)

#include "crypto/scrypt_lanes_kernel.h"

#include <immintrin.h>

namespace {

struct Avx2Ops : scrypt_lanes::RotateByShifts<Avx2Ops> {
    using T = __m256i;
    static constexpr unsigned L = 8;

    static T Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
    static T Lanes() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
    static T Add(T a, T b) { return _mm256_add_epi32(a, b); }
    static T Xor(T a, T b) { return _mm256_xor_si256(a, b); }
    static T Or(T a, T b) { return _mm256_or_si256(a, b); }
    static T And(T a, T b) { return _mm256_and_si256(a, b); }
    template <int n>
    static T Shl(T a) { return _mm256_slli_epi32(a, n); }
    template <int n>
    static T Shr(T a) { return _mm256_srli_epi32(a, n); }
    static T Bswap(T a)
    {
        const T order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,
                                         3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
        return _mm256_shuffle_epi8(a, order);
    }
    static void Store(uint32_t* p, T v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
    static T Load(const uint32_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }

    // The scratchpad row of lane k is its 32 words in a fixed order of this
    // unit's choosing (StoreBlock writes it, XorBlock reads it back): the
    // transposes between the lane-sliced X and per-lane rows are butterflies
    // of one shuffle and two blends per pair of vectors, since blends run on
    // every vector pipe and shuffles compete with the shifts of Salsa20/8.
    template <int imm>
    static T Blend(T a, T b) { return _mm256_blend_epi32(a, b, imm); }
    static T Swap32(T a) { return _mm256_shuffle_epi32(a, 0xb1); }
    static T Swap64(T a) { return _mm256_shuffle_epi32(a, 0x4e); }
    static T Swap128(T a) { return _mm256_permute2x128_si256(a, a, 0x01); }

    // X[0..3] (four words, lanes in place) to B[k] = [lane k | lane k + 4],
    // each half the lane's four words in the order w ^ (k mod 4).
    static void ToRows(const T* X, T B[4])
    {
        const T s1 = Swap32(X[1]), s3 = Swap32(X[3]);
        const T a0 = Blend<0xaa>(X[0], s1), a1 = Blend<0xaa>(s1, X[0]);
        const T a2 = Blend<0xaa>(X[2], s3), a3 = Blend<0xaa>(s3, X[2]);
        const T t2 = Swap64(a2), t3 = Swap64(a3);
        B[0] = Blend<0xcc>(a0, t2);
        B[2] = Blend<0xcc>(t2, a0);
        B[1] = Blend<0xcc>(a1, t3);
        B[3] = Blend<0xcc>(t3, a1);
    }

    // The inverse of ToRows, xored into X[0..3].
    static void XorFromRows(const T B[4], T* X)
    {
        const T a0 = Blend<0xcc>(B[0], B[2]), a2 = Swap64(Blend<0xcc>(B[2], B[0]));
        const T a1 = Blend<0xcc>(B[1], B[3]), a3 = Swap64(Blend<0xcc>(B[3], B[1]));
        X[0] = Xor(X[0], Blend<0xaa>(a0, a1));
        X[1] = Xor(X[1], Swap32(Blend<0xaa>(a1, a0)));
        X[2] = Xor(X[2], Blend<0xaa>(a2, a3));
        X[3] = Xor(X[3], Swap32(Blend<0xaa>(a3, a2)));
    }

    // Lane k's 32 words to row + 32 k. Per eight words 8m .. 8m + 7, lanes
    // 0-3 store the four from 8m, then the four from 8m + 4, lanes 4-7 the
    // same two halves the other way round; each half in ToRows' order.
    static void StoreBlock(uint32_t* row, const T X[32])
    {
#pragma GCC unroll 4
        for (unsigned m = 0; m < 4; ++m) {
            T P[4], Q[4];
            ToRows(X + 8 * m, P);
            ToRows(X + 8 * m + 4, Q);
#pragma GCC unroll 4
            for (unsigned k = 0; k < 4; ++k) {
                const T q = Swap128(Q[k]);
                Store(row + 32 * k + 8 * m, Blend<0xf0>(P[k], q));
                Store(row + 32 * (k + 4) + 8 * m, Blend<0xf0>(q, P[k]));
            }
        }
    }

    // X ^= lane k's block in row j_k = X[16] lane k mod 1024.
    static void XorBlock(T X[32], const uint32_t* region)
    {
        alignas(32) uint32_t j[L];
        Store(j, And(X[16], Set1(1023)));
        const uint32_t* p[L];
#pragma GCC unroll 8
        for (unsigned k = 0; k < L; ++k)
            p[k] = region + (j[k] * L + k) * 32;
#pragma GCC unroll 4
        for (unsigned m = 0; m < 4; ++m) {
            T P[4], Q[4];
#pragma GCC unroll 4
            for (unsigned k = 0; k < 4; ++k) {
                const T lo = Load(p[k] + 8 * m), hi = Load(p[k + 4] + 8 * m);
                P[k] = Blend<0xf0>(lo, hi);
                Q[k] = Swap128(Blend<0xf0>(hi, lo));
            }
            XorFromRows(P, X + 8 * m);
            XorFromRows(Q, X + 8 * m + 4);
        }
    }
};

} // namespace

const unsigned SCRYPT_LANES_AVX2 = Avx2Ops::L;

void ScryptLanesHashAvx2(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch)
{
    scrypt_lanes::Kernel<Avx2Ops>::Hash(prep, nNonce0, pHashes, pScratch);
}

#endif // __x86_64__
