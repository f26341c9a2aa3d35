// Test entry: GoogleTest's main in the shared test process set-up
// (test_process.h).
#include "test_process.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (!EnterTestProcess())
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    const int nResult = RUN_ALL_TESTS();
    LeaveTestProcess();
    return nResult;
}
