// ParseMoney and FormatMoney on arbitrary text: no crash, no read past the
// text, and an accepted amount formats back to text that parses to itself.
#include "util/amount.h"
#include "util/strencodings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    int64_t n = -1;
    const bool fOk = ParseMoney(text, n);
    if (!fOk) {
        if (n != -1)
            std::abort(); // a refused text must leave the amount alone
        return 0;
    }
    if (n < 0 || n >= MAX_AMOUNT)
        std::abort(); // at most 9,999,999,999.99999999 coins are accepted

    int64_t m = -1;
    if (!ParseMoney(FormatMoney(n), m) || m != n)
        std::abort();
    // A signed form of a positive amount is not a valid amount text.
    if (n > 0 && ParseMoney(FormatMoney(n, true), m))
        std::abort();

    // FormatMoney of any 64-bit value, the most negative included.
    if (size >= 8) {
        int64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v = static_cast<int64_t>((static_cast<uint64_t>(v) << 8) | data[i]);
        (void)FormatMoney(v, true);
    }
    return 0;
}
