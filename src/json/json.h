// JSON values for the JSON-RPC interface, the command-line client and the
// debug console: the value type, its reader and its writer (value.cpp,
// read.cpp, write.cpp).
//
// A Value is null, a boolean, a signed 64-bit integer, a real (double), a
// string, an Object or an Array. An Object is an ordered list of name/value
// Pairs: members stay in the order in which they were appended, a repeated
// name is kept as a member of its own, and find_value returns the first
// member of a name. Strings hold bytes; text read by read_string is UTF-8.
//
// Typed reads (get_str, get_int, ...) throw std::runtime_error with the text
// "value is type <actual>, expected <expected>", the names being those of
// type_name ("obj", "array", "str", "bool", "int", "real", "null").
//
// read_string accepts exactly one JSON value (RFC 8259), nested at most
// MAX_DEPTH arrays and objects deep, and reports failure through its result.
// write_string always produces valid JSON; see there for the number forms.
// Values are plain data: distinct values may be used from different threads,
// one value is safe to read from several threads at once.
#ifndef LUMORA_JSON_JSON_H
#define LUMORA_JSON_JSON_H

#include <concepts>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace json {

// The kinds of value, in the order whose names type-check messages use.
enum Type { obj_type, array_type, str_type, bool_type, int_type, real_type, null_type };

// "obj", "array", "str", "bool", "int", "real" or "null".
const char* type_name(Type type);

class Value;
struct Pair;
// Members in append order; repeated names are kept.
using Object = std::vector<Pair>;
using Array = std::vector<Value>;

class Value
{
public:
    // A null value.
    constexpr Value() noexcept : m_type(null_type), m_u() {}
    // psz: a NUL-terminated text, not null.
    Value(const char* psz);
    Value(const std::string& str);
    Value(std::string&& str) noexcept;
    Value(bool f) noexcept;
    // Any integer type whose every value fits in a signed 64-bit integer
    // (unsigned 64-bit numbers need an explicit cast by the caller).
    template <std::integral T>
        requires(!std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) < sizeof(int64_t)))
    Value(T n) noexcept : m_type(int_type)
    {
        m_u.n = static_cast<int64_t>(n);
    }
    template <std::integral T>
        requires(std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t))
    Value(T n) = delete;
    Value(double d) noexcept;
    Value(const Object& obj);
    Value(Object&& obj) noexcept;
    Value(const Array& arr);
    Value(Array&& arr) noexcept;

    // Copies are deep. A moved-from value is null.
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value();

    Type type() const noexcept { return m_type; }
    bool is_null() const noexcept { return m_type == null_type; }

    // Typed reads; each throws the type error above on a value of another type.
    const std::string& get_str() const;
    const Object& get_obj() const;
    Object& get_obj();
    const Array& get_array() const;
    Array& get_array();
    bool get_bool() const;
    // An integer, taken as its low 32 bits as a signed number; a real is refused.
    int get_int() const;
    // An integer; a real is refused.
    int64_t get_int64() const;
    // A real, or an integer converted to the nearest double.
    double get_real() const;

    // A null value with static storage, for lookups that find nothing.
    static const Value null;

private:
    // Storage of the kind m_type names; the Value constructs and destroys
    // the active member. (A union of our own rather than std::variant: g++ 12
    // gives false maybe-uninitialized warnings on moves of such a variant in
    // every caller that builds Pairs.)
    union Storage {
        constexpr Storage() noexcept : f(false) {}
        ~Storage() {}
        Object obj;
        Array arr;
        std::string str;
        bool f;
        int64_t n;
        double d;
    };

    // Builds in storage that holds nothing (after Destroy, or at construction).
    void CopyFrom(const Value& other);
    void MoveFrom(Value& other) noexcept;
    // Ends the active member; the storage then holds nothing.
    void Destroy() noexcept;

    Type m_type;
    Storage m_u;
};

struct Pair
{
    Pair(std::string name_in, Value value_in) : name(std::move(name_in)), value(std::move(value_in)) {}

    std::string name;
    Value value;
};

