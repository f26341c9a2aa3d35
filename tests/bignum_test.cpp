// CBigNum: byte, compact and text forms, truncating division, the shift
// rule, saturating and 256-bit conversions, error messages.
#include "serialize/bignum.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "failure_of.h"

#include <climits>
#include <string>

using ::testing::StrEq;

namespace {

// CBigNum values are pushed through their byte, compact, text and stream forms and compared with
// fixed results, along with arithmetic and narrowing conversions. Values too large for a built-in
// integer are built by shifting 1 left, so many expectations here also rest on operator<<.
// Failures are expected as bignum_error, and the whole message is compared, so a change in its
// wording breaks a test.
CBigNum Pow2(unsigned int n)
{
    return CBigNum(1) << n;
}


} // namespace

TEST(BigNumTest, ByteForms)
{
    struct Case {
        int64_t n;
        const char* hex;
    };
    // Bytes run from least to most significant, and the top bit of the last byte is the sign. A
    // magnitude that already uses that bit needs one more byte: 128 is 80 00 and -128 is 80 80,
    // while 127 fits in 7f. INT64_MIN has magnitude 2^63, which fills eight bytes and so takes a
    // ninth for the sign.
    const Case cases[] = {
        {0, ""}, {1, "01"}, {-1, "81"}, {127, "7f"}, {128, "8000"}, {-128, "8080"},
        {255, "ff00"}, {256, "0001"}, {-256, "0081"}, {0x7fffffff, "ffffff7f"}, {-0x7fffffff, "ffffffff"},
        {INT64_MIN, "000000000000008080"}, {INT64_MAX, "ffffffffffffff7f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const CBigNum bn(static_cast<long long>(c.n));
        EXPECT_EQ(HexStr(bn.getvch()), c.hex);
        EXPECT_EQ(CBigNum(ParseHex(c.hex)), bn);
    }
    // Non-minimal forms read by value; a lone sign bit is zero.
    struct Read {
        const char* hex;
        int value;
    };
    // 01 00 80 is magnitude 1 with padding and the sign bit in the last byte, hence -1. 00 80 is a
    // negative zero and must equal plain zero.
    const Read reads[] = {{"80", 0}, {"0080", 0}, {"0100", 1}, {"010080", -1}, {"00", 0}};
    for (const Read& r : reads) {
        SCOPED_TRACE(r.hex);
        EXPECT_EQ(CBigNum(ParseHex(r.hex)).getint32(), r.value);
        EXPECT_TRUE(CBigNum(ParseHex(r.hex)) == CBigNum(r.value));
    }
    // Writing the value back gives the minimal form, so the lone sign bit is not kept.
    EXPECT_EQ(CBigNum(ParseHex("80")).getvch().size(), 0u);
}

TEST(BigNumTest, CompactForms)
{
    // SetCompact examples (value as a CBigNum).
    struct SetCase {
        unsigned int nCompact;
        CBigNum value;
    };
    // The top byte is a size in bytes, bit 0x00800000 the sign and the low 23 bits a mantissa,
    // scaled by 256^(size - 3). For 0x1e0fffff the size is 30 and the mantissa 2^20 - 1, shifted
    // left by 8 * 27 = 216 bits. Sizes below 3 shift right instead, so 0x01123456 keeps just 0x12,
    // and 0x01803456 loses its whole mantissa and is zero despite the sign bit.
    const SetCase sets[] = {
        {0x1e0fffff, Pow2(236) - Pow2(216)},
        {0x01123456, CBigNum(0x12)},
        {0x02123456, CBigNum(0x1234)},
        {0x03123456, CBigNum(0x123456)},
        {0x04123456, CBigNum(0x12345600)},
        {0x04923456, CBigNum(-0x12345600)},
        {0x00123456, CBigNum(0)},
        {0x01803456, CBigNum(0)},
        {0x05009234, CBigNum(0x92340000LL)},
    };
    for (const SetCase& c : sets) {
        SCOPED_TRACE(c.nCompact);
        CBigNum bn;
        EXPECT_EQ(bn.SetCompact(c.nCompact), c.value);
    }

    struct GetCase {
        CBigNum value;
        unsigned int nCompact;
    };
    // Only the three leading bytes survive and the rest are cut off, not rounded: 0x12345678 loses
    // 0x78. If the leading byte would land on the sign bit, the mantissa moves down one byte and
    // the size grows, so 0x80 becomes 0x02008000 and not 0x01800000.
    const GetCase gets[] = {
        {CBigNum(0), 0},
        {CBigNum(0x12345678), 0x04123456},
        {CBigNum(0x80), 0x02008000},
        {CBigNum(-1), 0x01810000},
        {CBigNum(0x12), 0x01120000},
        {Pow2(236) - 1, 0x1e0fffff},
        {Pow2(236) - Pow2(216), 0x1e0fffff},
        {CBigNum(-0x12345600), 0x04923456},
    };
    for (const GetCase& c : gets) {
        SCOPED_TRACE(c.value.ToString(16));
        EXPECT_EQ(c.value.GetCompact(), c.nCompact);
    }
}

TEST(BigNumTest, NormalisedCompactsRoundTrip)
{
    // n >= 3 and a first mantissa byte that is non-zero and has no sign bit,
    // either sign.
    for (unsigned int n = 3; n <= 40; n++)
        for (unsigned int b1 = 0x01; b1 <= 0x7f; b1 += 0x0d)
            for (unsigned int low : {0x0000u, 0x00ffu, 0xff00u, 0x1234u})
                for (unsigned int sign : {0u, 0x00800000u}) {
                    // Outside these limits a compact can come back changed: 0x01123456 returns as
                    // 0x01120000, and 0x05001234 as 0x04123400.
                    const unsigned int c = (n << 24) | sign | (b1 << 16) | low;
                    CBigNum bn;
                    ASSERT_EQ(bn.SetCompact(c).GetCompact(), c) << std::hex << c;
                }
}

TEST(BigNumTest, DivisionTruncatesTowardZero)
{
    struct Case {
        int a, b, q;
    };
    // Truncation and rounding down differ for inexact negative quotients: -5 / 2 is -2 here, where
    // rounding down would give -3.
    const Case cases[] = {{-5, 2, -2}, {5, -2, -2}, {-7, 2, -3}, {7, -2, -3}, {7, 2, 3}, {-8, -2, 4}, {1, 3, 0}};
    for (const Case& c : cases)
        EXPECT_EQ((CBigNum(c.a) / CBigNum(c.b)).getint32(), c.q) << c.a << "/" << c.b;
    EXPECT_THAT(FailureOf<bignum_error>([] { CBigNum(1) / CBigNum(0); }), StrEq("CBigNum::operator/ : BN_div failed"));
    // The block work of the 0x1e0fffff target.
    CBigNum target;
    target.SetCompact(0x1e0fffff);
    // The target is close to 2^236 * (1 - 2^-20), so the quotient is slightly above 2^20 + 1 and
    // truncates to 1048577.
    EXPECT_EQ((Pow2(256) / (target + 1)).ToString(), "1048577");
}

TEST(BigNumTest, ShiftsAndArithmetic)
{
    struct Case {
        int n;
        unsigned int shift;
        int result;
    };
    // A value below 2^shift becomes 0, as with 7 >> 3. The comparison is signed, so negative
    // values also become 0, even for a shift of 0: -8 >> 1 is 0, not -4.
    const Case cases[] = {{-8, 1, 0}, {8, 3, 1}, {7, 3, 0}, {0, 0, 0}, {9, 0, 9}, {1, 1000, 0}, {-1, 0, 0}};
    for (const Case& c : cases) {
        CBigNum bn(c.n);
        bn >>= c.shift;
        EXPECT_EQ(bn.getint32(), c.result) << c.n << ">>" << c.shift;
    }
    CBigNum big = Pow2(300) + 5;
    big >>= 299;
    EXPECT_EQ(big.getint32(), 2);

    CBigNum a(6);
    a += CBigNum(-10);
    EXPECT_EQ(a.getint32(), -4);
    a *= CBigNum(3);
    EXPECT_EQ(a.getint32(), -12);
    // Unlike the right shift, the left shift keeps the sign.
    a <<= 2;
    EXPECT_EQ(a.getint32(), -48);
    EXPECT_EQ((-a).getint32(), 48);
    EXPECT_EQ((CBigNum(3) - CBigNum(5)).getint32(), -2);
    EXPECT_EQ((CBigNum(-3) * CBigNum(5)).getint32(), -15);
    EXPECT_TRUE(!CBigNum(0));
    EXPECT_FALSE(!CBigNum(-1));
    // Negating zero must not produce a zero that compares as different.
    EXPECT_TRUE(-CBigNum(0) == CBigNum(0));
    EXPECT_TRUE(CBigNum(-2) < CBigNum(1) && CBigNum(1) <= CBigNum(1) && CBigNum(3) > CBigNum(2));
    CBigNum copy(a), assigned;
    assigned = a;
    EXPECT_TRUE(copy == a && assigned == a);
}

TEST(BigNumTest, Conversions)
{
    struct Int32Case {
        CBigNum value;
        int expected;
    };
    // Values out of range stop at the nearest limit instead of wrapping: 0x80000000u is INT_MAX +
    // 1 and gives INT_MAX, not a negative number. INT_MIN itself is in range and comes through
    // exactly.
    const Int32Case ints[] = {
        {Pow2(40), INT_MAX}, {-Pow2(40), INT_MIN}, {Pow2(100), INT_MAX}, {-Pow2(100), INT_MIN},
        {CBigNum(INT_MAX), INT_MAX}, {CBigNum(INT_MIN), INT_MIN}, {CBigNum(0x80000000u), INT_MAX},
        {CBigNum(-0x7fffffff), -0x7fffffff}, {CBigNum(0), 0}, {CBigNum(-77), -77},
    };
    for (const Int32Case& c : ints)
        EXPECT_EQ(c.value.getint32(), c.expected) << c.value.ToString();

    // This conversion neither saturates nor keeps the sign: it takes the magnitude modulo 2^256,
    // so -1 gives 1 and 2^256 + 5 gives 5.
    EXPECT_EQ(CBigNum(-1).getuint256(), uint256(1));
    EXPECT_EQ((Pow2(256) + 5).getuint256(), uint256(5));
    // The digits are not symmetric, so a wrong byte order shows. The top bit is set as well, and
    // must be read as part of the number, not as a sign.
    const uint256 h("fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210");
    EXPECT_EQ(CBigNum(h).getuint256(), h);
    EXPECT_EQ(CBigNum(h).ToString(16), h.GetHex());
    EXPECT_EQ(CBigNum(uint64_t(0xffffffffffffffff)).ToString(), "18446744073709551615");
    EXPECT_EQ(CBigNum(INT64_MIN).ToString(), "-9223372036854775808");
}

TEST(BigNumTest, TextForms)
{
    EXPECT_EQ(CBigNum(0).ToString(), "0");
    EXPECT_EQ(CBigNum(-255).ToString(16), "-ff");
    EXPECT_EQ(CBigNum(5).ToString(2), "101");
    EXPECT_EQ(CBigNum(1234567).ToString(), "1234567");
    // Bases that cannot make digits are refused instead of looping.
    EXPECT_THAT(FailureOf<bignum_error>([] { CBigNum(5).ToString(1); }), StrEq("CBigNum::ToString() : base out of range"));
    // Base 16 works above, so this is the first base past the upper limit.
    EXPECT_THAT(FailureOf<bignum_error>([] { CBigNum(5).ToString(17); }), StrEq("CBigNum::ToString() : base out of range"));
}

TEST(BigNumTest, ShiftErrorMessagesHaveOneColon)
{
    // The count 2^31 does not fit the int that BN_lshift takes and arrives negative, which it
    // refuses.
    EXPECT_THAT(FailureOf<bignum_error>([] { CBigNum(1) << 0x80000000u; }), StrEq("CBigNum:operator<< : BN_lshift failed"));
    EXPECT_THAT(FailureOf<bignum_error>([] { CBigNum a(1); a <<= 0x80000000u; }), StrEq("CBigNum:operator<<= : BN_lshift failed"));
}

TEST(BigNumTest, SerializedForm)
{
    struct Case {
        int n;
        const char* hex;
    };
    // The stream form is a length followed by the bytes of getvch, so 128 is 02 80 00 and zero is
    // the length 00 alone.
    const Case cases[] = {{0, "00"}, {128, "028000"}, {-1, "0181"}, {256, "020001"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ss << CBigNum(c.n);
        // The bytes and size are checked before the read below, which consumes the stream.
        EXPECT_EQ(HexStr(ss.begin(), ss.end()), c.hex);
        EXPECT_EQ(GetSerializeSize(CBigNum(c.n), SERIAL_DISK, CLIENT_VERSION_NUMBER), ss.size());
        // Starting at 99, which is none of the cases, shows that reading replaces the old value,
        // even when the stream holds only a zero length.
        CBigNum back(99);
        ss >> back;
        EXPECT_EQ(back, CBigNum(c.n));
    }
}
