// Text forms of amounts and bytes. See strencodings.h for the contracts.
#include "util/amount.h"
#include "util/strencodings.h"

#include "serialize/bignum.h"

#include <array>
#include <cctype>
#include <cstdio>

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

signed char HexDigit(char c)
{
    if (c >= '0' && c <= '9') return static_cast<signed char>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<signed char>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<signed char>(c - 'A' + 10);
    return -1;
}

// Byte to digit value of a Base64/Base32 alphabet, -1 outside it.
using DecodeTable = std::array<signed char, 256>;

constexpr DecodeTable MakeDecodeTable(const char* alphabet, bool fUpperToo)
{
    DecodeTable table{};
    for (auto& v : table) v = -1;
    for (int i = 0; alphabet[i] != '\0'; ++i) {
        const unsigned char c = static_cast<unsigned char>(alphabet[i]);
        table[c] = static_cast<signed char>(i);
        if (fUpperToo && c >= 'a' && c <= 'z')
            table[c - 'a' + 'A'] = static_cast<signed char>(i);
    }
    return table;
}

constexpr const char* BASE64_ALPHABET = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* BASE32_ALPHABET = "abcdefghijklmnopqrstuvwxyz234567";
constexpr DecodeTable BASE64_TABLE = MakeDecodeTable(BASE64_ALPHABET, false);
constexpr DecodeTable BASE32_TABLE = MakeDecodeTable(BASE32_ALPHABET, true);

// One radix-2^nBits text form: nBits per character, nGroup characters per
// whole group. vnPad[k] is the number of "=" that must follow a last group of
// k characters, or -1 when such a group is impossible.
struct BaseForm {
    const char* alphabet;
    const DecodeTable& table;
    int nBits;
    int nGroup;
    std::array<int, 8> vnPad;
};

const BaseForm BASE64_FORM{BASE64_ALPHABET, BASE64_TABLE, 6, 4, {0, -1, 2, 1, 0, 0, 0, 0}};
const BaseForm BASE32_FORM{BASE32_ALPHABET, BASE32_TABLE, 5, 8, {0, -1, 6, -1, 4, 3, -1, 1}};

std::string EncodeBase(const BaseForm& form, const unsigned char* pch, size_t len)
{
    std::string str;
    str.reserve((len * 8 / static_cast<size_t>(form.nBits) + static_cast<size_t>(form.nGroup)));
    const unsigned mask = (1u << form.nBits) - 1;
    unsigned acc = 0; // holds fewer than nBits + 8 pending bits
    int nAccBits = 0;
    for (size_t i = 0; i < len; ++i) {
        acc = ((acc << 8) | pch[i]) & 0xFFFFu;
        nAccBits += 8;
        while (nAccBits >= form.nBits) {
            nAccBits -= form.nBits;
            str.push_back(form.alphabet[(acc >> nAccBits) & mask]);
        }
    }
    if (nAccBits > 0)
        str.push_back(form.alphabet[(acc << (form.nBits - nAccBits)) & mask]);
    while (str.size() % static_cast<size_t>(form.nGroup) != 0)
        str.push_back('=');
    return str;
}

std::vector<unsigned char> DecodeBase(const BaseForm& form, const char* p, bool* pfInvalid)
{
    if (pfInvalid)
        *pfInvalid = false;

    std::vector<unsigned char> vchRet;
    unsigned acc = 0; // holds fewer than nBits + 8 pending bits
    int nAccBits = 0;
    size_t nChars = 0;
    for (;; ++p) {
        const signed char dec = form.table[static_cast<unsigned char>(*p)];
        if (dec < 0)
            break; // also the terminating NUL
        acc = ((acc << form.nBits) | static_cast<unsigned>(dec)) & 0xFFFFu;
        nAccBits += form.nBits;
        ++nChars;
        if (nAccBits >= 8) {
            nAccBits -= 8;
            vchRet.push_back(static_cast<unsigned char>(acc >> nAccBits));
        }
    }

    if (pfInvalid) {
        const size_t nLast = nChars % static_cast<size_t>(form.nGroup);
        const int nPad = form.vnPad[nLast];
        const bool fLeftBits = (acc & ((1u << nAccBits) - 1)) != 0;
        if (nLast == 0) {
            // whole groups: valid whatever follows
        } else if (nPad < 0 || fLeftBits) {
            *pfInvalid = true;
        } else {
            // Short-circuit keeps every read at or before the terminating NUL.
            int i = 0;
            while (i < nPad && p[i] == '=')
                ++i;
            if (i < nPad || form.table[static_cast<unsigned char>(p[nPad])] >= 0)
                *pfInvalid = true;
        }
    }
    return vchRet;
}

} // namespace

std::string FormatMoney(int64_t n, bool fPlus)
{
    // Magnitude in unsigned arithmetic, so that the most negative amount has one.
    const uint64_t a = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    const uint64_t coin = static_cast<uint64_t>(UNITS_PER_COIN);
    char buf[48];
    std::snprintf(buf, sizeof(buf), "%llu.%08llu", static_cast<unsigned long long>(a / coin),
                  static_cast<unsigned long long>(a % coin));
    std::string str(buf);

    // Drop trailing zeros while two decimals stay: the text always holds
    // "d.dddddddd", so the loop ends at the second decimal at the latest.
    size_t nTrim = 0;
    for (size_t i = str.size() - 1; str[i] == '0' && IsDigit(str[i - 2]); --i)
        ++nTrim;
    str.erase(str.size() - nTrim);

    if (n < 0)
        str.insert(str.begin(), '-');
    else if (fPlus && n > 0)
        str.insert(str.begin(), '+');
    return str;
}

