// scrypt (N = 1024, r = 1, p = 1, 32 bytes) of one 80-byte header at several
// nonces at once, lane-sliced: a vector holds the same 32-bit word of every
// nonce's state, one nonce per lane, so SHA-256, HMAC, PBKDF2 and Salsa20/8
// run as plain vector arithmetic with no shuffles.
//
// Only templates live here, instantiated by each path's unit with its own
// vector type Ops declared in that unit's anonymous namespace: every
// instantiation then has internal linkage and is compiled with that unit's
// instruction set only; no wider code can be merged into baseline callers.
// Nothing here may be a non-template inline function.
//
// Ops provides: type T (L lanes of uint32_t) and constant L; Set1, Lanes
// (0, 1, ..., L-1), Add, Xor, Or, And, Shr<n>, Rotl<n>, XorRotl<n>(b, t) =
// b ^ (t <<< n), Bswap (per 32-bit word); Store(uint32_t*, T) to L words
// aligned as T; and the two scratchpad accesses of the mixing loops over a
// region of 1024 rows of L blocks of 32 words (lane k's block of row i at
// region + (i L + k) 32, its words in an order of the path's choosing):
//   StoreBlock(row, X): lane k's 32 words of X to its block in row;
//   XorBlock(X, region): X ^= lane k's block in row X[16] lane k mod 1024.
#ifndef LUMORA_SCRYPT_LANES_KERNEL_H
#define LUMORA_SCRYPT_LANES_KERNEL_H

#include "crypto/scrypt_lanes_paths.h"

#include <cstdint>

// For the few functions whose inlining into the mixing loops the compilers
// do not choose on their own.
#define SCRYPT_LANES_INLINE __attribute__((always_inline)) inline

namespace scrypt_lanes {

// Rotl and XorRotl for an Ops (derived from this) whose instruction set has
// no vector rotation, from its Shl, Shr, Or and Xor.
template <class Self>
struct RotateByShifts {
    template <int n, class V>
    static V Rotl(V a)
    {
        return Self::Or(Self::template Shl<n>(a), Self::template Shr<32 - n>(a));
    }
    // b ^ (t <<< n) as two xors: one temporary fewer than or-ing the shifts.
    template <int n, class V>
    static V XorRotl(V b, V t)
    {
        return Self::Xor(Self::Xor(b, Self::template Shl<n>(t)), Self::template Shr<32 - n>(t));
    }
};

template <class Ops>
struct Kernel {
    using T = typename Ops::T;
    static constexpr unsigned L = Ops::L;
    static constexpr unsigned ROWS = 1024;

    // ---- SHA-256 (FIPS 180-4), lane-sliced ----

    template <int n>
    static T Rotr(T x) { return Ops::template Rotl<32 - n>(x); }
    static T S0(T a) { return Ops::Xor(Ops::Xor(Rotr<2>(a), Rotr<13>(a)), Rotr<22>(a)); }
    static T S1(T e) { return Ops::Xor(Ops::Xor(Rotr<6>(e), Rotr<11>(e)), Rotr<25>(e)); }
    static T s0(T w) { return Ops::Xor(Ops::Xor(Rotr<7>(w), Rotr<18>(w)), Ops::template Shr<3>(w)); }
    static T s1(T w) { return Ops::Xor(Ops::Xor(Rotr<17>(w), Rotr<19>(w)), Ops::template Shr<10>(w)); }

    // One round; kw = K[r] + W[r] (already summed).
    static void Round(T a, T b, T c, T& d, T e, T f, T g, T& h, T kw)
    {
        const T ch = Ops::Xor(g, Ops::And(e, Ops::Xor(f, g)));
        const T maj = Ops::Or(Ops::And(a, b), Ops::And(c, Ops::Or(a, b)));
        const T t1 = Ops::Add(Ops::Add(h, S1(e)), Ops::Add(ch, kw));
        d = Ops::Add(d, t1);
        h = Ops::Add(t1, Ops::Add(S0(a), maj));
    }

