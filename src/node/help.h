// The option help text of the node's programs.
#ifndef LUMORA_NODE_HELP_H
#define LUMORA_NODE_HELP_H

#include <string>

// Width of the name field of a general option row and of an SSL option row:
// two blanks, the option, then blanks up to this many characters.
constexpr size_t HELP_NAME_WIDTH = 25;
constexpr size_t HELP_SSL_NAME_WIDTH = 43;

// "Options:", one row per general option, an empty line, the SSL heading and
// the SSL rows; every row is its name field, then its help text translated
// through _, then "\n". Keeps no state; any thread may call it.
std::string HelpMessage();

#endif // LUMORA_NODE_HELP_H
