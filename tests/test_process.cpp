/*
 * Isolates a test process from DNS and from the user's home, and undoes the home part at exit.
 * EnterTestProcess makes a temporary home, or adopts the one LUMORA_TEST_HOME names, then points
 * HOME and the XDG variables at it. strHome must be set before ExportHomeDir builds on it.
 * fHomeOwner carries the choice to LeaveTestProcess, so an adopting process leaves the directory
 * to its maker.
 */
#include "test_process.h"

#include "netbase/lookup.h"

#include <netdb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The system resolver, told never to ask DNS: host names fail, numeric text
// parses as it would with lookups allowed.
int NumericOnlyGetAddrInfo(const char* pszNode, const char* pszService, const struct addrinfo* pHints,
                           struct addrinfo** ppResult)
{
    struct addrinfo hints{};
    if (pHints != nullptr)
        hints = *pHints;
    // Added to the caller's flags, not put in their place, on a copy because pHints is const.
    hints.ai_flags |= AI_NUMERICHOST;
    return getaddrinfo(pszNode, pszService, &hints, ppResult);
}

const Resolver NUMERIC_ONLY_RESOLVER = {&NumericOnlyGetAddrInfo, &freeaddrinfo};

bool fHomeOwner = false;
std::string strHome;

// pszDir below the home, made when missing (owner only), exported as pszVar.
bool ExportHomeDir(const char* pszVar, const char* pszDir)
{
    const std::filesystem::path dir = std::filesystem::path(strHome) / pszDir;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // Only the last directory is set to 0700: for ".local/share" that is share, not .local.
    if (!ec)
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    if (ec) {
        std::fprintf(stderr, "%s: %s\n", dir.c_str(), ec.message().c_str());
        return false;
    }
    setenv(pszVar, dir.c_str(), 1);
    return true;
}

} // namespace

bool EnterTestProcess()
{
    std::signal(SIGPIPE, SIG_IGN);
    SetResolver(&NUMERIC_ONLY_RESOLVER);

    // Read before the setenv below, after which the variable is always present.
    fHomeOwner = std::getenv("LUMORA_TEST_HOME") == nullptr;
    if (fHomeOwner) {
        strHome = (std::filesystem::temp_directory_path() / "lumora-test-home-XXXXXX").string();
        // mkdtemp replaces the six X characters inside strHome itself, so strHome then holds the
        // real name.
        if (mkdtemp(strHome.data()) == nullptr) {
            perror("mkdtemp");
            return false;
        }
        setenv("LUMORA_TEST_HOME", strHome.c_str(), 1);
    } else {
        strHome = std::getenv("LUMORA_TEST_HOME");
    }
    setenv("HOME", strHome.c_str(), 1);
    return ExportHomeDir("XDG_CONFIG_HOME", ".config") && ExportHomeDir("XDG_DATA_HOME", ".local/share") &&
           ExportHomeDir("XDG_CACHE_HOME", ".cache") && ExportHomeDir("XDG_RUNTIME_DIR", ".runtime");
}

void LeaveTestProcess()
{
    if (fHomeOwner) {
        // With an error code, a failed removal does not throw at exit.
        std::error_code ec;
        std::filesystem::remove_all(strHome, ec);
    }
}
