// The memory-hard mixing of scrypt for N = 1024, r = 1 (ROMix, with BlockMix
// written out as two Salsa20/8 calls), shared by the plain hash and by any
// caller that brings its own Salsa20/8 core (a vectorised miner). The core is
// a template argument so that the scalar one inlines into the loops.
#ifndef LUMORA_SCRYPT_ROMIX_H
#define LUMORA_SCRYPT_ROMIX_H

#include <cstdint>
#include <cstring>

#include "crypto/scrypt.h"

// The shape of a Salsa20/8 core: B = Salsa20/8(B xor Bx), as xor_salsa8.
using SalsaCoreFn = void (*)(uint32_t B[16], const uint32_t Bx[16]);

// X: the 32 host-order words of the 128-byte block, mixed in place.
// V: SCRYPT_MIX_BYTES of scratch memory owned by the caller for the duration
// of the call, overwritten; any alignment works, 64 is the fast one.
template <SalsaCoreFn Salsa8 = xor_salsa8>
inline void scrypt_romix_1024_1(uint32_t X[32], unsigned char* V)
{
    constexpr unsigned N = 1024;
    constexpr std::size_t BLOCK = 128;
    static_assert(N * BLOCK == SCRYPT_MIX_BYTES);

    for (unsigned i = 0; i < N; ++i) {
        std::memcpy(V + i * BLOCK, X, BLOCK);
        Salsa8(&X[0], &X[16]);
        Salsa8(&X[16], &X[0]);
    }
    for (unsigned i = 0; i < N; ++i) {
        // Integerify: the first word of the last 64-byte half, mod N.
        const unsigned j = X[16] & (N - 1);
        uint32_t Vj[32];
        std::memcpy(Vj, V + j * BLOCK, BLOCK);
        for (unsigned k = 0; k < 32; ++k)
            X[k] ^= Vj[k];
        Salsa8(&X[0], &X[16]);
        Salsa8(&X[16], &X[0]);
    }
}

#endif // LUMORA_SCRYPT_ROMIX_H
