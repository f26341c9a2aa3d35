// The JSON writer: compact and indented forms, reals in fixed notation with
// 8 decimals, strings escaped so that the output is always valid JSON.
#include "json/json.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace json {

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

// Length of the valid UTF-8 sequence starting at p (a byte of 0x80 or more),
// or 0 when the bytes there are not one: overlong forms, surrogates, code
// points above U+10FFFF and truncated sequences are invalid.
size_t Utf8SequenceLength(const unsigned char* p, const unsigned char* end)
{
    const unsigned char c = p[0];
    size_t len;
    unsigned char lo = 0x80, hi = 0xbf; // allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        len = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        len = 3;
        if (c == 0xe0)
            lo = 0xa0; // no overlong forms
        else if (c == 0xed)
            hi = 0x9f; // no surrogates
    } else if (c >= 0xf0 && c <= 0xf4) {
        len = 4;
        if (c == 0xf0)
            lo = 0x90; // no overlong forms
        else if (c == 0xf4)
            hi = 0x8f; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < len)
        return 0;
    if (p[1] < lo || p[1] > hi)
        return 0;
    for (size_t i = 2; i < len; ++i)
        if (p[i] < 0x80 || p[i] > 0xbf)
            return 0;
    return len;
}

void WriteEscapedByte(std::string& out, unsigned char c)
{
    const char esc[6] = {'\\', 'u', '0', '0', HEX_DIGITS[c >> 4], HEX_DIGITS[c & 15]};
    out.append(esc, sizeof(esc));
}

void WriteString(std::string& out, const std::string& str)
{
    out.push_back('"');
    const auto* p = reinterpret_cast<const unsigned char*>(str.data());
    const auto* const end = p + str.size();
    while (p < end) {
        // Copy the run of bytes that need no attention in one piece.
        const auto* run = p;
        while (p < end && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\')
            ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        if (p == end)
            break;
        const unsigned char c = *p;
        if (c >= 0x80) {
            const size_t len = Utf8SequenceLength(p, end);
            if (len == 0) {
                WriteEscapedByte(out, c);
                ++p;
            } else {
                out.append(reinterpret_cast<const char*>(p), len);
                p += len;
            }
            continue;
        }
        switch (c) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default: WriteEscapedByte(out, c); break;
        }
        ++p;
    }
    out.push_back('"');
}

void WriteInteger(std::string& out, int64_t n)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof(buf), n);
    out.append(buf, res.ptr);
}

void WriteReal(std::string& out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    // The largest double has 309 integer digits; with sign, point and 8
    // decimals that fits easily.
    char buf[340];
    const auto res = std::to_chars(buf, buf + sizeof(buf), d, std::chars_format::fixed, 8);
    out.append(buf, res.ptr);
}

class Writer
{
public:
    Writer(std::string& out, bool fPretty) : m_out(out), m_fPretty(fPretty) {}

    void Write(const Value& value)
    {
        switch (value.type()) {
        case obj_type: WriteObject(value.get_obj()); break;
        case array_type: WriteArray(value.get_array()); break;
        case str_type: WriteString(m_out, value.get_str()); break;
        case bool_type: m_out.append(value.get_bool() ? "true" : "false"); break;
        case int_type: WriteInteger(m_out, value.get_int64()); break;
        case real_type: WriteReal(m_out, value.get_real()); break;
        case null_type: m_out.append("null"); break;
        }
    }

    void WriteObject(const Object& obj)
    {
        WriteContainer(obj, '{', '}', [this](const Pair& pair) {
            WriteString(m_out, pair.name);
            m_out.append(m_fPretty ? " : " : ":");
            Write(pair.value);
        });
    }

    void WriteArray(const Array& arr)
    {
        WriteContainer(arr, '[', ']', [this](const Value& value) { Write(value); });
    }

private:
    // An empty container as open and close; else each element on a line of
    // its own (when pretty), one level deeper, separated by commas.
    template <typename Container, typename WriteElement>
    void WriteContainer(const Container& elements, char open, char close, WriteElement writeElement)
    {
        m_out.push_back(open);
        if (elements.empty()) {
            m_out.push_back(close);
            return;
        }
        ++m_depth;
        bool fFirst = true;
        for (const auto& element : elements) {
            if (!fFirst)
                m_out.push_back(',');
            fFirst = false;
            NewLine();
            writeElement(element);
        }
        --m_depth;
        NewLine();
        m_out.push_back(close);
    }

    void NewLine()
    {
        if (!m_fPretty)
            return;
        m_out.push_back('\n');
        m_out.append(4 * m_depth, ' ');
    }

    std::string& m_out;
    const bool m_fPretty;
    size_t m_depth = 0;
};

} // namespace

std::string write_string(const Value& value, bool pretty)
{
    std::string out;
    Writer(out, pretty).Write(value);
    return out;
}

std::string write_string(const Object& obj, bool pretty)
{
    std::string out;
    Writer(out, pretty).WriteObject(obj);
    return out;
}

std::string write_string(const Array& arr, bool pretty)
{
    std::string out;
    Writer(out, pretty).WriteArray(arr);
    return out;
}

} // namespace json
