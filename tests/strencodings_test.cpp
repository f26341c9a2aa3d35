// Text forms of amounts and bytes, and the version strings.
#include "util/amount.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Pins down the text conversions for amounts, hex, Base64, Base32, split strings, wildcard masks,
// script values and versions. Most tests walk a table of inputs and expected results and print the
// input when a row fails. Output variables are first set to a value the call must change, or must
// leave alone, so a function that forgets to write its result is caught. Where a function takes
// both C strings and std::string, both forms are often run on the same row. This helper turns
// expected text into the byte vector that the decoders return.
std::vector<unsigned char> Bytes(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

// At least two decimals are shown and zeros after them are dropped: 1234560000 units at 100000000
// a coin give 12.3456, not 12.34560000. The plus sign is asked for by the flag and goes to
// positive amounts, not to zero.
TEST(StrEncodings, FormatMoney)
{
    const struct {
        int64_t n;
        bool fPlus;
        const char* expected;
    } cases[] = {
        {0, false, "0.00"},
        {0, true, "0.00"},
        {-1, false, "-0.00000001"},
        {1, false, "0.00000001"},
        {UNITS_PER_COIN, false, "1.00"},
        {UNITS_PER_COIN, true, "+1.00"},
        {-UNITS_PER_COIN, true, "-1.00"},
        {UNITS_PER_COIN * 3 / 2, false, "1.50"},
        {1234560000, false, "12.3456"},
        {123456789012LL, false, "1234.56789012"},
        {UNITS_PER_CENT, false, "0.01"},
        {10 * UNITS_PER_COIN, false, "10.00"},
        {MAX_AMOUNT, false, "10000000000.00"},
        {INT64_MAX, false, "92233720368.54775807"},
        // The most negative amount has no int64_t magnitude; it is still formatted.
        {INT64_MIN, false, "-92233720368.54775808"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatMoney(c.n, c.fPlus), c.expected) << c.n;
}

// Surrounding whitespace is skipped, either side of the point may be empty, and blank text counts
// as zero rather than as an error. Up to ten digits may stand before the point and eight after it.
TEST(StrEncodings, ParseMoneyAccepts)
{
    const struct {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"1", UNITS_PER_COIN},
        {"1.", UNITS_PER_COIN},
        {"1.00000000", UNITS_PER_COIN},
        {"  1.5  ", UNITS_PER_COIN * 3 / 2},
        {"\t\n12.3456\r\n", 1234560000},
        {"0.00000001", 1},
        {".5", UNITS_PER_COIN / 2},
        {"", 0},
        {"   ", 0},
        {"0", 0},
        {"0000000001", UNITS_PER_COIN},
        {"9999999999.99999999", 999999999999999999LL},
        {"1234.56789012", 123456789012LL},
    };
    for (const auto& c : cases) {
        // No row expects -7, so even the rows that yield 0 prove that the result was written.
        int64_t n = -7;
        EXPECT_TRUE(ParseMoney(c.text, n)) << '"' << c.text << '"';
        EXPECT_EQ(n, c.expected) << '"' << c.text << '"';
        int64_t m = -7;
        EXPECT_TRUE(ParseMoney(std::string(c.text), m));
        EXPECT_EQ(m, c.expected);
    }
}

// The digit limit counts leading zeros: "00000000001" is worth 1 but has eleven digits and is
// refused. Signs, exponents, a ninth decimal and whitespace inside the number are refused as well.
TEST(StrEncodings, ParseMoneyRefusesAndLeavesOutUnchanged)
{
    const char* cases[] = {
        "1.000000001", "-1", "+1", "1e5", "1,5", "12345678901", "1..0", "1.0.0", "1 2", "1. 5",
        "a", "0x10", "1.5x", ".5.", "\xff", "1\xa0", "00000000001",
    };
    for (const char* text : cases) {
        // A caller may keep a default in the output variable, since a refusal must not touch it.
        int64_t n = 42;
        EXPECT_FALSE(ParseMoney(text, n)) << '"' << text << '"';
        EXPECT_EQ(n, 42);
    }
}

TEST(StrEncodings, FormatParseMoneyRoundTrip)
{
    // MAX_AMOUNT - 1 is the largest value that fits here: it prints as 9999999999.99999999, while
    // MAX_AMOUNT needs eleven digits before the point, which ParseMoney refuses. Negative amounts
    // are left out because it takes no sign.
    const int64_t values[] = {0, 1, 99, UNITS_PER_CENT, UNITS_PER_COIN, 123456789012LL, MAX_AMOUNT - 1};
    for (int64_t v : values) {
        int64_t n = -1;
        ASSERT_TRUE(ParseMoney(FormatMoney(v), n)) << v;
        EXPECT_EQ(n, v);
    }
}

TEST(StrEncodings, IsHex)
{
    EXPECT_TRUE(IsHex("00"));
    EXPECT_TRUE(IsHex("0123456789abcdefABCDEF"));
    // The whole text must be pairs of hex digits: empty text, an odd count, whitespace anywhere
    // and a 0x prefix all fail. This is stricter than ParseHex, which skips whitespace between
    // pairs.
    const char* refused[] = {"", "0", "abc", "ab cd", " ab", "ab\n", "0g", "0x00"};
    for (const char* s : refused)
        EXPECT_FALSE(IsHex(s)) << '"' << s << '"';
}

// Decoding stops at the first thing that is not a full pair and keeps the bytes before it, with no
// sign of an error. So "12 34\n56zz78" gives three bytes and never reaches 78, "abc" loses its
// last digit, and "a bcd" gives nothing because the space splits the first pair.
TEST(StrEncodings, ParseHex)
{
    const struct {
        const char* text;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"ab cd", {0xab, 0xcd}},
        {"a bcd", {}},
        {"abc", {0xab}},
        {" bcd", {0xbc}},
        {"", {}},
        {"  \t", {}},
        {"00FFfe", {0x00, 0xff, 0xfe}},
        {"12 34\n56zz78", {0x12, 0x34, 0x56}},
        {"\x80\x81", {}},
        {"04678afdb0fe", {0x04, 0x67, 0x8a, 0xfd, 0xb0, 0xfe}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseHex(c.text), c.expected) << '"' << c.text << '"';
        EXPECT_EQ(ParseHex(std::string(c.text)), c.expected);
    }
}

