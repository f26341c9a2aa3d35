// Proof-of-work check, minimum work, block work and the Kimoto Gravity Well
// retarget on synthetic chains.
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/pow.h"
#include "debug_log_fixture.h"
#include "util/flags.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>

namespace {

// A log-capturing fixture with a chain of entries it owns.
class PowTest : public DebugLogTest
{
protected:
    void TearDown() override
    {
        fTestNet = false;
        DebugLogTest::TearDown();
    }

    // Entries for heights 0..nTipHeight, the genesis block at nStartTime,
    // each next block nSpacing seconds later, all with nBits. Returns the tip.
    const CBlockIndex* BuildChain(int nTipHeight, int64_t nSpacing, uint32_t nBits = 0x1e0ffff0,
                                  uint32_t nStartTime = 1392087548)
    {
        m_chain.clear();
        CBlockIndex* pprev = nullptr;
        for (int h = 0; h <= nTipHeight; h++) {
            CBlockIndex& entry = m_chain.emplace_back();
            entry.pprev = pprev;
            entry.nBlockHeight = h;
            entry.nBits = nBits;
            entry.nTime = static_cast<uint32_t>(nStartTime + h * nSpacing);
            pprev = &entry;
        }
        return pprev;
    }

    std::string Log() const { return ReadFile(LogPath()); }

