/*
 * Feeds a fixed marker to the script stream as bytes, so each call appends another push.
 */
#include "node/coinbase_flags.h"

#include "chain/chainstate.h"

#include <string_view>
#include <vector>

void AppendCoinbaseFlags()
{
    constexpr std::string_view strFlags = "/P2SH/";
    COINBASE_FLAGS << std::vector<unsigned char>(strFlags.begin(), strFlags.end());
}
