/*
 * Turns compact targets into big integers to check a hash, bound the easiest allowed target,
 * compute the next required target and measure a block's work. The retarget walks back from the
 * last block, keeping a running average of targets, until the block rate strays far enough or a
 * limit is reached. It then scales that average by actual over intended time and caps it at the
 * proof-of-work limit.
 */
#include "chain/pow.h"

#include "chain/blockindex.h"
#include "util/flags.h"
#include "util/log.h"

#include <cmath>

const CBigNum bnProofOfWorkLimit(~uint256(0) >> 20);

bool CheckProofOfWork(const uint256& hash, unsigned int nBits)
{
    CBigNum bnTarget;
    bnTarget.SetCompact(nBits);

    if (bnTarget <= 0 || bnTarget > bnProofOfWorkLimit)
        return error("CheckProofOfWork() : nBits below minimum work");
    if (hash > bnTarget.getuint256())
        return error("CheckProofOfWork() : hash doesn't match nBits");
    return true;
}

unsigned int ComputeMinWork(unsigned int nBase, int64_t nTime)
{
    if (fTestNet && nTime > TESTNET_MIN_WORK_SECONDS)
        return bnProofOfWorkLimit.GetCompact();

    CBigNum bnResult;
    bnResult.SetCompact(nBase);
    // Each started step costs one round: nTime 28801 runs twice and multiplies the target by 16,
    // while zero or less runs none. The last round may overshoot, hence the cap below.
    while (nTime > 0 && bnResult < bnProofOfWorkLimit) {
        bnResult *= 4;
        nTime -= MIN_WORK_STEP_SECONDS;
    }
    if (bnResult > bnProofOfWorkLimit)
        bnResult = bnProofOfWorkLimit;
    return bnResult.GetCompact();
}

namespace {

// 1 + 0.7084 * (n / 144)^-1.228: the product first, then the sum, so that
// no contraction into a fused multiply-add can change the last bit.
double EventHorizon(unsigned int nBlocksRead)
{
    const double dProduct = 0.7084 * std::pow(static_cast<double>(nBlocksRead) / 144.0, -1.228);
    return 1.0 + dProduct;
}

} // namespace

unsigned int GetNextWorkRequired(const CBlockIndex* pindexLast, const CBlock* /*pblock*/)
{
    if (pindexLast == nullptr || pindexLast->nBlockHeight < static_cast<int>(RETARGET_PAST_BLOCKS_MIN))
        return bnProofOfWorkLimit.GetCompact();

    // Values of the last block read; they decide the result.
    CBigNum bnAverage;
    int64_t nActualSeconds = 0;
    int64_t nTargetSeconds = 0;
    double dRateRatio = 1.0;

    const CBlockIndex* pindexReading = pindexLast;
    CBigNum bnPreviousAverage;
    for (unsigned int i = 1;;) {
        CBigNum bnReadingTarget;
        bnReadingTarget.SetCompact(pindexReading->nBits);
        // The running average truncates at each step: a previous average of 100 and a third target
        // of 130 give 30 / 3 + 100 = 110. Summing first and dividing once could round differently
        // and change consensus.
        if (i == 1)
            bnAverage = bnReadingTarget;
        else
            bnAverage = (bnReadingTarget - bnPreviousAverage) / CBigNum(i) + bnPreviousAverage;
        bnPreviousAverage = bnAverage;

        nActualSeconds = static_cast<int64_t>(pindexLast->nTime) - static_cast<int64_t>(pindexReading->nTime);
        // Block times can run backwards. A span of 0 keeps the ratio at 1.0, and skips the final
        // scaling if this is the last block read.
        if (nActualSeconds < 0)
            nActualSeconds = 0;
        nTargetSeconds = RETARGET_BLOCK_SPACING * static_cast<int64_t>(i);

        dRateRatio = 1.0;
        if (nActualSeconds > 0)
            dRateRatio = static_cast<double>(nTargetSeconds) / static_cast<double>(nActualSeconds);

        const double dHorizon = EventHorizon(i);
        // At 144 blocks the horizon is 1.7084, so reading stops there if blocks came at least
        // 1.7084 times faster or slower than intended.
        if (i >= RETARGET_PAST_BLOCKS_MIN && (dRateRatio >= dHorizon || dRateRatio <= 1.0 / dHorizon))
            break;

        pindexReading = pindexReading->pprev;
        if (pindexReading == nullptr)
            break;
        i++;
        if (i > RETARGET_PAST_BLOCKS_MAX)
            break;
        // The genesis block never enters the average.
        if (pindexReading->nBlockHeight <= 0)
            break;
    }

    CBigNum bnNew = bnAverage;
    if (nActualSeconds != 0 && nTargetSeconds != 0) {
        // Multiplying before the truncating division keeps precision. An average over 28 blocks
        // that took 420 seconds instead of 840 is halved, making the next block harder.
        bnNew *= CBigNum(nActualSeconds);
        bnNew = bnNew / CBigNum(nTargetSeconds);
    }
    if (bnNew > bnProofOfWorkLimit)
        bnNew = bnProofOfWorkLimit;

    CBigNum bnBefore;
    bnBefore.SetCompact(pindexLast->nBits);
    OutputDebugStringF("Difficulty Retarget - Kimoto Gravity Well\n");
    OutputDebugStringF("PastRateAdjustmentRatio = %g\n", dRateRatio);
    OutputDebugStringF("Before: %08x  %s\n", pindexLast->nBits, bnBefore.getuint256().GetHex().c_str());
    OutputDebugStringF("After:  %08x  %s\n", bnNew.GetCompact(), bnNew.getuint256().GetHex().c_str());

    return bnNew.GetCompact();
}

CBigNum CBlockIndex::GetBlockWork() const
{
    CBigNum bnTarget;
    bnTarget.SetCompact(nBits);
    if (bnTarget <= 0)
        return 0;
    // The limit target, 2^236 - 1, gives 2^256 / 2^236 = 1048576; smaller targets give more work.
    return (CBigNum(1) << 256) / (bnTarget + 1);
}
