// Relay of wallet transactions and their carried ancestors, and the
// rebroadcast schedule (with mock time): the first call arms it, a resend
// needs a block after the previous one, records older than 5 minutes at the
// best block's arrival go out oldest first.
#include "wallet_tx_fixture.h"

#include "chain/txdb.h"
#include "util/time.h"
#include "wallet/wallet_relay.h"

#include <algorithm>
#include <vector>

namespace {

class WalletRelayTest : public WalletTxTest
{
protected:
    void SetUp() override
    {
        WalletTxTest::SetUp();
        CTxDB("cr+"); // the block index database the relay looks into
        ResetResendTimerForTest();
        SetWalletRelayObserverForTest([this](const CTransaction& tx) { m_vRelayed.push_back(tx.GetHash()); });
    }

    void TearDown() override
    {
        SetWalletRelayObserverForTest(nullptr);
        ResetResendTimerForTest();
        WalletTxTest::TearDown();
    }

    // Stores a record first seen at nTime (mock time).
    uint256 StoreAt(int64_t nTime, unsigned int nUnique)
    {
        SetMockTime(nTime);
        return Store(CWalletTx(&Wallet(), Funding({{UNITS_PER_COIN, PayTo(0)}}, nUnique)));
    }

    static void SetBestReceived(int64_t nTime)
    {
        LOCK(cs_main);
        nTimeBestReceived = nTime;
    }

    std::vector<uint256> TakeRelayed()
    {
        std::vector<uint256> v;
        v.swap(m_vRelayed);
        return v;
    }

    std::vector<uint256> m_vRelayed;
};

TEST_F(WalletRelayTest, AncestorsFirstNothingTheChainHoldsNoCoinbase)
{
    // Carried: an ancestor in the chain, one outside it, a coinbase.
    const CTransaction txInChain = Funding({{UNITS_PER_COIN, PayTo(0)}}, 1);
    const CTransaction txLoose = Funding({{UNITS_PER_COIN, PayTo(0)}}, 2);
    const CTransaction txCoinbase = Coinbase(UNITS_PER_COIN, 0, 1);
    {
        CTxDB txdb("r+");
        ASSERT_TRUE(txdb.AddTxIndex(txInChain, CDiskTxPos(1, 1, 100), 0));
    }
    CWalletTx wtx(&Wallet(), Spending({COutPoint(txInChain.GetHash(), 0), COutPoint(txLoose.GetHash(), 0)},
                                      {{UNITS_PER_COIN, PayToForeign()}}));
    wtx.vPrevTxs = {txInChain, txCoinbase, txLoose};
    wtx.RelayWalletTransaction();
    EXPECT_EQ(TakeRelayed(), (std::vector<uint256>{txLoose.GetHash(), wtx.GetHash()}));
    EXPECT_NE(ReadFile(LogPath()).find("Relaying wtx " + wtx.GetHash().ToShortString(10) + "\n"),
              std::string::npos);

    CWalletTx wtxChained(&Wallet(), txInChain);
    wtxChained.RelayWalletTransaction();
    CWalletTx wtxCoinbase(&Wallet(), txCoinbase);
    wtxCoinbase.RelayWalletTransaction();
    EXPECT_TRUE(TakeRelayed().empty());
}

TEST_F(WalletRelayTest, ResendScheduleWithMockTime)
{
    const int64_t T = 1800000000;
    const uint256 hashOld = StoreAt(T - 1000, 1);
    const uint256 hashTied1 = StoreAt(T - 600, 2), hashTied2 = StoreAt(T - 600, 3);
    const uint256 hashAt301 = StoreAt(T - 301, 4);
    StoreAt(T - 300, 5); // exactly 300 seconds: not yet
    StoreAt(T, 6);
    std::vector<uint256> vTied = {hashTied1, hashTied2};
    std::sort(vTied.begin(), vTied.end());
    SetBestReceived(T);

    // The first call only arms the timer.
    SetMockTime(T + 10);
    Wallet().ResendWalletTransactions();
    EXPECT_TRUE(TakeRelayed().empty());
    // The next resend is due within 30 minutes.
    SetMockTime(T + 10 + 1800);
    Wallet().ResendWalletTransactions();
    EXPECT_EQ(TakeRelayed(), (std::vector<uint256>{hashOld, vTied[0], vTied[1], hashAt301}));
    EXPECT_NE(ReadFile(LogPath()).find("ResendWalletTransactions()\n"), std::string::npos);

    // No block since that resend: nothing, however long it waits.
    SetMockTime(T + 10 + 2 * 1800);
    Wallet().ResendWalletTransactions();
    SetMockTime(T + 10 + 3 * 1800);
    Wallet().ResendWalletTransactions();
    EXPECT_TRUE(TakeRelayed().empty());

    // A new block arrives: the next due call resends everything old enough
    // then, now all six.
    SetBestReceived(T + 10 + 3 * 1800);
    SetMockTime(T + 10 + 4 * 1800);
    Wallet().ResendWalletTransactions();
    EXPECT_EQ(TakeRelayed().size(), 6u);
}

} // namespace
