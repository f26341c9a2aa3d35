/*
 * Moves raw bytes for the serializers, through a memory buffer or a C FILE. In the buffer,
 * consuming data advances nReadPos instead of shifting vch, so the unread bytes run from nReadPos
 * to the end of vch. Short transfers in both classes go through setstate, which throws only if
 * exceptmask covers a recorded bit; a null file throws regardless of the mask.
 */
#include "serialize/streams.h"

//
// CDataStream
//

CDataStream::iterator CDataStream::insert(iterator it, const char* first, const char* last)
{
    assert(last >= first);
    const size_t n = static_cast<size_t>(last - first);
    // Prepending reuses space already read: with nReadPos 10 and n 4, the bytes land at 6..9 and
    // nothing shifts.
    if (it == begin() && n <= nReadPos) {
        nReadPos -= static_cast<uint32_t>(n);
        if (n != 0)
            std::memcpy(&vch[nReadPos], first, n);
        return begin();
    }
    return vch.insert(it, first, last);
}

CDataStream::iterator CDataStream::erase(iterator it)
{
    if (it == begin()) {
        if (static_cast<size_t>(++nReadPos) >= vch.size()) {
            clear();
            return vch.begin();
        }
        return begin();
    }
    return vch.erase(it);
}

CDataStream::iterator CDataStream::erase(iterator first, iterator last)
{
    if (first == begin()) {
        if (last == vch.end()) {
            clear();
            return vch.begin();
        }
        // The skipped bytes stay in vch until Compact() or a full drain.
        nReadPos = static_cast<uint32_t>(last - vch.begin());
        return last;
    }
    return vch.erase(first, last);
}

void CDataStream::Compact()
{
    vch.erase(vch.begin(), vch.begin() + nReadPos);
    nReadPos = 0;
}

void CDataStream::setstate(short bits, const char* psz)
{
    state |= bits;
    // Tests the accumulated state, so a bit left by an earlier failure can throw too.
    if (state & exceptmask)
        throw std::ios_base::failure(psz);
}

void CDataStream::read(char* pch, size_t nSize)
{
    const size_t nRemain = vch.size() - nReadPos;
    if (nSize < nRemain) {
        if (nSize != 0)
            std::memcpy(pch, &vch[nReadPos], nSize);
        nReadPos += static_cast<uint32_t>(nSize);
        return;
    }
    if (nSize == nRemain) {
        if (nSize != 0)
            std::memcpy(pch, &vch[nReadPos], nSize);
        clear();
        return;
    }
    // Left emptied whether or not the failure throws.
    std::memset(pch, 0, nSize);
    // Asking for 8 bytes with 3 left yields those 3 followed by five zeros.
    if (nRemain != 0)
        std::memcpy(pch, &vch[nReadPos], nRemain);
    clear();
    setstate(STREAM_FAILBIT, "CDataStream::read() : end of data");
}

void CDataStream::ignore(size_t nSize)
{
    const size_t nRemain = vch.size() - nReadPos;
    if (nSize < nRemain) {
        nReadPos += static_cast<uint32_t>(nSize);
        return;
    }
    clear();
    if (nSize > nRemain)
        setstate(STREAM_FAILBIT, "CDataStream::ignore() : end of data");
}

//
// CAutoFile
//

bool CAutoFile::fclose()
{
    bool fOk = true;
    // Standard streams are only detached, never closed.
    if (file != nullptr && file != stdin && file != stdout && file != stderr)
        fOk = ::fclose(file) == 0;
    file = nullptr;
    return fOk;
}

void CAutoFile::setstate(short bits, const char* psz)
{
    state |= bits;
    if (state & exceptmask)
        throw std::ios_base::failure(psz);
}

void CAutoFile::read(char* pch, size_t nSize)
{
    if (file == nullptr)
        throw std::ios_base::failure("CAutoFile::read : file handle is NULL");
    if (fread(pch, 1, nSize, file) != nSize)
        setstate(STREAM_FAILBIT, feof(file) ? "CAutoFile::read : end of file" : "CAutoFile::read : fread failed");
}

void CAutoFile::write(const char* pch, size_t nSize)
{
    if (file == nullptr)
        throw std::ios_base::failure("CAutoFile::write : file handle is NULL");
    // fwrite may only buffer, so a full disk can first show up in the result of fclose().
    if (fwrite(pch, 1, nSize, file) != nSize)
        setstate(STREAM_FAILBIT, "CAutoFile::write : write failed");
}
