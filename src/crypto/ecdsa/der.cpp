/*
 * Reads tag-length-value elements from a byte range, moving the caller's pointer past what was
 * read. ReadHeader decodes the tag and length, and ReadElement builds on it to accept just the
 * expected kind of element with a definite length. Both advance a local pointer and store it back
 * on success, so a failed read leaves pIn where it was.
 */
#include "crypto/ecdsa/der.h"

#include <climits>

namespace ecdsa::der {

bool ReadHeader(const unsigned char*& pIn, const unsigned char* end, Header& h)
{
    const unsigned char* p = pIn;
    if (p >= end)
        return false;
    const unsigned char id = *p++;
    // For example, 0x30 gives class 0, constructed, tag 16.
    h.nClass = id >> 6;
    h.fConstructed = (id & 0x20) != 0;
    if ((id & 0x1f) != 0x1f) {
        h.nTag = id & 0x1f;
    } else {
        // High tag number: base-128 digits, the last without the 0x80 bit.
        uint32_t nTag = 0;
        for (;;) {
            if (p >= end)
                return false;
            const unsigned char b = *p++;
            // Checked before the shift, so the tag stays within INT_MAX.
            if (nTag > (INT_MAX >> 7))
                return false;
            nTag = (nTag << 7) | (b & 0x7f);
            if ((b & 0x80) == 0)
                break;
        }
        h.nTag = nTag;
    }

    if (p >= end)
        return false;
    const unsigned char first = *p++;
    h.fIndefinite = false;
    if (first == 0x80) {
        if (!h.fConstructed)
            return false;
        h.fIndefinite = true;
        h.nLen = 0;
    } else if (first & 0x80) {
        const size_t nBytes = first & 0x7f;
        // Eight bytes fill nLen exactly. For example, 82 01 00 reads two length bytes and gives
        // 256, accepted if at least 256 bytes remain.
        if (nBytes > 8 || nBytes > static_cast<size_t>(end - p))
            return false;
        uint64_t nLen = 0;
        for (size_t i = 0; i < nBytes; i++)
            nLen = (nLen << 8) | *p++;
        if (nLen > static_cast<uint64_t>(end - p))
            return false;
        h.nLen = static_cast<size_t>(nLen);
    } else {
        if (first > static_cast<size_t>(end - p))
            return false;
        h.nLen = first;
    }
    pIn = p;
    return true;
}

bool ReadElement(const unsigned char*& pIn, const unsigned char* end, unsigned nClass, bool fConstructed,
                 uint32_t nTag, const unsigned char*& content, size_t& nContent)
{
    const unsigned char* p = pIn;
    Header h;
    if (!ReadHeader(p, end, h) || h.fIndefinite || h.nClass != nClass || h.fConstructed != fConstructed ||
        h.nTag != nTag)
        return false;
    // The content pointer refers into the input buffer; nothing is copied.
    content = p;
    nContent = h.nLen;
    pIn = p + h.nLen;
    return true;
}

void StripLeadingZeros(const unsigned char*& p, size_t& n)
{
    // An all-zero value ends with n at 0.
    while (n > 0 && *p == 0) {
        ++p;
        --n;
    }
}

} // namespace ecdsa::der
