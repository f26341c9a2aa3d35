#include "util/args.h"

#include "port/datadir.h"
#include "util/sync.h"

#include <boost/program_options/errors.hpp>
#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;
namespace po = boost::program_options;

ArgsMap mapArgs;
MultiArgsMap mapMultiArgs;

namespace {

// The options lock: shared by readers, exclusive for writers (args.h).
std::shared_mutex mutexArgs;

// The value of strArg in mapArgs, read under the options lock.
std::optional<std::string> LookupArg(const std::string& strArg)
{
    std::shared_lock<std::shared_mutex> lock(mutexArgs);
    auto it = mapArgs.find(strArg);
    if (it == mapArgs.end()) return std::nullopt;
    return it->second;
}

// strtoll in base 10, the C library's rule; stops at an embedded NUL as the
// C string form does.
int64_t atoi64(const std::string& str)
{
    return std::strtoll(str.c_str(), nullptr, 10);
}

bool BoolValue(const ArgsMap& mapSettings, const std::string& strArg, bool fDefault)
{
    auto it = mapSettings.find(strArg);
    if (it == mapSettings.end()) return fDefault;
    if (it->second.empty()) return true;
    return atoi64(it->second) != 0;
}

// The negation rule: for a name "-noX", sets "-X" to the negation of the
// name's boolean value unless "-X" is already present.
void InterpretNegativeSetting(const std::string& strName, ArgsMap& mapSettings)
{
    if (strName.compare(0, 3, "-no") != 0) return;
    std::string strPositive = "-" + strName.substr(3);
    if (mapSettings.count(strPositive) != 0) return;
    mapSettings[strPositive] = BoolValue(mapSettings, strName, false) ? "0" : "1";
}

} // namespace

void ParseParameters(int argc, const char* const argv[])
{
    std::unique_lock<std::shared_mutex> lock(mutexArgs);
    mapArgs.clear();
    mapMultiArgs.clear();
    for (int i = 1; i < argc; i++) {
        std::string str(argv[i], strnlen(argv[i], MAX_ARG_LENGTH));
        if (str.empty() || str[0] != '-') break;
        std::string strValue;
        size_t is_index = str.find('=');
        if (is_index != std::string::npos) {
            strValue = str.substr(is_index + 1);
            str.resize(is_index);
        }
        mapArgs[str] = strValue;
        mapMultiArgs[str].push_back(strValue);
    }

    // Entries inserted here are visited too when they sort after the current
    // one (std::map iterators stay valid across insertion).
    for (auto it = mapArgs.begin(); it != mapArgs.end(); ++it) {
        std::string strName = it->first;
        if (strName.compare(0, 2, "--") == 0) {
            std::string strSingle = strName.substr(1);
            if (mapArgs.count(strSingle) == 0) mapArgs[strSingle] = it->second;
            strName = strSingle;
        }
        InterpretNegativeSetting(strName, mapArgs);
    }
}

std::string GetArg(const std::string& strArg, const std::string& strDefault)
{
    return LookupArg(strArg).value_or(strDefault);
}

int64_t GetArg(const std::string& strArg, int64_t nDefault)
{
    const std::optional<std::string> strValue = LookupArg(strArg);
    return strValue ? atoi64(*strValue) : nDefault;
}

bool GetBoolArg(const std::string& strArg, bool fDefault)
{
    std::shared_lock<std::shared_mutex> lock(mutexArgs);
    return BoolValue(mapArgs, strArg, fDefault);
}

bool SoftSetArg(const std::string& strArg, const std::string& strValue)
{
    std::unique_lock<std::shared_mutex> lock(mutexArgs);
    if (mapArgs.count(strArg) != 0) return false;
    mapArgs[strArg] = strValue;
    return true;
}

bool SoftSetBoolArg(const std::string& strArg, bool fValue)
{
    return SoftSetArg(strArg, fValue ? "1" : "0");
}

void ForceSetArg(const std::string& strArg, const std::string& strValue)
{
    std::unique_lock<std::shared_mutex> lock(mutexArgs);
    mapArgs[strArg] = strValue;
}