    static constexpr uint32_t K(unsigned r)
    {
        constexpr uint32_t k[64] = {
            0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
            0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
            0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
            0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
            0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
            0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
            0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
            0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
        return k[r];
    }

    // The eight rounds r0 .. r0+7 on the state s (kw(r) gives K[r] + W[r]).
    template <class KW>
    static void EightRounds(T s[8], unsigned r0, KW kw)
    {
        Round(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], kw(r0 + 0));
        Round(s[7], s[0], s[1], s[2], s[3], s[4], s[5], s[6], kw(r0 + 1));
        Round(s[6], s[7], s[0], s[1], s[2], s[3], s[4], s[5], kw(r0 + 2));
        Round(s[5], s[6], s[7], s[0], s[1], s[2], s[3], s[4], kw(r0 + 3));
        Round(s[4], s[5], s[6], s[7], s[0], s[1], s[2], s[3], kw(r0 + 4));
        Round(s[3], s[4], s[5], s[6], s[7], s[0], s[1], s[2], kw(r0 + 5));
        Round(s[2], s[3], s[4], s[5], s[6], s[7], s[0], s[1], kw(r0 + 6));
        Round(s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[0], kw(r0 + 7));
    }

    // state = SHA-256 compression of the 16 big-endian message words w.
    static void Compress(T state[8], const T w[16])
    {
        T s[8], W[16];
        for (unsigned k = 0; k < 8; ++k)
            s[k] = state[k];
        for (unsigned k = 0; k < 16; ++k)
            W[k] = w[k];
        for (unsigned r0 = 0; r0 < 64; r0 += 8) {
            EightRounds(s, r0, [&W](unsigned r) {
                if (r >= 16)
                    W[r % 16] = Ops::Add(Ops::Add(s1(W[(r - 2) % 16]), W[(r - 7) % 16]),
                                         Ops::Add(s0(W[(r - 15) % 16]), W[r % 16]));
                return Ops::Add(W[r % 16], Ops::Set1(K(r)));
            });
        }
        for (unsigned k = 0; k < 8; ++k)
            state[k] = Ops::Add(state[k], s[k]);
    }

    // The same for a block every lane shares, given by its message schedule.
    static void CompressShared(T state[8], const uint32_t schedule[64])
    {
        T s[8];
        for (unsigned k = 0; k < 8; ++k)
            s[k] = state[k];
        for (unsigned r0 = 0; r0 < 64; r0 += 8)
            EightRounds(s, r0, [schedule](unsigned r) { return Ops::Set1(K(r) + schedule[r]); });
        for (unsigned k = 0; k < 8; ++k)
            state[k] = Ops::Add(state[k], s[k]);
    }

