// Options, configuration file, data directory and pid file; and lumorad's
// handling of a bad data directory and a bad configuration file.
#include "util/args.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// Drives the option code through two process-wide tables, mapArgs with one value per name and
// mapMultiArgs with every value given, and through the cached data directory. Text enters by the
// command line or by a configuration stream, both tables are filled, and the getters and path
// functions are checked against them. Because this state outlives a test, the fixture empties it
// before and after each one and supplies a private directory. The last test instead starts the
// real daemon and judges it by its exit status and standard error.
extern char** environ;

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;

// The program name takes the first slot because parsing starts after it; vArgs alone would lose
// its first option. The pointers borrow from vArgs, which lives until the call returns.
void Parse(const Strings& vArgs)
{
    std::vector<const char*> argv{"lumorad"};
    for (const std::string& s : vArgs) argv.push_back(s.c_str());
    ParseParameters(static_cast<int>(argv.size()), argv.data());
}

void WriteFile(const fs::path& path, const std::string& strContent)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << strContent;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream ss;
    ss << file.rdbuf();
    return ss.str();
}

// Empty option tables and data-directory cache around each test, and a fresh
// temporary directory; HOME is restored afterwards.
class ArgsTest : public ::testing::Test
{
protected:
    // mkdtemp replaces the six X characters in place, so it needs a writable string, and the real
    // path is known only after the call.
    void SetUp() override
    {
        Reset();
        std::string strTemplate = (fs::temp_directory_path() / "lumora_args_XXXXXX").string();
        ASSERT_NE(mkdtemp(strTemplate.data()), nullptr);
        pathTemp = strTemplate;
        // An optional keeps an unset HOME apart from an empty one, so TearDown can bring back
        // either state.
        if (const char* pszHome = std::getenv("HOME")) strHome = pszHome;
    }
    void TearDown() override
    {
        if (strHome) setenv("HOME", strHome->c_str(), 1);
        else unsetenv("HOME");
        Reset();
        // The error_code form keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(pathTemp, ec);
    }
    // The cache has to go along with the tables: GetDataDir computes its answer once, so a later
    // test would otherwise get the directory of an earlier one.
    static void Reset()
    {
        mapArgs.clear();
        mapMultiArgs.clear();
        ClearDatadirCache();
    }
    // Merges into the global tables without clearing them, so a Parse before it plays the part of
    // the command line.
    void ReadConfig(const std::string& strConfig)
    {
        std::istringstream stream(strConfig);
        ReadConfigStream(stream, mapArgs, mapMultiArgs);
    }

    fs::path pathTemp;
    std::optional<std::string> strHome;
};

TEST_F(ArgsTest, ParseStopsAtFirstNonOptionAndKeepsRepetitions)
{
    // "x" does not start with a dash and ends the parse, so "-b" is never seen. An option without
    // "=" is stored with an empty value.
    Parse({"-a", "x", "-b"});
    EXPECT_EQ(mapArgs, (ArgsMap{{"-a", ""}}));
    EXPECT_EQ(mapMultiArgs, (MultiArgsMap{{"-a", {""}}}));

    // The value starts after the first "=", so "-Foo=a=b" yields "a=b". Of repeated options the
    // last one wins in mapArgs, while mapMultiArgs keeps both in order.
    Parse({"-foo=1", "-foo=2", "-Foo=a=b"});
    EXPECT_EQ(mapArgs, (ArgsMap{{"-Foo", "a=b"}, {"-foo", "2"}})); // rebuilt, case kept
    EXPECT_EQ(mapMultiArgs["-foo"], (Strings{"1", "2"}));

    Parse({"-foo"});
    // The default serves absent names only. A present but empty option reads as true, 0 or "",
    // depending on the type asked for.
    EXPECT_TRUE(GetBoolArg("-foo", false));
    EXPECT_EQ(GetArg("-foo", int64_t{7}), 0);
    EXPECT_EQ(GetArg("-foo", "dflt"), "");
    EXPECT_EQ(GetArg("-bar", "dflt"), "dflt");

    Parse({"", "-a"});
    EXPECT_TRUE(mapArgs.empty());
}

