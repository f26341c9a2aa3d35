// The curve secp256k1 as this program uses it: its constants in byte form,
// one process-wide OpenSSL group, and the point operations shared by the key,
// the private-key form and public-key recovery.
//
// Only the current (non-deprecated) EC_GROUP / EC_POINT / BIGNUM interfaces
// are used here. All functions are thread-safe; the group is created on first
// use, never modified and never freed.
#ifndef LUMORA_ECDSA_SECP256K1_H
#define LUMORA_ECDSA_SECP256K1_H

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace ecdsa {

// Big-endian 32-byte constants: field prime p, group order n, generator G.
extern const unsigned char SECP256K1_P[32];
extern const unsigned char SECP256K1_N[32];
extern const unsigned char SECP256K1_GX[32];
extern const unsigned char SECP256K1_GY[32];

// The shared group (NID_secp256k1). Throws std::runtime_error when OpenSSL
// cannot create it (never with a working library).
const EC_GROUP* Group();
// The group order n; owned by the group.
const BIGNUM* Order();

struct BnDeleter {
    void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
struct BnCtxDeleter {
    void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
struct PointDeleter {
    void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxDeleter>;
using PointPtr = std::unique_ptr<EC_POINT, PointDeleter>;

// True when 1 <= d < n.
bool IsValidScalar(const BIGNUM* d);

// out = d x G. Returns false on a library failure. out must belong to Group().
bool MultiplyGenerator(const BIGNUM* d, EC_POINT* out, BN_CTX* ctx);

// SEC 1 octet form of a point: 33 bytes when fCompressed, else 65; an empty
// vector on failure (the point at infinity encodes as the single byte 00).
std::vector<unsigned char> EncodePoint(const EC_POINT* point, bool fCompressed, BN_CTX* ctx);

// Decodes a SEC 1 point (compressed, uncompressed, hybrid, or 00 for the
// point at infinity, as OpenSSL accepts them). Null on bad input.
PointPtr DecodePoint(const unsigned char* p, size_t n, BN_CTX* ctx);

} // namespace ecdsa

#endif // LUMORA_ECDSA_SECP256K1_H
