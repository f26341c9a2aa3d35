// Arbitrary bytes through CDataStream reads of compact sizes, strings, byte
// vectors, vectors of uint256 and maps. Only std::ios_base::failure may leave
// a read, and no read may allocate more than MAX_VECTOR_ALLOCATE bytes beyond
// the input it was given. Run with -malloc_limit_mb=64 to catch an oversized
// single allocation as well.
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <map>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

// Capacity bound in bytes for a container read from nInput bytes. With an
// exception mask that lets failures pass, reads past the end deliver zeros,
// so only the declared size (at most MAX_SIZE) bounds the data.
size_t Bound(size_t nInput, bool fPermissive)
{
    return (fPermissive ? MAX_SIZE : nInput) + MAX_VECTOR_ALLOCATE;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t selector = data[0];
    CDataStream ss(data + 1, data + size, SERIAL_NETWORK, PROTOCOL_VERSION);
    const size_t nInput = size - 1;
    // The permissive mask (no node code uses it) lets declared sizes allocate
    // up to MAX_SIZE, which is slow; keep it to one input in sixteen.
    const bool fPermissive = (selector & 0xF0) == 0xF0;
    if (fPermissive)
        ss.exceptions(0); // failures pass: reads go on over zero-filled data

    for (int step = 0; step < 64 && !ss.empty(); step++) {
        const size_t nBefore = ss.size();
        try {
            // Under a permissive mask a declared count is read as that many
            // zero elements, bounded only by MAX_SIZE elements: the element
            // readers are exercised with the default mask alone.
            switch ((selector + step) % (fPermissive ? 3 : 6)) {
            case 0: {
                const uint64_t n = ReadCompactSize(ss);
                Require(n <= MAX_SIZE);
                break;
            }
            case 1: {
                std::string str;
                ss >> str;
                Require(str.capacity() <= Bound(nInput, fPermissive));
                break;
            }
            case 2: {
                std::vector<unsigned char> vch;
                ss >> vch;
                Require(vch.capacity() <= Bound(nInput, fPermissive));
                if (!fPermissive)
                    Require(vch.size() <= nBefore);
                break;
            }
            case 3: {
                std::vector<uint256> vhash;
                ss >> vhash;
                Require(vhash.capacity() * sizeof(uint256) <= Bound(nInput, fPermissive));
                break;
            }
            case 4: {
                std::map<std::string, std::vector<unsigned char>> m;
                ss >> m;
                break;
            }
            case 5: {
                std::map<uint32_t, uint256> m;
                ss >> m;
                Require(m.size() <= nBefore / 4 + 1);
                break;
            }
            }
        } catch (const std::ios_base::failure& e) {
            // A read past the end leaves the stream emptied; a size too
            // large leaves what followed it.
            if (std::string(e.what()).find("end of data") != std::string::npos)
                Require(ss.empty());
            else
                Require(std::string(e.what()).find("size too large") != std::string::npos);
        }
        Require(ss.size() <= nBefore);
    }
    return 0;
}
