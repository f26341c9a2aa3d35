// The option help text, the option vocabulary and the command-line
// warnings, the coinbase marker and the filling of translated texts.
#include "node/coinbase_flags.h"
#include "node/help.h"

#include "file_text.h"

#include "chain/chainstate.h"
#include "hub/ui_interface.h"
#include "jsonrpc/stream.h"
#include "util/amount.h"
#include "util/args.h"
#include "util/placeholders.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

namespace {

// Checks the texts a user sees at start-up, the help and the command-line warnings, along with the
// coinbase marker and placeholder filling. The help is split into lines and checked by index, so
// adding or removing an option shifts the numbers used here. Tests that change process-wide state
// (the translation signal, mapArgs, COINBASE_FLAGS) put it back before they end. The last test
// scans the source tree, tying the options read there to those IsNodeOption knows.
std::vector<std::string> Lines(const std::string& str)
{
    std::vector<std::string> vLines;
    std::istringstream stream(str);
    // A closing newline yields no extra element, but an empty line in the middle is kept; the line
    // counts and indexes below depend on both.
    for (std::string strLine; std::getline(stream, strLine);) vLines.push_back(strLine);
    return vLines;
}

// The prefix makes it visible which parts of the help passed through the translation handler.
std::string MarkTranslated(const char* psz)
{
    return std::string("T:") + psz;
}

} // namespace

TEST(HelpMessage, LayoutAndWidths)
{
    const std::string strHelp = HelpMessage();
    ASSERT_EQ(strHelp.back(), '\n');
    const std::vector<std::string> vLines = Lines(strHelp);
    // One heading, 51 options, a blank line with the SSL heading, and 4 SSL options make 58 lines,
    // at indexes 0 to 57.
    ASSERT_EQ(vLines.size(), 1u + 51 + 2 + 4);
    EXPECT_EQ(vLines[0], "Options:");
    EXPECT_EQ(vLines[52], "");
    EXPECT_EQ(vLines[53], "SSL options: (see the Dravel Wiki for SSL setup instructions)");
    for (size_t i = 1; i < vLines.size(); i++) {
        if (i == 52 || i == 53) continue;
        const size_t nWidth = i < 52 ? HELP_NAME_WIDTH : HELP_SSL_NAME_WIDTH;
        const std::string& strLine = vLines[i];
        SCOPED_TRACE(strLine);
        // Asserted first, so that a text really exists past the name column before its position is
        // checked.
        ASSERT_GT(strLine.size(), nWidth);
        EXPECT_EQ(strLine.substr(0, 3), "  -");
        // The option, then blanks to the width, then the text.
        const size_t nOptionEnd = strLine.find(' ', 2);
        EXPECT_LE(nOptionEnd, nWidth);
        EXPECT_EQ(strLine.find_first_not_of(' ', nOptionEnd), nWidth);
    }
    EXPECT_EQ(vLines[1], "  -conf=<file>           Specify configuration file (default: lumora.conf)");
    EXPECT_EQ(vLines[41], "  -rpcport=<port>        Listen for JSON-RPC connections on <port> (default: 17019)");
    EXPECT_EQ(vLines[51], "  -?                     This help message");
    EXPECT_EQ(vLines[55], "  -rpcsslcertificatechainfile=<file.cert>  Server certificate file (default: server.cert)");
    EXPECT_EQ(vLines[57], "  -rpcsslciphers=<ciphers>                 Acceptable ciphers (default: "
                          "TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH)");
}

// The texts go through the translation handler; the name fields never do.
TEST(HelpMessage, TextsAreTranslated)
{
    // The scoped connection drops the handler when the test ends, even after a failed assertion,
    // so later tests see unmarked texts.
    boost::signals2::scoped_connection conn = uiInterface.Translate.connect(&MarkTranslated);
    const std::vector<std::string> vLines = Lines(HelpMessage());
    EXPECT_EQ(vLines[0], "T:Options:");
    EXPECT_EQ(vLines[3], "  -gen                   T:Generate coins");
    EXPECT_EQ(vLines[52], "T:");
}

