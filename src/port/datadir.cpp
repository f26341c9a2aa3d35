/*
 * Builds the default data directory path from HOME, with a macOS branch that also prepares the
 * parent folder.
 */
#include "port/datadir.h"

#include <cstdlib>

namespace fs = std::filesystem;

namespace {

fs::path HomeDir()
{
    const char* pszHome = std::getenv("HOME");
    if (pszHome == nullptr || pszHome[0] == '\0') return fs::path("/");
    return fs::path(pszHome);
}

} // namespace

fs::path PortDefaultDataDir()
{
#ifdef __APPLE__
    fs::path path = HomeDir() / "Library/Application Support";
    // An existing folder is not an error here, so repeated calls work.
    fs::create_directory(path);
    return path / "Lumora";
#else
    return HomeDir() / ".lumora";
#endif
}
