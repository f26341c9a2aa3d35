// The fee total and the coinbase allowance of block connection: fees are
// summed without a range of their own (wide where 64 bits would overflow;
// the sanitizer build traps signed overflow), and the only test is that the
// coinbase pays no more than GetBlockValue of the total, refused silently.
#include "built_block_fixture.h"

#include "chain/reward.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t COIN = UNITS_PER_COIN;

class ConnectFeesTest : public BuiltBlockTest
{
};

} // namespace

TEST_F(ConnectFeesTest, FeeTotalAndCoinbaseAllowance)
{
    // Ten coins of MAX_AMOUNT each, and one of 25 coins, all paying key 0.
    std::vector<CTransaction> vFundMax;
    for (unsigned int i = 0; i < 10; i++)
        vFundMax.push_back(Funding({MAX_AMOUNT}, 200 + i));
    const CTransaction txFundSmall = Funding({25 * COIN}, 300);
    std::vector<CTransaction> vFund = vFundMax;
    vFund.push_back(txFundSmall);
    Confirm(vFund);

    // n spends of a MAX_AMOUNT coin each, paying 0: each leaves a fee of
    // MAX_AMOUNT.
    auto maxFeeSpends = [&](unsigned int n) {
        std::vector<CTransaction> vtx;
        for (unsigned int i = 0; i < n; i++)
            vtx.push_back(Spend({{vFundMax[i], 0}}, {0}));
        return vtx;
    };
    const std::vector<CTransaction> vSmallFee = {Spend({{txFundSmall, 0}}, {20 * COIN})}; // fee 5 coins

    const uint256 hashTip = m_pindexTip->GetBlockHash();
    const int64_t nValueSmall = GetBlockValue(FLAT_SUBSIDY_HEIGHT, 5 * COIN, hashTip);
    ASSERT_EQ(nValueSmall, FLAT_SUBSIDY + 5 * COIN);
    // The value of one MAX_AMOUNT fee fits 64 bits, beyond the money range.
    ASSERT_EQ(GetBlockValue(FLAT_SUBSIDY_HEIGHT, MAX_AMOUNT, hashTip), 1000001000000000000LL);
    const int nDrawnHeight = 1000;
    const int64_t nValueDrawn = GetBlockValue(nDrawnHeight, 5 * COIN, hashTip);

    struct Case {
        const char* name;
        std::vector<CTransaction> vtx;
        int64_t nCoinbase;
        int nHeight;
        bool fConnects;
    };
    const std::vector<Case> cases = {
        {"one fee of MAX_AMOUNT, coinbase MAX_AMOUNT", maxFeeSpends(1), MAX_AMOUNT, FLAT_SUBSIDY_HEIGHT, true},
        {"two fees of MAX_AMOUNT (fees beyond the money range)", maxFeeSpends(2), MAX_AMOUNT, FLAT_SUBSIDY_HEIGHT,
         true},
        {"ten fees of MAX_AMOUNT (fees beyond 64 bits)", maxFeeSpends(10), MAX_AMOUNT, FLAT_SUBSIDY_HEIGHT, true},
        {"coinbase exactly the flat value", vSmallFee, nValueSmall, FLAT_SUBSIDY_HEIGHT, true},
        {"coinbase one unit above the flat value", vSmallFee, nValueSmall + 1, FLAT_SUBSIDY_HEIGHT, false},
        {"coinbase exactly a drawn value", vSmallFee, nValueDrawn, nDrawnHeight, true},
        {"coinbase one unit above a drawn value", vSmallFee, nValueDrawn + 1, nDrawnHeight, false},
        {"no fee, coinbase one unit above the subsidy", {}, FLAT_SUBSIDY + 1, FLAT_SUBSIDY_HEIGHT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlock block;
        CBlockIndex* pindex = BuildBlock(block, c.vtx, c.nCoinbase, c.nHeight);
        ASSERT_NE(pindex, nullptr) << NewLog();
        const Outcome outcome = ConnectOnce(block, pindex);
        EXPECT_EQ(outcome.fConnected, c.fConnects);
        // Connected or refused, nothing is logged and nothing scored.
        EXPECT_EQ(outcome.strLog, "");
        EXPECT_EQ(outcome.nBlockScore, 0);
        EXPECT_EQ(outcome.vTxScore, std::vector<int>(block.vtx.size(), 0));
    }
}