    static void InitialState(T s[8])
    {
        constexpr uint32_t iv[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
        for (unsigned k = 0; k < 8; ++k)
            s[k] = Ops::Set1(iv[k]);
    }

    // ---- HMAC-SHA-256 keyed with the header, PBKDF2 with one iteration ----

    // The HMAC states after the key block: key XOR 0x36.. and key XOR 0x5c..
    struct Keys {
        T inner[8];
        T outer[8];
    };

    // The SHA-256 padding of a last block whose first nUsed words are
    // message, for a message of nBytes in all.
    static void Pad(T w[16], unsigned nUsed, uint32_t nBytes)
    {
        w[nUsed] = Ops::Set1(0x80000000);
        for (unsigned k = nUsed + 1; k < 15; ++k)
            w[k] = Ops::Set1(0);
        w[15] = Ops::Set1(nBytes * 8);
    }

    // state = the state after the key block key XOR pad (32-byte key).
    static void KeyState(const T key[8], uint32_t pad, T state[8])
    {
        T w[16];
        for (unsigned k = 0; k < 8; ++k)
            w[k] = Ops::Xor(key[k], Ops::Set1(pad));
        for (unsigned k = 8; k < 16; ++k)
            w[k] = Ops::Set1(pad);
        InitialState(state);
        Compress(state, w);
    }

    // out = SHA-256 of (the state behind outer) || digest, a 32-byte message.
    static void FinishOuter(const T outer[8], const T digest[8], T out[8])
    {
        T w[16];
        for (unsigned k = 0; k < 8; ++k) {
            w[k] = digest[k];
            out[k] = outer[k];
        }
        Pad(w, 8, 64 + 32);
        Compress(out, w);
    }

    // Header bytes 64..79 as big-endian words (the nonce last), then the
    // given words: the start of every message block that ends the header.
    static void HeaderTail(const ScryptLanesHeader& prep, T nonceBE, T w[16])
    {
        for (unsigned k = 0; k < 3; ++k)
            w[k] = Ops::Set1(prep.tail[k]);
        w[3] = nonceBE;
    }

    // keys = the HMAC key states of the header; X = the 32 host-order words
    // of PBKDF2(header, header, 128 bytes).
    static void DeriveFirst(const ScryptLanesHeader& prep, T nonce, Keys& keys, T X[32])
    {
        const T nonceBE = Ops::Bswap(nonce);
        T w[16];

        // The key: SHA-256 of the 80 header bytes, from the midstate.
        T key[8];
        for (unsigned k = 0; k < 8; ++k)
            key[k] = Ops::Set1(prep.midstate[k]);
        HeaderTail(prep, nonceBE, w);
        Pad(w, 4, 80);
        Compress(key, w);
        KeyState(key, 0x36363636, keys.inner);
        KeyState(key, 0x5c5c5c5c, keys.outer);

        // The inner hash absorbs the salt (the header): its first 64 bytes
        // are the same block for every nonce.
        T salted[8];
        for (unsigned k = 0; k < 8; ++k)
            salted[k] = keys.inner[k];
        CompressShared(salted, prep.schedule);

        for (unsigned i = 1; i <= 4; ++i) {
            T u[8], t[8];
            for (unsigned k = 0; k < 8; ++k)
                u[k] = salted[k];
            HeaderTail(prep, nonceBE, w);
            w[4] = Ops::Set1(i);
            Pad(w, 5, 64 + 80 + 4);
            Compress(u, w);
            FinishOuter(keys.outer, u, t);
            // Output bytes are the digest words big-endian; X reads them
            // little-endian.
            for (unsigned k = 0; k < 8; ++k)
                X[8 * (i - 1) + k] = Ops::Bswap(t[k]);
        }
    }

    // hash = PBKDF2(header, X as 128 little-endian bytes, 32 bytes), as the
    // eight words of a uint256 (least significant first).
    static void DeriveFinal(const Keys& keys, const T X[32], T hash[8])
    {
        T s[8], w[16], t[8];
        for (unsigned k = 0; k < 8; ++k)
            s[k] = keys.inner[k];
        for (unsigned half = 0; half < 2; ++half) {
            for (unsigned k = 0; k < 16; ++k)
                w[k] = Ops::Bswap(X[16 * half + k]);
            Compress(s, w);
        }
        w[0] = Ops::Set1(1);
        Pad(w, 1, 64 + 128 + 4);
        Compress(s, w);
        FinishOuter(keys.outer, s, t);
        for (unsigned k = 0; k < 8; ++k)
            hash[k] = Ops::Bswap(t[k]);
    }

    // ---- Salsa20/8 and the mixing loops ----

    static void QuarterRound(T& a, T& b, T& c, T& d)
    {
        b = Ops::template XorRotl<7>(b, Ops::Add(a, d));
        c = Ops::template XorRotl<9>(c, Ops::Add(b, a));
        d = Ops::template XorRotl<13>(d, Ops::Add(c, b));
        a = Ops::template XorRotl<18>(a, Ops::Add(d, c));
    }

    // B = Salsa20/8(B xor Bx).
    SCRYPT_LANES_INLINE static void Salsa8(T B[16], const T Bx[16])
    {
        T x00 = B[0] = Ops::Xor(B[0], Bx[0]), x01 = B[1] = Ops::Xor(B[1], Bx[1]),
          x02 = B[2] = Ops::Xor(B[2], Bx[2]), x03 = B[3] = Ops::Xor(B[3], Bx[3]),
          x04 = B[4] = Ops::Xor(B[4], Bx[4]), x05 = B[5] = Ops::Xor(B[5], Bx[5]),
          x06 = B[6] = Ops::Xor(B[6], Bx[6]), x07 = B[7] = Ops::Xor(B[7], Bx[7]),
          x08 = B[8] = Ops::Xor(B[8], Bx[8]), x09 = B[9] = Ops::Xor(B[9], Bx[9]),
          x10 = B[10] = Ops::Xor(B[10], Bx[10]), x11 = B[11] = Ops::Xor(B[11], Bx[11]),
          x12 = B[12] = Ops::Xor(B[12], Bx[12]), x13 = B[13] = Ops::Xor(B[13], Bx[13]),
          x14 = B[14] = Ops::Xor(B[14], Bx[14]), x15 = B[15] = Ops::Xor(B[15], Bx[15]);
#pragma GCC unroll 4
        for (unsigned round = 0; round < 8; round += 2) {
            QuarterRound(x00, x04, x08, x12);
            QuarterRound(x05, x09, x13, x01);
            QuarterRound(x10, x14, x02, x06);
            QuarterRound(x15, x03, x07, x11);
            QuarterRound(x00, x01, x02, x03);
            QuarterRound(x05, x06, x07, x04);
            QuarterRound(x10, x11, x08, x09);
            QuarterRound(x15, x12, x13, x14);
        }
        B[0] = Ops::Add(B[0], x00); B[1] = Ops::Add(B[1], x01);
        B[2] = Ops::Add(B[2], x02); B[3] = Ops::Add(B[3], x03);
        B[4] = Ops::Add(B[4], x04); B[5] = Ops::Add(B[5], x05);
        B[6] = Ops::Add(B[6], x06); B[7] = Ops::Add(B[7], x07);
        B[8] = Ops::Add(B[8], x08); B[9] = Ops::Add(B[9], x09);
        B[10] = Ops::Add(B[10], x10); B[11] = Ops::Add(B[11], x11);
        B[12] = Ops::Add(B[12], x12); B[13] = Ops::Add(B[13], x13);
        B[14] = Ops::Add(B[14], x14); B[15] = Ops::Add(B[15], x15);
    }

    // BlockMix for r = 1: the two Salsa20/8 calls.
    static void BlockMix(T X[32])
    {
        Salsa8(&X[0], &X[16]);
        Salsa8(&X[16], &X[0]);
    }

    // ROMix: the two mixing loops over the region V of ROWS L 32 words.
    static void Romix(T X[32], uint32_t* V)
    {
        for (unsigned i = 0; i < ROWS; ++i) {
            Ops::StoreBlock(V + i * L * 32, X);
            BlockMix(X);
        }
        for (unsigned i = 0; i < ROWS; ++i) {
            Ops::XorBlock(X, V);
            BlockMix(X);
        }
    }

    // The path entry: L nonces from nNonce0 (see ScryptLanesHashFn).
    static void Hash(const ScryptLanesHeader& prep, uint32_t nNonce0, uint32_t* pHashes, void* pScratch)
    {
        T X[32], hash[8];
        Keys keys;
        DeriveFirst(prep, Ops::Add(Ops::Set1(nNonce0), Ops::Lanes()), keys, X);
        Romix(X, static_cast<uint32_t*>(pScratch));
        DeriveFinal(keys, X, hash);
        alignas(64) uint32_t words[8][L];
        for (unsigned w = 0; w < 8; ++w)
            Ops::Store(words[w], hash[w]);
        for (unsigned k = 0; k < L; ++k)
            for (unsigned w = 0; w < 8; ++w)
                pHashes[8 * k + w] = words[w][k];
    }
};

} // namespace scrypt_lanes

#endif // LUMORA_SCRYPT_LANES_KERNEL_H
