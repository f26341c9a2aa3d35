// The mining status commands: getnetworkhashps, getgenerate, setgenerate,
// gethashespersec and getmininginfo.
#include "rpc/commands.h"
#include "rpc/mining.h"

#include "chain/blockindex.h"
#include "chain/status.h"
#include "chain/txmempool.h"
#include "mining/blocktemplate.h"
#include "mining/miner.h"
#include "rpc/util.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "wallet/wallet.h"

#include <stdexcept>

namespace {

// Blocks between two retargets; the default window of the estimate.
constexpr int RETARGET_INTERVAL = 2016;
// Used when getnetworkhashps gets no parameter, which includes its call from getmininginfo.
constexpr int DEFAULT_HASHPS_LOOKUP = 120;
// gethashespersec answers 0 once the meter's window opened longer ago than
// this (ms).
constexpr int64_t HASHPS_MAX_AGE_MS = 8000;

} // namespace

int64_t GetNetworkHashPS(int nLookup, const CBlockIndex* pindexTip)
{
    if (pindexTip == nullptr)
        return 0;
    // The + 1 steps to the block before the multiple, so the interval of the multiple's own block
    // is counted. At height 4035 this gives 4035 % 2016 + 1 = 4, and four steps back end at 4031.
    if (nLookup <= 0)
        nLookup = pindexTip->nBlockHeight % RETARGET_INTERVAL + 1;
    // A tip at height h has h blocks before it. At height 0 the window becomes 0, which the test
    // below answers with 0.
    if (nLookup > pindexTip->nBlockHeight)
        nLookup = pindexTip->nBlockHeight;

    // Walks back nLookup links, so the time difference spans nLookup block intervals; the pprev
    // test ends the walk at the first block.
    const CBlockIndex* pindexFirst = pindexTip;
    for (int i = 0; i < nLookup && pindexFirst->pprev != nullptr; i++)
        pindexFirst = pindexFirst->pprev;

    // A window whose first block is not older than its last gives no
    // estimate (never a negative rate).
    const int64_t nTimeDiff = static_cast<int64_t>(pindexTip->nTime) - static_cast<int64_t>(pindexFirst->nTime);
    // Also keeps the divisions below from having a zero divisor. Block times need not increase
    // with height, so a short window can have a negative difference.
    if (nLookup == 0 || nTimeDiff <= 0)
        return 0;
    // Divided as double to keep fractions of a second. 120 blocks in 18000 seconds give 150 per
    // block, and at difficulty 1 the result is 4294967296 / 150, cut to 28633115.
    const double dTimePerBlock = static_cast<double>(nTimeDiff) / nLookup;
    return static_cast<int64_t>(GetDifficulty(pindexTip) * 4294967296.0 / dTimePerBlock);
}

int64_t GetNetworkHashPS(int nLookup)
{
    // pindexBest may be null before any block is connected; the overload then answers 0.
    return GetNetworkHashPS(nLookup, pindexBest);
}

json::Value getnetworkhashps(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 1)
        throw std::runtime_error(
            "getnetworkhashps [blocks]\n"
            "Returns the estimated network hashes per second based on the last 120 blocks.\n"
            "Pass in [blocks] to override # of blocks, -1 specifies since last difficulty change.");
    // Zero and negative counts are passed on unchanged and select the window since the last
    // multiple of 2016.
    return GetNetworkHashPS(params.empty() ? DEFAULT_HASHPS_LOOKUP : params[0].get_int());
}

json::Value getgenerate(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("getgenerate\nReturns true or false.");
    // Reports the stored setting that setgenerate writes, not whether any mining thread is
    // running.
    return GetBoolArg("-gen", false);
}

json::Value setgenerate(const json::Array& params, bool fHelp)
{
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("setgenerate <generate> [genproclimit]\n"
                                 "<generate> is true or false to turn generation on or off.\n"
                                 "Generation is limited to [genproclimit] processors, -1 is unlimited.");
    bool fGenerate = params[0].get_bool();
    if (params.size() > 1) {
        const int nLimit = params[1].get_int();
        // Stored even when it is 0, and it stays in force for later calls that leave the limit
        // out.
        ForceSetArg("-genproclimit", strprintf("%d", nLimit));
        // A limit of 0 overrides the first parameter: "setgenerate true 0" stores "-gen" as "0"
        // and passes false to GenerateDravels.
        if (nLimit == 0)
            fGenerate = false;
    }
    // Written on each call so that getgenerate and getmininginfo report the new state.
    ForceSetArg("-gen", fGenerate ? "1" : "0");
    GenerateDravels(fGenerate, pwalletMain);
    return json::Value();
}

json::Value gethashespersec(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("gethashespersec\n"
                                 "Returns a recent hashes per second performance measurement while generating.");
    // The rate is kept from the last measurement, so without this test an old figure would still
    // be reported after mining stopped. A window of exactly 8000 ms still counts. Start and rate
    // are loaded separately, not as one snapshot.
    if (HashMeterNowMillis() - nHPSTimerStart.load() > HASHPS_MAX_AGE_MS)
        return static_cast<int64_t>(0);
    return static_cast<int64_t>(dHashesPerSec.load());
}

json::Value getmininginfo(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("getmininginfo\nReturns an object containing mining-related information.");

    json::Object result;
    result.emplace_back("blocks", nBestHeight);
    result.emplace_back("currentblocksize", static_cast<int64_t>(nLastBlockSize.load()));
    result.emplace_back("currentblocktx", static_cast<int64_t>(nLastBlockTx.load()));
    result.emplace_back("difficulty", GetDifficulty());
    result.emplace_back("errors", GetWarnings("statusbar"));
    result.emplace_back("generate", GetBoolArg("-gen", false));
    // Reads what setgenerate stored; -1, meaning unlimited, when no limit was set.
    result.emplace_back("genproclimit", static_cast<int>(GetArg("-genproclimit", -1)));
    // params is known to be empty here, so both handlers pass their own parameter checks, and the
    // network rate uses the default window of 120 blocks.
    result.emplace_back("hashespersec", gethashespersec(params, false));
    result.emplace_back("networkhashps", getnetworkhashps(params, false));
    result.emplace_back("pooledtx", static_cast<int64_t>(mempool.size()));
    result.emplace_back("testnet", fTestNet);
    return result;
}
