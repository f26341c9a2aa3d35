// The JSON reader: what it accepts and refuses, member order and repeated
// names, integer limits and the nesting limit.
#include "json/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

using namespace json;

namespace {

std::string Nested(int depth, char open, char close, const std::string& inner = "1")
{
    return std::string(static_cast<size_t>(depth), open) + inner + std::string(static_cast<size_t>(depth), close);
}

// depth objects, each holding the next one under "a".
std::string NestedObjects(int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "{\"a\":";
    text += "1";
    text += std::string(static_cast<size_t>(depth), '}');
    return text;
}

TEST(JsonRead, Kinds)
{
    Value v;
    ASSERT_TRUE(read_string(R"([null,true,false,0,-7,1.5,"s",{},[]])", v));
    const Array& arr = v.get_array();
    const Type expected[] = {null_type, bool_type, bool_type, int_type, int_type, real_type, str_type, obj_type, array_type};
    ASSERT_EQ(arr.size(), std::size(expected));
    for (size_t i = 0; i < arr.size(); ++i)
        EXPECT_EQ(arr[i].type(), expected[i]) << i;
    EXPECT_TRUE(arr[1].get_bool());
    EXPECT_EQ(arr[4].get_int64(), -7);
    EXPECT_EQ(arr[5].get_real(), 1.5);
    EXPECT_EQ(arr[6].get_str(), "s");
}

TEST(JsonRead, MembersKeepOrderAndRepeatedNames)
{
    Value v;
    ASSERT_TRUE(read_string(R"({"b":1,"a":2,"b":3,"c":{"z":1,"y":2}})", v));
    const Object& obj = v.get_obj();
    ASSERT_EQ(obj.size(), 4u);
    EXPECT_EQ(obj[0].name, "b");
    EXPECT_EQ(obj[1].name, "a");
    EXPECT_EQ(obj[2].name, "b");
    EXPECT_EQ(obj[3].name, "c");
    EXPECT_EQ(find_value(obj, "b").get_int(), 1);
    EXPECT_EQ(obj[2].value.get_int(), 3);
    EXPECT_EQ(write_string(v, false), R"({"b":1,"a":2,"b":3,"c":{"z":1,"y":2}})");
}

TEST(JsonRead, Accepts)
{
    const struct {
        std::string text;
        std::string compact; // the value written again
    } cases[] = {
        {" \t\r\n1 \n", "1"},
        {"\xef\xbb\xbf[1]", "[1]"}, // a leading byte-order mark is skipped
        {"\"\"", "\"\""},
        {R"("\u00e9")", "\"\xc3\xa9\""},
        {R"("\ud83d\ude00")", "\"\xf0\x9f\x98\x80\""}, // surrogate pair
        {R"("\u0000")", R"("\u0000")"},
        {R"("\/\"\\\b\f\n\r\t")", R"("/\"\\\b\f\n\r\t")"},
        {"\"\xe2\x82\xac\"", "\"\xe2\x82\xac\""}, // raw UTF-8
        {"-0", "0"},
        {"1e2", "100.00000000"},
        {"1E-2", "0.01000000"},
        {"-0.0", "-0.00000000"},
        {"1e-400", "0.00000000"}, // underflows to zero
        {"[ 1 , { \"a\" : [ ] } ]", R"([1,{"a":[]}])"},
    };
    for (const auto& c : cases) {
        Value v;
        ASSERT_TRUE(read_string(c.text, v)) << c.text;
        EXPECT_EQ(write_string(v, false), c.compact) << c.text;
    }
}

TEST(JsonRead, IntegerLimits)
{
    const struct {
        const char* text;
        bool fOk;
        int64_t n;
    } cases[] = {
        {"9223372036854775807", true, std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", true, std::numeric_limits<int64_t>::min()},
        {"9223372036854775808", false, 0},
        {"-9223372036854775809", false, 0},
        {"18446744073709551615", false, 0},
        {"18446744073709551616", false, 0},
        {"100000000000000000000000000000", false, 0},
        {"-100000000000000000000000000000", false, 0},
    };
    for (const auto& c : cases) {
        Value v;
        EXPECT_EQ(read_string(c.text, v), c.fOk) << c.text;
        if (c.fOk) {
            EXPECT_EQ(v.type(), int_type);
            EXPECT_EQ(v.get_int64(), c.n);
        }
    }
    // Written as reals, the same magnitudes are reals.
    Value v;
    ASSERT_TRUE(read_string("9223372036854775808.0", v));
    EXPECT_EQ(v.get_real(), 9223372036854775808.0);
}

TEST(JsonRead, DepthLimit)
{
    Value v;
    EXPECT_TRUE(read_string(Nested(MAX_DEPTH, '[', ']'), v));
    EXPECT_FALSE(read_string(Nested(MAX_DEPTH + 1, '[', ']'), v));
    EXPECT_TRUE(read_string(NestedObjects(MAX_DEPTH), v));
    EXPECT_FALSE(read_string(NestedObjects(MAX_DEPTH + 1), v));
    // Empty containers count as a level too.
    EXPECT_TRUE(read_string(Nested(MAX_DEPTH, '[', ']', ""), v));
    EXPECT_FALSE(read_string(Nested(MAX_DEPTH + 1, '[', ']', ""), v));
    // Siblings do not add up: the limit is on depth, not on the count.
    std::string wide = "[";
    for (int i = 0; i < 2000; ++i)
        wide += i ? ",[]" : "[]";
    wide += "]";
    EXPECT_TRUE(read_string(wide, v));
    // Far beyond the limit the reader stops early, without deep recursion.
    EXPECT_FALSE(read_string(std::string(1000000, '['), v));
}

TEST(JsonRead, RefusesMalformedText)
{
    const std::string cases[] = {
        "",
        " ",
        "{",
        "}",
        "[1,]",
        "[1 2]",
        "[,1]",
        "{\"a\"}",
        "{\"a\":}",
        "{\"a\":1,}",
        "{a:1}",
        "{1:1}",
        "'x'",
        "tru",
        "nul",
        "True",
        "01",
        "1.",
        ".5",
        "+1",
        "--1",
        "0x10",
        "1e",
        "NaN",
        "Infinity",
        "-Infinity",
        "1e400",  // no double holds it
        "-1e400", // nor this
        "1 2",
        "{} x",
        "[]]",
        "\"abc",
        R"("\x")",
        R"("\u12")",
        R"("\ud800")",       // lone high surrogate
        R"("\udc00")",       // lone low surrogate
        "\"a\nb\"",          // raw control character in a string
        "\"a\tb\"",
        "\"\xff\"",          // not UTF-8
        "\"\xc0\xaf\"",      // overlong form
        "\"\xed\xa0\x80\"",  // encoded surrogate
        "\"\xf4\x90\x80\x80\"", // above U+10FFFF
        "\"\xe2\x82\"",      // truncated sequence
        "/*c*/1",
        "1 // c",
        " \xef\xbb\xbf" "1", // a byte-order mark only at the very start
        // A NUL byte does not end the text: what follows it counts.
        std::string("1\0", 2),
        std::string("1\0garbage", 9),
        std::string("{\"a\":1}\0{", 9),
        std::string("\0", 1),
        std::string("\"a\0b\"", 5),
    };
    for (const std::string& text : cases) {
        Value v("unchanged");
        EXPECT_FALSE(read_string(text, v)) << text;
        EXPECT_EQ(v.get_str(), "unchanged") << text; // nothing half written
    }
}

} // namespace
