// The scalar nonce-search path (every architecture) and the per-header
// precomputation that all paths share. Baseline instruction set.
#include "crypto/scrypt_lanes_paths.h"

#include "crypto/scrypt_lanes_kernel.h"
#include "crypto/scrypt_romix.h"

#include <bit>

namespace {

// One lane: plain 32-bit words.
struct ScalarOps {
    using T = uint32_t;
    [[maybe_unused]] static constexpr unsigned L = 1;

    static T Set1(uint32_t v) { return v; }
    static T Lanes() { return 0; }
    static T Add(T a, T b) { return a + b; }
    static T Xor(T a, T b) { return a ^ b; }
    static T Or(T a, T b) { return a | b; }
    static T And(T a, T b) { return a & b; }
    template <int n>
    static T Shr(T a) { return a >> n; }
    template <int n>
    static T Rotl(T a) { return std::rotl(a, n); }
    template <int n>
    static T XorRotl(T b, T t) { return b ^ std::rotl(t, n); }
    static T Bswap(T a) { return __builtin_bswap32(a); }
    static void Store(uint32_t* p, T v) { *p = v; }
};

using Kernel = scrypt_lanes::Kernel<ScalarOps>;

// The lane kernel's Salsa20/8 at one lane, which the mixing loops can inline
// (xor_salsa8 lives in another unit).
void Salsa8(uint32_t B[16], const uint32_t Bx[16])
{
    Kernel::Salsa8(B, Bx);
}

uint32_t ReadBE32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

void ScryptLanesPrepare(const unsigned char* pHeader, ScryptLanesHeader& prep)
{
    uint32_t* W = prep.schedule;
    for (unsigned k = 0; k < 16; ++k)
        W[k] = ReadBE32(pHeader + 4 * k);
    for (unsigned r = 16; r < 64; ++r)
        W[r] = Kernel::s1(W[r - 2]) + W[r - 7] + Kernel::s0(W[r - 15]) + W[r - 16];
    Kernel::InitialState(prep.midstate);
    Kernel::CompressShared(prep.midstate, prep.schedule);
    for (unsigned k = 0; k < 3; ++k)
        prep.tail[k] = ReadBE32(pHeader + 64 + 4 * k);
}

void ScryptLanesHashScalar(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch)
{
    Kernel::Keys keys;
    uint32_t X[32];
    Kernel::DeriveFirst(prep, nNonce0, keys, X);
    scrypt_romix_1024_1<Salsa8>(X, static_cast<unsigned char*>(pScratch));
    Kernel::DeriveFinal(keys, X, pHashes);
}