TEST(StrEncodings, HexStrAllRangeKinds)
{
    const unsigned char data[] = {0x00, 0x7f, 0x80, 0xff};
    const std::string expected = "007f80ff";
    const std::string expectedSpaced = "00 7f 80 ff";

    EXPECT_EQ(HexStr(data, data + 4), expected);
    EXPECT_EQ(HexStr(data, data + 4, true), expectedSpaced);
    unsigned char mutableData[4] = {0x00, 0x7f, 0x80, 0xff};
    EXPECT_EQ(HexStr(mutableData, mutableData + 4, true), expectedSpaced);
    // The same four bytes as signed values: -128 must print as 80 and -1 as ff, without sign
    // extension adding digits.
    const signed char signedData[] = {0, 127, -128, -1};
    EXPECT_EQ(HexStr(signedData, signedData + 4), expected);
    // The length is given because the first byte is zero and would otherwise end the string at
    // once.
    const std::string chars("\x00\x7f\x80\xff", 4);
    EXPECT_EQ(HexStr(chars.begin(), chars.end(), true), expectedSpaced);
    const std::vector<unsigned char> vch(data, data + 4);
    EXPECT_EQ(HexStr(vch), expected);
    EXPECT_EQ(HexStr(vch, true), expectedSpaced);
    EXPECT_EQ(HexStr(std::vector<unsigned char>(), true), "");
    // The spaced form can be read back because the spaces fall between the pairs.
    EXPECT_EQ(ParseHex(HexStr(vch, true)), vch);
}

TEST(StrEncodings, Base64Encode)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase64(c.plain), c.encoded);
        EXPECT_EQ(DecodeBase64(std::string(c.encoded)), c.plain);
        // Starts as true so that the decoder has to clear it for well-formed text.
        bool fInvalid = true;
        EXPECT_EQ(DecodeBase64(c.encoded, &fInvalid), Bytes(c.plain));
        EXPECT_FALSE(fInvalid) << c.encoded;
    }
    // The 24 bits split into the six-bit values 62, 63, 62, 63, which covers the last two
    // characters of the alphabet.
    const unsigned char high[] = {0xfb, 0xff, 0xbf};
    EXPECT_EQ(EncodeBase64(high, sizeof(high)), "+/+/");
}

// The decoder returns what it could decode even when it sets the flag, so a caller that needs
// strict input must check the flag. In "QR==" the first byte is complete, but R leaves the bits
// 0001 over, which marks it invalid. "QU JD" ends at the space, after two characters without
// padding.
TEST(StrEncodings, Base64DecodeValidity)
{
    const struct {
        const char* text;
        const char* bytes;
        bool fInvalid;
    } cases[] = {
        {"QUJD", "ABC", false},
        {"QUI=", "AB", false},
        {"QUI", "AB", true},   // missing padding
        {"QQ==", "A", false},
        {"QR==", "A", true},   // unused bits set
        {"QQ=", "A", true},    // one "=" short
        {"QQ", "A", true},
        {"Q", "", true},       // a dangling character
        {"QUJDQ", "ABC", true},
        {"QQ==QQ", "A", true}, // alphabet character right after the padding
        {"QUI=QQ", "AB", true},
        {"QQ== junk", "A", false},
        {"QUJD!!", "ABC", false}, // whole groups: valid whatever follows
        {"quJD", "\xaa\xe2\x43", false}, // case-sensitive
        {"", "", false},
        {"QU JD", "A", true},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected value, so the decoder must set the flag in both
        // directions.
        bool fInvalid = !c.fInvalid;
        EXPECT_EQ(DecodeBase64(c.text, &fInvalid), Bytes(c.bytes)) << c.text;
        EXPECT_EQ(fInvalid, c.fInvalid) << c.text;
        // This form has no flag: malformed text gives the same partial result without notice.
        EXPECT_EQ(DecodeBase64(std::string(c.text)), c.bytes) << c.text;
    }
}

