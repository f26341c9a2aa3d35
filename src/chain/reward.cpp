#include "chain/reward.h"

#include "util/amount.h"
#include "util/strencodings.h"

#include <limits>

#include <string>

CMersenneTwister::CMersenneTwister(uint32_t nSeed)
{
    mt[0] = nSeed;
    for (int k = 1; k < N; k++)
        mt[k] = 1812433253u * (mt[k - 1] ^ (mt[k - 1] >> 30)) + static_cast<uint32_t>(k);
    nIndex = N;
}

void CMersenneTwister::Twist()
{
    constexpr uint32_t MATRIX_A = 0x9908b0dfu;
    constexpr uint32_t UPPER_MASK = 0x80000000u;
    constexpr uint32_t LOWER_MASK = 0x7fffffffu;
    for (int k = 0; k < N; k++) {
        const uint32_t y = (mt[k] & UPPER_MASK) | (mt[(k + 1) % N] & LOWER_MASK);
        mt[k] = mt[(k + M) % N] ^ (y >> 1) ^ ((y & 1u) ? MATRIX_A : 0u);
    }
    nIndex = 0;
}

uint32_t CMersenneTwister::Next()
{
    if (nIndex >= N)
        Twist();
    uint32_t y = mt[nIndex++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9d2c5680u;
    y ^= (y << 15) & 0xefc60000u;
    y ^= y >> 18;
    return y;
}

uint32_t DrawReward(uint32_t nSeed, uint32_t nMax)
{
    constexpr uint32_t RANGE = 0xFFFFFFFFu;
    // In 64 bits: a bucket rounded up may reach 2^32 (nMax 1), and
    // bucket * nMax then exceeds the engine's range.
    uint64_t nBucket = RANGE / nMax;
    if (RANGE % nMax == nMax - 1)
        nBucket++;
    const uint64_t nLimit = nBucket * nMax - 1; // largest accepted output

    CMersenneTwister engine(nSeed);
    uint32_t x;
    do {
        x = engine.Next();
    } while (x > nLimit);
    return static_cast<uint32_t>(x / nBucket + 1);
}

uint32_t RewardSeed(const uint256& hashPrev, unsigned int nOffset)
{
    const std::string strHex = hashPrev.GetHex().substr(nOffset, 7);
    return static_cast<uint32_t>(hex2long(strHex.c_str()));
}

namespace {

struct RewardTier {
    int nFirstHeight;
    unsigned int nOffset;
    uint32_t nMax;
};

// Drawn tiers from height 100,000; heights below draw with the first draw.
constexpr RewardTier vTiers[] = {
    {100000, 7, 499999}, {200000, 6, 249999}, {300000, 7, 124999},
    {400000, 7, 62499},  {500000, 6, 31249},
};

} // namespace

int64_t GetBlockValue(int nHeight, int64_t nFees, const uint256& hashPrev)
{
    // Always made; its result counts only up to height 99,999.
    const uint32_t rFirst = DrawReward(RewardSeed(hashPrev, 7), 999999);

    int64_t nSubsidy;
    if (nHeight < vTiers[0].nFirstHeight) {
        nSubsidy = (1 + static_cast<int64_t>(rFirst)) * UNITS_PER_COIN;
    } else if (nHeight >= FLAT_SUBSIDY_HEIGHT) {
        nSubsidy = FLAT_SUBSIDY;
    } else {
        const RewardTier* pTier = &vTiers[0];
        for (const RewardTier& tier : vTiers)
            if (nHeight >= tier.nFirstHeight)
                pTier = &tier;
        const uint32_t r = DrawReward(RewardSeed(hashPrev, pTier->nOffset), pTier->nMax);
        nSubsidy = (1 + static_cast<int64_t>(r)) * UNITS_PER_COIN;
    }
    // Saturates instead of overflowing: a value beyond the int64 range
    // stands for the wide sum, above anything a coinbase can pay.
    int64_t nValue;
    if (__builtin_add_overflow(nFees, nSubsidy, &nValue))
        return nFees < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return nValue;
}
