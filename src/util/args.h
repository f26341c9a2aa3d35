// Options: the command line, the configuration file "lumora.conf", the data
// directory and the process-id file.
//
// Option names are kept as written, leading dash or dashes included ("-port",
// "--port"), case-sensitive. mapArgs holds one value per name (the last one on
// the command line, else the first one in the configuration file);
// mapMultiArgs holds every value given, command-line values first.
//
// Threading: ParseParameters, the Get and the SoftSet calls take the options
// lock, so they may be used from any thread at any time (the signature cache
// reads an option on every miss, from every thread that verifies). The tables
// themselves may be read or written directly (and ReadConfigFile may fill
// them) only while no other thread uses options: by start-up and the
// desktop's options model before the node's threads start, and by tests.
// GetDataDir may be called from any thread.
#ifndef LUMORA_UTIL_ARGS_H
#define LUMORA_UTIL_ARGS_H

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

using ArgsMap = std::map<std::string, std::string>;
using MultiArgsMap = std::map<std::string, std::vector<std::string>>;

extern ArgsMap mapArgs;
extern MultiArgsMap mapMultiArgs;

// Arguments longer than this many bytes are cut to it.
constexpr size_t MAX_ARG_LENGTH = 9999;

// Rebuilds mapArgs and mapMultiArgs from argv[1..argc-1]. Parsing stops at the
// first argument that does not begin with "-"; that one and all later ones are
// ignored. Each "--name" also sets "-name" when that is absent, and each
// "-nofoo" sets "-foo" to the negation when "-foo" is absent.
void ParseParameters(int argc, const char* const argv[]);

// The value of strArg in mapArgs, or strDefault when absent.
std::string GetArg(const std::string& strArg, const std::string& strDefault);
// The value converted as strtoll(value, nullptr, 10) does (leading blanks and
// a sign accepted, stops at the first non-digit, 0 without digits, saturates
// at the int64 limits), or nDefault when absent.
int64_t GetArg(const std::string& strArg, int64_t nDefault);
// Absent: fDefault. Present and empty: true. Otherwise the value's integer
// conversion (as GetArg) is non-zero: "0" and "yes" are false, "1" and "2" true.
bool GetBoolArg(const std::string& strArg, bool fDefault = false);

// Set strArg to strValue only when it is absent; returns whether it was set.
bool SoftSetArg(const std::string& strArg, const std::string& strValue);
// As SoftSetArg with "1" or "0".
bool SoftSetBoolArg(const std::string& strArg, bool fValue);
// Sets strArg to strValue whether or not it is present: for commands that
// change an option while the node runs (and other threads read options).
void ForceSetArg(const std::string& strArg, const std::string& strValue);

// Adds the settings read from a configuration-file stream: for each setting
// "name = value" (in section s: "s.name") in file order, with key "-name",
// stores the value when the key is not yet in mapSettings (and applies the
// "-no" negation rule to it), and always appends it to mapMultiSettings[key].
// The command line therefore always wins, and the first line of the file wins
// over later ones.
// Throws std::runtime_error naming the offending line when the stream holds a
// line that is not a setting, a section, a comment or blank; the maps are then
// left unchanged.
void ReadConfigStream(std::istream& stream, ArgsMap& mapSettings, MultiArgsMap& mapMultiSettings);

// ReadConfigStream on GetConfigFile(). A file that cannot be opened is not an
// error: nothing is added. Throws std::runtime_error as ReadConfigStream.
// The caller has checked that GetDataDir(false) is not empty.
void ReadConfigFile(ArgsMap& mapSettings, MultiArgsMap& mapMultiSettings);

// -conf (default "lumora.conf"); a path without a root directory lies under
// GetDataDir(false).
std::filesystem::path GetConfigFile();

// -pid (default "lumorad.pid"); a path without a root directory lies under
// GetDataDir(true).
std::filesystem::path GetPidFile();

// Writes "<pid>\n" to path (created or truncated). Does nothing when the file
// cannot be opened.
void CreatePidFile(const std::filesystem::path& path, pid_t pid);

// The first steps of every program: ParseParameters, the check that the data
// directory exists and ReadConfigFile. On failure prints "Error: Specified
// directory does not exist" or "Error reading configuration file: <why>"
// (each followed by "\n") to standard error and returns false.
bool ParseCommandLineAndConfig(int argc, const char* const argv[]);

// The default base data directory of this platform (port/datadir.h); does not
// create it.
std::filesystem::path GetDefaultDataDir();

// The base data directory (fNetSpecific false) or the network one (true: the
// base plus "testnet3" with -testnet), from -datadir or the default; created
// (one level) when missing. The first successful result is cached and returned
// ever after, so later changes of -datadir or -testnet have no effect.
// Returns the empty path, caching nothing, when -datadir does not name an
// existing directory. Throws std::filesystem::filesystem_error when the
// directory cannot be created. Thread-safe.
std::filesystem::path GetDataDir(bool fNetSpecific = true);

// Forgets the cached data directories, so the next GetDataDir computes them
// again from the options. For tests, and for option changes before start-up:
// no other thread may be calling GetDataDir.
void ClearDatadirCache();

#endif
