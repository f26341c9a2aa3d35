// The DER private-key form kept in wallet files.
//
// Written form (the one older OpenSSL releases wrote; wallet files hold it,
// so its bytes must not change): SEC 1 ECPrivateKey with explicit curve
// parameters,
//
//   SEQUENCE {
//     INTEGER 1
//     OCTET STRING (32)  secret, big-endian, left-padded with zeros
//     [0] SEQUENCE {                           -- ECParameters
//       INTEGER 1
//       SEQUENCE { OID prime-field, INTEGER p }
//       SEQUENCE { OCTET STRING 00, OCTET STRING 07 }   -- a, b
//       OCTET STRING  G in the key's point form (04|X|Y or 02|X)
//       INTEGER n
//       INTEGER 1                                        -- cofactor
//     }
//     [1] BIT STRING  public key in the key's point form
//   }
//
// 279 bytes for an uncompressed key, 214 for a compressed one. The bytes come
// from two fixed templates (privkey_der.cpp) with the secret and the public
// key spliced in at fixed offsets.
//
// Reading accepts that form, also with the secret written in fewer than 32
// bytes (older writers dropped leading zero bytes), with a and b padded to
// 32 bytes, G in any point form, an optional curve seed, an optional
// cofactor, the named-curve form (OID secp256k1 in [0]) or no parameters, and
// with or without the public key. Parameters of any other curve are refused.
#ifndef LUMORA_CRYPTO_ECDSA_PRIVKEY_DER_H
#define LUMORA_CRYPTO_ECDSA_PRIVKEY_DER_H

#include "crypto/secure_allocator.h"

#include <cstddef>
#include <span>
#include <vector>

namespace ecdsa {

constexpr size_t PRIVKEY_DER_SIZE = 279;
constexpr size_t PRIVKEY_DER_SIZE_COMPRESSED = 214;
// Offsets of the spliced fields in the written form.
constexpr size_t PRIVKEY_DER_SECRET_OFFSET = 9;
constexpr size_t PRIVKEY_DER_PUBKEY_OFFSET = 214;
constexpr size_t PRIVKEY_DER_SECRET_OFFSET_COMPRESSED = 8;
constexpr size_t PRIVKEY_DER_PUBKEY_OFFSET_COMPRESSED = 181;

// Writes the form for a 32-byte secret and its public key (33 bytes: the
// compressed template, 65 bytes: the uncompressed one). Returns false, out
// empty, for other sizes. The caller guarantees that pub belongs to secret.
bool WritePrivKeyDer(std::span<const unsigned char> secret, std::span<const unsigned char> pub, SecureBytes& out);

struct PrivKeyDerFields {
    SecureBytes secret;             // 32 bytes, big-endian (range not checked)
    std::vector<unsigned char> pub; // the public key bytes as stored; empty when absent
};

// Reads the fields of a private-key form (see above). Bytes after the outer
// SEQUENCE are ignored. Returns false for anything else; out is then
// unspecified (its secret storage is still wiped on release).
bool ParsePrivKeyDer(std::span<const unsigned char> der, PrivKeyDerFields& out);

} // namespace ecdsa

#endif // LUMORA_CRYPTO_ECDSA_PRIVKEY_DER_H
