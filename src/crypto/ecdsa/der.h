// A reader of BER/DER element headers (identifier and length) with the
// leniency of the ASN.1 decoder of OpenSSL 1.0, whose acceptance decides which
// signatures the network has taken as valid:
//  - tag numbers in the low form or in the multi-byte high form (also with
//    redundant leading 0x80 continuation bytes);
//  - lengths in the short form, or the long form with 1 to 8 length bytes,
//    leading zero bytes allowed (non-minimal);
//  - the indefinite length (0x80) for constructed elements only.
// A definite length must fit in what remains of the input. Never reads
// outside [p, end).
#ifndef LUMORA_CRYPTO_ECDSA_DER_H
#define LUMORA_CRYPTO_ECDSA_DER_H

#include <cstddef>
#include <cstdint>

namespace ecdsa::der {

enum : unsigned {
    CLASS_UNIVERSAL = 0,
    CLASS_CONTEXT = 2,
    TAG_INTEGER = 2,
    TAG_BIT_STRING = 3,
    TAG_OCTET_STRING = 4,
    TAG_OID = 6,
    TAG_SEQUENCE = 16,
};

struct Header {
    unsigned nClass = 0;   // 0 universal, 1 application, 2 context, 3 private
    bool fConstructed = false;
    uint32_t nTag = 0;
    bool fIndefinite = false;
    size_t nLen = 0;       // content length; 0 when fIndefinite
};

// Reads one header at p. On success advances p to the first content byte and
// returns true; on failure returns false and leaves p unchanged.
bool ReadHeader(const unsigned char*& p, const unsigned char* end, Header& h);

// Reads one definite-length element of the given class, tag and form at p and
// hands back its content [content, content + nContent); advances p past it.
// Returns false (p unchanged) for any other element.
bool ReadElement(const unsigned char*& p, const unsigned char* end, unsigned nClass, bool fConstructed,
                 uint32_t nTag, const unsigned char*& content, size_t& nContent);

// Skips leading zero bytes of a big-endian magnitude.
void StripLeadingZeros(const unsigned char*& p, size_t& n);

} // namespace ecdsa::der

#endif // LUMORA_CRYPTO_ECDSA_DER_H
