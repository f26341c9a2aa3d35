// Coin selection: which outputs are offered, the three depth requirements,
// an exact coin, all small coins, the smallest large coin and the subset
// search with its log line.
#include "wallet_tx_fixture.h"

#include "util/strencodings.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

const int64_t COIN = UNITS_PER_COIN;
const int64_t CENT = UNITS_PER_CENT;

class CoinSelectionTest : public WalletTxTest
{
protected:
    // A received coin of nValue at nDepth (its own record, owned here).
    COutput Received(int64_t nValue, int nDepth)
    {
        m_records.push_back(std::make_unique<CWalletTx>(&Wallet(), Funding({{nValue, PayTo(0)}}, m_nUnique++)));
        return COutput(m_records.back().get(), 0, nDepth, m_records.back()->GetHash());
    }

    // Change of nValue at nDepth: a record that spends a stored own coin.
    COutput Change(int64_t nValue, int nDepth)
    {
        const uint256 hashFund = Store(CWalletTx(&Wallet(), Funding({{nValue + COIN, PayTo(0)}}, m_nUnique++)));
        m_records.push_back(
            std::make_unique<CWalletTx>(&Wallet(), Spending({COutPoint(hashFund, 0)}, {{nValue, PayTo(1)}})));
        return COutput(m_records.back().get(), 0, nDepth, m_records.back()->GetHash());
    }

    // Selects from vCoins (requirement (1, 1)); the chosen values, largest
    // first, or {-1} when the selection fails.
    std::vector<int64_t> Select(int64_t nTarget, const std::vector<COutput>& vCoins, int nConfMine = 1,
                                int nConfTheirs = 1)
    {
        CoinSet setCoins;
        int64_t nValue = -1;
        if (!Wallet().SelectCoinsMinConf(nTarget, nConfMine, nConfTheirs, vCoins, setCoins, nValue))
            return {-1};
        std::vector<int64_t> vValues;
        int64_t nSum = 0;
        for (const CSelectedCoin& coin : setCoins) {
            vValues.push_back(coin.Value());
            nSum += coin.Value();
        }
        EXPECT_EQ(nSum, nValue);
        std::sort(vValues.rbegin(), vValues.rend());
        return vValues;
    }

    bool LoggedSubset() { return ReadFile(LogPath()).find("SelectCoins() best subset") != std::string::npos; }

    std::vector<std::unique_ptr<CWalletTx>> m_records;
    unsigned int m_nUnique = 1;
};