// The defaults the help states are the ones the node applies.
TEST(HelpMessage, StatesTheDefaultsInForce)
{
    const std::string strHelp = HelpMessage();
    // Takes the text between "(default: " (10 characters) and the row's closing bracket, so
    // "(default: 17019)" gives "17019"; the default must therefore end the row. Callers include
    // the "=" so that a longer option name with the same beginning does not match. For an option
    // missing from the help, nRow is npos and substr throws, which fails the test.
    const auto DefaultOf = [&](const std::string& strOption) {
        const size_t nRow = strHelp.find("  " + strOption);
        const size_t nEnd = strHelp.find('\n', nRow);
        const std::string strRow = strHelp.substr(nRow, nEnd - nRow);
        const size_t nDefault = strRow.find("(default: ");
        return nDefault == std::string::npos ? std::string() : strRow.substr(nDefault + 10, strRow.size() - nDefault - 11);
    };
    const ArgsMap savedArgs = mapArgs;
    // A port given in the arguments would hide the default that RPCPort() falls back to.
    mapArgs.erase("-rpcport");
    EXPECT_EQ(DefaultOf("-rpcport="), std::to_string(RPCPort()));
    mapArgs = savedArgs;
    EXPECT_EQ(DefaultOf("-mininput="), FormatMoney(DEFAULT_MINIMUM_INPUT_VALUE));
    EXPECT_EQ(DefaultOf("-keypool="), std::to_string(DEFAULT_KEYPOOL_SIZE));
}

TEST(CoinbaseFlags, AppendsTheP2SHPush)
{
    const CScript saved = COINBASE_FLAGS;
    // Starting from an empty script lets the comparison cover exactly the bytes that
    // AppendCoinbaseFlags adds.
    COINBASE_FLAGS.clear();
    AppendCoinbaseFlags();
    EXPECT_EQ(HexStr(COINBASE_FLAGS.begin(), COINBASE_FLAGS.end()), "062f503253482f");
    // EXPECT_EQ does not leave the test on a mismatch, so the global script is restored in that
    // case too.
    COINBASE_FLAGS = saved;
}

TEST(Placeholders, FillsInOrder)
{
    struct Case
    {
        const char* pszFormat;
        std::vector<std::string> vArgs;
        const char* pszExpected;
    };
    // In "%d%%s" the doubled sign is no escape: "%d" takes "1", the next "%" stays as it is, and
    // "%s" takes "2", giving "1%2". Unknown letters use up no value, surplus values are dropped,
    // and placeholders without a value stay. A filled-in "%s" is not scanned again.
    const std::vector<Case> vCases = {
        {"port %i: %s", {"17019", "busy"}, "port 17019: busy"},
        {"%d%%s", {"1", "2"}, "1%2"},
        {"%s and %s", {"one"}, "one and %s"},
        {"none", {"dropped"}, "none"},
        {"%x %n %s", {"a"}, "%x %n a"},
        {"end %", {"a"}, "end %"},
        {"%s", {"%s"}, "%s"},
    };
    for (const Case& c : vCases) {
        std::string strResult;
        // The braced list needs its length fixed in the source, hence one branch per count. A case
        // with three values needs a new branch, or strResult stays empty.
        switch (c.vArgs.size()) {
        case 1: strResult = FillPlaceholders(c.pszFormat, {c.vArgs[0]}); break;
        case 2: strResult = FillPlaceholders(c.pszFormat, {c.vArgs[0], c.vArgs[1]}); break;
        }
        EXPECT_EQ(strResult, c.pszExpected) << c.pszFormat;
    }
}

namespace {

// The warnings for argv (its program name added).
std::vector<std::string> WarningsFor(std::vector<std::string> vArgs, const std::set<std::string>& setFrontEnd = {})
{
    // The program name goes in before any pointer is taken, since inserting can move the strings
    // that argv points into.
    vArgs.insert(vArgs.begin(), "lumorad");
    std::vector<const char*> argv;
    for (const std::string& str : vArgs) argv.push_back(str.c_str());
    // No null pointer closes the array, so the count is its sole bound.
    return CommandLineWarnings(static_cast<int>(argv.size()), argv.data(), setFrontEnd);
}

} // namespace

