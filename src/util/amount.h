// Amounts: signed 64-bit counts of base units, and the range every amount
// and every running sum of amounts must stay in. Consensus: a different value
// forks the node from the network.
#ifndef LUMORA_UTIL_AMOUNT_H
#define LUMORA_UTIL_AMOUNT_H

#include <cstdint>

static const int64_t UNITS_PER_COIN = 100000000;
static const int64_t UNITS_PER_CENT = 1000000;
// End of the money range: every amount and every running sum of amounts must
// lie in 0..MAX_AMOUNT inclusive (10,000,000,000 coins).
static const int64_t MAX_AMOUNT = 1000000000000000000LL;

inline bool MoneyRange(int64_t nValue) { return nValue >= 0 && nValue <= MAX_AMOUNT; }

// a + b, held at the int64 limits instead of overflowing: for totals of
// amounts that are each checked, or that only need to compare correctly.
inline int64_t SaturatingAdd(int64_t a, int64_t b)
{
    int64_t nSum;
    if (__builtin_add_overflow(a, b, &nSum))
        return b < 0 ? INT64_MIN : INT64_MAX;
    return nSum;
}

#endif // LUMORA_UTIL_AMOUNT_H
