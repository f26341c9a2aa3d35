// The binary serialization scheme of every wire message, disk record and
// identifier hash. This header is the one place the byte layouts of the
// primitive and container types are defined; record types build on it.
//
// Layouts (all integers little-endian, two's complement when signed):
//   8/16/32/64-bit integer   1, 2, 4 or 8 bytes; bool as one byte 0/1
//   compact size n           n < 253: 1 byte n; n <= 0xffff: fd + 2 bytes;
//                            n <= 0xffffffff: fe + 4 bytes; else ff + 8 bytes
//   byte vector, string      compact size of the length, then the bytes
//   vector of other T        compact size of the count, then each element
//   pair                     first, then second
//   map, set                 compact size of the count, then the entries in
//                            ascending key order (map entries as pairs)
//   CFlatData                the bytes of the range, no length
//
// A stream is any class with write(const char*, size_t) (writers) or
// read(char*, size_t) (readers). Failures are std::ios_base::failure; a
// compact size above MAX_SIZE throws "ReadCompactSize() : size too large"
// whatever the stream's exception mask.
//
// Record types declare their fields once:
//
//     template <typename Stream, typename Operation>
//     void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
//     {
//         READWRITE_VERSION();      // only for records that begin with a version
//         READWRITE(nTime);
//         READWRITE(vchData);
//     }
//     IMPLEMENT_SERIALIZE_METHODS
//
// which defines Serialize, Unserialize and GetSerializeSize(nType, nVersion).
// nType and nVersion are local copies: a version read by READWRITE_VERSION()
// governs the fields after it, and nested records receive it.
#ifndef LUMORA_SERIALIZE_SERIALIZE_H
#define LUMORA_SERIALIZE_SERIALIZE_H

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

static_assert(std::endian::native == std::endian::little,
              "integers are serialized from their memory form, which must be little-endian");

// Type flags (a bit set).
enum : int {
    SERIAL_NETWORK = 1,           // the form sent to peers
    SERIAL_DISK = 2,              // block files, peers file, databases
    SERIAL_HASH = 4,              // the form hashed for identifiers
    SERIAL_HEADER_ONLY = 0x20000, // a block without its transactions
};

// Largest compact size accepted when read; largest message payload.
static constexpr uint64_t MAX_SIZE = 0x02000000;

// A declared length or count never makes a reader allocate more than this
// many bytes ahead of the data actually read.
static constexpr size_t MAX_VECTOR_ALLOCATE = 5000000;

//
// Compact size
//

inline unsigned int GetSizeOfCompactSize(uint64_t nSize)
{
    if (nSize < 253)
        return 1;
    if (nSize <= 0xffff)
        return 3;
    if (nSize <= 0xffffffffu)
        return 5;
    return 9;
}

template <typename Stream, typename T>
inline void ser_writedata(Stream& s, T v)
{
    s.write(reinterpret_cast<const char*>(&v), sizeof(v));
}

template <typename T, typename Stream>
inline T ser_readdata(Stream& s)
{
    T v;
    s.read(reinterpret_cast<char*>(&v), sizeof(v));
    return v;
}

template <typename Stream>
void WriteCompactSize(Stream& os, uint64_t nSize)
{
    if (nSize < 253) {
        ser_writedata(os, static_cast<uint8_t>(nSize));
    } else if (nSize <= 0xffff) {
        ser_writedata(os, static_cast<uint8_t>(253));
        ser_writedata(os, static_cast<uint16_t>(nSize));
    } else if (nSize <= 0xffffffffu) {
        ser_writedata(os, static_cast<uint8_t>(254));
        ser_writedata(os, static_cast<uint32_t>(nSize));
    } else {
        ser_writedata(os, static_cast<uint8_t>(255));
        ser_writedata(os, nSize);
    }
}

// No minimal-encoding check: fd 00 00 reads as 0.
template <typename Stream>
uint64_t ReadCompactSize(Stream& is)
{
    const uint8_t chSize = ser_readdata<uint8_t>(is);
    if (chSize < 253)
        return chSize;
    if (chSize == 253)
        return ser_readdata<uint16_t>(is);
    const uint64_t nSize = chSize == 254 ? ser_readdata<uint32_t>(is) : ser_readdata<uint64_t>(is);
    if (nSize > MAX_SIZE)
        throw std::ios_base::failure("ReadCompactSize() : size too large");
    return nSize;
}

// Element counts and lengths are kept as unsigned 32-bit values.
template <typename Stream>
inline uint32_t ReadCompactCount(Stream& is)
{
    return static_cast<uint32_t>(ReadCompactSize(is));
}

