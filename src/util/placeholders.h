// Filling translated texts. A translation is outside input as far as the
// program is concerned, so it is never used as a printf format: its "%s",
// "%i" and "%d" placeholders are replaced by ready-made texts instead.
#ifndef LUMORA_UTIL_PLACEHOLDERS_H
#define LUMORA_UTIL_PLACEHOLDERS_H

#include <initializer_list>
#include <string>

// strFormat with its placeholders "%s", "%i" and "%d" replaced, in order, by
// the texts of args. Placeholders beyond the texts stay as they are; texts
// beyond the placeholders are dropped; every other character is copied.
std::string FillPlaceholders(const std::string& strFormat, std::initializer_list<std::string> args);

#endif // LUMORA_UTIL_PLACEHOLDERS_H
