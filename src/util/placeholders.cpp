/*
 * Builds the result in one left-to-right pass, so placeholders inside an inserted text are not
 * expanded.
 */
#include "util/placeholders.h"

std::string FillPlaceholders(const std::string& strFormat, std::initializer_list<std::string> args)
{
    std::string strRet;
    strRet.reserve(strFormat.size());
    auto itArg = args.begin();
    for (size_t i = 0; i < strFormat.size(); i++) {
        const char c = strFormat[i];
        const char cNext = i + 1 < strFormat.size() ? strFormat[i + 1] : '\0';
        // "%%" is no escape: "%%s" with the text "a" gives "%a".
        if (c == '%' && (cNext == 's' || cNext == 'i' || cNext == 'd') && itArg != args.end()) {
            strRet += *itArg++;
            i++;
        } else {
            strRet += c;
        }
    }
    return strRet;
}
