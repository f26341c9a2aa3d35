// Arbitrary bytes as a debug console line: the split either succeeds or
// reports a parse error (the lenient split always succeeds); the words,
// escaped and joined by blanks, split back to the same words; and the echo
// of a line with secrets splits into the command name and its parameters
// with every secret one masked, so it never holds a secret word.
#include "jsonrpc/consoleline.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::string> Split(std::string_view line, bool* pfOk = nullptr)
{
    std::vector<std::string> words;
    const bool fOk = SplitConsoleLine(line, words);
    if (pfOk != nullptr)
        *pfOk = fOk;
    return words;
}

void CheckEcho(std::string_view line, bool fSplit, const std::vector<std::string>& words)
{
    const std::string strEcho = ConsoleEcho(line);
    if (!IsSecretConsoleLine(line)) {
        if (strEcho != line)
            std::abort();
        return;
    }
    std::vector<std::string> lenient;
    if (!SplitConsoleLine(line, lenient, true))
        std::abort();
    const auto itName =
        std::find_if(lenient.begin(), lenient.end(), [](const std::string& word) { return !word.empty(); });
    if (itName == lenient.end())
        std::abort();
    std::vector<std::string> expected = {*itName};
    if (fSplit) {
        // A line that splits splits as the lenient reading does.
        if (words != lenient)
            std::abort();
        const auto nName = static_cast<size_t>(itName - lenient.begin());
        const std::span<const std::string> params(words.data() + nName + 1, words.size() - nName - 1);
        const std::vector<bool> vfSecret = SecretConsoleParams(*itName, params);
        for (size_t i = 0; i < params.size(); i++)
            expected.push_back(vfSecret[i] ? std::string(CONSOLE_SECRET_MASK) : params[i]);
    }
    bool fOk = false;
    if (Split(strEcho, &fOk) != expected || !fOk)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    bool fSplit = false;
    const std::vector<std::string> words = Split(line, &fSplit);
    if (fSplit) {
        std::string strJoined;
        for (size_t i = 0; i < words.size(); i++)
            strJoined += (i == 0 ? "" : " ") + EscapeConsoleWord(words[i]);
        bool fOk = false;
        if (Split(strJoined, &fOk) != words || !fOk)
            std::abort();
    }
    CheckEcho(line, fSplit, words);
    return 0;
}
