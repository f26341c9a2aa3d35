/*
 * Wraps an OpenSSL BIGNUM as a signed integer value, with conversions to machine integers, 256-bit
 * numbers, byte vectors and the compact form, plus arithmetic and printing. Each object owns one
 * BIGNUM from construction to destruction, and copies duplicate the number rather than share it.
 * OpenSSL's byte conversions carry only the magnitude, so the vector and compact forms take the
 * sign bit out before a conversion and put it back afterwards. Operations that need scratch space
 * create a CAutoBN_CTX for the length of the call, and failures that are checked surface as
 * bignum_error.
 */
#include "serialize/bignum.h"

#include "serialize/serialize.h"

#include <algorithm>
#include <climits>

// With a narrower word, setuint64 and setint64 would lose the high bits in the conversion, so such
// a platform is refused at compile time.
static_assert(sizeof(BN_ULONG) >= sizeof(uint64_t), "BN_set_word must take 64-bit values");

CAutoBN_CTX::CAutoBN_CTX()
{
    pctx = BN_CTX_new();
    if (pctx == nullptr)
        throw bignum_error("CAutoBN_CTX : BN_CTX_new() returned NULL");
}

// Runs also when an operator throws after creating its context, so error paths need no cleanup of
// their own.
CAutoBN_CTX::~CAutoBN_CTX()
{
    BN_CTX_free(pctx);
}

CBigNum::CBigNum()
{
    bn = BN_new();
    if (bn == nullptr)
        throw bignum_error("CBigNum::CBigNum() : BN_new failed");
}

CBigNum::CBigNum(const CBigNum& b)
{
    bn = BN_new();
    if (bn == nullptr || !BN_copy(bn, b.bn)) {
        // The destructor does not run for an object whose constructor throws, so the number is
        // released here. BN_clear_free accepts null, which covers a failed BN_new.
        BN_clear_free(bn);
        throw bignum_error("CBigNum::CBigNum(const CBigNum&) : BN_copy failed");
    }
}

CBigNum& CBigNum::operator=(const CBigNum& b)
{
    if (!BN_copy(bn, b.bn))
        throw bignum_error("CBigNum::operator= : BN_copy failed");
    return *this;
}

CBigNum::~CBigNum()
{
    // Overwrites the digits before releasing them.
    BN_clear_free(bn);
}

void CBigNum::setulong(unsigned long n)
{
    if (!BN_set_word(bn, n))
        throw bignum_error("CBigNum conversion from unsigned long : BN_set_word failed");
}

void CBigNum::setuint64(uint64_t n)
{
    if (!BN_set_word(bn, n))
        throw bignum_error("CBigNum conversion from uint64 : BN_set_word failed");
}

void CBigNum::setint64(int64_t n)
{
    // Magnitude computed without negating INT64_MIN.
    const bool fNegative = n < 0;
    // For INT64_MIN, n + 1 is -(2^63 - 1); negating that fits in int64_t, and adding 1 as unsigned
    // gives 2^63.
    const uint64_t nMagnitude = fNegative ? static_cast<uint64_t>(-(n + 1)) + 1 : static_cast<uint64_t>(n);
    if (!BN_set_word(bn, nMagnitude))
        throw bignum_error("CBigNum conversion from int64 : BN_set_word failed");
    // Must follow BN_set_word, which leaves the number non-negative.
    BN_set_negative(bn, fNegative);
}

void CBigNum::setuint256(const uint256& n)
{
    // Reads the bytes as little-endian; the result is never negative.
    if (!BN_lebin2bn(n.begin(), static_cast<int>(n.size()), bn))
        throw bignum_error("CBigNum conversion from uint256 : BN_lebin2bn failed");
}

int CBigNum::getint32() const
{
    const BN_ULONG n = BN_get_word(bn); // all ones when the magnitude is wider
    // Out-of-range values saturate instead of wrapping. BN_get_word ignores the sign, so each sign
    // has its own limit.
    if (!BN_is_negative(bn))
        return n >= static_cast<BN_ULONG>(INT_MAX) ? INT_MAX : static_cast<int>(n);
    if (n >= static_cast<BN_ULONG>(INT_MAX) + 1)
        return INT_MIN;
    // The magnitude is at most INT_MAX here, so both the cast and the negation fit; -2147483647 is
    // the lowest value returned this way.
    return -static_cast<int>(n);
}

uint256 CBigNum::getuint256() const
{
    // Big-endian magnitude; its last 32 bytes are the low 256 bits.
    std::vector<unsigned char> vch(BN_num_bytes(bn));
    if (!vch.empty())
        BN_bn2bin(bn, vch.data());
    uint256 ret;
    unsigned char* p = ret.begin();
    // Reverses into little-endian order: 258 is 01 02 in vch and becomes p[0] = 02, p[1] = 01.
    // Higher bytes are dropped, and the sign is ignored, so -1 gives 1.
    for (size_t i = 0; i < vch.size() && i < ret.size(); i++)
        p[i] = vch[vch.size() - 1 - i];
    return ret;
}