TEST_F(ArgsTest, ParseCutsLongArguments)
{
    // Both arguments are 12000 characters long. The limit counts the whole argument with its dash,
    // name and "=", so "-x=" leaves MAX_ARG_LENGTH - 3 characters of value, and the lone name
    // keeps MAX_ARG_LENGTH - 1 after its dash.
    Parse({"-x=" + std::string(12000 - 3, 'v'), "-" + std::string(11999, 'n')});
    ASSERT_EQ(mapArgs.size(), 2u);
    EXPECT_EQ(mapArgs["-x"], std::string(MAX_ARG_LENGTH - 3, 'v'));
    EXPECT_EQ(mapArgs.count("-" + std::string(MAX_ARG_LENGTH - 1, 'n')), 1u);
}

TEST_F(ArgsTest, DoubleDashAndNegation)
{
    struct Case {
        Strings vArgs;
        std::string strName;
        std::optional<std::string> strWant; // nullopt: absent
    };
    // A double-dash name is also stored under its single-dash form, and "-noX" also sets "-X" to
    // the opposite of its boolean value, but neither replaces an "-X" given explicitly, whatever
    // the order. The two steps chain: "--nolisten" gives "-nolisten", which gives "-listen" = "0".
    // "-no" alone leaves the bare name "-".
    const Case cases[] = {
        {{"--rpcport=5"}, "-rpcport", "5"},
        {{"--rpcport=5"}, "--rpcport", "5"},
        {{"--rpcport=5", "-rpcport=6"}, "-rpcport", "6"},
        {{"-rpcport=6", "--rpcport=5"}, "-rpcport", "6"},
        {{"-nolisten"}, "-listen", "0"},
        {{"-nolisten=1"}, "-listen", "0"},
        {{"-nolisten=0"}, "-listen", "1"},
        {{"-nolisten=yes"}, "-listen", "1"}, // "yes" converts to 0
        {{"-listen=1", "-nolisten"}, "-listen", "1"},
        {{"-nolisten", "-listen=1"}, "-listen", "1"},
        {{"--nolisten"}, "-nolisten", ""},
        {{"--nolisten"}, "-listen", "0"},
        {{"-nolisten"}, "-nolisten", ""},
        {{"-n"}, "-", std::nullopt},
        {{"-no"}, "-", "0"},
    };
    for (const Case& c : cases) {
        Parse(c.vArgs);
        // find does not insert, unlike operator[], so an absent name stays distinct from one with
        // an empty value.
        auto it = mapArgs.find(c.strName);
        std::optional<std::string> strGot;
        if (it != mapArgs.end()) strGot = it->second;
        EXPECT_EQ(strGot, c.strWant) << c.vArgs.front() << " ... -> " << c.strName;
    }
    Parse({"--rpcport=5"});
    // Derived names go to mapArgs only; mapMultiArgs holds the name as it was typed.
    EXPECT_EQ(mapMultiArgs, (MultiArgsMap{{"--rpcport", {"5"}}}));
}

