// Payments from fixture-chain coins: change and its position, the fee (the
// fee setting per started kilobyte against the network's minimum, small
// change paid as fee, the second attempt), the refusals, admission by the
// pool and relay, and a payment the pool refuses or the file cannot take,
// which leaves wallet and pool as they were.
#include "wallet_chain_fixture.h"

#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "hub/ui_interface.h"
#include "serialize/serialize.h"
#include "util/version.h"
#include "validation/tx_check.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

class WalletSendTest : public WalletChainTest
{
protected:
    static int64_t ValueIn(CWallet& wallet, const CTransaction& tx)
    {
        LOCK(wallet.cs_walletData);
        int64_t nValue = 0;
        for (const CTxIn& txin : tx.vin)
            nValue += wallet.mapWallet.at(txin.prevout.hash).vout[txin.prevout.n].nValue;
        return nValue;
    }

    size_t PoolSize()
    {
        LOCK(Wallet().cs_walletData);
        return Wallet().setKeyPool.size();
    }

    // Notifications of the wallet: (hash, change type) in order.
    std::vector<std::pair<uint256, ChangeType>> m_vNotified;
    void RecordNotifications()
    {
        Wallet().NotifyTransactionChanged.connect(
            [this](CWallet*, const uint256& hash, ChangeType ct) { m_vNotified.emplace_back(hash, ct); });
    }
};

struct PaymentCase {
    const char* pszCase;
    int nKey;
    int64_t nSubtractFromCoin; // pay the coin less this when > 0, else 1000 coins
    int64_t nPayTxFee;
    int64_t nFee;              // expected
    bool fChange;
};

class WalletPaymentTest : public WalletSendTest, public ::testing::WithParamInterface<PaymentCase>
{
};

TEST_P(WalletPaymentTest, SignedCommittedAdmittedAndRelayed)
{
    const PaymentCase& c = GetParam();
    FundFrom({c.nKey});
    nTransactionFee = c.nPayTxFee;
    const CTransaction& txCoin = MainTx(c.nKey - 100, 1);
    const int64_t nAmount =
        c.nSubtractFromCoin > 0 ? txCoin.vout[0].nValue - c.nSubtractFromCoin : 1000 * UNITS_PER_COIN;
    const size_t nPoolBefore = PoolSize();

    CReserveKey reservekey(&Wallet());
    CWalletTx wtx(&Wallet());
    wtx.mapTxValues["comment"] = "rent";
    int64_t nFee = -1;
    ASSERT_TRUE(Wallet().CreateTransaction(To(9001), nAmount, wtx, reservekey, nFee));
    EXPECT_EQ(nFee, c.nFee);
    EXPECT_EQ(ValueIn(Wallet(), wtx) - GetValueOut(wtx), nFee);
    ASSERT_EQ(wtx.vout.size(), c.fChange ? 2u : 1u);
    EXPECT_EQ(wtx.vout.back().scriptPubKey, To(9001)); // change, if any, first
    EXPECT_EQ(wtx.vout.back().nValue, nAmount);
    EXPECT_TRUE(wtx.fSentByMe);
    EXPECT_EQ(wtx.fReceivedTimeIsTxTime, 1u);
    EXPECT_EQ(wtx.mapTxValues.at("comment"), "rent");

    ASSERT_TRUE(Wallet().CommitTransaction(wtx, reservekey));
    const uint256 hash = wtx.GetHash();
    EXPECT_TRUE(PoolIds().count(hash)) << Log();
    EXPECT_EQ(Relayed(), std::vector<uint256>{hash}); // its ancestor is in the chain
    EXPECT_TRUE(Record(txCoin.GetHash()).IsSpent(0));
    EXPECT_EQ(Record(hash).GetRequestCount(), 0);
    EXPECT_EQ(Record(hash).mapTxValues.at("comment"), "rent");
    // A change key is kept (the pool lost its entry); without change no key
    // was taken.
    EXPECT_EQ(PoolSize(), c.fChange ? nPoolBefore - 1 : nPoolBefore);
    if (c.fChange) {
        EXPECT_TRUE(::IsMine(Wallet(), wtx.vout[0].scriptPubKey));
    }
    // The change of its own payment counts as confirmed.
    EXPECT_EQ(Wallet().GetBalance(), c.fChange ? wtx.vout[0].nValue : 0);
    EXPECT_EQ(Wallet().GetUnconfirmedBalance(), 0);
    RawWalletDB db(WALLET_FILE, "r");
    EXPECT_NE(db.ValueHex(WalletKeyHex("tx", hash)), "");
}