TEST(StrEncodings, Base32)
{
    const struct {
        const char* plain;
        const char* encoded;
    } cases[] = {
        {"", ""}, {"f", "my======"}, {"fo", "mzxq===="}, {"foo", "mzxw6==="},
        {"foob", "mzxw6yq="}, {"fooba", "mzxw6ytb"}, {"foobar", "mzxw6ytboi======"},
    };
    // One byte fills two characters of five bits each, the second with two padding bits, and six
    // "=" complete the group of eight.
    EXPECT_EQ(EncodeBase32(std::string(1, '\0')), "aa======");
    EXPECT_EQ(DecodeBase32(std::string("aa======")), std::string(1, '\0'));
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeBase32(c.plain), c.encoded);
        EXPECT_EQ(DecodeBase32(std::string(c.encoded)), c.plain);
        bool fInvalid = true;
        const std::vector<unsigned char> decoded = DecodeBase32(c.encoded, &fInvalid);
        EXPECT_FALSE(fInvalid) << c.encoded;
        // Encodes the decoded bytes again through the pointer and size form, which must give the
        // same lower-case, padded text.
        EXPECT_EQ(EncodeBase32(decoded.data(), decoded.size()), c.encoded);
    }
    // Five bytes are 40 bits, exactly eight groups of value 31, so the last letter of the alphabet
    // appears with no padding.
    const unsigned char allOnes[] = {0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(EncodeBase32(allOnes, sizeof(allOnes)), "77777777");
}

// Leftover bits must be zero: "my" holds 01100 11000, which is "f" and 00, while "mz" ends in 01
// and is flagged although it also decodes to "f". A lone "m" has five bits, too few for a byte, so
// its result is empty.
TEST(StrEncodings, Base32DecodeValidity)
{
    const struct {
        const char* text;
        const char* bytes;
        bool fInvalid;
    } cases[] = {
        {"MZXW6YTB", "fooba", false}, // upper case accepted
        {"mzxw6ytb", "fooba", false},
        {"my======", "f", false},
        {"mz======", "f", true},      // unused bits set
        {"my=====", "f", true},       // one "=" short
        {"my", "f", true},
        {"my======a", "f", true},     // alphabet character after the padding
        {"mzxq====", "fo", false},
        {"mzxw6===", "foo", false},
        {"mzxw6yq=", "foob", false},
        {"m", "", true},              // 1, 3 and 6 characters are impossible
        {"mzx", "f", true},
        {"mzxw6y", "foo", true},
        {"mzxw6ytb!", "fooba", false},
        {"", "", false},
    };
    for (const auto& c : cases) {
        bool fInvalid = !c.fInvalid;
        EXPECT_EQ(DecodeBase32(c.text, &fInvalid), Bytes(c.bytes)) << c.text;
        EXPECT_EQ(fInvalid, c.fInvalid) << c.text;
        EXPECT_EQ(DecodeBase32(std::string(c.text)), c.bytes) << c.text;
    }
}

// A text with n separators gives n + 1 pieces, empty ones included, so "," gives two. The empty
// text is the exception and gives none.
TEST(StrEncodings, ParseString)
{
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a,,b", {"a", "", "b"}},
        {"a,", {"a", ""}},
        {",", {"", ""}},
        {",a", {"", "a"}},
    };
    for (const auto& c : cases) {
        // The element already present shows that pieces are appended; a caller that reuses a
        // vector must clear it first.
        std::vector<std::string> v{"kept"};
        ParseString(c.text, ',', v);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(v, expected) << '"' << c.text << '"';
    }
}

