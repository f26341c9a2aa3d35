// Critical sections: LOCK waits, TRY_LOCK takes a free or already held lock
// without waiting and reports a busy one as not taken.
#include "util/sync.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace {

CCriticalSection cs_test;
int nGuarded GUARDED_BY(cs_test) = 0;

bool TryFromOtherThread()
{
    return std::async(std::launch::async, [] {
        TRY_LOCK(cs_test, lockTest);
        if (lockTest)
            nGuarded++;
        return lockTest;
    }).get();
}

// A try on this thread; the analysis does not see that the caller may hold
// cs_test already.
bool TryHere()
{
    TRY_LOCK(cs_test, lockTest);
    if (lockTest)
        nGuarded++;
    return lockTest;
}

} // namespace

TEST(SyncTest, TryLockTakesOnlyAFreeOrOwnLock)
{
    EXPECT_TRUE(TryFromOtherThread());
    {
        LOCK(cs_test);
        EXPECT_FALSE(TryFromOtherThread());
        EXPECT_TRUE(TryHere()); // recursive: this thread holds it
    }
    // Each scope released what it took: the lock is free again.
    EXPECT_TRUE(TryFromOtherThread());
    LOCK(cs_test);
    EXPECT_EQ(nGuarded, 3);
}
