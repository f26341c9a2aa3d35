/*
 * Converts a secp256k1 private key to and from the encoding used in wallet files. Writing joins a
 * fixed prefix, the secret, a fixed middle part and the public key, with the size of the public
 * key alone choosing the template. Reading walks the nested elements with the der functions, each
 * level bounded by the content of its parent, and compares explicit curve parameters by value
 * rather than byte for byte, so padded numbers match too. Neither direction checks that the public
 * key belongs to the secret.
 */
#include "crypto/ecdsa/privkey_der.h"

#include "crypto/ecdsa/der.h"
#include "crypto/ecdsa/secp256k1.h"

#include <cstring>

namespace ecdsa {

namespace {

// The element lengths inside these templates are fixed, so a template fits only a 32-byte secret
// and the one public key size it was made for.
const unsigned char kPrefixUncompressed[9] = {
    0x30, 0x82, 0x01, 0x13, 0x02, 0x01, 0x01, 0x04, 0x20,
};

const unsigned char kMiddleUncompressed[173] = {
    0xa0, 0x81, 0xa5, 0x30, 0x81, 0xa2, 0x02, 0x01, 0x01, 0x30, 0x2c, 0x06, 0x07, 0x2a, 0x86, 0x48,
    0xce, 0x3d, 0x01, 0x01, 0x02, 0x21, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xfe, 0xff, 0xff, 0xfc, 0x2f, 0x30, 0x06, 0x04, 0x01, 0x00, 0x04, 0x01, 0x07, 0x04,
    0x41, 0x04, 0x79, 0xbe, 0x66, 0x7e, 0xf9, 0xdc, 0xbb, 0xac, 0x55, 0xa0, 0x62, 0x95, 0xce, 0x87,
    0x0b, 0x07, 0x02, 0x9b, 0xfc, 0xdb, 0x2d, 0xce, 0x28, 0xd9, 0x59, 0xf2, 0x81, 0x5b, 0x16, 0xf8,
    0x17, 0x98, 0x48, 0x3a, 0xda, 0x77, 0x26, 0xa3, 0xc4, 0x65, 0x5d, 0xa4, 0xfb, 0xfc, 0x0e, 0x11,
    0x08, 0xa8, 0xfd, 0x17, 0xb4, 0x48, 0xa6, 0x85, 0x54, 0x19, 0x9c, 0x47, 0xd0, 0x8f, 0xfb, 0x10,
    0xd4, 0xb8, 0x02, 0x21, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48, 0xa0, 0x3b, 0xbf, 0xd2, 0x5e,
    0x8c, 0xd0, 0x36, 0x41, 0x41, 0x02, 0x01, 0x01, 0xa1, 0x44, 0x03, 0x42, 0x00,
};

const unsigned char kPrefixCompressed[8] = {
    0x30, 0x81, 0xd3, 0x02, 0x01, 0x01, 0x04, 0x20,
};

const unsigned char kMiddleCompressed[141] = {
    0xa0, 0x81, 0x85, 0x30, 0x81, 0x82, 0x02, 0x01, 0x01, 0x30, 0x2c, 0x06, 0x07, 0x2a, 0x86, 0x48,
    0xce, 0x3d, 0x01, 0x01, 0x02, 0x21, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xfe, 0xff, 0xff, 0xfc, 0x2f, 0x30, 0x06, 0x04, 0x01, 0x00, 0x04, 0x01, 0x07, 0x04,
    0x21, 0x02, 0x79, 0xbe, 0x66, 0x7e, 0xf9, 0xdc, 0xbb, 0xac, 0x55, 0xa0, 0x62, 0x95, 0xce, 0x87,
    0x0b, 0x07, 0x02, 0x9b, 0xfc, 0xdb, 0x2d, 0xce, 0x28, 0xd9, 0x59, 0xf2, 0x81, 0x5b, 0x16, 0xf8,
    0x17, 0x98, 0x02, 0x21, 0x00, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
    0xff, 0xff, 0xff, 0xff, 0xfe, 0xba, 0xae, 0xdc, 0xe6, 0xaf, 0x48, 0xa0, 0x3b, 0xbf, 0xd2, 0x5e,
    0x8c, 0xd0, 0x36, 0x41, 0x41, 0x02, 0x01, 0x01, 0xa1, 0x24, 0x03, 0x22, 0x00,
};

// The pieces must meet the published offsets exactly: 9 + 32 + 173 = 214 and 214 + 65 = 279 for
// the uncompressed form, 8 + 32 + 141 = 181 and 181 + 33 = 214 for the compressed one. Resizing a
// table without its offsets stops the build here.
static_assert(sizeof(kPrefixUncompressed) == PRIVKEY_DER_SECRET_OFFSET);
static_assert(sizeof(kPrefixUncompressed) + 32 + sizeof(kMiddleUncompressed) == PRIVKEY_DER_PUBKEY_OFFSET);
static_assert(PRIVKEY_DER_PUBKEY_OFFSET + 65 == PRIVKEY_DER_SIZE);
static_assert(sizeof(kPrefixCompressed) == PRIVKEY_DER_SECRET_OFFSET_COMPRESSED);
static_assert(sizeof(kPrefixCompressed) + 32 + sizeof(kMiddleCompressed) == PRIVKEY_DER_PUBKEY_OFFSET_COMPRESSED);
static_assert(PRIVKEY_DER_PUBKEY_OFFSET_COMPRESSED + 33 == PRIVKEY_DER_SIZE_COMPRESSED);

// DER content of OID 1.2.840.10045.1.1 (prime-field) and 1.3.132.0.10 (secp256k1).
const unsigned char kOidPrimeField[] = {0x2a, 0x86, 0x48, 0xce, 0x3d, 0x01, 0x01};
const unsigned char kOidSecp256k1[] = {0x2b, 0x81, 0x04, 0x00, 0x0a};

using der::CLASS_CONTEXT;
using der::CLASS_UNIVERSAL;

bool Equals(const unsigned char* p, size_t n, const unsigned char* q, size_t m)
{
    // Lengths are compared first, so memcmp never reads past the shorter range; for n == 0 it is
    // skipped, as it must not be given a null pointer even for zero bytes.
    return n == m && (n == 0 || std::memcmp(p, q, n) == 0);
}

// True when the big-endian magnitude [p, p + n) (leading zeros allowed)
// equals the given 32-byte constant.
bool MagnitudeIs(const unsigned char* p, size_t n, const unsigned char* c32)
{
    // DER puts a 00 before a magnitude whose top bit is set, so p and n of the curve normally
    // arrive as 33 bytes. Stripping both sides makes the lengths comparable again.
    der::StripLeadingZeros(p, n);
    const unsigned char* c = c32;
    size_t m = 32;
    der::StripLeadingZeros(c, m);
    return Equals(p, n, c, m);
}

// True when the magnitude [p, p + n) equals v (0 matches the empty content).
bool MagnitudeIsSmall(const unsigned char* p, size_t n, unsigned char v)
{
    // Stripping leaves no bytes of a zero value, so empty content, 00 and 32 zero bytes all match
    // v == 0, while 00 07 shrinks to the single byte 07 and matches v == 7.
    der::StripLeadingZeros(p, n);
    return v == 0 ? n == 0 : (n == 1 && p[0] == v);
}

// G in compressed (Y is even), uncompressed or hybrid form.
bool IsGenerator(const unsigned char* p, size_t n)
{
    // The low bit of the last big-endian byte is the parity of Y. The compressed and hybrid
    // prefixes encode that parity, so a prefix that contradicts it is refused even when the
    // coordinates match.
    const bool fYOdd = (SECP256K1_GY[31] & 1) != 0;
    if (n == 33)
        return p[0] == (fYOdd ? 0x03 : 0x02) && std::memcmp(p + 1, SECP256K1_GX, 32) == 0;
    if (n == 65)
        return (p[0] == 0x04 || p[0] == (fYOdd ? 0x07 : 0x06)) && std::memcmp(p + 1, SECP256K1_GX, 32) == 0 &&
               std::memcmp(p + 33, SECP256K1_GY, 32) == 0;
    return false;
}

// ECParameters of secp256k1 (the content of [0] begins with it).
bool IsSecp256k1Parameters(const unsigned char* p, const unsigned char* end)
{
    const unsigned char* c;
    size_t n;
    // A lone OID is the named-curve form and settles the answer at once. For any other element
    // ReadElement leaves p where it was, so the same bytes can be tried again below as the
    // explicit SEQUENCE.
    if (der::ReadElement(p, end, CLASS_UNIVERSAL, false, der::TAG_OID, c, n))
        return Equals(c, n, kOidSecp256k1, sizeof(kOidSecp256k1));

    const unsigned char* seq;
    size_t nSeq;
    if (!der::ReadElement(p, end, CLASS_UNIVERSAL, true, der::TAG_SEQUENCE, seq, nSeq))
        return false;
    // Each successful read moves q to the next field, so the checks below must stay in the order
    // in which the fields are encoded.
    const unsigned char* q = seq;
    const unsigned char* const qend = seq + nSeq;
    // version 1
    if (!der::ReadElement(q, qend, CLASS_UNIVERSAL, false, der::TAG_INTEGER, c, n) || !MagnitudeIsSmall(c, n, 1))
        return false;
    // fieldID { prime-field, p }
    {
        const unsigned char* f;
        size_t nf;
        if (!der::ReadElement(q, qend, CLASS_UNIVERSAL, true, der::TAG_SEQUENCE, f, nf))
            return false;
        // The end is computed before the reads, because they advance f itself and f + nf would
        // then point too far.
        const unsigned char* const fend = f + nf;
        if (!der::ReadElement(f, fend, CLASS_UNIVERSAL, false, der::TAG_OID, c, n) ||
            !Equals(c, n, kOidPrimeField, sizeof(kOidPrimeField)))
            return false;
        if (!der::ReadElement(f, fend, CLASS_UNIVERSAL, false, der::TAG_INTEGER, c, n) || !MagnitudeIs(c, n, SECP256K1_P))
            return false;
    }
    // curve { a = 0, b = 7, seed OPTIONAL }
    {
        const unsigned char* k;
        size_t nk;
        if (!der::ReadElement(q, qend, CLASS_UNIVERSAL, true, der::TAG_SEQUENCE, k, nk))
            return false;
        const unsigned char* const kend = k + nk;
        // The coefficients are OCTET STRINGs of any width: b may be the single byte 07 or 31 zero
        // bytes followed by 07.
        if (!der::ReadElement(k, kend, CLASS_UNIVERSAL, false, der::TAG_OCTET_STRING, c, n) || !MagnitudeIsSmall(c, n, 0))
            return false;
        if (!der::ReadElement(k, kend, CLASS_UNIVERSAL, false, der::TAG_OCTET_STRING, c, n) || !MagnitudeIsSmall(c, n, 7))
            return false;
        // Content left after b may only be a BIT STRING, the seed. Its value is not compared,
        // since it does not change the curve, and the next test refuses anything that follows it.
        if (k != kend && !der::ReadElement(k, kend, CLASS_UNIVERSAL, false, der::TAG_BIT_STRING, c, n))
            return false;
        if (k != kend)
            return false;
    }
    // base G, order n, cofactor 1 OPTIONAL
    if (!der::ReadElement(q, qend, CLASS_UNIVERSAL, false, der::TAG_OCTET_STRING, c, n) || !IsGenerator(c, n))
        return false;
    if (!der::ReadElement(q, qend, CLASS_UNIVERSAL, false, der::TAG_INTEGER, c, n) || !MagnitudeIs(c, n, SECP256K1_N))
        return false;
    // When the cofactor is absent, q already equals qend and this check is skipped; when present
    // it must be 1.
    if (q != qend &&
        (!der::ReadElement(q, qend, CLASS_UNIVERSAL, false, der::TAG_INTEGER, c, n) || !MagnitudeIsSmall(c, n, 1)))
        return false;
    return q == qend;
}

} // namespace

bool WritePrivKeyDer(std::span<const unsigned char> secret, std::span<const unsigned char> pub, SecureBytes& out)
{
    // Clearing comes before the size checks so that a refused call leaves no earlier key in out.
    // For the same reason secret and pub must not be views into out.
    out.clear();
    if (secret.size() != 32 || (pub.size() != 33 && pub.size() != 65))
        return false;
    const bool fCompressed = pub.size() == 33;
    const unsigned char* prefix = fCompressed ? kPrefixCompressed : kPrefixUncompressed;
    const size_t nPrefix = fCompressed ? sizeof(kPrefixCompressed) : sizeof(kPrefixUncompressed);
    const unsigned char* middle = fCompressed ? kMiddleCompressed : kMiddleUncompressed;
    const size_t nMiddle = fCompressed ? sizeof(kMiddleCompressed) : sizeof(kMiddleUncompressed);
    // Reserving the final size up front keeps the four inserts from reallocating, so the secret is
    // not copied from one buffer to another as out grows.
    out.reserve(fCompressed ? PRIVKEY_DER_SIZE_COMPRESSED : PRIVKEY_DER_SIZE);
    out.insert(out.end(), prefix, prefix + nPrefix);
    out.insert(out.end(), secret.begin(), secret.end());
    out.insert(out.end(), middle, middle + nMiddle);
    out.insert(out.end(), pub.begin(), pub.end());
    return true;
}

// Reads the mandatory version and secret first, then uses q != qend to tell whether optional parts
// remain. The fields of out are filled along the way, so a late failure can leave a secret in it.
bool ParsePrivKeyDer(std::span<const unsigned char> derIn, PrivKeyDerFields& out)
{
    const unsigned char* p = derIn.data();
    const unsigned char* const end = derIn.data() + derIn.size();
    const unsigned char* seq;
    size_t nSeq;
    if (!der::ReadElement(p, end, CLASS_UNIVERSAL, true, der::TAG_SEQUENCE, seq, nSeq))
        return false;
    const unsigned char* q = seq;
    const unsigned char* const qend = seq + nSeq;
    const unsigned char* c;
    size_t n;
    if (!der::ReadElement(q, qend, CLASS_UNIVERSAL, false, der::TAG_INTEGER, c, n) || !MagnitudeIsSmall(c, n, 1))
        return false;
    if (!der::ReadElement(q, qend, CLASS_UNIVERSAL, false, der::TAG_OCTET_STRING, c, n))
        return false;
    der::StripLeadingZeros(c, n);
    // This bound also keeps 32 - n below from wrapping around. A 33-byte field with a leading 00
    // has been stripped to 32 bytes by now and passes.
    if (n > 32)
        return false;
    // Filling with zeros first supplies the left padding: a 31-byte secret is copied to offset 32
    // - 31 = 1 and byte 0 stays zero. An all-zero secret gives 32 zero bytes and is not refused
    // here.
    out.secret.assign(32, 0);
    if (n != 0)
        std::memcpy(out.secret.data() + (32 - n), c, n);

    // Without this, a reused out would keep the public key of an earlier parse when the input has
    // none.
    out.pub.clear();
    const unsigned char* e;
    size_t ne;
    // If the next element is not [0], the read fails without moving q, and the block below then
    // requires it to be [1].
    if (q != qend && der::ReadElement(q, qend, CLASS_CONTEXT, true, 0, e, ne)) {
        if (!IsSecp256k1Parameters(e, e + ne))
            return false;
    }
    if (q != qend) {
        if (!der::ReadElement(q, qend, CLASS_CONTEXT, true, 1, e, ne))
            return false;
        // [1] holds one BIT STRING: a zero unused-bits byte, then the point.
        const unsigned char* b = e;
        // The BIT STRING must fill [1] completely, and n < 2 is tested before c[0] is read. A
        // 65-byte point arrives with n = 66, of which 65 bytes are kept; whether they form a valid
        // point is not examined.
        if (!der::ReadElement(b, e + ne, CLASS_UNIVERSAL, false, der::TAG_BIT_STRING, c, n) || b != e + ne ||
            n < 2 || c[0] != 0)
            return false;
        out.pub.assign(c + 1, c + n);
    }
    return q == qend;
}

} // namespace ecdsa
