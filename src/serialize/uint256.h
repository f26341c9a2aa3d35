// Fixed-width unsigned numbers: uint256 (hashes, identifiers, targets) and
// uint160 (key and script identifiers).
//
// A base_uint<BITS> holds BITS/32 words, least significant word first; its
// memory is the number's bytes least significant first (little-endian host),
// which is also its serialized form: the raw bytes, no length.
// Arithmetic and bit operations wrap modulo 2^BITS. No operation fails.
#ifndef LUMORA_UINT256_H
#define LUMORA_UINT256_H

#include <bit>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

static_assert(std::endian::native == std::endian::little,
              "the byte forms of base_uint assume a little-endian host");

template <unsigned int BITS>
class base_uint
{
    static_assert(BITS % 32 == 0 && BITS > 0, "width must be a multiple of 32 bits");

protected:
    static constexpr int WIDTH = BITS / 32;
    uint32_t pn[WIDTH];

public:
    base_uint() { std::memset(pn, 0, sizeof(pn)); }

    base_uint(uint64_t b)
    {
        std::memset(pn, 0, sizeof(pn));
        pn[0] = static_cast<uint32_t>(b);
        if (WIDTH > 1)
            pn[1] = static_cast<uint32_t>(b >> 32);
    }

    // Same as SetHex(str).
    explicit base_uint(const std::string& str) { SetHex(str); }

    bool operator!() const
    {
        for (int i = 0; i < WIDTH; i++)
            if (pn[i] != 0)
                return false;
        return true;
    }

    base_uint operator~() const
    {
        base_uint ret;
        for (int i = 0; i < WIDTH; i++)
            ret.pn[i] = ~pn[i];
        return ret;
    }

    base_uint operator-() const
    {
        base_uint ret = ~*this;
        ++ret;
        return ret;
    }

