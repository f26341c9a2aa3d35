// The debug console's command-line syntax, and the rule that keeps the
// secrets typed into it out of its echo and its history. Shared by the
// console's executor (which runs the words) and the console window (which
// echoes the line and keeps it).
//
// Splitting: every single blank separates two words, so a run of blanks gives
// empty words between and a trailing blank a trailing empty word; a double
// quote switches quoting on or off anywhere in a word and is dropped, and
// blanks inside quotes belong to the word (an unclosed quote runs to the end
// of the line); a backslash followed by "n" gives a newline, followed by a
// backslash, a double quote or a blank gives that character. A backslash
// before anything else, or ending the line, is a parse error. An empty line
// has no word at all. Bytes are passed through as they are (UTF-8 words stay
// UTF-8).
//
// Secrets: walletpassphrase (its first parameter), walletpassphrasechange
// (the first two), encryptwallet (the first), importprivkey (the first) and
// signrawtransaction (the third: the keys) hold secrets. The rule reads the
// first non-empty word of the line as the command name and counts the
// secret positions over the non-empty parameters, so that extra blanks
// (empty parameters) never move a secret out of its mask.
#ifndef LUMORA_JSONRPC_CONSOLELINE_H
#define LUMORA_JSONRPC_CONSOLELINE_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The echo of a secret word.
inline constexpr const char* CONSOLE_SECRET_MASK = "********";

// Splits line into words (appended to words). False on a parse error; the
// words read up to the error are then in words. With fLenient a bad escape
// is no error: its backslash is dropped and what follows is kept. String is
// std::string or a string on another allocator (one that wipes what it
// frees, for the lines that hold secrets). Each word is given room for the
// whole line before it grows, so no word is ever copied to a larger block:
// wiping the words at the end wipes every byte of the line they held.
template <typename String>
bool SplitConsoleLine(std::string_view line, std::vector<String>& words, bool fLenient = false)
{
    if (line.empty())
        return true;
    const size_t nRoom = line.size() < 32 ? 32 : line.size();
    String word;
    word.reserve(nRoom);
    bool fQuoted = false;
    for (size_t i = 0; i < line.size(); i++) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 == line.size()) {
                if (!fLenient) {
                    words.push_back(std::move(word));
                    return false;
                }
                break;
            }
            const char next = line[++i];
            if (next == 'n') {
                word.push_back('\n');
            } else if (next == '\\' || next == '"' || next == ' ' || fLenient) {
                word.push_back(next);
            } else {
                words.push_back(std::move(word));
                return false;
            }
        } else if (c == '"') {
            fQuoted = !fQuoted;
        } else if (c == ' ' && !fQuoted) {
            words.push_back(std::move(word));
            word = String();
            word.reserve(nRoom);
        } else {
            word.push_back(c);
        }
    }
    words.push_back(std::move(word));
    return true;
}

// Overwrites every byte each word's block holds (its whole capacity) with
// zeros, then empties the words.
void CleanseConsoleWords(std::vector<std::string>& words);

// The word written so that SplitConsoleLine reads it back as one word: as it
// is when it holds no blank, quote, backslash or newline and is not empty,
// else in double quotes with backslash, quote and newline escaped.
std::string EscapeConsoleWord(std::string_view word);

// Whether the command has parameters that hold secrets.
bool IsSecretConsoleCommand(std::string_view strCommand);

// For each of params (the words after the command name), whether it holds a
// secret of strCommand.
std::vector<bool> SecretConsoleParams(std::string_view strCommand, std::span<const std::string> params);

// Whether the line's first non-empty word (read leniently) is a command with
// secrets: such a line never enters the history.
bool IsSecretConsoleLine(std::string_view line);

// The line as the console shows it: the line itself, unless it is a secret
// line; then its command name followed by its parameters (escaped) with
// every secret one shown as CONSOLE_SECRET_MASK, or the command name alone
// when the line does not split.
std::string ConsoleEcho(std::string_view line);

#endif // LUMORA_JSONRPC_CONSOLELINE_H
