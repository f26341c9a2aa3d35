// Arbitrary bytes read as a CTransaction and as a CBlock, in the network and
// the disk forms (and the block also header-only). Only std::ios_base::failure
// may leave a read. What parsed must serialize to its own GetSerializeSize,
// and that encoding must read back to an equal object that writes the same
// bytes again. (The input itself need not come back: a compact size may be
// written longer than needed, and is rewritten in its shortest form.)
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <string>
#include <type_traits>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

bool SameBlock(const CBlock& a, const CBlock& b)
{
    return a.GetHash() == b.GetHash() && a.vtx == b.vtx;
}

template <typename T>
bool Same(const T& a, const T& b)
{
    if constexpr (std::is_same_v<T, CBlock>)
        return SameBlock(a, b);
    else
        return a == b;
}

template <typename T>
void RoundTrip(const uint8_t* data, size_t size, int nType, int nVersion)
{
    CDataStream ss(data, data + size, nType, nVersion);
    T obj;
    try {
        ss >> obj;
    } catch (const std::ios_base::failure&) {
        return;
    }
    Require(ss.size() <= size);
    const size_t nConsumed = size - ss.size();

    CDataStream ssOut(nType, nVersion);
    ssOut << obj;
    Require(ssOut.size() == obj.GetSerializeSize(nType, nVersion));
    Require(ssOut.size() <= nConsumed);
    const std::string strOut = ssOut.str();

    T obj2;
    ssOut >> obj2; // must not throw: these bytes were written by us
    Require(ssOut.empty());
    Require(Same(obj, obj2));
    CDataStream ssAgain(nType, nVersion);
    ssAgain << obj2;
    Require(ssAgain.str() == strOut);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RoundTrip<CTransaction>(data, size, SERIAL_NETWORK, PROTOCOL_VERSION);
    RoundTrip<CTransaction>(data, size, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    RoundTrip<CBlock>(data, size, SERIAL_NETWORK, PROTOCOL_VERSION);
    RoundTrip<CBlock>(data, size, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    RoundTrip<CBlock>(data, size, SERIAL_DISK | SERIAL_HEADER_ONLY, CLIENT_VERSION_NUMBER);
    return 0;
}
