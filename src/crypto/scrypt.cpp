// scrypt(N = 1024, r = 1, p = 1) of a block header; see scrypt.h.
#include "crypto/scrypt.h"

#include "crypto/hash.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include <openssl/evp.h>

#include "crypto/scrypt_romix.h"

namespace {

constexpr std::size_t SHA256_BYTES = 32;
constexpr std::size_t SHA256_BLOCK = 64;
constexpr std::size_t HEADER_BYTES = 80;
// This is 128 * r with r = 1, or 32 words of 4 bytes, the size of the state X that is mixed.
constexpr std::size_t MIX_BLOCK_BYTES = 128;

void CheckEvp(int rc, const char* what)
{
    // The EVP calls used here return 1 on success. Throwing at the first failure keeps a partial
    // digest from being used as a hash.
    if (rc != 1)
        throw std::runtime_error(std::string("PBKDF2_SHA256 : ") + what + " failed");
}

// Owns one EVP_MD_CTX.
class DigestCtx
{
public:
    DigestCtx() : ctx_(EVP_MD_CTX_new())
    {
        if (ctx_ == nullptr)
            throw std::bad_alloc();
    }
    ~DigestCtx() { EVP_MD_CTX_free(ctx_); }
    // A copied object would free the same context twice. State is duplicated through
    // EVP_MD_CTX_copy_ex in FinishCopy instead.
    DigestCtx(const DigestCtx&) = delete;
    DigestCtx& operator=(const DigestCtx&) = delete;

