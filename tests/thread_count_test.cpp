// The running-thread count: the three ways CThreadCount changes a kind's
// count, End and moves, and which of them end a detached thread's pending
// start (a thread counted for a thread it is about to start must not).
#include "wait.h"

#include "util/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

TEST(ThreadCountTest, ModesEndAndMoves)
{
    const ThreadKind kind = TK_UPNP;
    ASSERT_EQ(vnThreadsRunning[kind], 0);
    {
        CThreadCount count(kind);
        EXPECT_EQ(vnThreadsRunning[kind], 1);
        {
            CThreadCount idle(kind, CThreadCount::GIVE_BACK);
            EXPECT_EQ(vnThreadsRunning[kind], 0);
            idle.End();
            EXPECT_EQ(vnThreadsRunning[kind], 1);
        }
        EXPECT_EQ(vnThreadsRunning[kind], 1);

        CThreadCount moved(std::move(count));
        EXPECT_EQ(vnThreadsRunning[kind], 1);
        count.End();
        EXPECT_EQ(vnThreadsRunning[kind], 1) << "a moved-from count changes nothing";
        moved.End();
        moved.End();
        EXPECT_EQ(vnThreadsRunning[kind], 0);
    }
    EXPECT_EQ(vnThreadsRunning[kind], 0);
}

// A detached thread stays pending (nThreadsStarting) while it only holds a
// count for another thread, and ends its pending start when it counts
// itself.
TEST(ThreadCountTest, OnlyCountingItselfEndsAThreadsPendingStart)
{
    ASSERT_TRUE(WaitUntil([] { return nThreadsAlive == 0; }, 10000));
    ASSERT_EQ(nThreadsStarting, 0);
    std::atomic<int> nStep{0};
    std::atomic<int> nStartingSeen{-1};
    ASSERT_TRUE(StartDetachedThread(
        [&] {
            {
                CThreadCount forOther(TK_MINER, CThreadCount::STARTING);
                nStartingSeen = nThreadsStarting.load();
            }
            CThreadCount self(TK_MINER);
            nStep = 1;
            while (nStep != 2)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        },
        nullptr));
    ASSERT_TRUE(WaitUntil([&] { return nStep == 1; }, 10000));
    EXPECT_EQ(nStartingSeen, 1);
    EXPECT_EQ(nThreadsStarting, 0);
    EXPECT_EQ(vnThreadsRunning[TK_MINER], 1);
    nStep = 2;
    EXPECT_TRUE(WaitUntil([] { return nThreadsAlive == 0; }, 10000));
    EXPECT_EQ(vnThreadsRunning[TK_MINER], 0);
}
