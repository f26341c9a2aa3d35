// The in-memory stream CDataStream and the file stream CAutoFile. Both carry
// type flags and a version that the serializers consult (serialize/serialize.h).
//
// State bits are the standard stream values (bad 1, eof 2, fail 4); these
// classes set only fail. The exception mask starts as bad|fail, so a failure
// throws std::ios_base::failure at once, carrying its fixed message. Neither
// class locks: one thread uses a stream at a time.
#ifndef LUMORA_SERIALIZE_STREAMS_H
#define LUMORA_SERIALIZE_STREAMS_H

#include "serialize/allocators.h"
#include "serialize/serialize.h"

#include <cassert>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ios>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

static_assert(std::ios_base::badbit == 1 && std::ios_base::eofbit == 2 && std::ios_base::failbit == 4,
              "stream state values differ from the ones the stored state uses");

static constexpr short STREAM_FAILBIT = 4;
static constexpr short STREAM_DEFAULT_EXCEPTMASK = 5; // bad | fail

// Growable byte buffer with a read offset. The unread data is the buffer from
// the read offset to its end; begin()/end()/size() and operator[] address the
// unread data only. Released buffer storage is wiped.
//
// A read that consumes the last unread byte empties the buffer (offset 0).
// A read past the end fails with "CDataStream::read() : end of data": the
// destination is zero-filled, the bytes that remained are copied to its start
// and the stream is emptied; then the failure is raised (it throws unless the
// exception mask lets it pass).
class CDataStream
{
public:
    using vector_type = std::vector<char, zero_after_free_allocator<char>>;
    using size_type = vector_type::size_type;
    using difference_type = vector_type::difference_type;
    using value_type = vector_type::value_type;
    using reference = vector_type::reference;
    using const_reference = vector_type::const_reference;
    using iterator = vector_type::iterator;
    using const_iterator = vector_type::const_iterator;

    CDataStream(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}

    // The buffer is a copy of the byte range [first, last).
    template <std::contiguous_iterator It>
        requires SerialByte<std::iter_value_t<It>>
    CDataStream(It first, It last, int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn)
    {
        assert(last >= first);
        const char* p = reinterpret_cast<const char*>(std::to_address(first));
        CopyIn(0, p, static_cast<size_t>(last - first));
    }
    template <typename T, typename A>
        requires SerialByte<T>
    CDataStream(const std::vector<T, A>& v, int nTypeIn, int nVersionIn)
        : CDataStream(v.data(), v.data() + v.size(), nTypeIn, nVersionIn) {}

    // The unread data.
    std::string str() const { return std::string(begin(), end()); }
    iterator begin() { return vch.begin() + nReadPos; }
    const_iterator begin() const { return vch.begin() + nReadPos; }
    iterator end() { return vch.end(); }
    const_iterator end() const { return vch.end(); }
    size_type size() const { return vch.size() - nReadPos; }
    bool empty() const { return vch.size() == nReadPos; }
    reference operator[](size_type pos) { return vch[pos + nReadPos]; }
    const_reference operator[](size_type pos) const { return vch[pos + nReadPos]; }
    void resize(size_type n, value_type c = 0) { vch.resize(n + nReadPos, c); }
    void reserve(size_type n) { vch.reserve(n + nReadPos); }
    void clear()
    {
        vch.clear();
        nReadPos = 0;
    }

    // Inserting at begin() a range no longer than the read offset reuses the
    // consumed space in front of it (the offset moves back, nothing else
    // moves); any other insertion is an ordinary one. Requires last >= first.
    iterator insert(iterator it, const char* first, const char* last);
    template <typename It>
        requires(!std::is_same_v<It, const char*>)
    iterator insert(iterator it, It first, It last)
    {
        assert(last >= first);
        if (first == last)
            return it;
        const char* p = reinterpret_cast<const char*>(&*first);
        return insert(it, p, p + (last - first));
    }

