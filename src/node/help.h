// The option help text of the node's programs and the vocabulary of options
// it reads, with the warnings about a command line that names others.
#ifndef LUMORA_NODE_HELP_H
#define LUMORA_NODE_HELP_H

#include <set>
#include <string>
#include <vector>

// Width of the name field of a general option row and of an SSL option row:
// two blanks, the option, then blanks up to this many characters.
constexpr size_t HELP_NAME_WIDTH = 25;
constexpr size_t HELP_SSL_NAME_WIDTH = 43;

// "Options:", one row per general option, an empty line, the SSL heading and
// the SSL rows; every row is its name field, then its help text translated
// through _, then "\n". Keeps no state; any thread may call it.
std::string HelpMessage();

// Whether strName ("-name", without value) is an option the node reads:
// a row of the help text, or one of the options it reads unlisted.
bool IsNodeOption(const std::string& strName);

// The warnings about a command line, parsed as ParseParameters does: one
// for each option that neither the node (IsNodeOption, also in its negated
// "-no" form) nor the front end (setFrontEndOptions, its own "-name"s)
// reads, and one for the word that ends the options, with the number of
// arguments ignored after it. Each text is translated through _. Keeps no
// state.
std::vector<std::string> CommandLineWarnings(int argc, const char* const argv[],
                                             const std::set<std::string>& setFrontEndOptions);

#endif // LUMORA_NODE_HELP_H
