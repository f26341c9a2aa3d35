// The option help text, the coinbase marker and the filling of translated
// texts.
#include "node/coinbase_flags.h"
#include "node/help.h"

#include "chain/chainstate.h"
#include "hub/ui_interface.h"
#include "util/placeholders.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <sstream>
#include <vector>

namespace {

std::vector<std::string> Lines(const std::string& str)
{
    std::vector<std::string> vLines;
    std::istringstream stream(str);
    for (std::string strLine; std::getline(stream, strLine);) vLines.push_back(strLine);
    return vLines;
}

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
    ASSERT_EQ(vLines.size(), 1u + 51 + 2 + 4);
    EXPECT_EQ(vLines[0], "Options:");
    EXPECT_EQ(vLines[52], "");
    EXPECT_EQ(vLines[53], "SSL options: (see the Dravel Wiki for SSL setup instructions)");
    for (size_t i = 1; i < vLines.size(); i++) {
        if (i == 52 || i == 53) continue;
        const size_t nWidth = i < 52 ? HELP_NAME_WIDTH : HELP_SSL_NAME_WIDTH;
        const std::string& strLine = vLines[i];
        SCOPED_TRACE(strLine);
        ASSERT_GT(strLine.size(), nWidth);
        EXPECT_EQ(strLine.substr(0, 3), "  -");
        // The option, then blanks to the width, then the text.
        const size_t nOptionEnd = strLine.find(' ', 2);
        EXPECT_LE(nOptionEnd, nWidth);
        EXPECT_EQ(strLine.find_first_not_of(' ', nOptionEnd), nWidth);
    }
    EXPECT_EQ(vLines[1], "  -conf=<file>           Specify configuration file (default: lumora.conf)");
    EXPECT_EQ(vLines[41], "  -rpcport=<port>        Listen for JSON-RPC connections on <port> (default: 82555)");
    EXPECT_EQ(vLines[51], "  -?                     This help message");
    EXPECT_EQ(vLines[55], "  -rpcsslcertificatechainfile=<file.cert>  Server certificate file (default: server.cert)");
    EXPECT_EQ(vLines[57], "  -rpcsslciphers=<ciphers>                 Acceptable ciphers (default: "
                          "TLSv1+HIGH:!SSLv2:!aNULL:!eNULL:!AH:!3DES:@STRENGTH)");
}

// The texts go through the translation handler; the name fields never do.
TEST(HelpMessage, TextsAreTranslated)
{
    boost::signals2::scoped_connection conn = uiInterface.Translate.connect(&MarkTranslated);
    const std::vector<std::string> vLines = Lines(HelpMessage());
    EXPECT_EQ(vLines[0], "T:Options:");
    EXPECT_EQ(vLines[3], "  -gen                   T:Generate coins");
    EXPECT_EQ(vLines[52], "T:");
}

TEST(CoinbaseFlags, AppendsTheP2SHPush)
{
    const CScript saved = COINBASE_FLAGS;
    COINBASE_FLAGS.clear();
    AppendCoinbaseFlags();
    EXPECT_EQ(HexStr(COINBASE_FLAGS.begin(), COINBASE_FLAGS.end()), "062f503253482f");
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
        switch (c.vArgs.size()) {
        case 1: strResult = FillPlaceholders(c.pszFormat, {c.vArgs[0]}); break;
        case 2: strResult = FillPlaceholders(c.pszFormat, {c.vArgs[0], c.vArgs[1]}); break;
        }
        EXPECT_EQ(strResult, c.pszExpected) << c.pszFormat;
    }
}
