// Base58 and Base58Check decoding and the address and secret parsers on
// arbitrary text: no crash, no read out of bounds, and any text that decodes
// is the canonical encoding of its bytes (up to the blanks around it).
#include "script/base58.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Trimmed(const std::string& s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        b++;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        e--;
    return s.substr(b, e - b);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 400)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::vector<unsigned char> vch;
    if (DecodeBase58(text, vch)) {
        if (EncodeBase58(vch) != Trimmed(text))
            std::abort();
    } else if (!vch.empty()) {
        std::abort();
    }

    if (DecodeBase58Check(text, vch)) {
        if (EncodeBase58Check(vch) != Trimmed(text))
            std::abort();
    } else if (!vch.empty()) {
        std::abort();
    }

    CDravelAddress addr;
    if (addr.SetString(text)) {
        if (addr.ToString() != Trimmed(text))
            std::abort();
        CKeyID keyID;
        addr.GetKeyHash(keyID);
        const CDestination dest = addr.Get();
        if (addr.IsValid() && !(CDravelAddress(dest) == addr))
            std::abort();
    }
    CDravelSecret secret;
    if (secret.SetString(text)) {
        bool fCompressed = false;
        const CKeySecret s = secret.GetSecret(fCompressed);
        if (secret.IsValid() && !(CDravelSecret(s, fCompressed) == secret))
            std::abort();
    }
    return 0;
}
