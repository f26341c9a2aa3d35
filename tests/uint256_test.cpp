// uint256/uint160: hex text forms, order, wrapping arithmetic, byte form.
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

// Checks the fixed-width integers through GetHex, a zero-padded text that most expectations
// compare against, so the parsing and printing cases come first. The later tests build on that:
// order is checked against the order of the hex strings, and arithmetic against wrapped values.
// Bytes are stored lowest first while text shows the highest first, which the byte-level checks
// pin from both sides.
TEST(Uint256Test, SetHexCases)
{
    const std::string ff = std::string(62, '0') + "ff";
    struct Case {
        std::string text;
        std::string hex; // expected GetHex
    };
    const Case cases[] = {
        {" 0x00ff", ff},
        {"ff", ff},
        {"\t\n 0XfF", ff},
        {"0x", std::string(64, '0')},
        {"", std::string(64, '0')},
        {"zz12", std::string(64, '0')},
        {"1g2", std::string(63, '0') + "1"},
        {"abc", std::string(61, '0') + "abc"},
        {"12" + std::string(62, '0') + "34", std::string(62, '0') + "34"}, // 66 digits: last 64 count
        {"0x" + std::string(63, '0') + "1 trailing", std::string(63, '0') + "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint256 n;
        // Leading whitespace and a 0x prefix are skipped, then digits are read up to the first
        // non-hex character: "1g2" gives 1 and "zz12" gives 0.
        n.SetHex(c.text);
        EXPECT_EQ(n.GetHex(), c.hex);
        EXPECT_EQ(uint256(c.text), n);
    }
    uint256 odd("123"); // odd leading digit makes its own byte
    EXPECT_EQ(odd.begin()[0], 0x23);
    EXPECT_EQ(odd.begin()[1], 0x01);
}

TEST(Uint256Test, GetHexIsMostSignificantByteFirst)
{
    EXPECT_EQ(uint256(1).GetHex(), std::string(63, '0') + "1");
    EXPECT_EQ(uint256(1).ToString(), uint256(1).GetHex());
    uint256 n;
    // Byte 31 is the most significant one, so it supplies the first two digits.
    n.begin()[31] = 0xab;
    EXPECT_EQ(n.GetHex(), "ab" + std::string(62, '0'));
    EXPECT_EQ(uint160(0x1234).GetHex(), std::string(36, '0') + "1234");
}

TEST(Uint256Test, OrderIsHexOrder)
{
    const char* texts[] = {
        "0", "1", "ff", "100", "ffffffff", "100000000", "1ffffffffffffffff",
        "8000000000000000000000000000000000000000000000000000000000000000",
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "00000000000000000000000000000000000000000000000000000000000000fe",
        "0100000000000000000000000000000000000000000000000000000000000000",
    };
    // The map sorts with the class's own operator<, whatever order the texts are listed in.
    std::map<uint256, std::string> byValue;
    for (const char* t : texts)
        byValue[uint256(std::string(t))] = t;
    std::string prev;
    for (const auto& [n, t] : byValue) {
        // Equal-length lowercase hex sorts like the numbers it shows. The initial empty prev is
        // less than any of them, so the first pass holds too.
        EXPECT_LT(prev, n.GetHex());
        prev = n.GetHex();
    }
    for (const char* a : texts)
        for (const char* b : texts) {
            // Braces are needed: with parentheses, x(std::string(a)) would declare a function.
            const uint256 x{std::string(a)}, y{std::string(b)};
            EXPECT_EQ(x < y, x.GetHex() < y.GetHex()) << a << " " << b;
            EXPECT_EQ(x == y, x.GetHex() == y.GetHex());
        }
}

TEST(Uint256Test, ArithmeticWraps)
{
    const uint256 zero, one = 1;
    const uint256 max = ~zero;
    EXPECT_EQ(max + one, zero);
    EXPECT_EQ(zero - one, max);
    EXPECT_EQ(-one, max);
    uint256 n = max;
    ++n;
    EXPECT_TRUE(!n);
    --n;
    EXPECT_EQ(n, max);
    // The carry must cross a 32-bit boundary.
    EXPECT_EQ(uint256(0xffffffff) + one, uint256(0x100000000));
    EXPECT_EQ((one << 255) << 1, zero);
    EXPECT_EQ((one << 100) >> 100, one);
    // Shifting by the full width is defined here and gives zero, unlike a shift on a built-in
    // integer.
    EXPECT_EQ(max >> 256, zero);
    // 20 bits are five hex digits.
    EXPECT_EQ((max >> 20).GetHex(), "00000" + std::string(59, 'f'));
    // Step by step: 0f0f ^ ffff = f0f0, & 0ff0 = 00f0, | 10000 = 100f0.
    EXPECT_EQ(((uint256(0x0f0f) ^ uint256(0xffff)) & uint256(0x0ff0)) | uint256(0x10000), uint256(0x100f0));
    EXPECT_EQ(uint256(0x1122334455667788).GetLow64(), 0x1122334455667788u);
    EXPECT_EQ((max).GetLow64(), ~uint64_t(0));
    EXPECT_TRUE(uint256(0) == 0);
    EXPECT_TRUE(uint256(5) != 0);
}

TEST(Uint256Test, SerializedFormIsRawBytes)
{
    uint256 n("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << n << uint160(0xabcd);
    // 32 + 20 bytes, with no length prefix.
    ASSERT_EQ(ss.size(), 52u);
    EXPECT_EQ(static_cast<unsigned char>(ss[0]), 0x20);
    EXPECT_EQ(static_cast<unsigned char>(ss[31]), 0x01);
    // Offset 32 starts the uint160, whose lowest byte is cd.
    EXPECT_EQ(static_cast<unsigned char>(ss[32]), 0xcd);
    EXPECT_EQ(GetSerializeSize(n, SERIAL_NETWORK, PROTOCOL_VERSION), 32u);
    uint256 back;
    uint160 back160;
    ss >> back >> back160;
    EXPECT_EQ(back, n);
    EXPECT_EQ(back160, uint160(0xabcd));
}
