// The wallet model over a wallet of fixture-chain coins: the send checks in
// their order with their limits, the required fee, a declined fee, a refused
// commit and the label rule; balances read only after a height change or a
// notification, and kept while the locks are busy; one signal per
// encryption status change; unlock contexts; the passphrase change; address
// validation; and passphrases kept out of the log.
#include "gui_test_util.h"

#include "wallet_chain_fixture.h"

#include "chain/txmempool.h"
#include "gui/walletmodel.h"
#include "hub/ui_interface.h"
#include "script/base58.h"
#include "util/amount.h"

#include <QSettings>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace {

const SecureString PASSPHRASE("correct horse battery staple 9911");
const SecureString NEW_PASSPHRASE("tr0ub4dor &3 7723");

QString AddressOf(int nKey)
{
    return QString::fromStdString(CDravelAddress(FixtureKey(nKey).GetPubKey().GetKeyID()).ToString());
}

SendCoinsRecipient Pay(int nKey, qint64 nAmount, const QString& label = QString())
{
    SendCoinsRecipient rcp;
    rcp.address = AddressOf(nKey);
    rcp.amount = nAmount;
    rcp.label = label;
    return rcp;
}

SendCoinsRecipient ToText(const char* pszAddress, qint64 nAmount)
{
    SendCoinsRecipient rcp;
    rcp.address = QString::fromUtf8(pszAddress);
    rcp.amount = nAmount;
    return rcp;
}

// The Base58Check text of a version byte and 20 payload bytes.
std::string Address(unsigned char nVersion, unsigned char nFill = 7)
{
    std::vector<unsigned char> vch(21, nFill);
    vch[0] = nVersion;
    return EncodeBase58Check(vch);
}

class WalletModelTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        connAskFee = uiInterface.ThreadSafeAskFee.connect([this](int64_t nFee, const std::string& strCaption) {
            vAskedFees.push_back(nFee);
            strAskCaption = strCaption;
            return fPayFee;
        });
    }
    void TearDown() override
    {
        connAskFee.disconnect();
        WalletChainTest::TearDown();
    }

    size_t WalletSize()
    {
        LOCK(Wallet().cs_walletData);
        return Wallet().mapWallet.size();
    }
    size_t KeyPoolSize()
    {
        LOCK(Wallet().cs_walletData);
        return Wallet().setKeyPool.size();
    }
    std::string Label(int nKey)
    {
        LOCK(Wallet().cs_walletData);
        const auto mi = Wallet().mapAddressBook.find(FixtureKey(nKey).GetPubKey().GetKeyID());
        return mi == Wallet().mapAddressBook.end() ? "<none>" : mi->second;
    }

    boost::signals2::connection connAskFee;
    std::vector<int64_t> vAskedFees;
    std::string strAskCaption;
    bool fPayFee = true;
};

struct SendCase
{
    const char* pszCase;
    QList<SendCoinsRecipient> recipients;
    int64_t nFeeSetting;
    WalletModel::SendStatus status;
    int64_t nFee;
};