// 39's coin is old and large: it goes free. 35's coin is too small and young:
// the first attempt's fee of 0 is below the minimum of 1 coin, the second
// pays it. Change below one coin moves to the fee (0.1 + 0.4).
INSTANTIATE_TEST_SUITE_P(
    FixtureCoins, WalletPaymentTest,
    ::testing::Values(PaymentCase{"free_with_change", 139, 0, 0, 0, true},
                      PaymentCase{"fee_setting_per_started_kilobyte", 139, 0, UNITS_PER_COIN / 1000,
                                  UNITS_PER_COIN / 1000, true},
                      PaymentCase{"minimum_fee_on_a_second_attempt", 135, 0, 0, UNITS_PER_COIN, true},
                      PaymentCase{"small_change_paid_as_fee", 139, UNITS_PER_COIN / 2, UNITS_PER_COIN / 10,
                                  UNITS_PER_COIN / 2, false}),
    [](const ::testing::TestParamInfo<PaymentCase>& info) { return std::string(info.param.pszCase); });

TEST_F(WalletSendTest, ChangeLandsAnywhereBeforeTheLastPayee)
{
    FundFrom({139});
    const std::vector<std::pair<CScript, int64_t>> vecSend = {
        {To(9001), 10 * UNITS_PER_COIN}, {To(9002), 20 * UNITS_PER_COIN}, {To(9003), 30 * UNITS_PER_COIN}};
    std::set<size_t> setPositions;
    for (int i = 0; i < 30; i++) {
        CReserveKey reservekey(&Wallet());
        CWalletTx wtx(&Wallet());
        int64_t nFee = 0;
        ASSERT_TRUE(Wallet().CreateTransaction(vecSend, wtx, reservekey, nFee));
        ASSERT_EQ(wtx.vout.size(), 4u);
        std::vector<CScript> vPayees;
        for (size_t n = 0; n < wtx.vout.size(); n++) {
            if (::IsMine(Wallet(), wtx.vout[n].scriptPubKey))
                setPositions.insert(n);
            else
                vPayees.push_back(wtx.vout[n].scriptPubKey);
        }
        EXPECT_EQ(vPayees, (std::vector<CScript>{To(9001), To(9002), To(9003)}));
    }
    EXPECT_GE(setPositions.size(), 2u);
    EXPECT_EQ(setPositions.count(3), 0u);
}

TEST_F(WalletSendTest, CreationRefusals)
{
    FundFrom({139});
    const int64_t nCoin = MainTx(39, 1).vout[0].nValue;
    const std::vector<std::pair<CScript, int64_t>> vecMany(3000, {To(9001), UNITS_PER_COIN});
    const struct {
        const char* pszCase;
        std::vector<std::pair<CScript, int64_t>> vecSend;
    } cases[] = {
        {"no payee", {}},
        {"negative amount", {{To(9001), UNITS_PER_COIN}, {To(9002), -1}}},
        {"total above the money range", {{To(9001), MAX_AMOUNT / 2 + 1}, {To(9002), MAX_AMOUNT / 2 + 1}}},
        {"one amount above it", {{To(9001), MAX_AMOUNT + 1}}},
        {"amounts that would wrap", {{To(9001), INT64_MAX}, {To(9002), INT64_MAX}}},
        {"not enough coins", {{To(9001), nCoin}}},
        {"size limit", vecMany},
    };
    nTransactionFee = 7;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CReserveKey reservekey(&Wallet());
        CWalletTx wtx(&Wallet());
        int64_t nFee = -1;
        EXPECT_FALSE(Wallet().CreateTransaction(c.vecSend, wtx, reservekey, nFee));
    }
    // A failed selection reports the fee it tried to fund.
    CReserveKey reservekey(&Wallet());
    CWalletTx wtx(&Wallet());
    int64_t nFee = -1;
    EXPECT_FALSE(Wallet().CreateTransaction(To(9001), nCoin, wtx, reservekey, nFee));
    EXPECT_EQ(nFee, 7);
    EXPECT_TRUE(Relayed().empty());
    EXPECT_EQ(PoolIds().size(), 0u);
}

