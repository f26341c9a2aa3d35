// The JSON reader: nlohmann-json's tokenizer and grammar drive a handler that
// builds our Value directly, so member order and repeated names survive.
#include "json/json.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace json {

namespace {

// SAX handler for nlohmann::json::sax_parse. Every callback returns false to
// stop the parse, which sax_parse then reports as failure.
class ValueBuilder
{
public:
    using number_integer_t = nlohmann::json::number_integer_t;
    using number_unsigned_t = nlohmann::json::number_unsigned_t;
    using number_float_t = nlohmann::json::number_float_t;
    using string_t = nlohmann::json::string_t;
    using binary_t = nlohmann::json::binary_t;

    bool null() { return Add(Value()); }
    bool boolean(bool f) { return Add(Value(f)); }
    bool number_integer(number_integer_t n) { return Add(Value(static_cast<int64_t>(n))); }
    bool number_unsigned(number_unsigned_t n)
    {
        if (n > static_cast<number_unsigned_t>(std::numeric_limits<int64_t>::max()))
            return false; // integers are signed 64-bit
        return Add(Value(static_cast<int64_t>(n)));
    }
    bool number_float(number_float_t d, const string_t& text)
    {
        // The tokenizer hands integer literals that overflow 64 bits over as
        // reals; they are refused rather than silently rounded.
        if (text.find_first_of(".eE") == string_t::npos)
            return false;
        if (!std::isfinite(d))
            return false; // too large for a double
        return Add(Value(static_cast<double>(d)));
    }
    // A copy, not a move: the tokenizer's buffer keeps its capacity for the
    // next string, and the stored string gets no slack.
    bool string(string_t& str) { return Add(Value(str)); }
    bool binary(binary_t&) { return false; } // not produced by JSON text

    bool start_object(std::size_t) { return Open(true); }
    bool key(string_t& name)
    {
        m_key = name;
        return true;
    }
    bool end_object() { return Close(); }
    bool start_array(std::size_t) { return Open(false); }
    bool end_array() { return Close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Value& Result() { return m_root; }

private:
    // An open array or object: its elements are m_items[start..], and name
    // is the member name it will have in its parent (empty in an array).
    struct Frame {
        size_t start;
        bool fObject;
        std::string name;
    };

    bool Add(Value&& v)
    {
        if (m_frames.empty())
            m_root = std::move(v);
        else if (m_frames.back().fObject)
            m_items.emplace_back(std::move(m_key), std::move(v));
        else
            m_items.emplace_back(std::string(), std::move(v));
        return true;
    }

    bool Open(bool fObject)
    {
        if (m_frames.size() >= static_cast<size_t>(MAX_DEPTH))
            return false;
        std::string name;
        if (!m_frames.empty() && m_frames.back().fObject)
            name = std::move(m_key);
        m_frames.push_back(Frame{m_items.size(), fObject, std::move(name)});
        return true;
    }

    // Moves the innermost container's elements into a container of their
    // exact size and adds that to its parent.
    bool Close()
    {
        Frame frame = std::move(m_frames.back());
        m_frames.pop_back();
        const auto first = m_items.begin() + static_cast<std::ptrdiff_t>(frame.start);
        Value container;
        if (frame.fObject) {
            container = Value(Object(std::make_move_iterator(first), std::make_move_iterator(m_items.end())));
        } else {
            Array arr;
            arr.reserve(static_cast<size_t>(m_items.end() - first));
            for (auto it = first; it != m_items.end(); ++it)
                arr.push_back(std::move(it->value));
            container = Value(std::move(arr));
        }
        m_items.erase(first, m_items.end());
        m_key = std::move(frame.name);
        return Add(std::move(container));
    }

    Value m_root;
    std::vector<Frame> m_frames; // the open containers, outermost first
    std::vector<Pair> m_items;   // their elements so far, innermost last
    std::string m_key;           // name of the next member of the innermost object
};

} // namespace

bool read_string(std::string_view text, Value& value)
{
    // The tokenizer takes a NUL byte for the end of the input and would
    // ignore whatever follows it. JSON text never holds a raw NUL (in a
    // string it must be escaped), so such a text is refused outright.
    if (text.find('\0') != std::string_view::npos)
        return false;
    ValueBuilder builder;
    bool fOk = false;
    try {
        fOk = nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder,
                                        nlohmann::json::input_format_t::json, /*strict=*/true,
                                        /*ignore_comments=*/false);
    } catch (const nlohmann::json::exception&) {
        fOk = false;
    }
    if (!fOk)
        return false;
    value = std::move(builder.Result());
    return true;
}

} // namespace json
