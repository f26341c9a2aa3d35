// Public-key recovery from an ECDSA signature (SEC 1 version 2, section
// 4.1.6) on secp256k1: the routine behind compact signatures.
#ifndef LUMORA_CRYPTO_ECDSA_RECOVER_H
#define LUMORA_CRYPTO_ECDSA_RECOVER_H

#include <openssl/bn.h>
#include <openssl/ec.h>

namespace ecdsa {

// Recovers into Q (a point of Group()) the public key for which (r, s) is a
// signature of the 32-byte digest, choosing candidate R by recovery id
// nRecId (0..3): x(R) = r + (nRecId / 2) * n and the parity of y(R) is
// nRecId % 2. When fCheck, R must also satisfy n * R = infinity (always so on
// this curve, whose cofactor is 1).
//
// Returns 1 on success; 0 when the inputs admit no key (r or s outside
// [1, n-1], an id outside 0..3, x(R) >= p, no curve point at x(R), or a
// recovered point at infinity); a negative value on a library failure
// (allocation or arithmetic). Q is written only on success.
int RecoverPubKey(const BIGNUM* r, const BIGNUM* s, const unsigned char* digest32, int nRecId, bool fCheck,
                  EC_POINT* Q);

// The first recovery id (0..3) whose recovery with the check gives Q, or -1.
int FindRecoveryId(const BIGNUM* r, const BIGNUM* s, const unsigned char* digest32, const EC_POINT* Q);

} // namespace ecdsa

#endif // LUMORA_CRYPTO_ECDSA_RECOVER_H