// Construction, moves and destruction are defined here, where Pair is complete.
inline Value::Value(const char* psz) : m_type(str_type) { std::construct_at(&m_u.str, psz); }
inline Value::Value(const std::string& str) : m_type(str_type) { std::construct_at(&m_u.str, str); }
inline Value::Value(std::string&& str) noexcept : m_type(str_type) { std::construct_at(&m_u.str, std::move(str)); }
inline Value::Value(bool f) noexcept : m_type(bool_type) { m_u.f = f; }
inline Value::Value(double d) noexcept : m_type(real_type) { m_u.d = d; }
inline Value::Value(const Object& obj) : m_type(obj_type) { std::construct_at(&m_u.obj, obj); }
inline Value::Value(Object&& obj) noexcept : m_type(obj_type) { std::construct_at(&m_u.obj, std::move(obj)); }
inline Value::Value(const Array& arr) : m_type(array_type) { std::construct_at(&m_u.arr, arr); }
inline Value::Value(Array&& arr) noexcept : m_type(array_type) { std::construct_at(&m_u.arr, std::move(arr)); }

inline Value::Value(const Value& other) : m_type(null_type) { CopyFrom(other); }
inline Value::Value(Value&& other) noexcept : m_type(null_type) { MoveFrom(other); }

inline Value& Value::operator=(const Value& other)
{
    if (this != &other) {
        Value copy(other); // other may live inside *this
        Destroy();
        MoveFrom(copy);
    }
    return *this;
}

inline Value& Value::operator=(Value&& other) noexcept
{
    if (this != &other) {
        Value taken(std::move(other)); // other may live inside *this
        Destroy();
        MoveFrom(taken);
    }
    return *this;
}

inline Value::~Value() { Destroy(); }

inline void Value::MoveFrom(Value& other) noexcept
{
    switch (other.m_type) {
    case obj_type: std::construct_at(&m_u.obj, std::move(other.m_u.obj)); break;
    case array_type: std::construct_at(&m_u.arr, std::move(other.m_u.arr)); break;
    case str_type: std::construct_at(&m_u.str, std::move(other.m_u.str)); break;
    case bool_type: m_u.f = other.m_u.f; break;
    case int_type: m_u.n = other.m_u.n; break;
    case real_type: m_u.d = other.m_u.d; break;
    case null_type: break;
    }
    m_type = other.m_type;
    other.Destroy();
}

inline void Value::Destroy() noexcept
{
    switch (m_type) {
    case obj_type: std::destroy_at(&m_u.obj); break;
    case array_type: std::destroy_at(&m_u.arr); break;
    case str_type: std::destroy_at(&m_u.str); break;
    default: break;
    }
    m_type = null_type;
}

// The value of the first member of obj called name, or Value::null when there
// is none. The reference is valid while obj is neither changed nor destroyed.
const Value& find_value(const Object& obj, std::string_view name);

// Deepest nesting of arrays and objects that read_string accepts: the text
// "[[1]]" has depth 2, a bare scalar depth 0.
constexpr int MAX_DEPTH = 512;

// Parses text as one JSON value, optionally surrounded by white space (and
// preceded by a UTF-8 byte-order mark, which is skipped), and stores it in value. Returns false, leaving value unchanged, when the text is
// not such a value: malformed JSON, trailing text, strings that are not valid
// UTF-8 or hold unescaped control characters, nesting deeper than MAX_DEPTH, an
// integer outside the signed 64-bit range, or a real too large for a double.
// Never throws for bad input (only std::bad_alloc can escape).
bool read_string(std::string_view text, Value& value);

// The value as JSON text. Compact (pretty false): no white space at all.
// Pretty: one member or element per line, indented by 4 spaces per level,
// members written as "name" : value, empty arrays and objects as [] and {},
// and no final newline.
// Integers are written as integers; reals in fixed notation with exactly 8
// decimals (0.10000000, -0.50000000, 21000000.00000000), and as null when
// they are infinite or NaN. Strings: '"', '\\' and the control characters
// below 0x20 are escaped, valid UTF-8 is copied as it is, and each byte that
// is not part of a valid UTF-8 sequence is written as \u00XX (the character
// of that code point). Members are written in their order in the Object.
std::string write_string(const Value& value, bool pretty);
// The same for an Object or an Array, without first copying it into a Value.
std::string write_string(const Object& obj, bool pretty);
std::string write_string(const Array& arr, bool pretty);

} // namespace json

#endif // LUMORA_JSON_JSON_H