bool ParseMoney(const char* pszIn, int64_t& nRet)
{
    std::string strWhole;
    int64_t nUnits = 0;
    const char* p = pszIn;
    while (IsSpace(*p))
        ++p;
    for (; *p; ++p) {
        if (*p == '.') {
            ++p;
            for (int64_t nMult = UNITS_PER_CENT * 10; nMult > 0 && IsDigit(*p); nMult /= 10, ++p)
                nUnits += nMult * (*p - '0');
            break;
        }
        if (IsSpace(*p))
            break;
        if (!IsDigit(*p))
            return false;
        strWhole.push_back(*p);
    }
    for (; *p; ++p)
        if (!IsSpace(*p))
            return false;
    if (strWhole.size() > 10) // 10 digits times UNITS_PER_COIN fit in 63 bits
        return false;

    int64_t nWhole = 0;
    for (char c : strWhole)
        nWhole = nWhole * 10 + (c - '0');
    nRet = nWhole * UNITS_PER_COIN + nUnits;
    return true;
}

bool ParseMoney(const std::string& str, int64_t& nRet)
{
    return ParseMoney(str.c_str(), nRet);
}

bool IsHex(const std::string& str)
{
    for (char c : str)
        if (HexDigit(c) < 0)
            return false;
    return !str.empty() && str.size() % 2 == 0;
}

std::vector<unsigned char> ParseHex(const char* psz)
{
    std::vector<unsigned char> vch;
    for (;;) {
        while (IsSpace(*psz))
            ++psz;
        const signed char hi = HexDigit(*psz);
        if (hi < 0)
            break; // also the terminating NUL
        ++psz;
        const signed char lo = HexDigit(*psz);
        if (lo < 0)
            break;
        ++psz;
        vch.push_back(static_cast<unsigned char>((hi << 4) | lo));
    }
    return vch;
}

std::vector<unsigned char> ParseHex(const std::string& str)
{
    return ParseHex(str.c_str());
}

std::string EncodeBase64(const unsigned char* pch, size_t len)
{
    return EncodeBase(BASE64_FORM, pch, len);
}

std::string EncodeBase64(const std::string& str)
{
    return EncodeBase64(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase64(const char* psz, bool* pfInvalid)
{
    return DecodeBase(BASE64_FORM, psz, pfInvalid);
}

std::string DecodeBase64(const std::string& str)
{
    const std::vector<unsigned char> vch = DecodeBase64(str.c_str());
    return std::string(vch.begin(), vch.end());
}

std::string EncodeBase32(const unsigned char* pch, size_t len)
{
    return EncodeBase(BASE32_FORM, pch, len);
}

std::string EncodeBase32(const std::string& str)
{
    return EncodeBase32(reinterpret_cast<const unsigned char*>(str.data()), str.size());
}

std::vector<unsigned char> DecodeBase32(const char* psz, bool* pfInvalid)
{
    return DecodeBase(BASE32_FORM, psz, pfInvalid);
}

std::string DecodeBase32(const std::string& str)
{
    const std::vector<unsigned char> vch = DecodeBase32(str.c_str());
    return std::string(vch.begin(), vch.end());
}

void ParseString(const std::string& str, char c, std::vector<std::string>& v)
{
    if (str.empty())
        return;
    std::string::size_type i1 = 0;
    for (;;) {
        const std::string::size_type i2 = str.find(c, i1);
        if (i2 == std::string::npos) {
            v.push_back(str.substr(i1));
            return;
        }
        v.push_back(str.substr(i1, i2 - i1));
        i1 = i2 + 1;
    }
}

bool WildcardMatch(const char* psz, const char* mask)
{
    // Greedy match that, on a mismatch, lets the latest "*" absorb one more
    // character; gives the same answer as trying every split of every "*".
    const char* pStar = nullptr;    // latest "*" seen in mask
    const char* pStarStr = nullptr; // where its run currently ends in psz
    while (*psz) {
        if (*mask == '*') {
            pStar = mask++;
            pStarStr = psz;
        } else if (*mask != '\0' && (*mask == '?' || *mask == *psz)) {
            ++mask;
            ++psz;
        } else if (pStar) {
            mask = pStar + 1;
            psz = ++pStarStr;
        } else {
            return false;
        }
    }
    while (*mask == '*')
        ++mask;
    return *mask == '\0';
}

bool WildcardMatch(const std::string& str, const std::string& mask)
{
    return WildcardMatch(str.c_str(), mask.c_str());
}

int64_t hex2long(const char* hexString)
{
    // Unsigned shifts: high digits shift out without overflow; a non-hex
    // character ORs in all ones and so yields -1.
    uint64_t ret = 0;
    while (*hexString && static_cast<int64_t>(ret) >= 0) {
        const int64_t digit = HexDigit(*hexString++);
        ret = (ret << 4) | static_cast<uint64_t>(digit);
    }
    return static_cast<int64_t>(ret);
}

std::string ValueString(const std::vector<unsigned char>& vch)
{
    if (vch.size() > 4)
        return HexStr(vch);
    return std::to_string(CBigNum(vch).getint32());
}
