// Version numbers and version strings of the node.
#ifndef LUMORA_UTIL_VERSION_H
#define LUMORA_UTIL_VERSION_H

#include <string>
#include <vector>

// The client version: major * 1,000,000 + minor * 10,000 + revision * 100 + build.
// Written into every disk stream and database record and into version records.
static const int CLIENT_VERSION_NUMBER = 1030001;

// The wire protocol version, and the version of every identifier hash.
static const int PROTOCOL_VERSION = 60003;

// The name in the sub-version string sent to peers: "Lumora".
extern const std::string CLIENT_NAME;
// The full version text: version, source revision ("unk") and release stage.
extern const std::string CLIENT_BUILD;
// Build date and time, e.g. "2018-01-02 23:27:03 -0500", fixed when built.
extern const std::string CLIENT_DATE;

// "a.b.c" of the version number, or "a.b.c.d" when the build part d is not 0.
std::string FormatVersion(int nVersion);
// CLIENT_BUILD.
std::string FormatFullVersion();
// The peer-visible sub-version: "/" name ":" FormatVersion(nClientVersion),
// then "(" comments joined by "; " ")" when there are any, then "/".
std::string FormatSubVersion(const std::string& name, int nClientVersion,
                             const std::vector<std::string>& comments);

#endif
