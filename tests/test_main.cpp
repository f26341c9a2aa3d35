// Test entry: GoogleTest's main, with the process set up as a node would be
// (SIGPIPE ignored, no log on the console unless asked).
#include <gtest/gtest.h>

#include <csignal>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