void ReadConfigStream(std::istream& stream, ArgsMap& mapSettings, MultiArgsMap& mapMultiSettings)
{
    // The whole stream is parsed before anything is stored, so a bad line
    // leaves both maps as they were.
    std::vector<std::pair<std::string, std::string>> vSettings;
    try {
        po::options_description desc; // empty: every name is accepted as unregistered
        po::parsed_options parsed = po::parse_config_file(stream, desc, true);
        vSettings.reserve(parsed.options.size());
        for (const po::option& opt : parsed.options)
            vSettings.emplace_back(opt.string_key, opt.value.empty() ? std::string() : opt.value.front());
    } catch (const po::invalid_config_file_syntax& e) {
        // Not e.what(): it expands "%name%" placeholders inside the line's own
        // text again and again, so a line holding "%invalid_line%" never ends.
        throw std::runtime_error("the configuration file contains an invalid line '" + e.tokens() + "'");
    } catch (const po::error_with_option_name&) {
        throw std::runtime_error("the configuration file cannot be parsed"); // what() expands as above
    } catch (const po::error& e) {
        throw std::runtime_error(e.what());
    }

    for (auto& [strName, strValue] : vSettings) {
        std::string strKey = "-" + strName;
        if (mapSettings.count(strKey) == 0) {
            mapSettings[strKey] = strValue;
            InterpretNegativeSetting(strKey, mapSettings);
        }
        mapMultiSettings[strKey].push_back(std::move(strValue));
    }
}

void ReadConfigFile(ArgsMap& mapSettings, MultiArgsMap& mapMultiSettings)
{
    std::ifstream streamConfig(GetConfigFile());
    if (!streamConfig.good()) return; // no configuration file is fine
    ReadConfigStream(streamConfig, mapSettings, mapMultiSettings);
}

bool ParseCommandLineAndConfig(int argc, const char* const argv[])
{
    ParseParameters(argc, argv);
    if (GetDataDir(false).empty()) {
        fprintf(stderr, "Error: Specified directory does not exist\n");
        return false;
    }
    try {
        ReadConfigFile(mapArgs, mapMultiArgs);
    } catch (const std::exception& e) {
        fprintf(stderr, "Error reading configuration file: %s\n", e.what());
        return false;
    }
    return true;
}

fs::path GetConfigFile()
{
    fs::path pathConfigFile(GetArg("-conf", "lumora.conf"));
    if (!pathConfigFile.has_root_directory()) pathConfigFile = GetDataDir(false) / pathConfigFile;
    return pathConfigFile;
}

fs::path GetPidFile()
{
    fs::path pathPidFile(GetArg("-pid", "lumorad.pid"));
    if (!pathPidFile.has_root_directory()) pathPidFile = GetDataDir(true) / pathPidFile;
    return pathPidFile;
}

void CreatePidFile(const fs::path& path, pid_t pid)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return;
    std::fprintf(file, "%d\n", static_cast<int>(pid));
    std::fclose(file);
}

fs::path GetDefaultDataDir()
{
    return PortDefaultDataDir();
}

namespace {

// Data-directory cache; index 0 the base directory, 1 the network one.
// pathCached[i] is written only under csPathCached while cachedPath[i] is
// false, and is read-only once cachedPath[i] has been set (release); readers
// that see the flag set (acquire) read it without the lock.
CCriticalSection csPathCached;
fs::path pathCached[2];
std::atomic<bool> cachedPath[2] = {false, false};

} // namespace

fs::path GetDataDir(bool fNetSpecific)
{
    const int i = fNetSpecific ? 1 : 0;
    if (cachedPath[i].load(std::memory_order_acquire)) return pathCached[i];

    LOCK(csPathCached);
    // Another thread may have completed it while this one waited.
    if (cachedPath[i].load(std::memory_order_relaxed)) return pathCached[i];

    fs::path path;
    const std::optional<std::string> strDataDir = LookupArg("-datadir");
    if (strDataDir) {
        std::error_code ec;
        path = fs::absolute(fs::path(*strDataDir), ec);
        if (ec || !fs::is_directory(path, ec)) return fs::path(); // not cached: the next call looks again
    } else {
        path = GetDefaultDataDir();
    }
    if (fNetSpecific && GetBoolArg("-testnet", false)) path /= "testnet3";

    fs::create_directory(path); // throws fs::filesystem_error on failure

    pathCached[i] = path;
    cachedPath[i].store(true, std::memory_order_release);
    return path;
}

void ClearDatadirCache()
{
    LOCK(csPathCached);
    for (int i = 0; i < 2; i++) {
        cachedPath[i].store(false, std::memory_order_relaxed);
        pathCached[i].clear();
    }
}
