// ECDSA signatures in their DER form.
//
// Reading is deliberately tolerant: it accepts what OpenSSL 1.0's
// d2i_ECDSA_SIG accepted, because blocks already hold such signatures and a
// node that refused one would leave the network. Beyond strict DER that is:
//  - the header leniency of der.h (long-form and non-minimal lengths, high-form
//    tags, an indefinite-length SEQUENCE closed by 00 00);
//  - integers with redundant leading zero bytes, or empty;
//  - integers whose first content bit is set (negative in DER): their content
//    is taken as an unsigned big-endian magnitude. OpenSSL 1.0 decoded the
//    two fields as its BIGNUM ASN.1 type, whose content decoder was
//    BN_bin2bn of the bytes, so no sign was ever applied; the signature check
//    then judged the magnitude (ECDSA_do_verify refuses 0 and values >= n);
//  - any bytes after the SEQUENCE (ignored).
// Still refused: other tags, a constructed INTEGER, bytes between the second
// INTEGER and the end of a definite-length SEQUENCE, a missing end-of-contents
// for an indefinite one, and any length that runs past the input.
//
// Writing is strict DER (i2d_ECDSA_SIG), done by the signer.
#ifndef LUMORA_CRYPTO_ECDSA_DER_SIGNATURE_H
#define LUMORA_CRYPTO_ECDSA_DER_SIGNATURE_H

#include <cstddef>
#include <span>

namespace ecdsa {

// On success r and s point into sig: the content bytes of the two integers,
// leading zero bytes stripped (so each may be empty for a zero value).
// Never reads outside sig; never fails other than by returning false.
bool ParseSignatureLax(std::span<const unsigned char> sig, std::span<const unsigned char>& r,
                       std::span<const unsigned char>& s);

} // namespace ecdsa

#endif // LUMORA_CRYPTO_ECDSA_DER_SIGNATURE_H
