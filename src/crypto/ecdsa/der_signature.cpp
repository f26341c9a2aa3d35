/*
 * Splits an encoded signature into its two integers without copying: the outer header fixes a
 * limit, two INTEGER elements are read up to it, and the length form decides what must follow
 * them, so r and s are views that last only as long as the caller's buffer.
 */
#include "crypto/ecdsa/der_signature.h"

#include "crypto/ecdsa/der.h"

namespace ecdsa {

namespace {

bool ReadInteger(const unsigned char*& p, const unsigned char* end, std::span<const unsigned char>& out)
{
    const unsigned char* content;
    size_t n;
    if (!der::ReadElement(p, end, der::CLASS_UNIVERSAL, false, der::TAG_INTEGER, content, n))
        return false;
    der::StripLeadingZeros(content, n);
    out = std::span<const unsigned char>(content, n);
    return true;
}

} // namespace

bool ParseSignatureLax(std::span<const unsigned char> sig, std::span<const unsigned char>& r,
                       std::span<const unsigned char>& s)
{
    const unsigned char* p = sig.data();
    const unsigned char* const end = sig.data() + sig.size();
    der::Header h;
    if (!der::ReadHeader(p, end, h) || h.nClass != der::CLASS_UNIVERSAL || !h.fConstructed ||
        h.nTag != der::TAG_SEQUENCE)
        return false;
    // The fields are read within the SEQUENCE's content, or up to the end of
    // the input for the indefinite form.
    const unsigned char* const seqEnd = h.fIndefinite ? end : p + h.nLen;
    // Locals take both results first, so the caller's r and s stay untouched on every failing
    // path.
    std::span<const unsigned char> rr, ss;
    if (!ReadInteger(p, seqEnd, rr) || !ReadInteger(p, seqEnd, ss))
        return false;
    if (h.fIndefinite) {
        // The size test must come first, since p may already be at the end of the input.
        if (seqEnd - p < 2 || p[0] != 0 || p[1] != 0)
            return false;
    } else if (p != seqEnd) {
        return false;
    }
    r = rr;
    s = ss;
    return true;
}

} // namespace ecdsa
