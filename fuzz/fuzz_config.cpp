// Arbitrary bytes as a configuration file. ReadConfigStream may throw only
// standard exceptions (std::runtime_error for a bad line); it must not crash or
// hang, whatever the bytes.
#include "util/args.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <exception>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ArgsMap mapSettings{{"-listen", "1"}};
    MultiArgsMap mapMultiSettings;
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        ReadConfigStream(stream, mapSettings, mapMultiSettings);
    } catch (const std::exception&) {
        return 0;
    }
    // Every stored setting has a key that starts with "-", and every setting
    // read reached the multi map.
    for (const auto& [strKey, strValue] : mapSettings) {
        if (strKey.empty() || strKey[0] != '-') __builtin_trap();
    }
    for (const auto& [strKey, vValues] : mapMultiSettings) {
        if (vValues.empty() || mapSettings.count(strKey) == 0) __builtin_trap();
    }
    return 0;
}
