// The JSON writer: number forms, string escapes (invalid UTF-8 included),
// the compact and indented layouts, and read-write round trips.
#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

using namespace json;

namespace {

// Reals come out in fixed notation with eight decimals, whatever their size: 1e20 gets all 21 of
// its digits, and 0.000000004 rounds to 0.00000000. Infinities and NaN have no number form in
// JSON, so they are written as null and would read back as null.
TEST(JsonWrite, Reals)
{
    const struct {
        // The table holds doubles, so a literal can be rounded before the writer sees it:
        // 9007199254740993.0 is 2^53 + 1, which no double holds, and d is already
        // 9007199254740992.
        double d;
        const char* text;
    } cases[] = {
        {0.0, "0.00000000"},
        {0.1, "0.10000000"},
        {0.01, "0.01000000"},
        {21.0, "21.00000000"},
        {21000000.0, "21000000.00000000"},
        {-0.5, "-0.50000000"},
        {-1.5, "-1.50000000"},
        {0.00000001, "0.00000001"},
        {1.0 / 100000000.0, "0.00000001"},
        {-150000000 / 100000000.0, "-1.50000000"},
        {0.123456789, "0.12345679"},  // rounded to 8 decimals
        {0.000000004, "0.00000000"},
        {1e20, "100000000000000000000.00000000"},
        {9007199254740993.0, "9007199254740992.00000000"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_string(Value(c.d), false), c.text) << c.d;
        // Indentation only shows inside containers that have content, so a lone number has the
        // same text in both layouts.
        EXPECT_EQ(write_string(Value(c.d), true), c.text) << c.d;
    }
    // The largest double in full, and it reads back as itself.
    const std::string big = write_string(Value(std::numeric_limits<double>::max()), false);
    // The value is about 1.797e308, so 309 digits stand before the point; the other 9 characters
    // are the point and the eight decimals. A buffer sized for ordinary amounts would cut this
    // text.
    EXPECT_EQ(big.size(), 309u + 9u);
    EXPECT_EQ(big.substr(0, 6), "179769");
    EXPECT_EQ(big.substr(big.size() - 9), ".00000000");
    Value v;
    ASSERT_TRUE(read_string(big, v));
    EXPECT_EQ(v.get_real(), std::numeric_limits<double>::max());
}

TEST(JsonWrite, IntegersAndLiterals)
{
    // The lowest int64_t is the edge case: its magnitude, 9223372036854775808, does not fit the
    // type, so its digits cannot be produced by negating it first. Integers get no decimals, which
    // keeps them integers when read back.
    const struct {
        Value v;
        const char* text;
    } cases[] = {
        {Value(0), "0"},
        {Value(-1), "-1"},
        {Value(int64_t{100000000}), "100000000"},
        {Value(std::numeric_limits<int64_t>::max()), "9223372036854775807"},
        {Value(std::numeric_limits<int64_t>::min()), "-9223372036854775808"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(), "null"},
        {Value(Object()), "{}"},
        {Value(Array()), "[]"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write_string(c.v, false), c.text);
        EXPECT_EQ(write_string(c.v, true), c.text);
    }
}

TEST(JsonWrite, StringEscapes)
{
    // str is the raw content and json the expected text with its quotes. Expectations with copied
    // high bytes use ordinary literals, because \x is no escape in a raw one. When a sequence
    // fails, its first byte is escaped alone and the scan goes on at the next byte: in \xc3z the z
    // survives.
    const struct {
        std::string str;
        std::string json;
    } cases[] = {
        {"plain", R"("plain")"},
        {"", R"("")"},
        {"\"", R"("\"")"},
        {"\\", R"("\\")"},
        {"/", R"("/")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {"\x01", R"("\u0001")"},
        {"\x1f", R"("\u001f")"},
        {std::string("a\0b", 3), R"("a\u0000b")"},
        {"\x7f", "\"\x7f\""},
        // Valid UTF-8 is copied: 2, 3 and 4 byte forms, the ends of the range.
        {"\xc3\xa9", "\"\xc3\xa9\""},
        {"\xc2\x80", "\"\xc2\x80\""},
        {"\xe2\x82\xac", "\"\xe2\x82\xac\""},
        {"\xed\x9f\xbf", "\"\xed\x9f\xbf\""}, // U+D7FF, just below the surrogates
        {"\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""}, // U+10FFFF
        // Each byte outside a valid sequence becomes \u00XX.
        {"\xff", R"("\u00ff")"},
        {"\x80", R"("\u0080")"},
        {"a\x80z", R"("a\u0080z")"},
        {"\xc3", R"("\u00c3")"},                              // truncated at the end
        {"\xc3z", R"("\u00c3z")"},                            // cut by an ASCII byte
        {"\xc0\xaf", R"("\u00c0\u00af")"},                    // overlong
        {"\xe0\x80\xaf", R"("\u00e0\u0080\u00af")"},          // overlong
        {"\xed\xa0\x80", R"("\u00ed\u00a0\u0080")"},          // surrogate
        {"\xf4\x90\x80\x80", R"("\u00f4\u0090\u0080\u0080")"}, // above U+10FFFF
        {"\xf5\x80\x80\x80", R"("\u00f5\u0080\u0080\u0080")"},
        {"\xe2\x82", R"("\u00e2\u0082")"},
        {"\xf0\x9f\x98", R"("\u00f0\u009f\u0098")"},
        {"\xc3\xa9\xff\xc3\xa9", "\"\xc3\xa9\\u00ff\xc3\xa9\""},
    };
    for (const auto& c : cases) {
        const std::string text = write_string(Value(c.str), false);
        EXPECT_EQ(text, c.json) << c.json;
        // Whatever the bytes, the output is JSON, and stable once read.
        Value v, v2;
        ASSERT_TRUE(read_string(text, v)) << c.json;
        ASSERT_TRUE(read_string(write_string(v, false), v2)) << c.json;
        EXPECT_EQ(write_string(v2, false), write_string(v, false)) << c.json;
    }
    // Names are escaped the same way.
    Object obj;
    obj.push_back(Pair("a\"\n\xff", 1));
    EXPECT_EQ(write_string(obj, false), R"({"a\"\n\u00ff":1})");
    // An invalid byte reads back as the character of that code point.
    Value v;
    ASSERT_TRUE(read_string(write_string(Value("\xff"), false), v));
    // One byte went in and two came out, so a string that is not valid UTF-8 changes its content
    // on a round trip, though the text stays valid JSON.
    EXPECT_EQ(v.get_str(), "\xc3\xbf");
}

// Shared by the layout and round-trip tests. It nests an object in an array in an object, repeats
// the name amount with a real and an integer, and has a null and both empty containers; any change
// here must be carried into both expected texts in Layouts.
Value Sample()
{
    Object inner;
    inner.push_back(Pair("txid", "ab"));
    inner.push_back(Pair("vout", 0));
    Array arr;
    arr.push_back(Value(inner));
    arr.push_back(Value(1));
    Object obj;
    obj.push_back(Pair("result", Value(arr)));
    obj.push_back(Pair("error", Value()));
    obj.push_back(Pair("amount", 0.5));
    obj.push_back(Pair("amount", -2));
    obj.push_back(Pair("empty", Value(Array())));
    obj.push_back(Pair("none", Value(Object())));
    obj.push_back(Pair("id", 1));
    return Value(obj);
}

TEST(JsonWrite, Layouts)
{
    EXPECT_EQ(write_string(Sample(), false),
              R"({"result":[{"txid":"ab","vout":0},1],"error":null,"amount":0.50000000,"amount":-2,)"
              R"("empty":[],"none":{},"id":1})");
    // Each level indents by four spaces, so txid, three levels deep, has twelve. A colon has a
    // space on both sides, empty containers stay on one line, and no newline follows the last
    // brace.
    EXPECT_EQ(write_string(Sample(), true),
              "{\n"
              "    \"result\" : [\n"
              "        {\n"
              "            \"txid\" : \"ab\",\n"
              "            \"vout\" : 0\n"
              "        },\n"
              "        1\n"
              "    ],\n"
              "    \"error\" : null,\n"
              "    \"amount\" : 0.50000000,\n"
              "    \"amount\" : -2,\n"
              "    \"empty\" : [],\n"
              "    \"none\" : {},\n"
              "    \"id\" : 1\n"
              "}");
    EXPECT_EQ(write_string(Array{Value("a"), Value(Array{Value(1)})}, true), "[\n    \"a\",\n    [\n        1\n    ]\n]");
    // A string at the top is written as JSON: quoted and escaped.
    EXPECT_EQ(write_string(Value("a\nb"), true), R"("a\nb")");
    // The Object and Array forms write what the Value form writes.
    const Value sample = Sample();
    EXPECT_EQ(write_string(sample.get_obj(), true), write_string(sample, true));
    // front() is the member result, so this writes the inner array as a document of its own.
    EXPECT_EQ(write_string(sample.get_obj().front().value.get_array(), false), R"([{"txid":"ab","vout":0},1])");
}

TEST(JsonWrite, RoundTrips)
{
    const std::string documents[] = {
        write_string(Sample(), false),
        R"({"a":1,"a":2,"a":{"a":[1,2,{"a":null}]}})",
        R"([0.1,-0.00000001,123456789.12345678,1e300,-1e-300,5e-324])",
        R"(["\u00ff\ud83d\ude00","\u0000\u001f",""])",
        R"({"":{"":[[],{}]}})",
    };
    for (const std::string& doc : documents) {
        Value v1;
        ASSERT_TRUE(read_string(doc, v1)) << doc;
        for (bool fPretty : {false, true}) {
            const std::string text1 = write_string(v1, fPretty);
            Value v2;
            ASSERT_TRUE(read_string(text1, v2)) << text1;
            // The texts are compared, not the values or the original document, since the first
            // write may drop precision: 5e-324 becomes 0.00000000 and -1e-300 becomes -0.00000000.
            // From then on the text must not change, the minus sign of zero included.
            EXPECT_EQ(write_string(v2, fPretty), text1);
            // Writing both values in the opposite layout shows that the layout read from leaves no
            // trace in the value.
            EXPECT_EQ(write_string(v2, !fPretty), write_string(v1, !fPretty));
        }
    }
}

} // namespace
