// The clock, the random numbers and the median filter.
#include "util/medianfilter.h"
#include "util/random.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

namespace {

TEST(Time, MockTime)
{
    // The real time is taken before mocking, so it can serve as the reference while GetTime is
    // fixed. The two seconds allow for a tick between the readings.
    const int64_t nNow = static_cast<int64_t>(std::time(nullptr));
    EXPECT_LE(std::abs(GetTime() - nNow), 2);

    SetMockTime(1234567890);
    EXPECT_EQ(GetTime(), 1234567890);
    EXPECT_EQ(nMockTime, 1234567890);
    // Mock time leaves the millisecond clock alone.
    EXPECT_LE(std::abs(GetTimeMillis() / 1000 - nNow), 2);
    // Zero is the value that turns mocking off, so GetTime follows the real clock again.
    SetMockTime(0);
    EXPECT_LE(std::abs(GetTime() - nNow), 2);
}

TEST(Time, SubSecondClocksAndSleep)
{
    const int64_t nMicros = GetTimeMicros();
    const int64_t nMillis = GetTimeMillis();
    EXPECT_LE(std::abs(nMicros / 1000 - nMillis), 1000);
    EXPECT_LE(std::abs(nMillis / 1000 - GetTime()), 2);

    const int64_t nStart = GetTimeMillis();
    MilliSleep(20);
    EXPECT_GE(GetTimeMillis() - nStart, 20);
    MilliSleep(0);
    MilliSleep(-5); // returns at once
}

TEST(Random, BoundsAndRange)
{
    EXPECT_EQ(GetRand(0), 0u);
    EXPECT_EQ(GetRandInt(0), 0);
    // With 1000 draws from ten values, the chance that a sound generator misses one is below 1 in
    // 10^44, so the size check does not fail by bad luck.
    std::set<uint64_t> seen;
    for (int i = 0; i < 1000; ++i) {
        EXPECT_EQ(GetRand(1), 0u);
        EXPECT_EQ(GetRandInt(1), 0);
        const uint64_t n = GetRand(10);
        EXPECT_LT(n, 10u);
        seen.insert(n);
        const int k = GetRandInt(50);
        EXPECT_GE(k, 0);
        EXPECT_LT(k, 50);
    }
    EXPECT_EQ(seen.size(), 10u); // every value turns up
    EXPECT_NE(GetRandHash(), GetRandHash());
    RandAddSeed();
    RandAddSeedPerfmon();
}

// Replaces the byte source with a script of bytes for the length of a test.
class ScriptedRandomBytes : public ::testing::Test
{
protected:
    // Static because Source is installed as a plain function pointer and has no object to reach.
    // The tests therefore share this state, and SetUp must reset it.
    static std::vector<unsigned char> script;
    static size_t pos;

    static int Source(unsigned char* buf, int num)
    {
        // Past the end of the script the bytes are zero and pos stands still, so pos counts script
        // bytes used, not bytes asked for.
        for (int i = 0; i < num; ++i)
            buf[i] = pos < script.size() ? script[pos++] : 0;
        return 1;
    }

    void SetUp() override
    {
        script.clear();
        pos = 0;
        // The replaced source is kept so that TearDown can put it back for the tests that follow
        // in this process.
        previous = SetRandBytesSource(&Source);
    }
    void TearDown() override { SetRandBytesSource(previous); }

    RandBytesSource previous = nullptr;
};
std::vector<unsigned char> ScriptedRandomBytes::script;
size_t ScriptedRandomBytes::pos = 0;

TEST_F(ScriptedRandomBytes, GetRandReadsLittleEndianAndRejectsTheTop)
{
    // 2^64 - 1 is a multiple of 3, so for bound 3 only 2^64 - 1 itself is
    // drawn again; the next draw is 0x0102 little-endian, 258 mod 3 = 0.
    script = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x02, 0x01, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetRand(3), 0u);
    // Two draws of eight bytes: the first was rejected and the second gave the result.
    EXPECT_EQ(pos, 16u);

    // Bound 10: 2^64 - 1 mod 10 = 5, so values from 2^64 - 6 on are rejected.
    pos = 0;
    script = {0xfa, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,  // 2^64 - 6: rejected
              0xf9, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}; // 2^64 - 7: kept
    // 2^64 - 7 ends in the digit 9, so the expected value is 9. Had the first draw been kept, the
    // result would be 0 and pos 8.
    EXPECT_EQ(GetRand(10), (UINT64_MAX - 6) % 10);
    EXPECT_EQ(pos, 16u);

    // Without this rewind, reading would start at 16, beyond the new eight-byte script, and the
    // draw would be 0 instead of 5.
    pos = 0;
    script = {0x05, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetRandInt(1000), 5);
}

TEST_F(ScriptedRandomBytes, GetRandHashTakesBytesInOrder)
{
    // The bytes 1 to 32 all differ, so a swapped, skipped or repeated one would show in the
    // comparison.
    for (int i = 0; i < 32; ++i)
        script.push_back(static_cast<unsigned char>(i + 1));
    const uint256 hash = GetRandHash();
    EXPECT_EQ(std::memcmp(hash.begin(), script.data(), 32), 0);
}

// Reports failure with 0 and leaves buf untouched, so a caller that ignored the result would go on
// with unfilled bytes.
int FailingSource(unsigned char* buf, int num)
{
    return 0;
}

TEST(RandomDeathTest, FailedSourceAbortsInsteadOfReturningUnfilledBytes)
{
    // The statement of a death test runs in a child process, so the failing source is never
    // installed in this one. The threadsafe style starts that child by running the test program
    // again.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            SetRandBytesSource(&FailingSource);
            GetRand(100);
        },
        "Error: RAND_bytes failed: ");
    EXPECT_DEATH(
        {
            SetRandBytesSource(&FailingSource);
            GetRandHash();
        },
        "Error: RAND_bytes failed: ");
}

TEST(MedianFilter, WindowAndMedian)
{
    // The second argument is itself the first sample, which is why the size starts at 1.
    CMedianFilter<int> filter(5, 0);
    EXPECT_EQ(filter.size(), 1);
    EXPECT_EQ(filter.median(), 0);
    for (int i = 1; i <= 7; ++i)
        filter.input(i);
    // Eight samples, 0 to 7, went through a window of five, so 0, 1 and 2 have dropped out.
    EXPECT_EQ(filter.size(), 5);
    EXPECT_EQ(filter.sorted(), (std::vector<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(filter.median(), 5);

    // Samples leave in arrival order, not by value.
    filter.input(1);
    // The oldest sample, 3, made room. By arrival the window is now 4, 5, 6, 7, 1.
    EXPECT_EQ(filter.sorted(), (std::vector<int>{1, 4, 5, 6, 7}));
    EXPECT_EQ(filter.median(), 5);

    // Four samples, 1 to 4, leave the window of five unfilled and the count even, so the median is
    // the mean of the middle two.
    CMedianFilter<int> even(5, 1);
    for (int i = 2; i <= 4; ++i)
        even.input(i);
    EXPECT_EQ(even.median(), 2); // (2 + 3) / 2

    // Two samples, -3 and 0, average -1.5, which integer division makes -1 and not -2. Adding -100
    // makes the count odd, and the middle of -100, -3, 0 is taken as it is.
    CMedianFilter<int64_t> offsets(200, -3);
    offsets.input(0);
    EXPECT_EQ(offsets.median(), -1); // truncated toward zero
    offsets.input(-100);
    EXPECT_EQ(offsets.median(), -3);
}

} // namespace
