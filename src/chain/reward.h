// The coinbase allowance: a subsidy drawn at random (seeded from the parent
// block's hash) below height 600,000 and a flat 10,000 coins from there on,
// plus the block's fees.
//
// Consensus: the engine (MT19937) and the drawing rule are implemented here
// bit for bit; no library distribution is used, as their methods differ.
// Every function is pure and re-entrant.
#ifndef LUMORA_CHAIN_REWARD_H
#define LUMORA_CHAIN_REWARD_H

#include "serialize/uint256.h"

#include <cstdint>

// First height with the flat subsidy, and that subsidy in base units.
static constexpr int FLAT_SUBSIDY_HEIGHT = 600000;
static constexpr int64_t FLAT_SUBSIDY = 10000LL * 100000000LL;

// The 32-bit Mersenne Twister MT19937 with the standard initialisation
// (x[0] = seed, x[k] = 1812433253 * (x[k-1] ^ (x[k-1] >> 30)) + k); the
// first output follows a full twist of the state.
class CMersenneTwister
{
public:
    explicit CMersenneTwister(uint32_t nSeed);
    uint32_t Next();

private:
    static constexpr int N = 624;
    static constexpr int M = 397;
    uint32_t mt[N];
    int nIndex;

    void Twist();
};

// r in 1..nMax from a fresh engine seeded with nSeed: bucket =
// 0xFFFFFFFF / nMax (plus 1 when 0xFFFFFFFF % nMax == nMax - 1); outputs
// above bucket * nMax - 1 are rejected; r = output / bucket + 1.
// Requires nMax >= 1.
uint32_t DrawReward(uint32_t nSeed, uint32_t nMax);

// The seed of a draw: the value of the 7 hex digits at nOffset (0-based) of
// hashPrev's GetHex text, as an unsigned 32-bit number.
uint32_t RewardSeed(const uint256& hashPrev, unsigned int nOffset);

// The most a block's coinbase may pay: nFees plus the subsidy of nHeight
// (hashPrev is the parent's hash, 0 without parent). A sum beyond the int64
// range saturates (at the limit of nFees' sign).
int64_t GetBlockValue(int nHeight, int64_t nFees, const uint256& hashPrev);

#endif // LUMORA_CHAIN_REWARD_H
