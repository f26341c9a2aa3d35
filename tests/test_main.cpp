// Test entry: GoogleTest's main, with the process set up as a node would be
// (SIGPIPE ignored). HOME points at a fresh temporary directory for the whole
// run, so that a test which logs or opens a database without choosing its own
// -datadir writes below it and never into the user's ~/.lumora.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);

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