TEST_F(WalletSendTest, RefusedPaymentLeavesWalletAndPoolAsBefore)
{
    // The wallet thinks 40's coin unspent (a copy of the file spent it
    // elsewhere: 41:vtx[2]); a payment larger than either coin takes both.
    FundFrom({139, 140});
    const uint256 hash139 = MainTx(39, 1).GetHash(), hash140 = MainTx(40, 1).GetHash();
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapWallet.at(hash140).vSpentFlags.assign(1, 0);
        Wallet().mapWallet.at(hash140).ClearSums();
    }
    RecordNotifications();
    CReserveKey reservekey(&Wallet());
    CWalletTx wtx(&Wallet());
    int64_t nFee = 0;
    const int64_t nAmount = MainTx(40, 1).vout[0].nValue + UNITS_PER_COIN;
    ASSERT_TRUE(Wallet().CreateTransaction(To(9001), nAmount, wtx, reservekey, nFee));
    ASSERT_EQ(wtx.vin.size(), 2u);
    const CPubKey vchChange = reservekey.GetReservedKey();
    const size_t nPoolBefore = PoolSize();

    EXPECT_FALSE(Wallet().CommitTransaction(wtx, reservekey));

    const uint256 hash = wtx.GetHash();
    EXPECT_FALSE(Holds(hash));
    EXPECT_FALSE(PoolIds().count(hash));
    EXPECT_TRUE(Relayed().empty());
    EXPECT_FALSE(Record(hash139).IsSpent(0));
    EXPECT_TRUE(Record(hash140).IsSpent(0)); // the block index shows it spent
    EXPECT_EQ(m_vNotified, (std::vector<std::pair<uint256, ChangeType>>{{hash140, CT_UPDATED}}));
    EXPECT_EQ(PoolSize(), nPoolBefore); // the change key stays kept
    RawWalletDB db(WALLET_FILE, "r");
    EXPECT_EQ(db.ValueHex(WalletKeyHex("tx", hash)), "");
    EXPECT_EQ(db.ValueHex(WalletKeyHex("pool", int64_t(1))), "");
    EXPECT_TRUE(Wallet().HaveKey(vchChange.GetKeyID()));
    EXPECT_NE(Log().find("CommitTransaction() : Error: Transaction not valid"), std::string::npos);
}

TEST_F(WalletSendTest, UnwritablePaymentLeavesWalletAndPoolAsBefore)
{
    FundFrom({139});
    RecordNotifications();
    CReserveKey reservekey(&Wallet());
    CWalletTx wtx(&Wallet());
    int64_t nFee = 0;
    ASSERT_TRUE(Wallet().CreateTransaction(To(9001), UNITS_PER_COIN * 1000, wtx, reservekey, nFee));
    SetDbFaultForTest(DbFaultPoint::Put, 1); // the "tx" record

    EXPECT_FALSE(Wallet().CommitTransaction(wtx, reservekey));

    const uint256 hash = wtx.GetHash();
    EXPECT_FALSE(Holds(hash));
    EXPECT_FALSE(PoolIds().count(hash));
    EXPECT_TRUE(Relayed().empty());
    EXPECT_FALSE(Record(MainTx(39, 1).GetHash()).IsSpent(0));
    EXPECT_TRUE(m_vNotified.empty());
    EXPECT_EQ(Wallet().GetBalance(), MainTx(39, 1).vout[0].nValue);

    // The same payment commits once the file takes it.
    CWalletTx wtx2(&Wallet());
    CReserveKey reservekey2(&Wallet());
    ASSERT_TRUE(Wallet().CreateTransaction(To(9001), UNITS_PER_COIN * 1000, wtx2, reservekey2, nFee));
    EXPECT_TRUE(Wallet().CommitTransaction(wtx2, reservekey2));
    EXPECT_TRUE(PoolIds().count(wtx2.GetHash()));
}

TEST_F(WalletSendTest, SendMoneyMessages)
{
    FundFrom({135});
    const int64_t nCoin = MainTx(35, 1).vout[0].nValue;
    CWalletTx wtx(&Wallet());
    EXPECT_EQ(Wallet().SendMoneyToDestination(FixtureKey(9001).GetPubKey().GetKeyID(), 0, wtx), "Invalid amount");
    EXPECT_EQ(Wallet().SendMoneyToDestination(FixtureKey(9001).GetPubKey().GetKeyID(), nCoin + 1, wtx),
              "Insufficient funds");
    // Affordable without a fee, but the fee of 1 coin the size asks for is not.
    EXPECT_EQ(Wallet().SendMoney(To(9001), nCoin - UNITS_PER_COIN / 2, wtx),
              "Error: This transaction requires a transaction fee of at least 1.00 because of its amount, "
              "complexity, or use of recently received funds  ");

    // The user declines the fee: nothing is committed.
    boost::signals2::scoped_connection connection =
        uiInterface.ThreadSafeAskFee.connect([](int64_t, const std::string&) { return false; });
    CWalletTx wtxDeclined(&Wallet());
    EXPECT_EQ(Wallet().SendMoney(To(9001), 1000 * UNITS_PER_COIN, wtxDeclined, true), "ABORTED");
    EXPECT_FALSE(Holds(wtxDeclined.GetHash()));
    connection.disconnect();

    CWalletTx wtxSent(&Wallet());
    EXPECT_EQ(Wallet().SendMoneyToDestination(FixtureKey(9001).GetPubKey().GetKeyID(), 1000 * UNITS_PER_COIN, wtxSent),
              "");
    EXPECT_TRUE(PoolIds().count(wtxSent.GetHash()));

    // Coins below the minimum count in the balance but are never spent.
    nMinimumInputValue = nCoin + 1;
    CWalletTx wtxSmall(&Wallet());
    EXPECT_EQ(Wallet().SendMoney(To(9001), UNITS_PER_COIN, wtxSmall), "Error: Transaction creation failed  ");
}

} // namespace