//
// Byte range written and read raw, without a length. The range must stay
// valid while the CFlatData is in use.
//
class CFlatData
{
public:
    CFlatData(void* pbeginIn, void* pendIn)
        : pbegin(static_cast<char*>(pbeginIn)), pend(static_cast<char*>(pendIn)) {}

    char* begin() const { return pbegin; }
    char* end() const { return pend; }

    unsigned int GetSerializeSize(int, int) const { return static_cast<unsigned int>(pend - pbegin); }
    template <typename Stream>
    void Serialize(Stream& s, int, int) const { s.write(pbegin, pend - pbegin); }
    template <typename Stream>
    void Unserialize(Stream& s, int, int) { s.read(pbegin, pend - pbegin); }

private:
    char* pbegin;
    char* pend;
};

// The raw bytes of a plain object (arrays of bytes, fixed headers).
#define FLATDATA(obj) \
    CFlatData(const_cast<char*>(reinterpret_cast<const char*>(&(obj))), \
              const_cast<char*>(reinterpret_cast<const char*>(&(obj)) + sizeof(obj)))

//
// Stream that only counts the bytes written to it.
//
class CSizeComputer
{
public:
    CSizeComputer(int nTypeIn, int nVersionIn) : nType(nTypeIn), nVersion(nVersionIn) {}

    void write(const char*, size_t n) { nSize += n; }
    size_t size() const { return nSize; }
    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }

    template <typename T>
    CSizeComputer& operator<<(const T& obj);

private:
    size_t nSize = 0;
    const int nType;
    const int nVersion;
};

#include "serialize/encodings.h"

template <typename T>
CSizeComputer& CSizeComputer::operator<<(const T& obj)
{
    ::Serialize(*this, obj, nType, nVersion);
    return *this;
}

// Byte length of obj's encoding under (nType, nVersion).
template <typename T>
size_t GetSerializeSize(const T& obj, int nType, int nVersion)
{
    if constexpr (requires { obj.GetSerializeSize(nType, nVersion); }) {
        return obj.GetSerializeSize(nType, nVersion);
    } else {
        CSizeComputer s(nType, nVersion);
        ::Serialize(s, obj, nType, nVersion);
        return s.size();
    }
}

//
// Field lists of record types
//

struct CSerActionSerialize {
    static constexpr bool ForRead() { return false; }
};
struct CSerActionUnserialize {
    static constexpr bool ForRead() { return true; }
};

template <typename Stream, typename T>
inline void SerReadWrite(Stream& s, const T& obj, int nType, int nVersion, CSerActionSerialize)
{
    ::Serialize(s, obj, nType, nVersion);
}

// Takes temporaries too (FLATDATA), which refer to the caller's storage.
template <typename Stream, typename T>
inline void SerReadWrite(Stream& s, T&& obj, int nType, int nVersion, CSerActionUnserialize)
{
    ::Unserialize(s, obj, nType, nVersion);
}

#define READWRITE(obj) (::SerReadWrite(s, (obj), nType, nVersion, ser_action))

// For records that begin with their own version field: the stream's version
// is written; reading stores it in nVersion for the fields that follow.
// Left out under SERIAL_HASH.
#define READWRITE_VERSION()            \
    do {                               \
        if (!(nType & SERIAL_HASH))    \
            READWRITE(nVersion);       \
    } while (0)

// Defines Serialize, Unserialize and GetSerializeSize from the class's
// SerializationOp. Serializing does not modify the object.
#define IMPLEMENT_SERIALIZE_METHODS                                                            \
    template <typename Stream>                                                                 \
    void Serialize(Stream& s, int nType, int nVersion) const                                   \
    {                                                                                          \
        const_cast<std::remove_cvref_t<decltype(*this)>*>(this)->SerializationOp(              \
            s, CSerActionSerialize(), nType, nVersion);                                        \
    }                                                                                          \
    template <typename Stream>                                                                 \
    void Unserialize(Stream& s, int nType, int nVersion)                                       \
    {                                                                                          \
        SerializationOp(s, CSerActionUnserialize(), nType, nVersion);                          \
    }                                                                                          \
    unsigned int GetSerializeSize(int nType, int nVersion) const                               \
    {                                                                                          \
        CSizeComputer sizer(nType, nVersion);                                                  \
        Serialize(sizer, nType, nVersion);                                                     \
        return static_cast<unsigned int>(sizer.size());                                        \
    }

#endif // LUMORA_SERIALIZE_SERIALIZE_H
