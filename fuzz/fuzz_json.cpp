// The JSON reader and writer on arbitrary bytes: no crash, and whatever reads
// is written, read again and written again to the same text, in both layouts.
// The bytes as a string value are always written as JSON that reads back.
#include "json/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// Writes v in one layout, reads the text back and writes it again.
std::string Rewritten(const json::Value& v, bool fPretty)
{
    const std::string text = json::write_string(v, fPretty);
    json::Value again;
    if (!json::read_string(text, again))
        std::abort(); // the writer produced something that is not JSON
    if (json::write_string(again, fPretty) != text)
        std::abort(); // write, read, write is not stable
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    json::Value v;
    if (json::read_string(bytes, v)) {
        const std::string compact = Rewritten(v, false);
        const std::string pretty = Rewritten(v, true);
        // Both layouts carry the same value.
        json::Value fromPretty;
        if (!json::read_string(pretty, fromPretty) || json::write_string(fromPretty, false) != compact)
            std::abort();
    }

    // Any bytes, as a string and as a member name: the writer's text is JSON
    // (invalid UTF-8 escaped), and what it reads as is stable from then on.
    json::Object obj;
    obj.push_back(json::Pair(bytes, json::Value(bytes)));
    for (const bool fPretty : {false, true}) {
        json::Value fromBytes;
        if (!json::read_string(json::write_string(json::Value(obj), fPretty), fromBytes))
            std::abort();
        (void)Rewritten(fromBytes, fPretty);
    }
    return 0;
}