// Every refusal that comes before creation, in the order the checks run;
// none touches wallet, pool or key pool.
TEST_F(WalletModelTest, RefusalsComeInTheirOrder)
{
    FundFrom({139});
    WalletModel model(&Wallet(), nullptr);
    const qint64 nBalance = model.getBalance();
    ASSERT_GT(nBalance, 0);
    const SendCase cases[] = {
        {"empty list", {}, 0, WalletModel::SendOK, 0},
        {"bad address before bad amount", {ToText("1nvalid", 0)}, 0, WalletModel::SendInvalidAddress, 0},
        {"second address bad", {Pay(9001, 1000), ToText("", 1000)}, 0, WalletModel::SendInvalidAddress, 0},
        {"main-network address", {ToText(Address(60).c_str(), 1000)}, 0, WalletModel::SendInvalidAddress, 0},
        {"zero amount", {Pay(9001, 0)}, 0, WalletModel::SendInvalidAmount, 0},
        {"negative amount", {Pay(9001, 5), Pay(9002, -1)}, 0, WalletModel::SendInvalidAmount, 0},
        {"bad amount before a later bad address", {Pay(9001, 0), ToText("x", 1)}, 0, WalletModel::SendInvalidAmount, 0},
        {"same address twice", {Pay(9001, 1000), Pay(9001, 2000)}, 0, WalletModel::SendDuplicateAddress, 0},
        {"duplicate before balance", {Pay(9001, nBalance), Pay(9001, nBalance)}, 0, WalletModel::SendDuplicateAddress,
         0},
        {"above the balance", {Pay(9001, nBalance + 1)}, 0, WalletModel::SendAmountExceedsBalance, 0},
        {"beyond the money range", {Pay(9001, MAX_AMOUNT), Pay(9002, MAX_AMOUNT)}, 0,
         WalletModel::SendAmountExceedsBalance, 0},
        {"amounts that would wrap", {Pay(9001, INT64_MAX), Pay(9002, INT64_MAX), Pay(9003, INT64_MAX)}, 0,
         WalletModel::SendAmountExceedsBalance, 0},
        {"one amount above the range", {Pay(9001, MAX_AMOUNT + 1)}, 0, WalletModel::SendAmountExceedsBalance, 0},
        {"the balance exactly, with a fee setting", {Pay(9001, nBalance)}, 1000,
         WalletModel::SendAmountWithFeeExceedsBalance, 1000},
        {"the balance and a huge setting", {Pay(9001, 1)}, INT64_MAX, WalletModel::SendAmountWithFeeExceedsBalance,
         INT64_MAX},
    };
    const size_t nWallet = WalletSize(), nKeyPool = KeyPoolSize();
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.pszCase);
        nTransactionFee = c.nFeeSetting;
        const WalletModel::SendResult result = model.sendCoins(c.recipients);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.fee, c.nFee);
        EXPECT_TRUE(result.transactionId.isEmpty());
    }
    EXPECT_TRUE(vAskedFees.empty());
    EXPECT_EQ(WalletSize(), nWallet);
    EXPECT_EQ(KeyPoolSize(), nKeyPool);
    EXPECT_TRUE(PoolIds().empty());
    EXPECT_TRUE(Relayed().empty());
}

// 35's coin is small and young: creation needs the minimum fee of 1 coin,
// which the total leaves no room for; the result carries that fee, not the
// setting.
TEST_F(WalletModelTest, TheRequiredFeeIsReportedWhenItDoesNotFit)
{
    FundFrom({135});
    WalletModel model(&Wallet(), nullptr);
    const qint64 nBalance = model.getBalance();
    nTransactionFee = 0;
    const WalletModel::SendResult result = model.sendCoins({Pay(9001, nBalance - UNITS_PER_COIN / 2)});
    EXPECT_EQ(result.status, WalletModel::SendAmountWithFeeExceedsBalance);
    EXPECT_EQ(result.fee, UNITS_PER_COIN);
    EXPECT_TRUE(vAskedFees.empty());
}

TEST_F(WalletModelTest, ADeclinedFeeLeavesWalletAndPoolsAsTheyWere)
{
    FundFrom({135});
    WalletModel model(&Wallet(), nullptr);
    const size_t nWallet = WalletSize(), nKeyPool = KeyPoolSize();
    fPayFee = false;
    const WalletModel::SendResult result = model.sendCoins({Pay(9001, 10 * UNITS_PER_COIN)});
    EXPECT_EQ(result.status, WalletModel::SendAborted);
    EXPECT_EQ(vAskedFees, std::vector<int64_t>{UNITS_PER_COIN});
    EXPECT_EQ(strAskCaption, "Sending...");
    EXPECT_EQ(WalletSize(), nWallet);
    EXPECT_EQ(KeyPoolSize(), nKeyPool);
    EXPECT_TRUE(PoolIds().empty());
    EXPECT_TRUE(Relayed().empty());
    EXPECT_EQ(Label(9001), "<none>");
}

TEST_F(WalletModelTest, ALockedWalletCannotCreate)
{
    FundFrom({139});
    WalletModel model(&Wallet(), nullptr);
    ASSERT_TRUE(model.setWalletEncrypted(true, PASSPHRASE));
    ASSERT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked);
    const WalletModel::SendResult result = model.sendCoins({Pay(9001, 10 * UNITS_PER_COIN)});
    EXPECT_EQ(result.status, WalletModel::SendCreationFailed);
    EXPECT_TRUE(PoolIds().empty());
}