void CBigNum::setvch(const std::vector<unsigned char>& vch)
{
    std::vector<unsigned char> vchMag(vch);
    bool fNegative = false;
    // The bytes are a little-endian magnitude whose topmost bit is the sign. {0x81} reads as -1,
    // while {0x80, 0x00} reads as 128. The bit is cleared so that it does not count towards the
    // magnitude.
    if (!vchMag.empty() && (vchMag.back() & 0x80)) {
        fNegative = true;
        vchMag.back() &= 0x7f;
    }
    if (!BN_lebin2bn(vchMag.data(), static_cast<int>(vchMag.size()), bn))
        throw bignum_error("CBigNum::setvch : BN_lebin2bn failed");
    BN_set_negative(bn, fNegative); // no effect on zero: a lone sign bit reads as 0
}

std::vector<unsigned char> CBigNum::getvch() const
{
    const int nBytes = BN_num_bytes(bn);
    std::vector<unsigned char> vch(nBytes);
    // Zero is the empty vector; returning now also keeps back() below valid.
    if (nBytes == 0)
        return vch;
    BN_bn2lebinpad(bn, vch.data(), nBytes);
    const bool fNegative = BN_is_negative(bn);
    // When the magnitude already uses the top bit, an extra byte carries the sign: 128 becomes 80
    // 00 and -128 becomes 80 80. Otherwise the bit is free, and -1 is just 81.
    if (vch.back() & 0x80)
        vch.push_back(fNegative ? 0x80 : 0x00);
    else if (fNegative)
        vch.back() |= 0x80;
    return vch;
}

CBigNum& CBigNum::SetCompact(unsigned int nCompact)
{
    // The top byte is the length of the number in bytes and the lower three are its leading bytes;
    // the rest stay zero. 0x05009234 gives 00 92 34 00 00, that is 0x92340000. A length below 3
    // ignores the trailing bytes: 0x01123456 gives 0x12.
    const unsigned int nSize = nCompact >> 24;
    std::vector<unsigned char> vch(nSize); // big-endian
    if (nSize >= 1)
        vch[0] = (nCompact >> 16) & 0xff;
    if (nSize >= 2)
        vch[1] = (nCompact >> 8) & 0xff;
    if (nSize >= 3)
        vch[2] = nCompact & 0xff;
    bool fNegative = false;
    // The top bit of the first byte is the sign: 0x04923456 becomes -0x12345600.
    if (nSize >= 1 && (vch[0] & 0x80)) {
        fNegative = true;
        vch[0] &= 0x7f;
    }
    if (!BN_bin2bn(vch.data(), static_cast<int>(vch.size()), bn))
        throw bignum_error("CBigNum::SetCompact : BN_bin2bn failed");
    BN_set_negative(bn, fNegative);
    return *this;
}

unsigned int CBigNum::GetCompact() const
{
    std::vector<unsigned char> vch(BN_num_bytes(bn)); // big-endian magnitude
    if (!vch.empty())
        BN_bn2bin(bn, vch.data());
    // A set top bit would read back as the sign, so a zero byte goes in front and the length grows
    // by one: 0x80 encodes as 0x02008000. This must precede the sign step, which needs that bit
    // free.
    if (!vch.empty() && (vch[0] & 0x80))
        vch.insert(vch.begin(), 0x00);
    if (!vch.empty() && BN_is_negative(bn))
        vch[0] |= 0x80;
    const unsigned int nSize = static_cast<unsigned int>(vch.size());
    unsigned int nCompact = nSize << 24;
    if (nSize >= 1)
        nCompact |= static_cast<unsigned int>(vch[0]) << 16;
    if (nSize >= 2)
        nCompact |= static_cast<unsigned int>(vch[1]) << 8;
    // Bytes after the third are lost: 0x12345678 encodes as 0x04123456, which SetCompact reads
    // back as 0x12345600.
    if (nSize >= 3)
        nCompact |= vch[2];
    return nCompact;
}