    base_uint& operator^=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            pn[i] ^= b.pn[i];
        return *this;
    }
    base_uint& operator&=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            pn[i] &= b.pn[i];
        return *this;
    }
    base_uint& operator|=(const base_uint& b)
    {
        for (int i = 0; i < WIDTH; i++)
            pn[i] |= b.pn[i];
        return *this;
    }

    // Shifts fill with zero; bits moved beyond the width are lost; a shift of
    // BITS or more gives zero.
    base_uint& operator<<=(unsigned int shift)
    {
        base_uint a(*this);
        std::memset(pn, 0, sizeof(pn));
        const unsigned int k = shift / 32, s = shift % 32;
        for (int i = 0; i < WIDTH; i++) {
            if (i + k + 1 < static_cast<unsigned int>(WIDTH) && s != 0)
                pn[i + k + 1] |= (a.pn[i] >> (32 - s));
            if (i + k < static_cast<unsigned int>(WIDTH))
                pn[i + k] |= (a.pn[i] << s);
        }
        return *this;
    }

    base_uint& operator>>=(unsigned int shift)
    {
        base_uint a(*this);
        std::memset(pn, 0, sizeof(pn));
        const unsigned int k = shift / 32, s = shift % 32;
        for (int i = 0; i < WIDTH; i++) {
            if (i - static_cast<int64_t>(k) - 1 >= 0 && s != 0)
                pn[i - k - 1] |= (a.pn[i] << (32 - s));
            if (i - static_cast<int64_t>(k) >= 0)
                pn[i - k] |= (a.pn[i] >> s);
        }
        return *this;
    }

    base_uint& operator+=(const base_uint& b)
    {
        uint64_t carry = 0;
        for (int i = 0; i < WIDTH; i++) {
            uint64_t n = carry + pn[i] + b.pn[i];
            pn[i] = static_cast<uint32_t>(n);
            carry = n >> 32;
        }
        return *this;
    }

    base_uint& operator-=(const base_uint& b) { return *this += -b; }

    base_uint& operator++()
    {
        for (int i = 0; i < WIDTH && ++pn[i] == 0; i++) {
        }
        return *this;
    }
    base_uint operator++(int)
    {
        base_uint ret = *this;
        ++*this;
        return ret;
    }
    base_uint& operator--()
    {
        for (int i = 0; i < WIDTH && pn[i]-- == 0; i++) {
        }
        return *this;
    }
    base_uint operator--(int)
    {
        base_uint ret = *this;
        --*this;
        return ret;
    }

    // Three-way comparison by value: words from the most significant down.
    int CompareTo(const base_uint& b) const
    {
        for (int i = WIDTH - 1; i >= 0; i--) {
            if (pn[i] < b.pn[i])
                return -1;
            if (pn[i] > b.pn[i])
                return 1;
        }
        return 0;
    }

    friend bool operator==(const base_uint& a, const base_uint& b)
    {
        return std::memcmp(a.pn, b.pn, sizeof(a.pn)) == 0;
    }
    friend std::strong_ordering operator<=>(const base_uint& a, const base_uint& b)
    {
        return a.CompareTo(b) <=> 0;
    }

    friend base_uint operator+(base_uint a, const base_uint& b) { return a += b; }
    friend base_uint operator-(base_uint a, const base_uint& b) { return a -= b; }
    friend base_uint operator^(base_uint a, const base_uint& b) { return a ^= b; }
    friend base_uint operator&(base_uint a, const base_uint& b) { return a &= b; }
    friend base_uint operator|(base_uint a, const base_uint& b) { return a |= b; }
    friend base_uint operator<<(base_uint a, unsigned int shift) { return a <<= shift; }
    friend base_uint operator>>(base_uint a, unsigned int shift) { return a >>= shift; }

    // Lower-case hex, most significant byte first (the reverse of the memory
    // order): 2 * size() digits.
    std::string GetHex() const
    {
        static const char digits[] = "0123456789abcdef";
        const unsigned char* p = begin();
        std::string s(2 * size(), '0');
        for (unsigned int i = 0; i < size(); i++) {
            const unsigned char c = p[size() - 1 - i];
            s[2 * i] = digits[c >> 4];
            s[2 * i + 1] = digits[c & 0x0f];
        }
        return s;
    }

    // Parses text leniently and never fails: leading white space and an
    // optional "0x"/"0X" are skipped, then the longest run of hex digits is
    // taken; its last digits fill the least significant bytes, digits beyond
    // the width are ignored. No digits gives zero.
    void SetHex(const char* psz)
    {
        std::memset(pn, 0, sizeof(pn));
        while (IsSpace(*psz))
            psz++;
        if (psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X'))
            psz += 2;
        const char* pbegin = psz;
        while (HexDigit(*psz) >= 0)
            psz++;
        unsigned char* p = begin();
        unsigned char* const pend = end();
        while (psz > pbegin && p < pend) {
            --psz;
            unsigned char c = static_cast<unsigned char>(HexDigit(*psz));
            if (psz > pbegin) {
                --psz;
                c |= static_cast<unsigned char>(HexDigit(*psz) << 4);
            }
            *p++ = c;
        }
    }
    void SetHex(const std::string& str) { SetHex(str.c_str()); }

    std::string ToString() const { return GetHex(); }

    unsigned char* begin() { return reinterpret_cast<unsigned char*>(pn); }
    unsigned char* end() { return begin() + sizeof(pn); }
    const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(pn); }
    const unsigned char* end() const { return begin() + sizeof(pn); }
    static constexpr unsigned int size() { return sizeof(uint32_t) * WIDTH; }

    uint64_t GetLow64() const
    {
        return pn[0] | (WIDTH > 1 ? static_cast<uint64_t>(pn[1]) << 32 : 0);
    }

    // Serialized form: the raw bytes, least significant first.
    unsigned int GetSerializeSize(int nType, int nVersion) const { return size(); }
    template <typename Stream>
    void Serialize(Stream& s, int nType, int nVersion) const
    {
        s.write(reinterpret_cast<const char*>(pn), sizeof(pn));
    }
    template <typename Stream>
    void Unserialize(Stream& s, int nType, int nVersion)
    {
        s.read(reinterpret_cast<char*>(pn), sizeof(pn));
    }

private:
    static bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static int HexDigit(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
};

// 160-bit number: key and script identifiers.
class uint160 : public base_uint<160>
{
public:
    uint160() = default;
    uint160(const base_uint<160>& b) : base_uint<160>(b) {}
    uint160(uint64_t b) : base_uint<160>(b) {}
    explicit uint160(const std::string& str) : base_uint<160>(str) {}
};

// 256-bit number: hashes, transaction and block identifiers, targets.
class uint256 : public base_uint<256>
{
public:
    uint256() = default;
    uint256(const base_uint<256>& b) : base_uint<256>(b) {}
    uint256(uint64_t b) : base_uint<256>(b) {}
    explicit uint256(const std::string& str) : base_uint<256>(str) {}

    // The first nDigits digits of ToString(), the short form the log shows:
    // 20 for a block hash, 10 for a transaction id.
    std::string ToShortString(size_t nDigits) const { return ToString().substr(0, nDigits); }
};

#endif // LUMORA_UINT256_H