// The wallet thinks 40's coin unspent (41:vtx[2] spent it): a payment that
// needs both coins is built, and the pool refuses it.
TEST_F(WalletModelTest, ARefusedCommitIsReported)
{
    FundFrom({139, 140});
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapWallet.at(MainTx(40, 1).GetHash()).vSpentFlags.assign(1, 0);
        Wallet().mapWallet.at(MainTx(40, 1).GetHash()).ClearSums();
    }
    WalletModel model(&Wallet(), nullptr);
    const WalletModel::SendResult result =
        model.sendCoins({Pay(9001, MainTx(40, 1).vout[0].nValue + UNITS_PER_COIN, QStringLiteral("x"))});
    EXPECT_EQ(result.status, WalletModel::SendCommitFailed);
    EXPECT_TRUE(result.transactionId.isEmpty());
    EXPECT_EQ(Label(9001), "<none>"); // labels follow success only
}

// A payment is committed and relayed; afterwards each recipient's label is
// written when its entry is absent or differs, an empty label included.
TEST_F(WalletModelTest, APaymentIsSentAndLabelsFollowTheRule)
{
    FundFrom({139});
    WalletModel model(&Wallet(), nullptr);
    int nLabelWrites = 0;
    boost::signals2::scoped_connection conn(
        Wallet().NotifyAddressBookChanged.connect([&](CWallet*, const CDestination&, const std::string&, bool,
                                                      ChangeType) { nLabelWrites++; }));

    const WalletModel::SendResult first =
        model.sendCoins({Pay(9001, 10 * UNITS_PER_COIN, QStringLiteral("rent")), Pay(9002, 5 * UNITS_PER_COIN)});
    ASSERT_EQ(first.status, WalletModel::SendOK);
    EXPECT_EQ(first.transactionId.size(), 64);
    uint256 hash;
    hash.SetHex(first.transactionId.toStdString());
    EXPECT_TRUE(PoolIds().count(hash));
    EXPECT_EQ(Relayed(), std::vector<uint256>{hash});
    EXPECT_TRUE(Holds(hash));
    EXPECT_EQ(Label(9001), "rent");
    EXPECT_EQ(Label(9002), ""); // absent: written, with the empty label
    EXPECT_EQ(nLabelWrites, 2);

    ASSERT_EQ(model.sendCoins({Pay(9001, UNITS_PER_COIN, QStringLiteral("rent"))}).status, WalletModel::SendOK);
    EXPECT_EQ(nLabelWrites, 2); // the same label: nothing written
    ASSERT_EQ(model.sendCoins({Pay(9001, UNITS_PER_COIN)}).status, WalletModel::SendOK);
    EXPECT_EQ(nLabelWrites, 3);
    EXPECT_EQ(Label(9001), "");
}

// A node thread holds cs_main: the send waits for it without stalling the
// GUI thread's events, and goes on once it is free.
TEST_F(WalletModelTest, ASendWaitsForBusyLocksServingEvents)
{
    FundFrom({139});
    WalletModel model(&Wallet(), nullptr);
    auto holder = std::make_unique<NodeLockHolder>(cs_main);
    int nServed = 0;
    QTimer release;
    QObject::connect(&release, &QTimer::timeout, [&] {
        if (++nServed == 5)
            holder.reset();
    });
    release.start(10);
    const WalletModel::SendResult result = model.sendCoins({Pay(9001, UNITS_PER_COIN)});
    EXPECT_EQ(result.status, WalletModel::SendOK);
    EXPECT_GE(nServed, 5);
}

