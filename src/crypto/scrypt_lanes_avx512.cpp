// The AVX-512F nonce-search path: sixteen lanes per 512-bit vector, with
// native rotations; the scratchpad rows are written by scatters and read by
// gathers. This unit alone is built with -mavx512f; it includes no header
// whose inline code it could share with baseline units.
#include "crypto/scrypt_lanes_paths.h"

#if defined(__x86_64__)

#include "crypto/scrypt_lanes_kernel.h"

// GCC 12's AVX-512 intrinsics pass a deliberately undefined vector as the
// unused merge source and then warn about it where they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>

namespace {

struct Avx512Ops {
    using T = __m512i;
    static constexpr unsigned L = 16;

    static T Set1(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
    static T Lanes() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
    static T Add(T a, T b) { return _mm512_add_epi32(a, b); }
    static T Xor(T a, T b) { return _mm512_xor_si512(a, b); }
    static T Or(T a, T b) { return _mm512_or_si512(a, b); }
    static T And(T a, T b) { return _mm512_and_si512(a, b); }
    template <int n>
    static T Shr(T a) { return _mm512_srli_epi32(a, n); }
    template <int n>
    static T Rotl(T a) { return _mm512_rol_epi32(a, n); }
    template <int n>
    static T XorRotl(T b, T t) { return Xor(b, Rotl<n>(t)); }
    // The byte shuffle needs AVX-512BW: bytes 0 and 2 come from a rotation
    // by 8, bytes 1 and 3 from one by 24.
    static T Bswap(T a)
    {
        const T odd = Set1(0xff00ff00);
        return Or(_mm512_andnot_si512(odd, Rotl<8>(a)), And(odd, Rotl<24>(a)));
    }
    static void Store(uint32_t* p, T v) { _mm512_store_si512(p, v); }

    // Word w of lane k's block sits at row + 32 k + w.
    static T LaneOffsets() { return _mm512_slli_epi32(Lanes(), 5); }

    static void StoreBlock(uint32_t* row, const T X[32])
    {
        const T offsets = LaneOffsets();
        for (unsigned w = 0; w < 32; ++w)
            _mm512_i32scatter_epi32(row + w, offsets, X[w], 4);
    }

    // X ^= lane k's block in row j_k = X[16] lane k mod 1024.
    static void XorBlock(T X[32], const uint32_t* region)
    {
        const T index = Add(_mm512_slli_epi32(And(X[16], Set1(1023)), 9), LaneOffsets());
        for (unsigned w = 0; w < 32; ++w)
            X[w] = Xor(X[w], _mm512_i32gather_epi32(index, region + w, 4));
    }
};

} // namespace

const unsigned SCRYPT_LANES_AVX512 = Avx512Ops::L;

void ScryptLanesHashAvx512(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch)
{
    scrypt_lanes::Kernel<Avx512Ops>::Hash(prep, nNonce0, pHashes, pScratch);
}

#endif // __x86_64__