// The mask must cover the whole text, case included. A star stands for any run, even an empty one,
// and a question mark for exactly one character, so "*?*?*?*" asks for at least three. The long
// row of "a" with many stars would take a matcher that retries every split an extreme time to
// refuse.
TEST(StrEncodings, WildcardMatch)
{
    const struct {
        const char* str;
        const char* mask;
        bool fMatch;
    } cases[] = {
        {"192.168.1.5", "192.168.1.*", true},
        {"192.168.1.5", "192.168.1.?", true},
        {"192.168.1.5", "192.168.1.??", false},
        {"192.168.1.5", "192.168.1", false},
        {"192.168.1.55", "192.168.1.?", false},
        {"", "*", true},
        {"", "?", false},
        {"", "", true},
        {"a", "", false},
        {"abc", "a*c", true},
        {"ac", "a*c", true},
        {"abcbc", "a*bc", true},
        {"abcbd", "a*bc", false},
        {"abc", "*?*?*?*", true},
        {"ab", "*?*?*?*", false},
        {"ABC", "abc", false},
        {"10.0.0.1", "*.*.*.*", true},
        {"mississippi", "m*iss*ppi", true},
        {"mississippi", "m*iss*x", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "a*a*a*a*a*a*a*a*a*a*a*a*c", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WildcardMatch(c.str, c.mask), c.fMatch) << c.str << " ~ " << c.mask;
        EXPECT_EQ(WildcardMatch(std::string(c.str), std::string(c.mask)), c.fMatch);
    }
    // A long text against a star mask neither recurses deeply nor backtracks forever.
    const std::string longText(1 << 20, 'x');
    EXPECT_TRUE(WildcardMatch(longText, "*x*x*"));
    // There is no "y" in the million characters, so the mask can be refused only after the text is
    // searched to its end.
    EXPECT_FALSE(WildcardMatch(longText, "*x*y*"));
}

// An invalid character gives -1 even after valid digits, but so does "ffffffffffffffff", so -1
// alone does not prove an error. Empty text gives 0, and sixteen digits fill all 64 bits, sign
// included.
TEST(StrEncodings, Hex2Long)
{
    const struct {
        const char* text;
        int64_t expected;
    } cases[] = {
        {"00000ff", 255},
        {"0000g00", -1},
        {"", 0},
        {"FfFfFfF", 0x0FFFFFFF},
        {"7fffffffffffffff", INT64_MAX},
        {"8000000000000000", INT64_MIN},
        {"ffffffffffffffff", -1},
        {"8000000000000000ff", INT64_MIN}, // stops once negative
        {" 1", -1},
        {"0x1", -1},
        {"\x80", -1},
        {"12\xff", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hex2long(c.text), c.expected) << '"' << c.text << '"';
}

// Up to four bytes read as a number, lowest byte first, with the top bit of the last byte as the
// sign: e8 03 is 3 * 256 + 232 = 1000, and 81 is -1. Four ff bytes therefore give -2147483647, not
// -1. Five bytes are shown as plain hex in their stored order.
TEST(StrEncodings, ValueString)
{
    const struct {
        std::vector<unsigned char> push;
        const char* expected;
    } cases[] = {
        {{}, "0"},
        {{0x81}, "-1"},
        {{0x01}, "1"},
        {{0x00}, "0"},
        {{0xe8, 0x03}, "1000"},
        {{0xff, 0xff, 0xff, 0x7f}, "2147483647"},
        {{0xff, 0xff, 0xff, 0xff}, "-2147483647"},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, "0102030405"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueString(c.push), c.expected) << HexStr(c.push);
}

TEST(Version, Strings)
{
    // The number holds two decimal digits for each part after the first: 1030001 is 1, 03, 00, 01.
    // The fourth part is left out when it is zero.
    EXPECT_EQ(FormatVersion(1030000), "1.3.0");
    EXPECT_EQ(FormatVersion(1030001), "1.3.0.1");
    EXPECT_EQ(FormatVersion(CLIENT_VERSION_NUMBER), "1.3.0.1");
    EXPECT_EQ(FormatVersion(12345678), "12.34.56.78");
    EXPECT_EQ(FormatSubVersion(CLIENT_NAME, CLIENT_VERSION_NUMBER, {}), "/Lumora:1.3.0.1/");
    // Comments are joined by "; " inside parentheses, and an empty list leaves the parentheses out
    // too.
    EXPECT_EQ(FormatSubVersion("Lumora", 1030000, {"x", "y"}), "/Lumora:1.3.0(x; y)/");
    EXPECT_EQ(FormatSubVersion("N", 1030001, {"only"}), "/N:1.3.0.1(only)/");
    EXPECT_EQ(FormatFullVersion(), "v1.3.0.1-unk-beta");
    EXPECT_EQ(CLIENT_BUILD, "v1.3.0.1-unk-beta");
    // "YYYY-MM-DD HH:MM:SS +ZZZZ"
    ASSERT_EQ(CLIENT_DATE.size(), 25u);
    // The length assertion above ends the test on a mismatch, so these fixed positions exist when
    // they are read.
    EXPECT_EQ(CLIENT_DATE[4], '-');
    EXPECT_EQ(CLIENT_DATE[10], ' ');
    EXPECT_EQ(CLIENT_DATE[19], ' ');
}

} // namespace
