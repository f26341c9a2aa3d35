// Text forms of amounts and bytes: money text, hex, Base64, Base32, string
// splitting, glob masks and the short display of script data.
//
// Every function here is pure and thread-safe, and none throws on bad input:
// parsers report failure through their result (or an invalid flag) and never
// read past the end of their text. Character classes are those of the C
// library in the default locale, applied to each byte as an unsigned char.
#ifndef LUMORA_UTIL_STRENCODINGS_H
#define LUMORA_UTIL_STRENCODINGS_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Amount in coins as decimal text with at least two and at most eight
// decimals ("1.00", "0.00000001", "12.3456"). Negative amounts get "-",
// positive ones "+" only when fPlus is set; zero never gets a sign.
// Defined for every int64_t, the most negative value included.
std::string FormatMoney(int64_t n, bool fPlus = false);

// Parses a non-negative amount in coins: optional white space, up to 10 whole
// digits, optionally "." and up to 8 decimals, optional white space. An empty
// or all-blank text is 0. On failure returns false and leaves nRet unchanged.
// The char* form reads up to the terminating NUL (psz must not be null); the
// string form reads up to its first NUL.
bool ParseMoney(const char* pszIn, int64_t& nRet);
bool ParseMoney(const std::string& str, int64_t& nRet);

// True for a non-empty string of even length made only of hex digits.
bool IsHex(const std::string& str);

// Bytes of the hex pairs of the text: white space is skipped between pairs;
// parsing stops at the first character that is not a hex digit, also inside a
// pair (a lone last digit is dropped).
std::vector<unsigned char> ParseHex(const char* psz);
std::vector<unsigned char> ParseHex(const std::string& str);

// Two lower-case hex digits per element of [itbegin, itend), each element read
// as an unsigned byte; with fSpaces one blank between bytes. Works alike for
// ranges of unsigned char, signed char and char (pointers or iterators).
template <typename T>
std::string HexStr(const T itbegin, const T itend, bool fSpaces = false)
{
    static_assert(sizeof(*itbegin) == 1, "HexStr takes ranges of bytes");
    static const char hexmap[] = "0123456789abcdef";
    std::string rv;
    rv.reserve(static_cast<size_t>(itend - itbegin) * (fSpaces ? 3 : 2));
    for (T it = itbegin; it != itend; ++it) {
        const unsigned char val = static_cast<unsigned char>(*it);
        if (fSpaces && it != itbegin)
            rv.push_back(' ');
        rv.push_back(hexmap[val >> 4]);
        rv.push_back(hexmap[val & 15]);
    }
    return rv;
}

inline std::string HexStr(const std::vector<unsigned char>& vch, bool fSpaces = false)
{
    return HexStr(vch.begin(), vch.end(), fSpaces);
}

// RFC 4648 Base64 with "=" padding.
std::string EncodeBase64(const unsigned char* pch, size_t len);
std::string EncodeBase64(const std::string& str);

// Decodes Base64 up to the first character outside the alphabet, keeping the
// bytes of an incomplete last group. When pfInvalid is given it is cleared and
// then set for a dangling character, non-zero unused bits, missing or wrong
// "=" padding, or an alphabet character right after the padding.
// psz must be NUL-terminated and not null.
std::vector<unsigned char> DecodeBase64(const char* psz, bool* pfInvalid = nullptr);
// As above on the text up to its first NUL; invalid input is not reported.
std::string DecodeBase64(const std::string& str);

// Base32 with the lower-case alphabet "abcdefghijklmnopqrstuvwxyz234567" and
// "=" padding (5 bytes to 8 characters, most significant bits first).
std::string EncodeBase32(const unsigned char* pch, size_t len);
std::string EncodeBase32(const std::string& str);

// Decodes Base32 (letters of either case) with the same rules as DecodeBase64
// for groups of 8 characters.
std::vector<unsigned char> DecodeBase32(const char* psz, bool* pfInvalid = nullptr);
std::string DecodeBase32(const std::string& str);

// Appends to v the pieces of str between occurrences of c, empty pieces
// included, and the piece after the last c. An empty str appends nothing.
void ParseString(const std::string& str, char c, std::vector<std::string>& v);

// Glob match of the whole string: "?" is any one character, "*" any run of
// characters (the empty run included), everything else matches itself
// (case-sensitive). Time is O(len(psz) * len(mask)) at worst; no recursion.
bool WildcardMatch(const char* psz, const char* mask);
bool WildcardMatch(const std::string& str, const std::string& mask);

// Value of the hex digits of the text, most significant first, as a signed
// 64-bit integer; stops as soon as the value is negative. A non-hex character
// (bytes 0x80 and above included) gives -1; an empty text 0. No white space or
// prefix is skipped. Digits beyond the sixteenth shift out the high ones.
int64_t hex2long(const char* hexString);

// Short display of a script data push: more than 4 bytes as hex without
// spaces, otherwise the decimal value of the bytes as a big number's byte form
// (saturated to 32 bits), so the empty push shows "0" and 0x81 shows "-1".
std::string ValueString(const std::vector<unsigned char>& vch);

#endif
