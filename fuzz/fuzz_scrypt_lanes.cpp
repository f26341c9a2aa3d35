// The nonce search on arbitrary headers: every path this CPU has must give
// the hashes of scrypt_1024_1_1_256 for a group of nonces from an arbitrary
// start (a whole group and one more, so a partial step too, across the wrap
// when the start is near it), and a search whose target is one of those
// hashes must stop at the first nonce at or below it.
//
// Input: up to 80 header bytes (zero-filled to 80), then up to 4 bytes of
// start nonce (little-endian) and 1 byte choosing the nonce whose hash is the
// target.
#include "crypto/scrypt.h"
#include "crypto/scrypt_lanes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// One context per path for the whole run: the scratchpads are allocated once.
const std::vector<std::unique_ptr<CScryptLanesContext>>& Contexts()
{
    static const auto contexts = [] {
        std::vector<std::unique_ptr<CScryptLanesContext>> v;
        for (ScryptLanesPath path : ScryptLanesPathsAvailable())
            v.push_back(std::make_unique<CScryptLanesContext>(path));
        return v;
    }();
    return contexts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 85)
        return 0;
    unsigned char header[80] = {};
    std::memcpy(header, data, size < 80 ? size : 80);
    uint32_t nStart = 0;
    for (size_t k = 80; k < size && k < 84; ++k)
        nStart |= uint32_t(data[k]) << (8 * (k - 80));
    const unsigned nPick = size > 84 ? data[84] : 0;

    const auto& contexts = Contexts();
    const uint32_t nCount = contexts.back()->GetLanes() + 1;
    std::vector<uint256> expected(nCount);
    for (uint32_t i = 0; i < nCount; ++i) {
        unsigned char h[80];
        std::memcpy(h, header, 80);
        const uint32_t nNonce = nStart + i;
        for (int k = 0; k < 4; ++k)
            h[76 + k] = static_cast<unsigned char>(nNonce >> (8 * k));
        scrypt_1024_1_1_256(reinterpret_cast<const char*>(h), reinterpret_cast<char*>(expected[i].begin()));
    }
    const uint256& target = expected[nPick % nCount];
    uint32_t nFirst = 0;
    while (!(expected[nFirst] <= target))
        ++nFirst;

    std::vector<uint256> hashes(nCount);
    for (const auto& context : contexts) {
        const uint32_t n = context->GetLanes() + 1;
        ScryptHashNonces(*context, reinterpret_cast<const char*>(header), nStart, n, hashes.data());
        for (uint32_t i = 0; i < n; ++i)
            if (hashes[i] != expected[i])
                std::abort();
        const ScryptSearchResult r =
            ScryptSearchNonces(*context, reinterpret_cast<const char*>(header), target, nStart, nCount);
        if (!r.fFound || r.nNonce != nStart + nFirst || r.nHashesDone != nFirst)
            std::abort();
    }
    return 0;
}