TEST_F(ArgsTest, IntegerAndBoolConversion)
{
    struct Case {
        std::string strValue;
        int64_t nWant;
        bool fWant;
    };
    // Leading whitespace and one sign are accepted, then digits up to the first other character:
    // "1e3" gives 1 and "0x10" gives 0. 4294967296 is 2^32, whose low 32 bits are zero, so
    // narrowing to int before the boolean test would make it false. The last string has an
    // explicit length to keep its embedded zero byte, where the conversion stops.
    const Case cases[] = {
        {"", 0, true}, // present and empty: true
        {"0", 0, false},
        {"1", 1, true},
        {"2", 2, true},
        {"yes", 0, false},
        {"  42", 42, true},
        {"\t\n\v\f\r 5", 5, true},
        {"+7", 7, true},
        {"-12", -12, true},
        {"- 5", 0, false},
        {"007", 7, true},
        {"12abc", 12, true},
        {"1e3", 1, true},
        {"0x10", 0, false},
        {"9223372036854775807", INT64_MAX, true},
        {"9223372036854775808", INT64_MAX, true},   // saturates
        {"-9223372036854775809", INT64_MIN, true},  // saturates
        {"4294967296", 4294967296LL, true},         // beyond int: still true
        {std::string("3\0" "9", 3), 3, true},
    };
    for (const Case& c : cases) {
        mapArgs["-n"] = c.strValue;
        EXPECT_EQ(GetArg("-n", int64_t{99}), c.nWant) << '"' << c.strValue << '"';
        // The default passed is the opposite of the expected result, so falling back to it cannot
        // pass unnoticed.
        EXPECT_EQ(GetBoolArg("-n", !c.fWant), c.fWant) << '"' << c.strValue << '"';
    }
    mapArgs.clear();
    EXPECT_EQ(GetArg("-n", int64_t{99}), 99);
    EXPECT_TRUE(GetBoolArg("-n", true));
    EXPECT_FALSE(GetBoolArg("-n"));
}

TEST_F(ArgsTest, SoftSetOnlyFillsAbsentNames)
{
    mapArgs["-a"] = "given";
    // The return value tells whether the name was absent and has been set. Booleans are stored as
    // "1" and "0".
    EXPECT_FALSE(SoftSetArg("-a", "soft"));
    EXPECT_FALSE(SoftSetBoolArg("-a", true));
    EXPECT_EQ(mapArgs["-a"], "given");
    EXPECT_TRUE(SoftSetArg("-b", "soft"));
    EXPECT_TRUE(SoftSetBoolArg("-c", true));
    EXPECT_TRUE(SoftSetBoolArg("-d", false));
    EXPECT_EQ(mapArgs, (ArgsMap{{"-a", "given"}, {"-b", "soft"}, {"-c", "1"}, {"-d", "0"}}));
    // The forced form replaces a given value and adds an absent one.
    ForceSetArg("-a", "forced");
    ForceSetArg("-e", "");
    EXPECT_EQ(GetArg("-a", ""), "forced");
    EXPECT_TRUE(GetBoolArg("-e"));
}

TEST_F(ArgsTest, ConfigNeverOverridesAndKeepsEveryValue)
{
    // The command line has to be parsed first, since Parse rebuilds the tables and would drop what
    // the file added.
    Parse({"-rpcuser=b", "-listen=1"});
    ReadConfig("rpcuser=a\n"
               "rpcuser = a\n"
               "port=1\n"
               "port=2\n"
               "nolisten=1\n"
               "nofoo=0\n"
               "bar=1\n"
               "nobar=1\n");
    EXPECT_EQ(mapArgs["-rpcuser"], "b");
    EXPECT_EQ(mapMultiArgs["-rpcuser"], (Strings{"b", "a", "a"}));
    // Within the file the first value wins, the reverse of the command line, because a name
    // already present is not replaced. The same rule makes "bar=1" outlast "nobar=1" and the given
    // "-listen=1" outlast "nolisten=1".
    EXPECT_EQ(mapArgs["-port"], "1");
    EXPECT_EQ(mapMultiArgs["-port"], (Strings{"1", "2"}));
    EXPECT_EQ(mapArgs["-listen"], "1");
    EXPECT_EQ(mapArgs["-foo"], "1");
    EXPECT_EQ(mapArgs["-bar"], "1");
}

TEST_F(ArgsTest, ConfigSyntax)
{
    // Text from "#" on is dropped, blanks around name and value are trimmed, and the first "="
    // splits the line. A section name prefixes the names after it until the next section, so "y"
    // under "[x]" becomes "-x.y".
    ReadConfig("# a comment line\n"
               "\n"
               "   \t\n"
               "connect = 10.0.0.1:17020   # my peer\n"
               "  rpcpassword =  p=q  \n"
               "empty=\n"
               "[x]\n"
               "y=1\n"
               "[z]\n"
               "w = 2\n");
    EXPECT_EQ(mapArgs, (ArgsMap{{"-connect", "10.0.0.1:17020"},
                                {"-empty", ""},
                                {"-rpcpassword", "p=q"},
                                {"-x.y", "1"},
                                {"-z.w", "2"}}));
}