std::string CBigNum::ToString(int nBase) const
{
    // A base below 2 would never reduce the number.
    if (nBase < 2 || nBase > 16)
        throw bignum_error("CBigNum::ToString() : base out of range");
    static const char digits[] = "0123456789abcdef";
    CAutoBN_CTX pctx;
    CBigNum bnBase = nBase;
    CBigNum bn0 = 0;
    CBigNum bnValue = *this;
    // Digits are taken from the magnitude, which keeps remainders usable as indexes; the sign is
    // taken from the untouched original after the loop.
    BN_set_negative(bnValue.bn, 0);
    CBigNum dv, rem;
    std::string str;
    // The loop would produce no digit at all for zero.
    if (BN_cmp(bnValue.bn, bn0.bn) == 0)
        return "0";
    while (BN_cmp(bnValue.bn, bn0.bn) > 0) {
        // Remainders arrive lowest digit first: -26 in base 16 collects "a", "1" and "-", and the
        // reversal gives "-1a".
        if (!BN_div(dv.bn, rem.bn, bnValue.bn, bnBase.bn, pctx))
            throw bignum_error("CBigNum::ToString() : BN_div failed");
        bnValue = dv;
        str += digits[BN_get_word(rem.bn)];
    }
    if (BN_is_negative(bn))
        str += "-";
    std::reverse(str.begin(), str.end());
    return str;
}

CBigNum& CBigNum::operator+=(const CBigNum& b)
{
    if (!BN_add(bn, bn, b.bn))
        throw bignum_error("CBigNum::operator+= : BN_add failed");
    return *this;
}

CBigNum& CBigNum::operator*=(const CBigNum& b)
{
    CAutoBN_CTX pctx;
    if (!BN_mul(bn, bn, b.bn, pctx))
        throw bignum_error("CBigNum::operator*= : BN_mul failed");
    return *this;
}

CBigNum& CBigNum::operator<<=(unsigned int shift)
{
    // The limit is checked before the cast, since a larger shift would not fit the int that
    // BN_lshift takes.
    if (shift > static_cast<unsigned int>(INT_MAX) || !BN_lshift(bn, bn, static_cast<int>(shift)))
        throw bignum_error("CBigNum:operator<<= : BN_lshift failed");
    return *this;
}

CBigNum& CBigNum::operator>>=(unsigned int shift)
{
    // 2^shift > number exactly when the number is not positive or has at
    // most shift significant bits.
    if (BN_is_negative(bn) || BN_is_zero(bn) || static_cast<unsigned int>(BN_num_bits(bn)) <= shift) {
        // Negative numbers become 0 for any shift, even 0. For positive ones, 5 has three bits, so
        // 5 >> 3 ends here while 5 >> 2 goes on and gives 1.
        BN_zero(bn);
        return *this;
    }
    if (!BN_rshift(bn, bn, static_cast<int>(shift)))
        throw bignum_error("CBigNum:operator>>= : BN_rshift failed");
    return *this;
}

CBigNum operator+(const CBigNum& a, const CBigNum& b)
{
    CBigNum r;
    if (!BN_add(r.bn, a.bn, b.bn))
        throw bignum_error("CBigNum::operator+ : BN_add failed");
    return r;
}

CBigNum operator-(const CBigNum& a, const CBigNum& b)
{
    CBigNum r;
    if (!BN_sub(r.bn, a.bn, b.bn))
        throw bignum_error("CBigNum::operator- : BN_sub failed");
    return r;
}

CBigNum operator-(const CBigNum& a)
{
    CBigNum r(a);
    // BN_set_negative leaves zero non-negative, so negating 0 gives plain 0.
    BN_set_negative(r.bn, !BN_is_negative(r.bn));
    return r;
}

CBigNum operator*(const CBigNum& a, const CBigNum& b)
{
    CAutoBN_CTX pctx;
    CBigNum r;
    if (!BN_mul(r.bn, a.bn, b.bn, pctx))
        throw bignum_error("CBigNum::operator* : BN_mul failed");
    return r;
}

CBigNum operator/(const CBigNum& a, const CBigNum& b)
{
    CAutoBN_CTX pctx;
    CBigNum r;
    // The quotient is truncated towards zero, so -7 / 2 is -3. Division by zero makes BN_div fail
    // and therefore throws.
    if (!BN_div(r.bn, nullptr, a.bn, b.bn, pctx))
        throw bignum_error("CBigNum::operator/ : BN_div failed");
    return r;
}

CBigNum operator<<(const CBigNum& a, unsigned int shift)
{
    CBigNum r;
    if (shift > static_cast<unsigned int>(INT_MAX) || !BN_lshift(r.bn, a.bn, static_cast<int>(shift)))
        throw bignum_error("CBigNum:operator<< : BN_lshift failed");
    return r;
}

unsigned int CBigNum::GetSerializeSize(int nType, int nVersion) const
{
    // Measures the same bytes getvch produces, so the size includes any added sign byte. The
    // leading :: is needed because this member hides the free function of the same name.
    return static_cast<unsigned int>(::GetSerializeSize(getvch(), nType, nVersion));
}
