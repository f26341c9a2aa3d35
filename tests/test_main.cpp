// Test entry: GoogleTest's main, with the process set up as a node would be
// (SIGPIPE ignored). HOME points at a fresh temporary directory for the whole
// run, so that a test which logs or opens a database without choosing its own
// -datadir writes below it and never into the user's ~/.lumora. Name lookups
// are numeric only: no test resolves a host name through DNS.
#include "netbase/lookup.h"

#include <netdb.h>

#include <gtest/gtest.h>

#include <csignal>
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
    hints.ai_flags |= AI_NUMERICHOST;
    return getaddrinfo(pszNode, pszService, &hints, ppResult);
}

const Resolver NUMERIC_ONLY_RESOLVER = {&NumericOnlyGetAddrInfo, &freeaddrinfo};

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    SetResolver(&NUMERIC_ONLY_RESOLVER);

    // Death-test children run main again; they share their parent's home.
    const bool fOwner = std::getenv("LUMORA_TEST_HOME") == nullptr;
    std::string strHome;
    if (fOwner) {
        strHome = (std::filesystem::temp_directory_path() / "lumora-test-home-XXXXXX").string();
        if (mkdtemp(strHome.data()) == nullptr) {
            perror("mkdtemp");
            return 1;
        }
        setenv("LUMORA_TEST_HOME", strHome.c_str(), 1);
    } else {
        strHome = std::getenv("LUMORA_TEST_HOME");
    }
    setenv("HOME", strHome.c_str(), 1);

    ::testing::InitGoogleTest(&argc, argv);
    const int nResult = RUN_ALL_TESTS();

    if (fOwner) {
        std::error_code ec;
        std::filesystem::remove_all(strHome, ec);
    }
    return nResult;
}
