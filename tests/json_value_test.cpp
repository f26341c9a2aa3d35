// The JSON value type: typed reads and their type errors, integer widths,
// construction from C++ types, member lookup.
#include "json/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

using namespace json;

namespace {

// The text of the std::runtime_error that f throws, or "" when it returns.
std::string TypeErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(JsonValue, TypeNames)
{
    const struct {
        Type type;
        const char* name;
    } cases[] = {
        {obj_type, "obj"}, {array_type, "array"}, {str_type, "str"}, {bool_type, "bool"},
        {int_type, "int"}, {real_type, "real"},   {null_type, "null"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(type_name(c.type), c.name);
    // The kinds are numbered in this order (type-check messages index by it).
    EXPECT_EQ(obj_type, 0);
    EXPECT_EQ(null_type, 6);
}

// Every typed read on every kind of value: the read succeeds on its own kind
// (and get_real on an integer too), and otherwise throws the type error
// naming the value's kind and the kind the read expects.
TEST(JsonValue, TypedReadsRefuseOtherKinds)
{
    const Value values[] = {Value(Object()), Value(Array()), Value("x"), Value(true),
                            Value(7),        Value(0.5),     Value()};
    const struct {
        const char* read;
        Type expected;
        std::function<void(const Value&)> call;
    } reads[] = {
        {"get_obj", obj_type, [](const Value& v) { (void)v.get_obj(); }},
        {"get_array", array_type, [](const Value& v) { (void)v.get_array(); }},
        {"get_str", str_type, [](const Value& v) { (void)v.get_str(); }},
        {"get_bool", bool_type, [](const Value& v) { (void)v.get_bool(); }},
        {"get_int", int_type, [](const Value& v) { (void)v.get_int(); }},
        {"get_int64", int_type, [](const Value& v) { (void)v.get_int64(); }},
        {"get_real", real_type, [](const Value& v) { (void)v.get_real(); }},
    };
    for (const Value& v : values) {
        for (const auto& r : reads) {
            const bool fAccepts = v.type() == r.expected || (r.expected == real_type && v.type() == int_type);
            const std::string expected =
                fAccepts ? "" : std::string("value is type ") + type_name(v.type()) + ", expected " + type_name(r.expected);
            EXPECT_EQ(TypeErrorOf([&] { r.call(v); }), expected) << r.read << " on " << type_name(v.type());
        }
    }
    // The cases the commands and the client rely on, spelt out.
    EXPECT_EQ(TypeErrorOf([] { (void)Value(1.5).get_int(); }), "value is type real, expected int");
    EXPECT_EQ(TypeErrorOf([] { (void)Value(1).get_bool(); }), "value is type int, expected bool");
    EXPECT_EQ(TypeErrorOf([] { (void)Value("5").get_real(); }), "value is type str, expected real");
    EXPECT_EQ(TypeErrorOf([] { (void)Value().get_str(); }), "value is type null, expected str");
    EXPECT_EQ(TypeErrorOf([] { (void)Value(Array()).get_obj(); }), "value is type array, expected obj");
}

TEST(JsonValue, IntegerReads)
{
    const struct {
        int64_t n;
        int asInt; // the low 32 bits as a signed number
    } cases[] = {
        {0, 0},
        {-1, -1},
        {2147483647, 2147483647},
        {2147483648LL, -2147483647 - 1},
        {4294967295LL, -1},
        {0x100000005LL, 5},
        {-2147483649LL, 2147483647},
        {std::numeric_limits<int64_t>::max(), -1},
        {std::numeric_limits<int64_t>::min(), 0},
    };
    for (const auto& c : cases) {
        const Value v(c.n);
        EXPECT_EQ(v.get_int64(), c.n);
        EXPECT_EQ(v.get_int(), c.asInt) << c.n;
        EXPECT_EQ(v.get_real(), static_cast<double>(c.n));
    }
    // 2^53 + 1 has no double; the read gives the nearest one.
    EXPECT_EQ(Value(int64_t{9007199254740993}).get_real(), 9007199254740992.0);
}

TEST(JsonValue, ConstructionPicksTheKind)
{
    EXPECT_EQ(Value().type(), null_type);
    EXPECT_TRUE(Value().is_null());
    EXPECT_TRUE(Value::null.is_null());
    EXPECT_EQ(Value("text").type(), str_type);
    EXPECT_EQ(Value(std::string("text")).get_str(), "text");
    EXPECT_EQ(Value(false).type(), bool_type);
    EXPECT_EQ(Value(0).type(), int_type);
    EXPECT_EQ(Value(int64_t{-5}).get_int64(), -5);
    EXPECT_EQ(Value(uint32_t{4294967295u}).get_int64(), 4294967295LL);
    EXPECT_EQ(Value(static_cast<unsigned short>(65535)).get_int64(), 65535);
    EXPECT_EQ(Value(0.25).type(), real_type);
    EXPECT_EQ(Value(0.25f).get_real(), 0.25);
    // An unsigned 64-bit number may not fit; it needs an explicit cast.
    static_assert(!std::is_constructible_v<Value, uint64_t>);
    static_assert(!std::is_constructible_v<Value, size_t>);

    Object obj;
    obj.push_back(Pair("a", 1));
    Array arr{Value(1), Value("two")};
    const Value vObj(obj), vArr(arr);
    EXPECT_EQ(vObj.get_obj().size(), 1u);
    EXPECT_EQ(vArr.get_array().size(), 2u);
    EXPECT_EQ(vArr.get_array()[1].get_str(), "two");

    // Containers can be changed in place through the value.
    Value v{Array()};
    v.get_array().push_back(Value(3));
    EXPECT_EQ(v.get_array().size(), 1u);
}

TEST(JsonValue, CopiesAreDeepAndAssignmentMayAlias)
{
    Value original(Array{Value("a"), Value(Array{Value(1), Value(2)})});
    Value copy = original;
    copy.get_array()[1].get_array().push_back(Value(3));
    EXPECT_EQ(write_string(original, false), R"(["a",[1,2]])");
    EXPECT_EQ(write_string(copy, false), R"(["a",[1,2,3]])");

    Value moved = std::move(copy);
    EXPECT_TRUE(copy.is_null()); // a moved-from value is null
    EXPECT_EQ(write_string(moved, false), R"(["a",[1,2,3]])");

    // Assigning a part of a value to that value, by copy and by move.
    Value v = original;
    v = v.get_array()[1];
    EXPECT_EQ(write_string(v, false), "[1,2]");
    v = std::move(v.get_array()[0]);
    EXPECT_EQ(write_string(v, false), "1");
    Value& self = v;
    v = self;
    EXPECT_EQ(v.get_int(), 1);
    v = std::move(self);
    EXPECT_EQ(v.get_int(), 1);

    // Every kind survives a copy and a move.
    const Value kinds[] = {Value(Object{Pair("k", 1)}), Value(Array{Value()}), Value("s"), Value(true),
                           Value(-3), Value(2.5), Value()};
    for (const Value& k : kinds) {
        Value c(k);
        Value m(std::move(c));
        EXPECT_EQ(m.type(), k.type());
        EXPECT_EQ(write_string(m, false), write_string(k, false));
    }
}

TEST(JsonValue, FindValueTakesTheFirstMemberOfAName)
{
    Object obj;
    obj.push_back(Pair("id", 1));
    obj.push_back(Pair("method", "getinfo"));
    obj.push_back(Pair("id", 2));
    obj.push_back(Pair("", "empty name"));

    EXPECT_EQ(find_value(obj, "id").get_int(), 1);
    EXPECT_EQ(find_value(obj, "method").get_str(), "getinfo");
    EXPECT_EQ(find_value(obj, "").get_str(), "empty name");
    EXPECT_TRUE(find_value(obj, "ID").is_null()); // names compare byte by byte
    EXPECT_TRUE(find_value(obj, "params").is_null());
    EXPECT_TRUE(find_value(Object(), "id").is_null());
    // A name with a NUL byte is not cut at the NUL.
    EXPECT_TRUE(find_value(obj, std::string("id\0x", 4)).is_null());
    // The members keep their order and the repeated name.
    ASSERT_EQ(obj.size(), 4u);
    EXPECT_EQ(obj[2].name, "id");
    EXPECT_EQ(obj[2].value.get_int(), 2);
}

} // namespace