TEST_F(ArgsTest, ConfigBadLineThrowsAndChangesNothing)
{
    Parse({"-a=1"});
    const ArgsMap mapBefore = mapArgs;
    const MultiArgsMap mapMultiBefore = mapMultiArgs;
    // The three faults are a line without "=", an unclosed section, and an "=" that stands only in
    // the comment. Two of them follow a valid "good=1", which must not reach the tables either.
    for (const char* pszConfig : {"good=1\nthis line is bad\n", "[open\n", "good=1\nnoequals # x=y\n"}) {
        try {
            ReadConfig(pszConfig);
            ADD_FAILURE() << "no error for " << pszConfig;
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("invalid line"), std::string::npos) << e.what();
        }
        EXPECT_EQ(mapArgs, mapBefore);
        EXPECT_EQ(mapMultiArgs, mapMultiBefore);
    }
    // The reason quotes the line as written, even one that holds the
    // placeholder text of the parser's own message templates.
    for (std::string strLine : {"this line is bad", "bad %invalid_line% line", "%canonical_option% %prefix%"}) {
        try {
            ReadConfig("x=1\n" + strLine + "\n");
            ADD_FAILURE() << "no error for " << strLine;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "the configuration file contains an invalid line '" + strLine + "'");
        }
    }
}

TEST_F(ArgsTest, ConfigAndPidFileLocations)
{
    Parse({"-datadir=" + pathTemp.string(), "-testnet"});
    // The configuration file lies in the base directory, the pid file in the subdirectory of the
    // network.
    EXPECT_EQ(GetConfigFile(), pathTemp / "lumora.conf");
    EXPECT_EQ(GetPidFile(), pathTemp / "testnet3" / "lumorad.pid");

    ReadConfigFile(mapArgs, mapMultiArgs); // missing file: nothing, no error
    EXPECT_EQ(mapArgs.size(), 2u);

    WriteFile(pathTemp / "lumora.conf", "rpcport=1\n");
    fs::create_directory(pathTemp / "sub");
    WriteFile(pathTemp / "sub" / "other.conf", "rpcport=2\n");
    // Set directly in the table, because another Parse would discard -datadir. A relative -conf is
    // resolved against the base directory; an absolute -pid is used unchanged.
    mapArgs["-conf"] = "sub/other.conf";
    mapArgs["-pid"] = "/run/x.pid";
    EXPECT_EQ(GetConfigFile(), pathTemp / "sub" / "other.conf");
    EXPECT_EQ(GetPidFile(), fs::path("/run/x.pid"));
    ReadConfigFile(mapArgs, mapMultiArgs);
    // The value 2 shows that sub/other.conf was read and not lumora.conf, which holds 1.
    EXPECT_EQ(mapArgs["-rpcport"], "2");
}

TEST_F(ArgsTest, CreatePidFileWritesOrTruncates)
{
    const fs::path path = pathTemp / "lumorad.pid";
    // The old content is longer than the new, so leftover bytes would show if the file were not
    // truncated.
    WriteFile(path, "999999999 and more\n");
    CreatePidFile(path, 1234);
    EXPECT_EQ(ReadFile(path), "1234\n");
    CreatePidFile(pathTemp / "missing" / "x.pid", 1); // cannot be opened: nothing happens
    EXPECT_FALSE(fs::exists(pathTemp / "missing"));
}

