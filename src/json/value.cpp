// The JSON value type: typed reads, type names and member lookup.
#include "json/json.h"

#include <stdexcept>
#include <utility>

namespace json {

namespace {

// Marked noreturn so that the getters may end in this call without a return statement after it.
[[noreturn]] void ThrowTypeError(Type actual, Type expected)
{
    throw std::runtime_error(std::string("value is type ") + type_name(actual) + ", expected " + type_name(expected));
}

} // namespace

// Initialised at compile time, so static initialisers in other source files can already refer to
// it.
constinit const Value Value::null;

const char* type_name(Type type)
{
    switch (type) {
    case obj_type: return "obj";
    case array_type: return "array";
    case str_type: return "str";
    case bool_type: return "bool";
    case int_type: return "int";
    case real_type: return "real";
    case null_type: return "null";
    }
    return "unknown";
}

// The tag is set last: when copying a string or container throws, m_type still says null_type and
// no half-built member is ever destroyed. Nested values are copied through this same method.
void Value::CopyFrom(const Value& other)
{
    switch (other.m_type) {
    case obj_type: std::construct_at(&m_u.obj, other.m_u.obj); break;
    case array_type: std::construct_at(&m_u.arr, other.m_u.arr); break;
    case str_type: std::construct_at(&m_u.str, other.m_u.str); break;
    case bool_type: m_u.f = other.m_u.f; break;
    case int_type: m_u.n = other.m_u.n; break;
    case real_type: m_u.d = other.m_u.d; break;
    case null_type: break;
    }
    m_type = other.m_type;
}

const std::string& Value::get_str() const
{
    if (m_type == str_type)
        return m_u.str;
    ThrowTypeError(type(), str_type);
}

const Object& Value::get_obj() const
{
    if (m_type == obj_type)
        return m_u.obj;
    ThrowTypeError(type(), obj_type);
}

Object& Value::get_obj()
{
    // as_const selects the const overload, which holds the type check; without it this would call
    // itself forever. The cast is sound because *this is not const here.
    return const_cast<Object&>(std::as_const(*this).get_obj());
}

const Array& Value::get_array() const
{
    if (m_type == array_type)
        return m_u.arr;
    ThrowTypeError(type(), array_type);
}

Array& Value::get_array()
{
    return const_cast<Array&>(std::as_const(*this).get_array());
}

bool Value::get_bool() const
{
    if (m_type == bool_type)
        return m_u.f;
    ThrowTypeError(type(), bool_type);
}

int Value::get_int() const
{
    // Conversion to int keeps the low 32 bits (two's complement).
    return static_cast<int>(get_int64());
}

int64_t Value::get_int64() const
{
    if (m_type == int_type)
        return m_u.n;
    ThrowTypeError(type(), int_type);
}

double Value::get_real() const
{
    if (m_type == real_type)
        return m_u.d;
    // Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
    if (m_type == int_type)
        return static_cast<double>(m_u.n);
    ThrowTypeError(type(), real_type);
}

const Value& find_value(const Object& obj, std::string_view name)
{
    for (const Pair& pair : obj)
        if (pair.name == name)
            return pair.value;
    // A missing member and one that holds null both pass is_null(); only the address tells them
    // apart.
    return Value::null;
}

} // namespace json