TEST_F(CoinSelectionTest, ExactCoinsSmallCoinsAndLargeCoins)
{
    const struct {
        const char* pszCase;
        std::vector<int64_t> vCoins;
        int64_t nTarget;
        std::vector<int64_t> vExpected;
        bool fSubsetLogged;
    } cases[] = {
        {"a coin equal to the target, though others make it too", {COIN / 2, COIN / 2, COIN, 3 * COIN}, COIN, {COIN}, false},
        {"small coins adding up exactly", {COIN / 4, COIN / 4, COIN / 2}, COIN, {COIN / 2, COIN / 4, COIN / 4}, false},
        {"small coins short, no large coin", {COIN / 4, COIN / 2}, COIN, {-1}, false},
        {"small coins short: the smallest large coin", {COIN / 4, 3 * COIN, 2 * COIN, 5 * COIN}, COIN, {2 * COIN}, false},
        // Both small: the best total for 1 is 1.00999999, not the target,
        // so the search runs again for 1.01 and ends at 1.51.
        {"just below target plus a cent is still small", {COIN + CENT - 1, COIN / 2}, COIN,
         {COIN + CENT - 1, COIN / 2}, true},
        {"a large coin equal to the best subset", {6 * COIN / 10, 5 * COIN / 10, 3 * COIN / 10, 11 * COIN / 10}, COIN,
         {11 * COIN / 10}, false},
        {"a large coin above a subset within a cent of the target", {COIN / 2, COIN / 2 + CENT / 2, 3 * COIN}, COIN,
         {3 * COIN}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        std::vector<COutput> vCoins;
        for (int64_t nValue : c.vCoins)
            vCoins.push_back(Received(nValue, 3));
        std::filesystem::resize_file(LogPath(), 0);
        EXPECT_EQ(Select(c.nTarget, vCoins), c.vExpected);
        EXPECT_EQ(LoggedSubset(), c.fSubsetLogged);
    }
}

TEST_F(CoinSelectionTest, SubsetSearchFindsTheClosestTotalAboveTheTarget)
{
    // 1.4 small for a target of 1: 1.1 (0.6 + 0.5) is the best total for 1
    // and again for the second target of 1.01; no large coin.
    std::vector<COutput> vCoins = {Received(6 * COIN / 10, 3), Received(5 * COIN / 10, 3), Received(3 * COIN / 10, 3)};
    std::filesystem::resize_file(LogPath(), 0);
    EXPECT_EQ(Select(COIN, vCoins), (std::vector<int64_t>{6 * COIN / 10, 5 * COIN / 10}));
    EXPECT_NE(ReadFile(LogPath()).find("SelectCoins() best subset: 0.60 0.50 total 1.10\n"), std::string::npos);

    // Without a flat solution the search still ends at or above the target.
    std::vector<int64_t> vValue = {9, 7, 5, 3, 1};
    std::vector<char> vfBest;
    int64_t nBest = 0;
    ApproximateBestSubset(vValue, 25, 12, vfBest, nBest);
    EXPECT_EQ(nBest, 12);
    int64_t nFlagged = 0;
    for (size_t i = 0; i < vValue.size(); i++)
        nFlagged += vfBest[i] ? vValue[i] : 0;
    EXPECT_EQ(nFlagged, nBest);
    ApproximateBestSubset({}, 0, 5, vfBest, nBest);
    EXPECT_TRUE(vfBest.empty());
    EXPECT_EQ(nBest, 0);
}

TEST_F(CoinSelectionTest, DepthRequirements)
{
    // Received coins need the received requirement, change (a record that
    // spends own coins) the own one; SelectCoins tries (1, 6), (1, 1), (0, 1).
    const COutput received1 = Received(COIN, 1), received6 = Received(2 * COIN, 6), received0 = Received(3 * COIN, 0);
    const COutput change0 = Change(4 * COIN, 0), change1 = Change(5 * COIN, 1);
    const struct {
        const char* pszCase;
        COutput coin;
        bool fFirst, fSecond, fThird;
    } cases[] = {
        {"received, 6 deep", received6, true, true, true},
        {"received, 1 deep", received1, false, true, true},
        {"received, unconfirmed", received0, false, false, false},
        {"change, 1 deep", change1, true, true, true},
        {"change, unconfirmed", change0, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const int64_t nValue = c.coin.Value();
        EXPECT_EQ(Select(nValue, {c.coin}, 1, 6) != std::vector<int64_t>{-1}, c.fFirst);
        EXPECT_EQ(Select(nValue, {c.coin}, 1, 1) != std::vector<int64_t>{-1}, c.fSecond);
        EXPECT_EQ(Select(nValue, {c.coin}, 0, 1) != std::vector<int64_t>{-1}, c.fThird);
    }
}

TEST_F(CoinSelectionTest, OfferedOutputsAndTheThreeAttempts)
{
    LOCK(cs_main);
    // Offered: own, unspent, at least the minimum input value, mature
    // coinbases, final records; confirmed ones when only those are asked for.
    CWalletTx wtxMixed(&Wallet(), Funding({{2 * COIN, PayTo(0)},
                                           {DEFAULT_MINIMUM_INPUT_VALUE - 1, PayTo(0)},
                                           {DEFAULT_MINIMUM_INPUT_VALUE, PayTo(1)},
                                           {3 * COIN, PayToForeign()},
                                           {4 * COIN, PayTo(2)}},
                                          1));
    wtxMixed.vSpentFlags = {0, 0, 0, 0, 1};
    CWalletTx wtxCb49(&Wallet(), Coinbase(5 * COIN, 0, 1));
    CWalletTx wtxCb50(&Wallet(), Coinbase(6 * COIN, 0, 2));
    CWalletTx wtxNotFinal(&Wallet(), Funding({{7 * COIN, PayTo(0)}}, 2));
    wtxNotFinal.nLockTime = 1000;
    wtxNotFinal.vin[0].nSequence = 0;
    CWalletTx wtxUnconfirmed(&Wallet(), Funding({{8 * COIN, PayTo(0)}}, 3));
    Confirm({&wtxMixed}, 2);
    Confirm({&wtxCb49}, 49);
    Confirm({&wtxCb50}, 50);
    Confirm({&wtxNotFinal}, 3);
    for (const CWalletTx* pwtx : {&wtxMixed, &wtxCb49, &wtxCb50, &wtxNotFinal, &wtxUnconfirmed})
        Store(*pwtx);

    const auto Offered = [&](bool fOnlyConfirmed) {
        std::vector<COutput> vCoins;
        Wallet().AvailableCoins(vCoins, fOnlyConfirmed);
        std::vector<int64_t> vValues;
        for (const COutput& out : vCoins)
            vValues.push_back(out.Value());
        std::sort(vValues.begin(), vValues.end());
        return vValues;
    };
    EXPECT_EQ(Offered(true), (std::vector<int64_t>{DEFAULT_MINIMUM_INPUT_VALUE, 2 * COIN, 6 * COIN}));
    EXPECT_EQ(Offered(false), (std::vector<int64_t>{DEFAULT_MINIMUM_INPUT_VALUE, 2 * COIN, 6 * COIN, 8 * COIN}));

    // Without the coinbase: the 2-deep received coin fails the first
    // attempt and passes the second; the unconfirmed one is never taken.
    EXPECT_TRUE(Wallet().EraseFromWallet(wtxCb50.GetHash()));
    CoinSet setCoins;
    int64_t nValue = 0;
    EXPECT_TRUE(Wallet().SelectCoins(2 * COIN, setCoins, nValue));
    ASSERT_EQ(setCoins.size(), 1u);
    EXPECT_EQ(setCoins.begin()->hashTx, wtxMixed.GetHash());
    EXPECT_EQ(setCoins.begin()->nOut, 0u);
    EXPECT_FALSE(Wallet().SelectCoins(8 * COIN, setCoins, nValue)); // unconfirmed received
    EXPECT_TRUE(setCoins.empty());
    EXPECT_EQ(nValue, 0);
}

TEST_F(CoinSelectionTest, SelectedCoinsAreOrderedByHashAndIndex)
{
    std::vector<COutput> vCoins;
    for (int i = 0; i < 12; i++)
        vCoins.push_back(Received(COIN / 8, 2));
    CoinSet setCoins;
    int64_t nValue = 0;
    ASSERT_TRUE(Wallet().SelectCoinsMinConf(12 * COIN / 8, 1, 1, vCoins, setCoins, nValue));
    std::vector<uint256> vHashes;
    for (const CSelectedCoin& coin : setCoins) {
        EXPECT_EQ(coin.hashTx, coin.pWalletTx->GetHash());
        vHashes.push_back(coin.hashTx);
    }
    EXPECT_EQ(vHashes.size(), 12u);
    EXPECT_TRUE(std::is_sorted(vHashes.begin(), vHashes.end()));
}

} // namespace
