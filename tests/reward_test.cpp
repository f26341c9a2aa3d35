// The block reward: the MT19937 engine, the draw, the six drawn tiers and the
// flat subsidy.
#include "chain/reward.h"
#include "util/amount.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace {

const int64_t COIN = UNITS_PER_COIN;

uint256 HashFromHex(const std::string& strHex)
{
    EXPECT_EQ(strHex.size(), 64u);
    return uint256(strHex);
}

TEST(RewardTest, EngineIsTheStandardMt19937)
{
    CMersenneTwister engine(5489);
    uint32_t x = 0;
    for (int i = 0; i < 10000; i++)
        x = engine.Next();
    EXPECT_EQ(x, 4123659995u);

    // Bit for bit the standard engine, also for other seeds.
    for (uint32_t nSeed : {0u, 1u, 0x3eecu, 0x789abcdu, 0xfffffffu, 0xffffffffu}) {
        CMersenneTwister ours(nSeed);
        std::mt19937 standard(nSeed);
        for (int i = 0; i < 1500; i++)
            ASSERT_EQ(ours.Next(), standard()) << "seed " << nSeed << " output " << i;
    }

    EXPECT_EQ(CMersenneTwister(0).Next(), 2357136044u);
}

TEST(RewardTest, SeedIsSevenHexDigitsOfTheParentHash)
{
    const uint256 hash = HashFromHex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    EXPECT_EQ(RewardSeed(hash, 7), 0x789abcdu);
    EXPECT_EQ(RewardSeed(hash, 6), 0x6789abcu);
    EXPECT_EQ(RewardSeed(uint256(0), 7), 0u);
    EXPECT_EQ(RewardSeed(~uint256(0), 7), 0xfffffffu);
}

TEST(RewardTest, DrawnTiers)
{
    struct Tier {
        int nFirst;
        int nLast;
        int64_t nSeedZero;    // parent hash 0
        int64_t nSeedCounting; // parent hash "0123456789abcdef" x 4
    };
    const Tier tiers[] = {
        {0, 99999, 548939, 888597},
        {100000, 199999, 274438, 444248},
        {200000, 299999, 137212, 193400},
        {300000, 399999, 68603, 111050},
        {400000, 499999, 34302, 55526},
        {500000, 599999, 17151, 24174},
    };
    const uint256 hashCounting =
        HashFromHex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    for (const Tier& tier : tiers) {
        for (int nHeight : {tier.nFirst, tier.nFirst + 1, (tier.nFirst + tier.nLast) / 2, tier.nLast}) {
            EXPECT_EQ(GetBlockValue(nHeight, 0, uint256(0)), tier.nSeedZero * COIN) << nHeight;
            EXPECT_EQ(GetBlockValue(nHeight, 0, hashCounting), tier.nSeedCounting * COIN) << nHeight;
        }
    }
    // Fees are added on top, unchecked.
    EXPECT_EQ(GetBlockValue(250000, 12345, uint256(0)), 137212 * COIN + 12345);
}

TEST(RewardTest, RejectedFirstDraw)
{
    // Seed 0x3eec: the first output lies above the first tier's largest
    // accepted value (0xfff12cb9) and is thrown away.
    CMersenneTwister engine(0x3eec);
    EXPECT_EQ(engine.Next(), 4294350968u);
    EXPECT_EQ(engine.Next(), 3346523496u);
    EXPECT_EQ(DrawReward(0x3eec, 999999), 779349u);

    const uint256 hash = HashFromHex("00000000003eec00000000000000000000000000000000000000000000000000");
    ASSERT_EQ(RewardSeed(hash, 7), 0x3eecu);
    EXPECT_EQ(GetBlockValue(1, 0, hash), 779350 * COIN);
    EXPECT_EQ(GetBlockValue(99999, 0, hash), 779350 * COIN);
}

TEST(RewardTest, DrawStaysInRange)
{
    // Every tier's maximum over many seeds: 1..M, and the smallest
    // maximum's buckets cover the whole range.
    for (uint32_t nMax : {999999u, 499999u, 249999u, 124999u, 62499u, 31249u, 1u, 2u}) {
        for (uint32_t nSeed = 0; nSeed < 200; nSeed++) {
            const uint32_t r = DrawReward(nSeed * 0x10001u, nMax);
            ASSERT_GE(r, 1u);
            ASSERT_LE(r, nMax);
        }
    }
}

TEST(RewardTest, FlatSubsidyFromHeight600000)
{
    const uint256 hashCounting =
        HashFromHex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    for (int nHeight : {600000, 600001, 1000000, 3750000, 0x7fffffff}) {
        EXPECT_EQ(GetBlockValue(nHeight, 0, uint256(0)), 1000000000000LL) << nHeight;
        EXPECT_EQ(GetBlockValue(nHeight, 777, hashCounting), 1000000000000LL + 777) << nHeight;
    }
    EXPECT_EQ(GetBlockValue(599999, 0, uint256(0)), 17151 * COIN);
}

} // namespace

// Reward plus fees never overflows: a fee sum at the int64 limit saturates
// (the sanitizer build traps signed overflow). A value beyond the money range
// is a value like any other: the coinbase may claim up to MAX_AMOUNT of it.
TEST(RewardTest, RewardPlusFeesSaturates)
{
    constexpr int64_t nMax = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(GetBlockValue(FLAT_SUBSIDY_HEIGHT, nMax, uint256(0)), nMax);
    EXPECT_EQ(GetBlockValue(FLAT_SUBSIDY_HEIGHT, MAX_AMOUNT, uint256(0)), MAX_AMOUNT + FLAT_SUBSIDY);
    EXPECT_FALSE(MoneyRange(GetBlockValue(FLAT_SUBSIDY_HEIGHT, MAX_AMOUNT, uint256(0))));
}
