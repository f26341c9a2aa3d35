// The running-thread count: the three ways CThreadCount changes a kind's
// count, End and moves, and which of them end a detached thread's pending
// start (a thread counted for a thread it is about to start must not).
#include "util/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace {

// Polls fn for up to 10 s.
template <typename Fn>
bool WaitFor(Fn&& fn)
{
    for (int i = 0; i < 1000 && !fn(); i++)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fn();
}

} // namespace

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
    ASSERT_TRUE(WaitFor([] { return nThreadsAlive == 0; }));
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
    ASSERT_TRUE(WaitFor([&] { return nStep == 1; }));
    EXPECT_EQ(nStartingSeen, 1);
    EXPECT_EQ(nThreadsStarting, 0);
    EXPECT_EQ(vnThreadsRunning[TK_MINER], 1);
    nStep = 2;
    EXPECT_TRUE(WaitFor([] { return nThreadsAlive == 0; }));
    EXPECT_EQ(vnThreadsRunning[TK_MINER], 0);
}
