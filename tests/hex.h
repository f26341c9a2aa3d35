// Test helper: hex texts of bytes and of serialized forms, and values read
// back from hex. Everything is lower-case hex without separators.
#ifndef LUMORA_TESTS_HEX_H
#define LUMORA_TESTS_HEX_H

#include "primitives/script.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

// The bytes of a range (a byte vector or array, a CScript, a stream, a
// uint256 in memory order). A string literal goes to the std::string form,
// without its terminating zero.
template <typename Bytes>
    requires(!std::is_array_v<Bytes>)
std::string Hex(const Bytes& bytes)
{
    return HexStr(std::begin(bytes), std::end(bytes));
}
inline std::string Hex(const std::string& str) { return HexStr(str.begin(), str.end()); }
inline std::string Hex(const unsigned char* pch, size_t nSize) { return HexStr(pch, pch + nSize); }

// The serialized form of obj: the wire form unless nType and nVersion say
// otherwise.
template <typename T>
std::string SerializedHex(const T& obj, int nType = SERIAL_NETWORK, int nVersion = PROTOCOL_VERSION)
{
    CDataStream ss(nType, nVersion);
    ss << obj;
    return Hex(ss);
}

// The disk form of obj, as database records hold it.
template <typename T>
std::string DiskHex(const T& obj)
{
    return SerializedHex(obj, SERIAL_DISK, CLIENT_VERSION_NUMBER);
}

// The nBytes low bytes of n, least significant first (a little-endian
// integer field of a record).
inline std::string LeHex(uint64_t n, int nBytes)
{
    std::vector<unsigned char> vch;
    for (int i = 0; i < nBytes; i++)
        vch.push_back(static_cast<unsigned char>((n >> (8 * i)) & 0xff));
    return HexStr(vch);
}

// A hash whose bytes, in memory order, are c, c + 1, ..., c + 31: distinct
// and easy to find in a record's hex.
inline uint256 PatternHash(unsigned char c)
{
    uint256 hash;
    for (unsigned int i = 0; i < 32; i++)
        hash.begin()[i] = static_cast<unsigned char>(c + i);
    return hash;
}

// A stream of the bytes strHex stands for.
inline CDataStream StreamFromHex(const std::string& strHex, int nType = SERIAL_NETWORK,
                                 int nVersion = PROTOCOL_VERSION)
{
    return CDataStream(ParseHex(strHex), nType, nVersion);
}

// The script of the bytes strHex stands for.
inline CScript ScriptFromHex(const std::string& strHex)
{
    const std::vector<unsigned char> vch = ParseHex(strHex);
    return CScript(vch.data(), vch.data() + vch.size());
}

#endif // LUMORA_TESTS_HEX_H
