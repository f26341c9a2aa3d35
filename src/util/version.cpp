// Version strings. CLIENT_DATE comes from the build (LUMORA_BUILD_DATE).
#include "util/version.h"

#ifndef LUMORA_BUILD_DATE
#error "LUMORA_BUILD_DATE must be defined by the build"
#endif

const std::string CLIENT_NAME("Lumora");
// Literal text, not derived from CLIENT_VERSION_NUMBER: a new version must change both, or
// FormatFullVersion and FormatVersion disagree.
const std::string CLIENT_BUILD("v1.3.0.1-unk-beta");
const std::string CLIENT_DATE(LUMORA_BUILD_DATE);

std::string FormatVersion(int nVersion)
{
    const int a = nVersion / 1000000;
    const int b = (nVersion / 10000) % 100;
    const int c = (nVersion / 100) % 100;
    const int d = nVersion % 100;
    std::string str = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
    if (d != 0)
        str += "." + std::to_string(d);
    return str;
}

std::string FormatFullVersion()
{
    return CLIENT_BUILD;
}

std::string FormatSubVersion(const std::string& name, int nClientVersion,
                             const std::vector<std::string>& comments)
{
    std::string str = "/" + name + ":" + FormatVersion(nClientVersion);
    if (!comments.empty()) {
        str += "(";
        for (size_t i = 0; i < comments.size(); ++i) {
            if (i > 0)
                str += "; ";
            str += comments[i];
        }
        str += ")";
    }
    str += "/";
    return str;
}