    // Erasing from begin() moves the read offset; erasing up to end() empties
    // the buffer. Other erasures are ordinary ones.
    iterator erase(iterator it);
    iterator erase(iterator first, iterator last);

    // Drops the consumed bytes; the read offset becomes 0.
    void Compact();

    short rdstate() const { return state; }
    short exceptions() const { return exceptmask; }
    void exceptions(short mask) { exceptmask = mask & 7; }
    // ORs bits into the state; throws std::ios_base::failure(psz) when the
    // state then has a bit of the exception mask.
    void setstate(short bits, const char* psz);

    int GetType() const { return nType; }
    void SetType(int n) { nType = n; }
    int GetVersion() const { return nVersion; }
    void SetVersion(int n) { nVersion = n; }

    void read(char* pch, size_t nSize);
    void ignore(size_t nSize);
    void write(const char* pch, size_t nSize)
    {
        if (nSize != 0)
            CopyIn(vch.size(), pch, nSize);
    }

    // The whole buffer, consumed bytes included, raw without a length (the
    // form of a CDataStream written into a file).
    template <typename Stream>
    void Serialize(Stream& s, int, int) const
    {
        if (!vch.empty())
            s.write(vch.data(), vch.size());
    }

    template <typename T>
    CDataStream& operator<<(const T& obj)
    {
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T>
    CDataStream& operator>>(T& obj)
    {
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }

private:
    // Sets the buffer's size to nAt + nSize with the bytes at nAt copied from
    // pch. A block copy: the buffer's allocator keeps vector's own range
    // copies element by element.
    void CopyIn(size_t nAt, const char* pch, size_t nSize)
    {
        vch.resize(nAt + nSize);
        if (nSize != 0)
            std::memcpy(vch.data() + nAt, pch, nSize);
    }

    vector_type vch;
    uint32_t nReadPos = 0;
    short state = 0;
    short exceptmask = STREAM_DEFAULT_EXCEPTMASK;
    int nType;
    int nVersion;
};

// Stream over a stdio FILE it owns: the handle is closed on destruction and on
// fclose(), unless it is null or stdin/stdout/stderr. Reads and writes go to
// the file's current position. Operations on a null handle throw directly,
// whatever the exception mask; short reads and writes go through setstate.
class CAutoFile
{
public:
    CAutoFile(FILE* filenew, int nTypeIn, int nVersionIn)
        : file(filenew), nType(nTypeIn), nVersion(nVersionIn) {}
    ~CAutoFile() { fclose(); }
    CAutoFile(const CAutoFile&) = delete;
    CAutoFile& operator=(const CAutoFile&) = delete;

    // Closes an owned handle and sets it to null. False when closing reported
    // an error (buffered data may not have reached the file).
    bool fclose();

    // The handle, for seeking, telling the position and committing; still
    // owned by this object.
    FILE* Get() const { return file; }
    bool IsNull() const { return file == nullptr; }

    short rdstate() const { return state; }
    short exceptions() const { return exceptmask; }
    void exceptions(short mask) { exceptmask = mask & 7; }
    void setstate(short bits, const char* psz);

    int GetType() const { return nType; }
    void SetType(int n) { nType = n; }
    int GetVersion() const { return nVersion; }
    void SetVersion(int n) { nVersion = n; }

    void read(char* pch, size_t nSize);
    void write(const char* pch, size_t nSize);

    template <typename T>
    CAutoFile& operator<<(const T& obj)
    {
        if (file == nullptr)
            throw std::ios_base::failure("CAutoFile::operator<< : file handle is NULL");
        ::Serialize(*this, obj, nType, nVersion);
        return *this;
    }
    template <typename T>
    CAutoFile& operator>>(T& obj)
    {
        if (file == nullptr)
            throw std::ios_base::failure("CAutoFile::operator>> : file handle is NULL");
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }

private:
    FILE* file;
    short state = 0;
    short exceptmask = STREAM_DEFAULT_EXCEPTMASK;
    int nType;
    int nVersion;
};

#endif // LUMORA_SERIALIZE_STREAMS_H