TEST_F(WalletModelTest, BalancesAreReadOnlyAfterAHeightChangeOrANotification)
{
    FundFrom({139});
    WalletModel model(&Wallet(), nullptr);
    QSignalSpy balances(&model, &WalletModel::balanceChanged);
    QSignalSpy counts(&model, &WalletModel::numTransactionsChanged);
    QCoreApplication::processEvents(); // the scan's notifications were raised before the model
    model.pollBalanceChanged();        // height 42 after 0: a check
    model.pollBalanceChanged();
    ASSERT_EQ(balances.count(), 1);
    const qint64 nBalance = balances.at(0).at(0).toLongLong();
    EXPECT_EQ(nBalance, MainTx(39, 1).vout[0].nValue);

    // A payment the wallet makes itself: its notifications are posted; a
    // poll at the same height reads nothing meanwhile.
    CReserveKey reservekey(&Wallet());
    CWalletTx wtx(&Wallet());
    int64_t nFee = 0;
    ASSERT_TRUE(Wallet().CreateTransaction(To(9001), 1000 * UNITS_PER_COIN, wtx, reservekey, nFee));
    ASSERT_TRUE(Wallet().CommitTransaction(wtx, reservekey));
    model.pollBalanceChanged();
    EXPECT_EQ(balances.count(), 1);
    EXPECT_EQ(model.getBalance(), nBalance - 1000 * UNITS_PER_COIN - nFee); // a direct read is fresh

    // The notifications arrive while cs_main is busy: the check stays due
    // and the last values stand.
    {
        NodeLockHolder holder(cs_main);
        QCoreApplication::processEvents();
        EXPECT_EQ(balances.count(), 1);
        EXPECT_EQ(model.getBalance(), nBalance);
        EXPECT_EQ(counts.count(), 1); // the count needs only the wallet's lock
    }
    model.pollBalanceChanged(); // same height, but the check was due
    ASSERT_EQ(balances.count(), 2);
    EXPECT_EQ(balances.at(1).at(0).toLongLong(), nBalance - 1000 * UNITS_PER_COIN - nFee);
    model.pollBalanceChanged();
    EXPECT_EQ(balances.count(), 2);
    EXPECT_EQ(counts.at(0).at(0).toInt(), model.getNumTransactions());
}

TEST_F(WalletModelTest, OneSignalPerEncryptionStatusChange)
{
    WalletModel model(&Wallet(), nullptr);
    QSignalSpy spy(&model, &WalletModel::encryptionStatusChanged);
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusUnencrypted);
    EXPECT_FALSE(model.setWalletEncrypted(false, PASSPHRASE));
    ASSERT_TRUE(model.setWalletEncrypted(true, PASSPHRASE));
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.setWalletLocked(true)); // already locked: a notification, no change
    QCoreApplication::processEvents();
    EXPECT_FALSE(model.setWalletLocked(false, NEW_PASSPHRASE));
    EXPECT_TRUE(model.setWalletLocked(false, PASSPHRASE));
    QCoreApplication::processEvents();
    QList<int> vStatuses;
    for (const QList<QVariant>& args : spy)
        vStatuses.push_back(args.at(0).toInt());
    EXPECT_EQ(vStatuses, (QList<int>{WalletModel::StatusLocked, WalletModel::StatusUnlocked}));
}

TEST_F(WalletModelTest, UnlockContexts)
{
    WalletModel model(&Wallet(), nullptr);
    int nRequests = 0;
    bool fUnlockOnRequest = false;
    QObject::connect(&model, &WalletModel::requireUnlock, [&] {
        nRequests++;
        if (fUnlockOnRequest) {
            EXPECT_TRUE(model.setWalletLocked(false, PASSPHRASE));
        }
    });

    {
        WalletModel::UnlockContext ctx = model.requestUnlock();
        EXPECT_TRUE(ctx.isValid());
    }
    EXPECT_EQ(nRequests, 0);
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusUnencrypted);

    ASSERT_TRUE(model.setWalletEncrypted(true, PASSPHRASE));
    {
        WalletModel::UnlockContext ctx = model.requestUnlock(); // the user cancels
        EXPECT_FALSE(ctx.isValid());
    }
    EXPECT_EQ(nRequests, 1);
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked);

    fUnlockOnRequest = true;
    {
        WalletModel::UnlockContext ctx = model.requestUnlock();
        EXPECT_TRUE(ctx.isValid());
        EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusUnlocked);
    }
    EXPECT_EQ(nRequests, 2);
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked); // it unlocked, so it relocks

    {
        WalletModel::UnlockContext moved = model.requestUnlock();
        {
            WalletModel::UnlockContext first = std::move(moved);
            // A context taken while the wallet was unlocked has no duty.
            WalletModel::UnlockContext unlocked = model.requestUnlock();
            EXPECT_TRUE(unlocked.isValid());
        }
        EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked); // the duty moved to first
    }
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked);

    {
        WalletModel::UnlockContext first = model.requestUnlock();
        WalletModel::UnlockContext second = std::move(first);
        {
            WalletModel::UnlockContext gone = std::move(first); // holds no duty any more
        }
        EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusUnlocked);
        // A context assigned over keeps its duty.
        second = model.requestUnlock();
        EXPECT_TRUE(second.isValid());
        EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusUnlocked);
    }
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked);
    EXPECT_EQ(nRequests, 4);
}

