// One SHA-256 compression from a chosen state (mining/work.h). OpenSSL 3
// keeps its single-block transform only among the deprecated low-level
// calls; it is the one such call here, kept to this file.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "mining/work.h"

#include <openssl/sha.h>

namespace {

uint32_t ReadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteLE32(unsigned char* p, uint32_t n)
{
    p[0] = static_cast<unsigned char>(n);
    p[1] = static_cast<unsigned char>(n >> 8);
    p[2] = static_cast<unsigned char>(n >> 16);
    p[3] = static_cast<unsigned char>(n >> 24);
}

} // namespace

void SHA256Transform(unsigned char* pstate, const unsigned char* pinput, const unsigned char* pinit)
{
    SHA256_CTX ctx;
    SHA256_Init(&ctx);
    for (int i = 0; i < 8; i++)
        ctx.h[i] = ReadLE32(pinit + 4 * i);

    unsigned char block[64];
    for (int i = 0; i < 64; i += 4) {
        block[i] = pinput[i + 3];
        block[i + 1] = pinput[i + 2];
        block[i + 2] = pinput[i + 1];
        block[i + 3] = pinput[i];
    }
    SHA256_Transform(&ctx, block);

    for (int i = 0; i < 8; i++)
        WriteLE32(pstate + 4 * i, ctx.h[i]);
}