TEST_F(ArgsTest, DataDirFromOption)
{
    // A relative -datadir is taken from the current directory.
    const fs::path pathRelative = fs::relative(pathTemp, fs::current_path());
    Parse({"-datadir=" + pathRelative.string(), "-testnet"});
    // Paths compare by their text, not by the directory they reach, so the expected path is joined
    // the same way and keeps any ".." parts.
    const fs::path pathBase = fs::current_path() / pathRelative;
    EXPECT_EQ(GetDataDir(false), pathBase);
    EXPECT_EQ(GetDataDir(true), pathBase / "testnet3");
    EXPECT_TRUE(fs::is_directory(pathTemp / "testnet3"));

    // Computed once: later option changes have no effect.
    Parse({"-datadir=/nonexistent"});
    EXPECT_EQ(GetDataDir(false), pathBase);
    EXPECT_EQ(GetDataDir(true), pathBase / "testnet3");
}

TEST_F(ArgsTest, DataDirNotADirectoryIsEmptyAndNotCached)
{
    const fs::path pathLater = pathTemp / "later";
    WriteFile(pathTemp / "file", "x");
    // A regular file, an empty value and a missing directory all give an empty path. An explicit
    // directory is not created, and an empty value does not fall back to the default.
    for (const std::string& strDir : {(pathTemp / "file").string(), std::string(), pathLater.string()}) {
        Reset();
        Parse({"-datadir=" + strDir});
        EXPECT_TRUE(GetDataDir(false).empty()) << strDir;
        EXPECT_TRUE(GetDataDir(true).empty()) << strDir;
    }
    EXPECT_FALSE(fs::exists(pathLater));
    // No Reset since the last round, which asked for this same path: success now proves that the
    // failure was not remembered.
    fs::create_directory(pathLater);
    EXPECT_EQ(GetDataDir(true), pathLater);
}

TEST_F(ArgsTest, DataDirCreationFailureThrows)
{
    WriteFile(pathTemp / "testnet3", "a file in the way");
    Parse({"-datadir=" + pathTemp.string(), "-testnet"});
    EXPECT_THROW(GetDataDir(true), fs::filesystem_error);
    // The base directory stays usable after the network subdirectory could not be made.
    EXPECT_EQ(GetDataDir(false), pathTemp);

    Reset();
    // The parents of this home do not exist either, and the default directory is created without
    // them, so creation fails.
    setenv("HOME", (pathTemp / "no" / "home").c_str(), 1);
    EXPECT_THROW(GetDataDir(false), fs::filesystem_error);
}

TEST_F(ArgsTest, DefaultDataDirUnderHome)
{
    setenv("HOME", pathTemp.c_str(), 1);
    // GetDefaultDataDir only names the path; the first GetDataDir call creates it.
    EXPECT_EQ(GetDefaultDataDir(), pathTemp / ".lumora");
    EXPECT_EQ(GetDataDir(false), pathTemp / ".lumora");
    EXPECT_TRUE(fs::is_directory(pathTemp / ".lumora"));
    EXPECT_EQ(GetDataDir(true), pathTemp / ".lumora"); // no -testnet

    // The default follows HOME on each call, and an empty or unset HOME gives a path under the
    // root.
    setenv("HOME", "", 1);
    EXPECT_EQ(GetDefaultDataDir(), fs::path("/.lumora"));
    unsetenv("HOME");
    EXPECT_EQ(GetDefaultDataDir(), fs::path("/.lumora"));
}

TEST_F(ArgsTest, DataDirConcurrentFirstUse)
{
    Parse({"-datadir=" + pathTemp.string(), "-testnet"});
    std::vector<std::thread> vThreads;
    // One counter for each thread: distinct elements need no lock, and they are read only after
    // the joins.
    std::vector<int> vBad(8, 0);
    for (int t = 0; t < 8; t++) {
        vThreads.emplace_back([&, t] {
            // Even rounds ask for the network directory and odd ones for the base, so both are
            // first computed under contention and a mix-up of the two would count.
            for (int i = 0; i < 2000; i++)
                if (GetDataDir(i % 2 == 0) != (i % 2 == 0 ? pathTemp / "testnet3" : pathTemp)) vBad[t]++;
        });
    }
    for (std::thread& thread : vThreads) thread.join();
    EXPECT_EQ(vBad, std::vector<int>(8, 0));
}

