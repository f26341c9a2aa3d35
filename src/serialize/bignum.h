// Signed arbitrary-precision integers over OpenSSL's BIGNUM: proof-of-work
// targets and their compact form, chain work, script numbers, base-58.
//
// Byte form (getvch/setvch, script numbers, serialized form): the magnitude
// little-endian, the sign in the top bit (0x80) of the last byte; a 0x00
// (positive) or 0x80 (negative) byte is appended when the magnitude's top byte
// has its top bit set. Zero is the empty string; serialized, it is the single
// length byte 00.
//
// Every failing library call throws bignum_error; after a throw the value of
// the number operated on is unspecified.
#ifndef LUMORA_SERIALIZE_BIGNUM_H
#define LUMORA_SERIALIZE_BIGNUM_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <openssl/bn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// The exception of CBigNum and of the base-58 code.
class bignum_error : public std::runtime_error
{
public:
    explicit bignum_error(const std::string& str) : std::runtime_error(str) {}
};

// Scoped owner of one BN_CTX (scratch space for one arithmetic operation).
// Throws bignum_error when the context cannot be allocated.
class CAutoBN_CTX
{
public:
    CAutoBN_CTX();
    ~CAutoBN_CTX();
    CAutoBN_CTX(const CAutoBN_CTX&) = delete;
    CAutoBN_CTX& operator=(const CAutoBN_CTX&) = delete;

    operator BN_CTX*() { return pctx; }

private:
    BN_CTX* pctx;
};

// Owns exactly one BIGNUM for its whole life (never null); its storage is
// wiped when the number is destroyed. Copies are deep.
class CBigNum
{
public:
    CBigNum();
    CBigNum(const CBigNum& b);
    CBigNum& operator=(const CBigNum& b);
    ~CBigNum();

    CBigNum(signed char n) : CBigNum() { setint64(n); }
    CBigNum(short n) : CBigNum() { setint64(n); }
    CBigNum(int n) : CBigNum() { setint64(n); }
    CBigNum(long n) : CBigNum() { setint64(n); }
    CBigNum(long long n) : CBigNum() { setint64(n); }
    CBigNum(unsigned char n) : CBigNum() { setulong(n); }
    CBigNum(unsigned short n) : CBigNum() { setulong(n); }
    CBigNum(unsigned int n) : CBigNum() { setulong(n); }
    CBigNum(unsigned long n) : CBigNum() { setulong(n); }
    CBigNum(unsigned long long n) : CBigNum() { setuint64(n); }
    explicit CBigNum(const uint256& n) : CBigNum() { setuint256(n); }
    explicit CBigNum(const std::vector<unsigned char>& vch) : CBigNum() { setvch(vch); }

    // Direct access for code that calls the library itself.
    BIGNUM* get() { return bn; }
    const BIGNUM* get() const { return bn; }

    void setulong(unsigned long n);
    void setint64(int64_t n);
    void setuint64(uint64_t n);
    void setuint256(const uint256& n);

    // Saturating: values above 0x7fffffff give 0x7fffffff, below -0x80000000
    // give -0x80000000.
    int getint32() const;
    // The least significant 256 bits of the absolute value.
    uint256 getuint256() const;

    void setvch(const std::vector<unsigned char>& vch);
    std::vector<unsigned char> getvch() const;

    // Compact form: top byte a byte count n, low 24 bits the leading
    // magnitude bytes with 0x00800000 as the sign. GetCompact truncates.
    CBigNum& SetCompact(unsigned int nCompact);
    unsigned int GetCompact() const;

    // Digits from "0123456789abcdef", most significant first, "-" in front
    // of a negative number. Throws bignum_error for a base outside 2..16.
    std::string ToString(int nBase = 10) const;

    bool operator!() const { return BN_is_zero(bn); }

    CBigNum& operator+=(const CBigNum& b);
    CBigNum& operator*=(const CBigNum& b);
    CBigNum& operator<<=(unsigned int shift);
    // Zero when 2^shift exceeds the number (every negative number, zero),
    // else the number divided by 2^shift, rounded down.
    CBigNum& operator>>=(unsigned int shift);

    friend CBigNum operator+(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator-(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator-(const CBigNum& a);
    friend CBigNum operator*(const CBigNum& a, const CBigNum& b);
    // Quotient truncated toward zero; division by zero throws.
    friend CBigNum operator/(const CBigNum& a, const CBigNum& b);
    friend CBigNum operator<<(const CBigNum& a, unsigned int shift);

    friend bool operator==(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) == 0; }
    friend bool operator!=(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) != 0; }
    friend bool operator<(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) < 0; }
    friend bool operator<=(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) <= 0; }
    friend bool operator>(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) > 0; }
    friend bool operator>=(const CBigNum& a, const CBigNum& b) { return BN_cmp(a.bn, b.bn) >= 0; }

    // Serialized form: the byte form as a byte vector.
    unsigned int GetSerializeSize(int nType, int nVersion) const;
    template <typename Stream>
    void Serialize(Stream& s, int nType, int nVersion) const
    {
        ::Serialize(s, getvch(), nType, nVersion);
    }
    template <typename Stream>
    void Unserialize(Stream& s, int nType, int nVersion)
    {
        std::vector<unsigned char> vch;
        ::Unserialize(s, vch, nType, nVersion);
        setvch(vch);
    }

private:
    BIGNUM* bn;
};

#endif // LUMORA_SERIALIZE_BIGNUM_H