    std::deque<CBlockIndex> m_chain;
};

uint256 TargetOf(uint32_t nBits)
{
    CBigNum bn;
    bn.SetCompact(nBits);
    return bn.getuint256();
}

TEST_F(PowTest, LimitIsTwoTo236MinusOne)
{
    EXPECT_EQ(bnProofOfWorkLimit, (CBigNum(1) << 236) - 1);
    EXPECT_EQ(bnProofOfWorkLimit.GetCompact(), POW_LIMIT_COMPACT);
}

TEST_F(PowTest, CheckProofOfWorkBoundaries)
{
    const uint256 target = TargetOf(0x1e0ffff0);
    EXPECT_TRUE(CheckProofOfWork(target, 0x1e0ffff0));
    EXPECT_TRUE(CheckProofOfWork(target - 1, 0x1e0ffff0));
    EXPECT_TRUE(CheckProofOfWork(uint256(0), 0x1e0ffff0));
    // The limit's own compact value is accepted.
    EXPECT_TRUE(CheckProofOfWork(uint256(0), 0x1e0fffff));
    EXPECT_EQ(Log().find("ERROR"), std::string::npos);

    EXPECT_FALSE(CheckProofOfWork(target + 1, 0x1e0ffff0));
    EXPECT_NE(Log().find("ERROR: CheckProofOfWork() : hash doesn't match nBits\n"), std::string::npos);
}

TEST_F(PowTest, CheckProofOfWorkRejectsTargetsOutsideTheRange)
{
    struct Case {
        uint32_t nBits;
        const char* pszWhy;
    };
    const Case cases[] = {
        {0x00000000, "zero"},
        {0x1e800001, "negative"},
        {0x04923456, "negative, more bytes"},
        {0x1e100000, "just above the limit"},
        {0x1f00ffff, "far above the limit"},
        {0x01000000, "zero mantissa"},
    };
    for (const Case& c : cases) {
        CloseDebugLog();
        std::filesystem::remove(LogPath());
        EXPECT_FALSE(CheckProofOfWork(uint256(0), c.nBits)) << c.pszWhy;
        EXPECT_EQ(Log(), "ERROR: CheckProofOfWork() : nBits below minimum work\n") << c.pszWhy;
    }
}

TEST_F(PowTest, ComputeMinWork)
{
    struct Case {
        bool fTestNet;
        uint32_t nBase;
        int64_t nTime;
        uint32_t nExpected;
    };
    const Case cases[] = {
        {false, 0x1c0fffff, 0, 0x1c0fffff},        // no time: the base recoded
        {false, 0x1d00ffff, 0, 0x1d00ffff},
        {false, 0x1e100000, 0, 0x1e0fffff},        // above the limit: capped
        {false, 0x1c0fffff, 1, 0x1c3ffffc},        // one second: x4 already
        {false, 0x1c0fffff, 28800, 0x1c3ffffc},
        {false, 0x1c0fffff, 28801, 0x1d00ffff},    // x16 (0x0ffff0 << 8 bits)
        {false, 0x1c0fffff, 28800 * 3, 0x1d03ffff}, // x64, truncated
        {false, 0x1c0fffff, 86400 * 365, 0x1e0fffff},
        {false, 0x1e03ffff, 1, 0x1e0ffffc},        // just under the limit after one step
        {false, 0x1e07ffff, 1, 0x1e0fffff},        // over the limit after one step: capped
        {true, 0x1c0fffff, 60, 0x1c3ffffc},        // test network: the main rule up to 60 s
        {true, 0x1c0fffff, 61, 0x1e0fffff},        // then the limit
    };
    for (const Case& c : cases) {
        fTestNet = c.fTestNet;
        EXPECT_EQ(ComputeMinWork(c.nBase, c.nTime), c.nExpected)
            << std::hex << c.nBase << " after " << std::dec << c.nTime << " s, testnet " << c.fTestNet;
    }
}

TEST_F(PowTest, GetBlockWork)
{
    CBlockIndex entry;
    entry.nBits = 0x1e0fffff;
    EXPECT_EQ(entry.GetBlockWork(), CBigNum(1048577));

    // 2^256 / (2^224 + 1): just under 2^32.
    entry.nBits = 0x1d010000;
    EXPECT_EQ(entry.GetBlockWork(), CBigNum(0xffffffffu));

    entry.nBits = 0;
    EXPECT_EQ(entry.GetBlockWork(), CBigNum(0));
    entry.nBits = 0x1e800001; // negative target
    EXPECT_EQ(entry.GetBlockWork(), CBigNum(0));
}

TEST_F(PowTest, RetargetBelowHeight28GivesTheLimit)
{
    EXPECT_EQ(GetNextWorkRequired(nullptr, nullptr), 0x1e0fffffu);
    for (int h = 0; h <= 27; h++)
        EXPECT_EQ(GetNextWorkRequired(BuildChain(h, 30, 0x1d00ffff), nullptr), 0x1e0fffffu) << h;
    // Height 28 is the first real retarget; nothing is logged before it.
    EXPECT_EQ(Log().find("Kimoto"), std::string::npos);
    EXPECT_NE(GetNextWorkRequired(BuildChain(28, 30, 0x1d00ffff), nullptr), 0x1e0fffffu);
}

TEST_F(PowTest, RetargetWorkedExamples)
{
    struct Case {
        int nTipHeight;
        int64_t nSpacing;
        uint32_t nExpected;
        const char* pszWhy;
    };
    const Case cases[] = {
        {500, 30, 0x1e0ff5c6, "403 blocks read: average x 12060 / 12090"},
        {403, 30, 0x1e0ff5c6, "exactly 403 blocks above the genesis block"},
        {28, 30, 0x1e0f6da7, "height 28: 28 blocks read, x 810 / 840"},
        {500, 15, 0x1e07ed01, "fast blocks: the walk stops at the 108th block"},
        {500, 60, 0x1e0fffff, "slow blocks: stops at the 111th, capped at the limit"},
        {500, 0, 0x1e0ffff0, "equal times: actual 0, the average unscaled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNextWorkRequired(BuildChain(c.nTipHeight, c.nSpacing), nullptr), c.nExpected)
            << std::hex << c.pszWhy;
}

TEST_F(PowTest, RetargetTimeGoingBackwardsCountsAsZero)
{
    // The last block read (height 1) lies after the tip: actual 0 there, so
    // the average comes back unscaled even though the other blocks are slow.
    BuildChain(28, 60);
    m_chain[1].nTime = m_chain[28].nTime + 1000;
    EXPECT_EQ(GetNextWorkRequired(&m_chain[28], nullptr), 0x1e0ffff0u);
}

TEST_F(PowTest, RetargetAveragesTargetsAndLogs)
{
    // Half the blocks at the limit's neighbour, half at a harder target: the
    // running average truncates each step; with 30 s blocks the result is
    // the average x 12060 / 12090 recoded. Blocks alternate so that each
    // step's division truncates.
    const CBlockIndex* pindexTip = BuildChain(500, 30);
    for (CBlockIndex& entry : m_chain)
        if (entry.nBlockHeight % 2)
            entry.nBits = 0x1d7fff80;
    CBigNum bnAverage;
    CBigNum bnPrev;
    const CBlockIndex* p = pindexTip;
    for (int i = 1; i <= 403; i++, p = p->pprev) {
        CBigNum bnTarget;
        bnTarget.SetCompact(p->nBits);
        bnAverage = i == 1 ? bnTarget : (bnTarget - bnPrev) / CBigNum(i) + bnPrev;
        bnPrev = bnAverage;
    }
    const CBigNum bnExpected = bnAverage * CBigNum(12060) / CBigNum(12090);
    const unsigned int nResult = GetNextWorkRequired(pindexTip, nullptr);
    EXPECT_EQ(nResult, bnExpected.GetCompact());

    CBigNum bnBefore;
    bnBefore.SetCompact(pindexTip->nBits);
    CBigNum bnAfter;
    bnAfter.SetCompact(nResult);
    const std::string strLog = Log();
    EXPECT_NE(strLog.find("Difficulty Retarget - Kimoto Gravity Well\nPastRateAdjustmentRatio = 1.00249\n"),
              std::string::npos);
    EXPECT_NE(strLog.find(strprintf("Before: %08x  %s\n", pindexTip->nBits, bnBefore.getuint256().GetHex().c_str())),
              std::string::npos);
    EXPECT_NE(strLog.find(strprintf("After:  %08x  %s\n", nResult, bnExpected.getuint256().GetHex().c_str())),
              std::string::npos)
        << strLog;
}

} // namespace
