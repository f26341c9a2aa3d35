/*
 * Recognises console commands that take secrets and builds an echo of the line with those
 * parameters masked. One table drives it all: a line is split, its first non-empty word is looked
 * up there, and the row tells which parameters to hide. Word lists that may hold secrets are wiped
 * with CleanseConsoleWords before they go out of scope.
 */
#include "jsonrpc/consoleline.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <iterator>

namespace {

struct CSecretParams
{
    const char* pszCommand;
    size_t nFirst; // the first secret parameter
    size_t nEnd;   // one past the last
};

// Positions count from 0 after the command name, so {2, 3} hides the third parameter alone. Names
// match exactly, case included; a command without a row is echoed in full.
const CSecretParams vSecretParams[] = {
    {"walletpassphrase", 0, 1},
    {"walletpassphrasechange", 0, 2},
    {"encryptwallet", 0, 1},
    {"importprivkey", 0, 1},
    {"signrawtransaction", 2, 3},
};

const CSecretParams* FindSecretParams(std::string_view strCommand)
{
    const auto it = std::find_if(std::begin(vSecretParams), std::end(vSecretParams),
                                 [&](const CSecretParams& row) { return strCommand == row.pszCommand; });
    return it == std::end(vSecretParams) ? nullptr : it;
}

// The index of the first non-empty word; words.size() when there is none.
size_t FirstNonEmpty(const std::vector<std::string>& words)
{
    const auto it = std::find_if(words.begin(), words.end(), [](const std::string& word) { return !word.empty(); });
    return static_cast<size_t>(it - words.begin());
}

} // namespace

void CleanseConsoleWords(std::vector<std::string>& words)
{
    // Wipes the whole capacity, not just the size, since bytes of an earlier, longer value may
    // remain behind the end. OPENSSL_cleanse is not optimised away as a plain memset might be.
    for (std::string& word : words)
        OPENSSL_cleanse(word.data(), word.capacity());
    words.clear();
}

std::string EscapeConsoleWord(std::string_view word)
{
    // An empty word is quoted as well, or it would vanish from the echo.
    const bool fPlain = !word.empty() && word.find_first_of(" \"\\\n") == std::string_view::npos;
    if (fPlain)
        return std::string(word);
    std::string strEscaped = "\"";
    for (const char c : word) {
        if (c == '\\' || c == '"')
            strEscaped += '\\';
        if (c == '\n')
            strEscaped += "\\n";
        else
            strEscaped += c;
    }
    strEscaped += '"';
    return strEscaped;
}

std::vector<bool> SecretConsoleParams(std::string_view strCommand, std::span<const std::string> params)
{
    std::vector<bool> vfSecret(params.size(), false);
    const CSecretParams* pRow = FindSecretParams(strCommand);
    if (pRow == nullptr)
        return vfSecret;
    size_t nNonEmpty = 0;
    for (size_t i = 0; i < params.size(); i++) {
        if (params[i].empty())
            continue;
        // Empty words take no position: for signrawtransaction, the parameters "a", "", "b", "c"
        // get positions 0, none, 1 and 2, so only "c" is secret.
        vfSecret[i] = nNonEmpty >= pRow->nFirst && nNonEmpty < pRow->nEnd;
        nNonEmpty++;
    }
    return vfSecret;
}

bool IsSecretConsoleCommand(std::string_view strCommand)
{
    return FindSecretParams(strCommand) != nullptr;
}

bool IsSecretConsoleLine(std::string_view line)
{
    std::vector<std::string> words;
    // The result is ignored on purpose: a line that fails the strict split must still be judged by
    // its command name.
    SplitConsoleLine(line, words, true);
    const size_t nName = FirstNonEmpty(words);
    const bool fSecret = nName < words.size() && IsSecretConsoleCommand(words[nName]);
    CleanseConsoleWords(words);
    return fSecret;
}

std::string ConsoleEcho(std::string_view line)
{
    if (!IsSecretConsoleLine(line))
        return std::string(line);
    std::vector<std::string> words;
    const bool fSplit = SplitConsoleLine(line, words);
    std::vector<std::string> lenient;
    SplitConsoleLine(line, lenient, true);
    // The check above made the same split and found a name, so nName is in range here.
    const size_t nName = FirstNonEmpty(lenient);
    const std::string strCommand = lenient[nName];
    CleanseConsoleWords(lenient);
    std::string strEcho = EscapeConsoleWord(strCommand);
    // A line that splits gives the lenient words; one that does not shows
    // its name alone.
    if (fSplit) {
        const std::span<const std::string> params(words.begin() + static_cast<std::ptrdiff_t>(nName) + 1, words.end());
        const std::vector<bool> vfSecret = SecretConsoleParams(strCommand, params);
        for (size_t i = 0; i < params.size(); i++) {
            strEcho += ' ';
            strEcho += vfSecret[i] ? std::string(CONSOLE_SECRET_MASK) : EscapeConsoleWord(params[i]);
        }
    }
    // Wiped last, because params is a view into words.
    CleanseConsoleWords(words);
    return strEcho;
}