TEST_F(WalletModelTest, AChangedPassphraseLeavesTheWalletLocked)
{
    WalletModel model(&Wallet(), nullptr);
    ASSERT_TRUE(model.setWalletEncrypted(true, PASSPHRASE));
    ASSERT_TRUE(model.setWalletLocked(false, PASSPHRASE));
    EXPECT_FALSE(model.changePassphrase(NEW_PASSPHRASE, PASSPHRASE)); // wrong old one
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked);
    EXPECT_TRUE(model.setWalletLocked(false, PASSPHRASE));
    EXPECT_TRUE(model.changePassphrase(PASSPHRASE, NEW_PASSPHRASE));
    EXPECT_EQ(model.getEncryptionStatus(), WalletModel::StatusLocked);
    EXPECT_FALSE(model.setWalletLocked(false, PASSPHRASE));
    EXPECT_TRUE(model.setWalletLocked(false, NEW_PASSPHRASE));

    // Nothing of either passphrase reached the log or the settings store.
    const std::string strLog = Log();
    EXPECT_FALSE(Contains(strLog, "battery")) << strLog;
    EXPECT_FALSE(Contains(strLog, "tr0ub4dor"));
    QSettings settings;
    for (const QString& key : settings.allKeys()) {
        const QString value = settings.value(key).toString();
        EXPECT_FALSE(value.contains(QStringLiteral("battery")) || value.contains(QStringLiteral("tr0ub4dor")))
            << key.toStdString();
    }
}

// The wallet's notifications keep coming from a node thread while models
// come and go: none reaches a model that is gone.
TEST_F(WalletModelTest, ANotificationInFlightNeverReachesADestroyedModel)
{
    std::atomic<bool> fStop{false};
    std::thread notifier([&] {
        while (!fStop) {
            LOCK(Wallet().cs_walletData);
            Wallet().NotifyTransactionChanged(&Wallet(), uint256(1), CT_UPDATED);
            Wallet().NotifyKeyStoreStatusChanged(&Wallet());
        }
    });
    for (int i = 0; i < 50; i++) {
        auto model = std::make_unique<WalletModel>(&Wallet(), nullptr);
        QCoreApplication::processEvents();
        model.reset();
    }
    fStop = true;
    notifier.join();
    QCoreApplication::processEvents();
}

TEST(WalletModelAddresses, AnyTextIsCheckedWithoutException)
{
    SetTestNetwork(true);
    const std::string strKey = CDravelAddress(FixtureKey(1).GetPubKey().GetKeyID()).ToString();
    const std::string strScript = CDravelAddress(CScriptID(uint160(7))).ToString();
    std::string strBadChecksum = strKey;
    strBadChecksum.back() = strBadChecksum.back() == '2' ? '3' : '2';
    const struct {
        std::string strText;
        bool fValid;
    } cases[] = {
        {strKey, true},
        {strScript, true},
        {"  " + strKey + " ", true}, // the decoder skips surrounding blanks
        {Address(113), true},
        {Address(196), true},
        {Address(60), false},  // main network, key hash
        {Address(22), false},  // main network, script hash
        {Address(0), false},
        {strBadChecksum, false},
        {strKey + "x", false},
        {strKey.substr(0, strKey.size() - 1), false},
        {std::string(strKey).insert(5, 1, '\0'), false},
        {"", false},
        {"0OIl", false},
        {"\xff\xfe garbage \xc3", false},
        {std::string(5000, '1'), false},
        {EncodeBase58Check(std::vector<unsigned char>(22, 113)), false}, // 21 payload bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strText);
        bool fValid = false;
        EXPECT_NO_THROW(fValid = WalletModel::validateAddress(QString::fromStdString(c.strText)));
        EXPECT_EQ(fValid, c.fValid);
    }
    SetTestNetwork(false);
    EXPECT_FALSE(WalletModel::validateAddress(QString::fromStdString(strKey)));
    EXPECT_TRUE(WalletModel::validateAddress(QString::fromStdString(Address(60))));
}

TEST_F(WalletModelTest, BackupTakesAnyFileName)
{
    WalletModel model(&Wallet(), nullptr);
    const std::filesystem::path target = m_dir / "Sicherung \xc3\xa4.dat";
    EXPECT_TRUE(model.backupWallet(QString::fromStdString(target.string())));
    EXPECT_TRUE(std::filesystem::exists(target));
}

} // namespace
