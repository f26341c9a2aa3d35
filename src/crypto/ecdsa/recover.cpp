/*
 * Finds the public key behind a signature by rebuilding the point R from r and the recovery id,
 * then solving the signature equation for the key. FindRecoveryId goes the other way for a known
 * key, trying the ids in turn.
 */
#include "crypto/ecdsa/recover.h"

#include "crypto/ecdsa/secp256k1.h"

namespace ecdsa {

int RecoverPubKey(const BIGNUM* r, const BIGNUM* s, const unsigned char* digest32, int nRecId, bool fCheck,
                  EC_POINT* Q)
{
    if (r == nullptr || s == nullptr || digest32 == nullptr || Q == nullptr || nRecId < 0 || nRecId > 3)
        return 0;
    if (!IsValidScalar(r) || !IsValidScalar(s))
        return 0;
    const EC_GROUP* group = Group();
    const BIGNUM* order = Order();
    BnCtxPtr ctx(BN_CTX_new());
    if (!ctx)
        return -1;
    BN_CTX_start(ctx.get());
    // Ends the context frame on every return. Being declared after ctx, it is destroyed first,
    // while the context still exists.
    struct CtxEnd {
        BN_CTX* c;
        ~CtxEnd() { BN_CTX_end(c); }
    } ctxEnd{ctx.get()};
    BIGNUM* x = BN_CTX_get(ctx.get());
    BIGNUM* field = BN_CTX_get(ctx.get());
    BIGNUM* e = BN_CTX_get(ctx.get());
    BIGNUM* rInv = BN_CTX_get(ctx.get());
    BIGNUM* u1 = BN_CTX_get(ctx.get());
    BIGNUM* u2 = BN_CTX_get(ctx.get());
    BIGNUM* zero = BN_CTX_get(ctx.get());
    // Once one BN_CTX_get fails, the later ones fail too, so testing the last covers them all.
    if (zero == nullptr)
        return -1;

    // x = r + (id / 2) * n, which must be a field element.
    if (!BN_copy(x, r))
        return -1;
    // r is x(R) reduced mod n, so ids 2 and 3 cover an x of n or more. Id 3 gives 3 / 2 = 1,
    // adding n, and 3 % 2 = 1, an odd y.
    if (nRecId / 2 != 0 && !BN_add(x, x, order))
        return -1;
    if (!BN_bin2bn(SECP256K1_P, 32, field))
        return -1;
    if (BN_cmp(x, field) >= 0)
        return 0;

    PointPtr R(EC_POINT_new(group));
    PointPtr result(EC_POINT_new(group));
    if (!R || !result)
        return -1;
    if (EC_POINT_set_compressed_coordinates(group, R.get(), x, nRecId % 2, ctx.get()) != 1)
        return 0; // no point with that x
    if (fCheck) {
        PointPtr O(EC_POINT_new(group));
        if (!O || EC_POINT_mul(group, O.get(), nullptr, R.get(), order, ctx.get()) != 1)
            return -1;
        if (EC_POINT_is_at_infinity(group, O.get()) != 1)
            return 0;
    }

    // Q = r^-1 (s R - e G) = (-e r^-1) G + (s r^-1) R
    if (!BN_bin2bn(digest32, 32, e))
        return -1;
    // Negates e mod n; the subtraction also reduces a digest that is n or larger.
    BN_zero(zero);
    if (!BN_mod_sub(e, zero, e, order, ctx.get()))
        return -1;
    if (!BN_mod_inverse(rInv, r, order, ctx.get()))
        return -1;
    if (!BN_mod_mul(u1, e, rInv, order, ctx.get()) || !BN_mod_mul(u2, s, rInv, order, ctx.get()))
        return -1;
    if (EC_POINT_mul(group, result.get(), u1, R.get(), u2, ctx.get()) != 1)
        return -1;
    if (EC_POINT_is_at_infinity(group, result.get()) == 1)
        return 0;
    if (EC_POINT_copy(Q, result.get()) != 1)
        return -2;
    return 1;
}

int FindRecoveryId(const BIGNUM* r, const BIGNUM* s, const unsigned char* digest32, const EC_POINT* Q)
{
    PointPtr candidate(EC_POINT_new(Group()));
    if (!candidate)
        return -1;
    for (int i = 0; i < 4; i++) {
        // The result is tested first, because candidate holds no key for this id unless it is 1.
        if (RecoverPubKey(r, s, digest32, i, true, candidate.get()) == 1 &&
            EC_POINT_cmp(Group(), candidate.get(), Q, nullptr) == 0)
            return i;
    }
    return -1;
}

} // namespace ecdsa
