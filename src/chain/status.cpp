/*
 * Answers status questions from the chain globals. The initial-download test remembers the tip it
 * last saw and when it noticed the change, so its result depends on earlier calls as well as on
 * the chain. Each answer is also kept in an atomic, which lets a thread that finds cs_main busy
 * return the previous one instead of waiting.
 */
#include "chain/status.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "util/args.h"
#include "util/log.h"
#include "util/time.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// IsInitialBlockDownload's memory, guarded like the tip it tracks.
const CBlockIndex* pindexLastBest GUARDED_BY(cs_main) = nullptr;
int64_t nLastUpdate GUARDED_BY(cs_main) = 0;
// Its last answer, for IsInitialBlockDownloadNoWait.
std::atomic<bool> fLastInitialBlockDownload{true};

bool ComputeInitialBlockDownload() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (pindexBest == nullptr || nBestHeight < Checkpoints::GetTotalBlocksEstimate())
        return true;
    if (pindexBest != pindexLastBest) {
        pindexLastBest = pindexBest;
        nLastUpdate = GetTime();
    }
    // Both conditions must hold: a tip two days old still ends initial download once it has stayed
    // unchanged for 10 seconds, and a tip less than a day old ends it at once.
    return GetTime() - nLastUpdate < IBD_TIP_CHANGE_SECONDS &&
           pindexBest->GetBlockTime() < GetTime() - IBD_TIP_AGE_SECONDS;
}

} // namespace

bool IsInitialBlockDownload()
{
    const bool fInitial = ComputeInitialBlockDownload();
    fLastInitialBlockDownload.store(fInitial);
    return fInitial;
}

bool IsInitialBlockDownloadNoWait()
{
    // The lock is held until return, which covers the call below.
    TRY_LOCK(cs_main, lockMain);
    if (lockMain)
        return IsInitialBlockDownload();
    return fLastInitialBlockDownload.load();
}

void ResetInitialBlockDownloadForTest()
{
    pindexLastBest = nullptr;
    nLastUpdate = 0;
    fLastInitialBlockDownload.store(true);
}

int GetNumBlocksOfPeers()
{
    return std::max(cPeerBlockCounts.median(), Checkpoints::GetTotalBlocksEstimate());
}

std::string GetWarnings(const std::string& strFor)
{
    std::string strStatusBar;
    std::string strRPC;

    if (GetBoolArg("-testsafemode"))
        strRPC = "test";

    const std::string strMiscWarning = GetMiscWarning();
    if (!strMiscWarning.empty())
        strStatusBar = strMiscWarning;

    // Comes after the other warnings so that its text replaces them. The margin is measured in the
    // current tip's work, and exactly six blocks' worth is not enough.
    if (pindexBest != nullptr && bnBestInvalidWork > bnBestChainWork + pindexBest->GetBlockWork() * 6) {
        strStatusBar = strRPC = "WARNING: Displayed transactions may not be correct!  You may need to "
                                "upgrade, or other nodes may need to upgrade.";
    }

    if (strFor == "statusbar")
        return strStatusBar;
    if (strFor == "rpc")
        return strRPC;
    std::fprintf(stderr, "%s:%d: %s: Assertion `!\"GetWarnings() : invalid parameter\"' failed.\n", __FILE__,
                 __LINE__, __func__);
    std::abort();
}
