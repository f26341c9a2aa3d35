// Chain commands.
#include "rpc/commands.h"

#include <stdexcept>

json::Value getblockcount(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("getblockcount\nReturns the number of blocks in the longest block chain.");
    return nBestHeight;
}