// Each command-line option nothing reads is named, and so is the word that
// ends the options; every form of a known option passes.
TEST(CommandLineWarnings, NameUnreadOptionsAndTheWordThatEndsThem)
{
    const std::string UNKNOWN = " is not an option of this program; it is ignored";
    // In the fourth case the word "testnet" ends the options, so "-foo" is counted among the 2
    // arguments after it and gets no warning of its own. An empty argument ends them too, with 0
    // after it. "-lang=de" and "-min" draw warnings here because no front-end set is passed.
    const struct {
        std::vector<std::string> vArgs;
        std::vector<std::string> vWarnings;
    } vCases[] = {
        {{"-testnet", "-rpcport=5", "--server", "-nolisten", "-gen=0", "-?", "-printblock=00", "-genproclimit=2"}, {}},
        {{"-testnett"}, {"Warning: -testnett" + UNKNOWN}},
        {{"-h", "-version", "--testnet", "-nofoo=1"},
         {"Warning: -h" + UNKNOWN, "Warning: -version" + UNKNOWN, "Warning: -nofoo=1" + UNKNOWN}},
        {{"-testnet", "testnet", "-server", "-foo"},
         {"Warning: the options end at the word \"testnet\"; it and the 2 arguments after it are ignored"}},
        {{"-x", ""}, {"Warning: -x" + UNKNOWN, "Warning: the options end at the word \"\"; it and the 0 arguments after "
                                                  "it are ignored"}},
        {{"-lang=de", "-min"}, {"Warning: -lang=de" + UNKNOWN, "Warning: -min" + UNKNOWN}},
    };
    for (const auto& c : vCases) {
        SCOPED_TRACE(::testing::PrintToString(c.vArgs));
        EXPECT_EQ(WarningsFor(c.vArgs), c.vWarnings);
    }
    // The front end's own options are read too.
    EXPECT_TRUE(WarningsFor({"-lang=de", "-min", "-splash=0", "-nosplash"}, {"-lang", "-min", "-splash"}).empty());
}

// Every option name the sources read is one IsNodeOption knows, so a
// correct option never draws the warning; the desktop (src/gui/) also reads
// its own four, which its entry names as front-end options.
TEST(CommandLineWarnings, EveryOptionTheSourcesReadIsKnown)
{
    const std::set<std::string> setDesktopOptions = {"-lang", "-min", "-minerd", "-splash"};
    // The path comes from where this source was compiled, so the source tree must still be there
    // when the test runs.
    const std::filesystem::path pathSrc = std::filesystem::path(__FILE__).parent_path().parent_path() / "src";
    // Group 2 is the option name. It must be a literal directly after the opening bracket; names
    // built at run time or held in a variable are not found.
    const std::regex reRead(R"re((GetArg|GetBoolArg|IsArgSet|GetMultiArgs|SoftSetArg|SoftSetBoolArg|RPCFilePath|)re"
                            R"re(mapArgs\.count|mapMultiArgs\.count)\("(-[a-z0-9?]+)")re");
    size_t nFound = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(pathSrc)) {
        if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
        const std::string strText = ReadWholeFile(entry.path());
        // The iterator and its matches point into strText, so the text has to be a named variable
        // that outlives the loop.
        for (std::sregex_iterator it(strText.begin(), strText.end(), reRead), end; it != end; ++it) {
            nFound++;
            const std::string strName = (*it)[2].str();
            // The exception holds just for files directly in a folder named "gui"; the same option
            // read elsewhere must be known to IsNodeOption.
            const bool fDesktop = entry.path().parent_path().filename() == "gui" && setDesktopOptions.count(strName);
            EXPECT_TRUE(IsNodeOption(strName) || fDesktop) << strName << " in " << entry.path();
        }
    }
    // Guards against a scan that matches nothing, which would otherwise pass without checking a
    // single option.
    EXPECT_GT(nFound, 50u);
}
