// The Base64 and Base32 decoders (and the other text parsers) on arbitrary
// text: no crash, no read past the text, and a text judged valid encodes back
// from its bytes as the same text up to where decoding stopped.
#include "util/strencodings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The prefix that was decoded: characters of the alphabet and the "=" padding.
std::string DecodedPrefix(const std::string& text, bool fBase32)
{
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        const bool fAlpha = fBase32 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '2' && c <= '7'))
                                    : ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/');
        if (!fAlpha)
            break;
    }
    while (i < text.size() && text[i] == '=')
        ++i;
    return text.substr(0, i);
}

void CheckDecoder(const std::string& text, bool fBase32)
{
    bool fInvalid = false;
    const std::vector<unsigned char> vch =
        fBase32 ? DecodeBase32(text.c_str(), &fInvalid) : DecodeBase64(text.c_str(), &fInvalid);
    const std::string strNoFlag = fBase32 ? DecodeBase32(text) : DecodeBase64(text);
    if (strNoFlag != std::string(vch.begin(), vch.end()))
        std::abort();

    const std::string reencoded = fBase32 ? EncodeBase32(vch.data(), vch.size()) : EncodeBase64(vch.data(), vch.size());
    bool fInvalid2 = true;
    const std::vector<unsigned char> vch2 =
        fBase32 ? DecodeBase32(reencoded.c_str(), &fInvalid2) : DecodeBase64(reencoded.c_str(), &fInvalid2);
    if (fInvalid2 || vch2 != vch)
        std::abort(); // encode then decode is the identity

    if (!fInvalid) {
        std::string prefix = DecodedPrefix(text, fBase32);
        if (fBase32)
            for (char& c : prefix)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
        // A valid text is the canonical form of its bytes, then anything
        // outside the alphabet (whole groups may be followed by "=").
        if (prefix.compare(0, reencoded.size(), reencoded) != 0)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckDecoder(text, false);
    CheckDecoder(text, true);

    const std::vector<unsigned char> vchHex = ParseHex(text);
    if (IsHex(text) && text.find('\0') == std::string::npos && HexStr(vchHex).size() != text.size())
        std::abort();
    (void)hex2long(text.c_str());
    (void)WildcardMatch(text.substr(0, size / 2), text.substr(size / 2));
    std::vector<std::string> pieces;
    ParseString(text, ',', pieces);
    return 0;
}