    // The pointer is non-const even from a const object, which is why the helpers can take const
    // references and still write to the context.
    EVP_MD_CTX* get() const { return ctx_; }

private:
    EVP_MD_CTX* ctx_;
};

// ctx = a fresh SHA-256 context that has absorbed key XOR pad (64 bytes).
void InitKeyed(const DigestCtx& ctx, const unsigned char (&key)[SHA256_BLOCK], unsigned char pad)
{
    // The padded key fills exactly one SHA-256 block. Its compression is done once here and reused
    // through copies for every output block.
    unsigned char block[SHA256_BLOCK];
    for (std::size_t k = 0; k < SHA256_BLOCK; ++k)
        block[k] = key[k] ^ pad;
    CheckEvp(EVP_DigestInit_ex(ctx.get(), GetSHA256Digest(), nullptr), "EVP_DigestInit_ex");
    CheckEvp(EVP_DigestUpdate(ctx.get(), block, sizeof(block)), "EVP_DigestUpdate");
}

// out = SHA-256 of (the state held by base) || data; base is left unchanged.
void FinishCopy(const DigestCtx& work, const DigestCtx& base, const unsigned char* data,
                std::size_t len, unsigned char (&out)[SHA256_BYTES])
{
    // Finalizing ends a context, so the work is done on a copy. That keeps base ready for the next
    // block, and the copy also overwrites whatever work held before.
    CheckEvp(EVP_MD_CTX_copy_ex(work.get(), base.get()), "EVP_MD_CTX_copy_ex");
    CheckEvp(EVP_DigestUpdate(work.get(), data, len), "EVP_DigestUpdate");
    CheckEvp(EVP_DigestFinal_ex(work.get(), out, nullptr), "EVP_DigestFinal_ex");
}

uint32_t ReadLE32(const unsigned char* p)
{
    if constexpr (std::endian::native == std::endian::little) {
        uint32_t v;
        // memcpy allows any alignment of p. The first byte is the lowest, so 01 02 00 00 reads as
        // 0x0201 on either branch.
        std::memcpy(&v, p, 4);
        return v;
    } else {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

void WriteLE32(unsigned char* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(p, &v, 4);
    } else {
        p[0] = static_cast<unsigned char>(v);
        p[1] = static_cast<unsigned char>(v >> 8);
        p[2] = static_cast<unsigned char>(v >> 16);
        p[3] = static_cast<unsigned char>(v >> 24);
    }
}

// The Salsa20 quarter-round on (a, b, c, d).
inline void QuarterRound(uint32_t& a, uint32_t& b, uint32_t& c, uint32_t& d)
{
    // Each step uses the word the previous step has just changed, so the four lines cannot be
    // reordered. The additions wrap modulo 2^32 by design.
    b ^= std::rotl(a + d, 7);
    c ^= std::rotl(b + a, 9);
    d ^= std::rotl(c + b, 13);
    a ^= std::rotl(d + c, 18);
}

} // namespace

void PBKDF2_SHA256(const unsigned char* passwd, std::size_t passwdlen,
                   const unsigned char* salt, std::size_t saltlen,
                   unsigned char* out, std::size_t outlen)
{
    // The block counter is 32 bits; RFC 8018 rejects longer outputs.
    if (outlen > 0 && (outlen - 1) / SHA256_BYTES >= 0xffffffffu)
        throw std::length_error("PBKDF2_SHA256 : derived key too long");

    // The zero fill is part of HMAC: a key shorter than 64 bytes is padded with zeros. An 80-byte
    // header is hashed first, giving 32 digest bytes followed by 32 zeros.
    unsigned char key[SHA256_BLOCK] = {};
    if (passwdlen > SHA256_BLOCK) {
        CheckEvp(EVP_Digest(passwd, passwdlen, key, nullptr, GetSHA256Digest(), nullptr), "EVP_Digest");
    } else if (passwdlen > 0) {
        std::memcpy(key, passwd, passwdlen);
    }

    DigestCtx inner, outer, work;
    InitKeyed(inner, key, 0x36);
    // The salt is absorbed once, before the loop, so each output block only adds its 4-byte
    // counter to a copy of this state.
    CheckEvp(EVP_DigestUpdate(inner.get(), salt, saltlen), "EVP_DigestUpdate");
    InitKeyed(outer, key, 0x5c);

    // Blocks are numbered from 1. For outlen = 40 the loop runs twice, writing 32 bytes and then
    // 8; for outlen = 0 it does not run.
    for (uint32_t i = 1; outlen > 0; ++i) {
        // The counter is big-endian, so block 1 is 00 00 00 01, unlike the little-endian words
        // used by the mixing.
        const unsigned char counter[4] = {
            static_cast<unsigned char>(i >> 24), static_cast<unsigned char>(i >> 16),
            static_cast<unsigned char>(i >> 8), static_cast<unsigned char>(i)};
        unsigned char u[SHA256_BYTES];
        unsigned char t[SHA256_BYTES];
        // The two calls form one HMAC: the inner digest u is hashed again under the outer key, and
        // only t reaches the output.
        FinishCopy(work, inner, counter, sizeof(counter), u);
        FinishCopy(work, outer, u, sizeof(u), t);
        // One iteration: T_i = U_1.
        const std::size_t n = std::min(outlen, SHA256_BYTES);
        std::memcpy(out, t, n);
        out += n;
        outlen -= n;
    }
}

void xor_salsa8(uint32_t B[16], const uint32_t Bx[16])
{
    // The XOR result is kept in B as well as in the working words, because the final addition
    // needs the input as it was before the rounds.
    uint32_t x00 = (B[0] ^= Bx[0]), x01 = (B[1] ^= Bx[1]), x02 = (B[2] ^= Bx[2]),
             x03 = (B[3] ^= Bx[3]), x04 = (B[4] ^= Bx[4]), x05 = (B[5] ^= Bx[5]),
             x06 = (B[6] ^= Bx[6]), x07 = (B[7] ^= Bx[7]), x08 = (B[8] ^= Bx[8]),
             x09 = (B[9] ^= Bx[9]), x10 = (B[10] ^= Bx[10]), x11 = (B[11] ^= Bx[11]),
             x12 = (B[12] ^= Bx[12]), x13 = (B[13] ^= Bx[13]), x14 = (B[14] ^= Bx[14]),
             x15 = (B[15] ^= Bx[15]);
    // Each pass does a column round and a row round, so stepping by 2 gives four passes for the 8
    // rounds.
    for (int round = 0; round < 8; round += 2) {
        // Column round.
        QuarterRound(x00, x04, x08, x12);
        QuarterRound(x05, x09, x13, x01);
        QuarterRound(x10, x14, x02, x06);
        QuarterRound(x15, x03, x07, x11);
        // Row round.
        QuarterRound(x00, x01, x02, x03);
        QuarterRound(x05, x06, x07, x04);
        QuarterRound(x10, x11, x08, x09);
        QuarterRound(x15, x12, x13, x14);
    }
    // Adding the input back keeps the permutation from being run backwards from its output.
    B[0] += x00; B[1] += x01; B[2] += x02; B[3] += x03;
    B[4] += x04; B[5] += x05; B[6] += x06; B[7] += x07;
    B[8] += x08; B[9] += x09; B[10] += x10; B[11] += x11;
    B[12] += x12; B[13] += x13; B[14] += x14; B[15] += x15;
}

void scrypt_1024_1_1_256_sp(const char* input, char* output, char* scratchpad)
{
    const auto* header = reinterpret_cast<const unsigned char*>(input);
    unsigned char B[MIX_BLOCK_BYTES];
    // The header is both password and salt, and the 128 output bytes are four PBKDF2 blocks.
    PBKDF2_SHA256(header, HEADER_BYTES, header, HEADER_BYTES, B, sizeof(B));

    uint32_t X[32];
    for (std::size_t k = 0; k < 32; ++k)
        X[k] = ReadLE32(&B[4 * k]);

    const auto base = reinterpret_cast<std::uintptr_t>(scratchpad);
    // Adding 63 and clearing the low six bits rounds up to a multiple of 64: 100 becomes 163 and
    // then 128, while 128 stays 128. The shift is at most 63 bytes, which the scratchpad size
    // allows for.
    const std::uintptr_t aligned = (base + 63) & ~std::uintptr_t{63};
    unsigned char* V = reinterpret_cast<unsigned char*>(scratchpad) + (aligned - base);
    scrypt_romix_1024_1<xor_salsa8>(X, V);

    for (std::size_t k = 0; k < 32; ++k)
        WriteLE32(&B[4 * k], X[k]);
    // The mixed block is now the salt, with the header again as password. The 32 bytes asked for
    // are a single PBKDF2 block.
    PBKDF2_SHA256(header, HEADER_BYTES, B, sizeof(B),
                  reinterpret_cast<unsigned char*>(output), SHA256_BYTES);
}

void scrypt_1024_1_1_256(const char* input, char* output)
{
    // The buffer needs no alignment of its own, since the called function rounds the address up. A
    // thread with a small stack should supply its own memory through the _sp form.
    char scratchpad[SCRYPT_SCRATCHPAD_SIZE];
    scrypt_1024_1_1_256_sp(input, output, scratchpad);
}