// Readers on several threads (as the signature cache reads its size limit on
// every miss) while another thread sets further options: every reader sees
// the value that was there before and nothing tears (ThreadSanitizer checks
// the accesses).
TEST_F(ArgsTest, ReadersAndSoftSetOnSeveralThreads)
{
    Parse({"-maxsigcachesize=123"});
    std::vector<std::thread> vThreads;
    std::vector<int> vBad(4, 0);
    for (int t = 0; t < 4; t++) {
        vThreads.emplace_back([&, t] {
            for (int i = 0; i < 2000; i++) {
                if (GetArg("-maxsigcachesize", int64_t{0}) != 123 || !GetBoolArg("-maxsigcachesize")) vBad[t]++;
                if (GetArg("-absent", "x") != "x") vBad[t]++;
            }
        });
    }
    // Inserts 500 new names while the readers search the same table; the next loop then overwrites
    // seven of them, -set0 to -set6, so both kinds of write are covered.
    for (int i = 0; i < 500; i++) SoftSetArg("-set" + std::to_string(i), "1");
    for (int i = 0; i < 500; i++) ForceSetArg("-set" + std::to_string(i % 7), "1");
    for (std::thread& thread : vThreads) thread.join();
    EXPECT_EQ(vBad, std::vector<int>(4, 0));
    EXPECT_EQ(GetArg("-set499", ""), "1");
}

struct RunResult {
    // Stays -1 when the program could not be started or did not exit normally, for example when a
    // signal ended it.
    int nExit = -1;
    std::string strStderr;
};

// Runs lumorad with vArgs; standard output is discarded, standard error kept.
RunResult RunLumorad(const Strings& vArgs)
{
    RunResult result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child carries these actions out in the order added: the pipe's write end must be copied
    // to descriptor 2 before the original is closed.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv{const_cast<char*>(LUMORA_LUMORAD)};
    for (const std::string& s : vArgs) argv.push_back(const_cast<char*>(s.c_str()));
    // posix_spawn finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    pid_t pid;
    int nErr = posix_spawn(&pid, LUMORA_LUMORAD, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed before reading; with a writer still open,
    // read would never report the end of the stream.
    close(fds[1]);
    if (nErr == 0) {
        // The pipe is drained before waiting, since a child that filled it would block on its
        // write and never exit.
        char buf[4096];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof(buf))) > 0) result.strStderr.append(buf, n);
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) result.nExit = WEXITSTATUS(status);
    }
    close(fds[0]);
    return result;
}

TEST_F(ArgsTest, LumoradReportsBadDataDirAndConfig)
{
    const std::string strDataDir = "-datadir=" + pathTemp.string();

    WriteFile(pathTemp / "lumora.conf", "rpcport=1\nthis is not a setting\n");
    RunResult bad = RunLumorad({strDataDir});
    EXPECT_EQ(bad.nExit, 1);
    // rfind from position 0 matches only at the very start, so this is a prefix test; the line at
    // fault may follow anywhere.
    EXPECT_EQ(bad.strStderr.rfind("Error reading configuration file: ", 0), 0u) << bad.strStderr;
    EXPECT_NE(bad.strStderr.find("this is not a setting"), std::string::npos) << bad.strStderr;

    RunResult missing = RunLumorad({"-datadir=" + (pathTemp / "missing").string()});
    EXPECT_EQ(missing.nExit, 1);
    EXPECT_EQ(missing.strStderr, "Error: Specified directory does not exist\n");

    WriteFile(pathTemp / "lumora.conf", "# fine\nrpcport = 1\n[x]\ny=2\n");
    // A valid file with a section lets the run finish with status 0 and no error output, and the
    // network directory exists afterwards.
    RunResult good = RunLumorad({strDataDir, "-testnet"});
    EXPECT_EQ(good.nExit, 0);
    EXPECT_EQ(good.strStderr, "");
    EXPECT_TRUE(fs::is_directory(pathTemp / "testnet3"));
}

} // namespace
