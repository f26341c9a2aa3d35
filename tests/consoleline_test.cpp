// The console's command-line syntax and its secret rule: the split of a line
// into words (quotes, escapes, blanks, parse errors), the escaping that
// splits back to the same words, and the echo and history rule for the
// commands that take secrets.
#include "jsonrpc/consoleline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase
{
    const char* pszLine;
    bool fOk;
    std::vector<std::string> words;
};

TEST(ConsoleLineTest, SplitsByTheConsoleRules)
{
    const SplitCase cases[] = {
        {"", true, {}},
        {"getblockcount", true, {"getblockcount"}},
        {"setgenerate true 2", true, {"setgenerate", "true", "2"}},
        {"a  b", true, {"a", "", "b"}},
        {"a ", true, {"a", ""}},
        {" ", true, {"", ""}},
        {" a", true, {"", "a"}},
        {"sendtoaddress \"my label\" x", true, {"sendtoaddress", "my label", "x"}},
        {"a\"b c\"d", true, {"ab cd"}},
        {"\"\"", true, {""}},
        {"a \"unclosed to the end", true, {"a", "unclosed to the end"}},
        {"a\\nb", true, {"a\nb"}},
        {"a\\\\b", true, {"a\\b"}},
        {"a\\\"b", true, {"a\"b"}},
        {"a\\ b", true, {"a b"}},
        {"\"in \\\"quotes\\\"\"", true, {"in \"quotes\""}},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac", true, {"gr\xc3\xbc\xc3\x9f", "\xe2\x82\xac"}},
        {"a\\x", false, {}},
        {"a\\", false, {}},
        {"a b\\", false, {}},
        {"\"a\\t\"", false, {}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.pszLine);
        std::vector<std::string> words;
        ASSERT_EQ(SplitConsoleLine(c.pszLine, words), c.fOk);
        if (c.fOk) {
            EXPECT_EQ(words, c.words);
        }
    }
}

TEST(ConsoleLineTest, LenientSplitDropsBadEscapes)
{
    std::vector<std::string> words;
    EXPECT_TRUE(SplitConsoleLine("wallet\\passphrase s\\x 60\\", words, true));
    EXPECT_EQ(words, (std::vector<std::string>{"walletpassphrase", "sx", "60"}));
}

TEST(ConsoleLineTest, EscapedWordsSplitBack)
{
    const std::vector<std::string> words = {"plain", "", "two words", "quote\"d", "back\\slash", "new\nline",
                                            " ", "\"", "\xe2\x82\xac"};
    std::string line;
    for (const std::string& word : words)
        line += (line.empty() ? "" : " ") + EscapeConsoleWord(word);
    std::vector<std::string> back;
    ASSERT_TRUE(SplitConsoleLine(line, back));
    EXPECT_EQ(back, words);
    EXPECT_EQ(EscapeConsoleWord("plain"), "plain");
}

struct EchoCase
{
    const char* pszLine;
    bool fSecret;
    const char* pszEcho;
};

TEST(ConsoleLineTest, SecretWordsAreMaskedPerCommand)
{
    const EchoCase cases[] = {
        {"getblockcount", false, "getblockcount"},
        {"help walletpassphrase", false, "help walletpassphrase"},
        {"walletpassphrase hunter2 60", true, "walletpassphrase ******** 60"},
        {"walletpassphrase \"two words\" 60", true, "walletpassphrase ******** 60"},
        {"walletpassphrasechange old1 new2", true, "walletpassphrasechange ******** ********"},
        {"encryptwallet s3cret", true, "encryptwallet ********"},
        {"importprivkey 5Kkey \"my label\"", true, "importprivkey ******** \"my label\""},
        {"signrawtransaction 01ab [] [\"5Kkey\"]", true, "signrawtransaction 01ab [] ********"},
        {"signrawtransaction 01ab", true, "signrawtransaction 01ab"},
        // The name is the first non-empty word; the secret positions count
        // the non-empty parameters.
        {"  encryptwallet s3cret", true, "encryptwallet ********"},
        {"walletpassphrase  hunter2 60", true, "walletpassphrase \"\" ******** 60"},
        {"walletpassphrasechange old1  new2", true, "walletpassphrasechange ******** \"\" ********"},
        // A secret line that does not split shows its name alone.
        {"walletpassphrase hunter\\2 60", true, "walletpassphrase"},
        {"importprivkey 5Kkey\\", true, "importprivkey"},
        {"wallet\\passphrase hunter2 60", true, "walletpassphrase"},
        // Anything else is shown as typed, also when it does not split.
        {"getinfo\\x", false, "getinfo\\x"},
        {"walletpassphrasex hunter2", false, "walletpassphrasex hunter2"},
    };
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.pszLine);
        EXPECT_EQ(IsSecretConsoleLine(c.pszLine), c.fSecret);
        EXPECT_EQ(ConsoleEcho(c.pszLine), c.pszEcho);
    }
}

} // namespace
