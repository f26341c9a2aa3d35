// The transaction table: rows that follow the wallet's notifications (also
// after key imports, which change how a transaction decomposes), the
// warnings of notifications that do not fit, the cells' texts, colours and
// tooltips, the tick and the unit change, and a GUI thread that never waits
// for the node's locks.
#include "gui_test_util.h"
#include "wallet_views_test_util.h"

#include "wallet_chain_fixture.h"
#include "wallet_tx_fixture.h"

#include "gui/addresstablemodel.h"
#include "gui/dravelunits.h"
#include "gui/optionsmodel.h"
#include "gui/transactiontablemodel.h"
#include "gui/walletmodel.h"
#include "util/time.h"

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The program's pictures, as the entry registers them.
static void RegisterPictures()
{
    // Q_INIT_RESOURCE must not be used inside a namespace, which is why this function stands
    // outside the unnamed one below.
    Q_INIT_RESOURCE(dravel);
}

namespace {

constexpr int64_t COIN = 100000000;

// QIcon has no comparison of its own, so both sides of a check are rendered at the same 32 by 32
// size and compared as images. A variant without an icon gives a null image.
QImage ImageOf(const QVariant& icon)
{
    return icon.value<QIcon>().pixmap(32, 32).toImage();
}

// A name that is not among the registered resources gives a null image rather than an error, and
// two null images compare equal. A test has to rule that out before it relies on a match.
QImage Picture(const char* pszName)
{
    return QIcon(QStringLiteral(":/icons/") + QString::fromUtf8(pszName)).pixmap(32, 32).toImage();
}

// Every row's identity: tx id, kind, address field, amount.
std::vector<std::string> RowsOf(const QAbstractItemModel& model)
{
    // The strings keep the order of the rows, so comparing two results checks order as well as
    // content, and a failed check prints readable lines.
    std::vector<std::string> vRows;
    for (int row = 0; row < model.rowCount(); row++) {
        const QModelIndex idx = model.index(row, 0);
        vRows.push_back(idx.data(TransactionTableModel::RoleTxHash).toString().toStdString() + " " +
                        std::to_string(idx.data(TransactionTableModel::RoleType).toInt()) + " " +
                        idx.data(TransactionTableModel::RoleAddress).toString().toStdString() + " " +
                        std::to_string(idx.data(TransactionTableModel::RoleAmount).toLongLong()));
    }
    return vRows;
}

// Reads every role of every cell.
void ReadEveryCell(const QAbstractItemModel& model)
{
    // The values are thrown away, because the reading itself is the test. The role loop starts at
    // 0 and also passes numbers that stand for no role. It stops at RoleFormattedAmount, so a role
    // numbered above that would not be read.
    for (int row = 0; row < model.rowCount(); row++)
        for (int column = 0; column < model.columnCount(); column++)
            for (int role = 0; role <= TransactionTableModel::RoleFormattedAmount; role++)
                model.index(row, column).data(role);
}

// Adds nothing to the chain fixture; it only gives these tests a suite name of their own.
class TxTableChainTest : public WalletChainTest
{
};

// Key imports rescan the chain; the rows then equal those of a fresh load.
TEST_F(TxTableChainTest, RowsAfterKeyImportsEqualAFreshLoad)
{
    FundFrom({1});
    WalletModel model(&Wallet(), nullptr);
    TransactionTableModel* table = model.getTransactionTableModel();
    AttachModelTester(table);
    ASSERT_GT(table->rowCount(), 0);
    // Takes what has been logged so far out of the way, so that the check after the loop sees just
    // what the imports caused.
    NewLog();

    // The imports add up: the second pass runs with the first key still held, the third with both.
    // The empty label is a case of its own.
    const struct
    {
        int nKey;
        const char* pszLabel;
    } imports[] = {{101, "savings"}, {102, ""}, {141, "x"}};
    for (const auto& import : imports) {
        SCOPED_TRACE(import.nKey);
        {
            // Both locks are held from the label to the end of the scan, cs_main first. The scope
            // closes before ServePosted, so the notifications are handled with the locks free.
            LOCK2(cs_main, Wallet().cs_walletData);
            Wallet().MarkDirty();
            Wallet().SetAddressBookName(FixtureKey(import.nKey).GetPubKey().GetKeyID(), import.pszLabel);
            ASSERT_TRUE(Wallet().AddKey(FixtureKey(import.nKey)));
            // The scan starts at the genesis block because the new key may have been paid long
            // before it was imported.
            Wallet().ScanForWalletTransactions(pindexGenesisBlock, true);
        }
        ServePosted();
        // The reference is a model built after the import: it decomposes every transaction with
        // the keys held now, while the older table had to get there through notifications alone.
        WalletModel fresh(&Wallet(), nullptr);
        EXPECT_EQ(RowsOf(*table), RowsOf(*fresh.getTransactionTableModel()));
    }
    EXPECT_FALSE(Contains(NewLog(), "Warning: updateWallet"));

    // With 1, 101 and 102 held, 31:vtx[1] is one payment to yourself.
    const QString strId = QString::fromStdString(MainTx(31, 1).GetHash().GetHex() + "-000");
    // Rows are matched on the 64 hex digits of the hash without the suffix, so a leftover row of
    // another part of the same transaction would be counted too and push nFound above 1.
    int nFound = 0;
    for (int row = 0; row < table->rowCount(); row++) {
        const QModelIndex idx = table->index(row, 0);
        if (!idx.data(TransactionTableModel::RoleTxHash).toString().startsWith(strId.left(64)))
            continue;
        nFound++;
        EXPECT_EQ(idx.data(TransactionTableModel::RoleType).toInt(), TransactionRecord::KindSendToSelf);
        EXPECT_EQ(idx.data(TransactionTableModel::RoleAmount).toLongLong(), -1000000);
    }
    EXPECT_EQ(nFound, 1);
}

class TxTableTest : public WalletTxTest
{
protected:
    // A fixed clock makes ages exact: a transaction stored at NOW - 500 is 500 seconds old when
    // its row is read.
    static constexpr int64_t NOW = 1700000000;

    void SetUp() override
    {
        WalletTxTest::SetUp();
        SetMockTime(NOW);
    }

    void TearDown() override
    {
        // The model holds a pointer to the wallet, so it has to go before the base class takes its
        // fixture down.
        m_model.reset();
        WalletTxTest::TearDown();
    }

    // Builds the model on the first call, so the place of that call in a test matters. What was
    // stored before it is loaded at once; what is stored later arrives as a notification and needs
    // ServePosted.
    TransactionTableModel* Table()
    {
        if (!m_model) {
            m_model = std::make_unique<WalletModel>(&Wallet(), nullptr);
            AttachModelTester(m_model->getTransactionTableModel());
        }
        return m_model->getTransactionTableModel();
    }

    // Stores a payment of nValue to key 0 and returns its hash. Receipts of the same value need
    // different nUnique values to be different transactions. A depth of 0 leaves the transaction
    // unconfirmed.
    uint256 Receipt(int64_t nValue, unsigned int nUnique, int nDepth)
    {
        CWalletTx wtx(&Wallet(), Funding({{nValue, PayTo(0)}}, nUnique));
        if (nDepth > 0)
            Confirm({&wtx}, nDepth);
        const uint256 hash = Store(wtx);
        LOCK(Wallet().cs_walletData);
        // StatusAndAddressPictures needs a count of 0 instead, so it builds that transaction by
        // hand and does not call this helper.
        Wallet().mapRequestCounts[hash] = 1;
        return hash;
    }

    // The first row of hash.
    QModelIndex Row(const uint256& hash, int column)
    {
        // The row's id carries a suffix after the hash, hence startsWith. If nothing matches, the
        // failure is recorded and an invalid index returned; its data is an empty variant, so the
        // caller's checks fail without a crash.
        const QString strHash = QString::fromStdString(hash.GetHex());
        for (int row = 0; row < Table()->rowCount(); row++)
            if (Table()->index(row, 0).data(TransactionTableModel::RoleTxHash).toString().startsWith(strHash))
                return Table()->index(row, column);
        ADD_FAILURE() << "no row of " << hash.GetHex();
        return QModelIndex();
    }

    // Makes the best chain one block longer (true) or shorter.
    void MoveTip(bool fLonger)
    {
        // Only the chain state changes here; neither the wallet nor the table is told. A test has
        // to call UpdatedTransaction or updateConfirmations afterwards to make the rows follow.
        LOCK(cs_main);
        if (fLonger) {
            // The block hash is derived from the height, so blocks at different heights differ: on
            // top of height 10 the new block gets 5010.
            CBlockIndex* pindex = ChainStateGuard::AddEntry(uint256(5000 + nBestHeight), pindexBest);
            pindexBest->pnextInChain = pindex;
            pindexBest = pindex;
        } else {
            // The tip must have a predecessor, so this cannot be called at the genesis block.
            // Clearing the forward link takes the old tip out of the best chain.
            pindexBest = pindexBest->pprev;
            pindexBest->pnextInChain = nullptr;
        }
        nBestHeight = pindexBest->nBlockHeight;
    }

    // Null until Table() is first called; a test that uses it directly has to call Table() before.
    std::unique_ptr<WalletModel> m_model;
};

TEST_F(TxTableTest, RowsComeAndGoWithTheNotifications)
{
    std::vector<uint256> vHashes;
    for (unsigned int i = 1; i <= 3; i++)
        vHashes.push_back(Receipt(COIN * i, i, static_cast<int>(i) + 1));
    TransactionTableModel* table = Table();
    ASSERT_EQ(table->rowCount(), 3);
    // Set up after the first load, so it counts only rows that notifications bring in.
    QSignalSpy spyInserted(table, &QAbstractItemModel::rowsInserted);

    // A new transaction goes where its hash sorts.
    const uint256 hashNew = Receipt(7 * COIN, 9, 0);
    vHashes.push_back(hashNew);
    // Each receipt makes one row, so the position of the new hash among the sorted hashes is also
    // its row number.
    std::sort(vHashes.begin(), vHashes.end());
    const int nExpectedRow = static_cast<int>(std::find(vHashes.begin(), vHashes.end(), hashNew) - vHashes.begin());
    // Storing only posts the notification; the table is unchanged until ServePosted handles it.
    EXPECT_EQ(table->rowCount(), 3);
    ServePosted();
    ASSERT_EQ(spyInserted.count(), 1);
    // The arguments of rowsInserted are parent, first and last. First equal to last means that
    // exactly one row was announced.
    EXPECT_EQ(spyInserted[0][1].toInt(), nExpectedRow);
    EXPECT_EQ(spyInserted[0][2].toInt(), nExpectedRow);
    EXPECT_EQ(Row(hashNew, 0).row(), nExpectedRow);

    // A coinbase shows from its second confirmation, and goes again when it
    // drops below.
    CWalletTx wtxCoinbase(&Wallet(), Coinbase(50 * COIN, 1, 7));
    // At depth 1 the coinbase is in the wallet but has no row, so the count stays at 4. One more
    // block makes the depth 2, and the update that follows has to insert a row, not just refresh
    // one.
    Confirm({&wtxCoinbase}, 1);
    const uint256 hashCoinbase = Store(wtxCoinbase);
    ServePosted();
    EXPECT_EQ(table->rowCount(), 4);
    MoveTip(true);
    Wallet().UpdatedTransaction(hashCoinbase);
    ServePosted();
    EXPECT_EQ(table->rowCount(), 5);
    EXPECT_EQ(Row(hashCoinbase, TransactionTableModel::ColumnAddress).data().toString(), QStringLiteral("(n/a)"));
    // Back to depth 1: the transaction stays in the wallet, yet the same kind of update now has to
    // remove its row.
    MoveTip(false);
    Wallet().UpdatedTransaction(hashCoinbase);
    ServePosted();
    EXPECT_EQ(table->rowCount(), 4);

    // Notifications that do not fit change nothing and say so.
    const struct
    {
        uint256 hash;
        int status;
        const char* pszWarning;
    } cases[] = {
        {hashNew, CT_NEW, "Warning: updateWallet: Got CT_NEW, but transaction is already in model\n"},
        {uint256(0x1234), CT_NEW, "Warning: updateWallet: Got CT_NEW, but transaction is not in wallet\n"},
        {uint256(0x1234), CT_DELETED, "Warning: updateWallet: Got CT_DELETED, but transaction is not in model\n"},
    };
    for (const auto& c : cases) {
        NewLog();
        const std::vector<std::string> vBefore = RowsOf(*table);
        // Called directly instead of through a posted notification, so the warning is in the log
        // as soon as the call returns.
        table->updateTransaction(QString::fromStdString(c.hash.GetHex()), c.status);
        EXPECT_TRUE(Contains(NewLog(), c.pszWarning)) << c.pszWarning;
        EXPECT_EQ(RowsOf(*table), vBefore);
    }

    // A deletion removes the run.
    table->updateTransaction(QString::fromStdString(hashNew.GetHex()), CT_DELETED);
    EXPECT_EQ(table->rowCount(), 3);
}

TEST_F(TxTableTest, CellsShowStatusAmountAndAddress)
{
    const uint256 hashLoose = Receipt(COIN, 1, 0);
    const uint256 hashTwo = Receipt(2 * COIN, 2, 2);
    const uint256 hashThree = Receipt(3 * COIN, 3, 3);
    // Spends 3 coins: one goes to a foreign key, one returns to the wallet's key 1 and one is left
    // as the fee. The row therefore shows 1 - 3 = -2 coins.
    CWalletTx wtxPay(&Wallet(), Spending({COutPoint(hashThree, 0)}, {{COIN, PayToForeign()}, {COIN, PayTo(1)}}));
    Confirm({&wtxPay}, 4);
    const uint256 hashPay = Store(wtxPay);
    // Spends 2 coins and gets nothing back, so this amount is negative as well, but the
    // transaction stays unconfirmed.
    CWalletTx wtxPayLoose(&Wallet(), Spending({COutPoint(hashTwo, 0)}, {{COIN / 2, PayToForeign()}}));
    const uint256 hashPayLoose = Store(wtxPayLoose);
    const CDestination foreign = m_foreign.GetPubKey().GetKeyID();
    ASSERT_TRUE(Wallet().SetAddressBookName(foreign, "Carol <b>&</b>"));
    const QString strForeign = QString::fromStdString(AddressText(foreign));
    TransactionTableModel* table = Table();

    // Unconfirmed: brackets and grey everywhere.
    EXPECT_EQ(Row(hashLoose, TransactionTableModel::ColumnAmount).data().toString(), QStringLiteral("[1.00]"));
    for (int column = 0; column < 5; column++)
        EXPECT_EQ(Row(hashLoose, column).data(Qt::ForegroundRole).value<QColor>(), QColor(128, 128, 128));
    // This role leaves out the brackets that the amount cell puts round the same number.
    EXPECT_EQ(Row(hashLoose, 0).data(TransactionTableModel::RoleFormattedAmount).toString(), QStringLiteral("1.00"));
    EXPECT_FALSE(Row(hashLoose, 0).data(TransactionTableModel::RoleConfirmed).toBool());
    // Counted for the balance: no brackets, no grey; negative ones red.
    EXPECT_EQ(Row(hashThree, TransactionTableModel::ColumnAmount).data().toString(), QStringLiteral("3.00"));
    // An invalid variant leaves the choice of colour to the view.
    EXPECT_FALSE(Row(hashThree, TransactionTableModel::ColumnAmount).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(Row(hashPay, TransactionTableModel::ColumnAmount).data().toString(), QStringLiteral("-2.00"));
    EXPECT_EQ(Row(hashPay, TransactionTableModel::ColumnAmount).data(Qt::ForegroundRole).value<QColor>(),
              QColor(255, 0, 0));
    // The amount is negative and unconfirmed at once: grey wins over red.
    EXPECT_EQ(Row(hashPayLoose, TransactionTableModel::ColumnAmount).data(Qt::ForegroundRole).value<QColor>(),
              QColor(128, 128, 128));
    // The edit role gives the plain integer, so sorting goes by value and not by the formatted
    // text.
    EXPECT_EQ(Row(hashPay, TransactionTableModel::ColumnAmount).data(Qt::EditRole).toLongLong(), -2 * COIN);

    // Status texts by depth.
    EXPECT_TRUE(Row(hashTwo, 0).data(Qt::ToolTipRole).toString().contains(
        QStringLiteral("Unconfirmed (2 of 3 confirmations)")));
    EXPECT_TRUE(Row(hashThree, 0).data(Qt::ToolTipRole).toString().contains(
        QStringLiteral("Confirmed (3 confirmations)")));

    // A labelled address: the label and a space in the table, the address
    // too in the sort role and the tooltip, which is escaped plain text.
    ServePosted();
    const QModelIndex address = Row(hashPay, TransactionTableModel::ColumnAddress);
    EXPECT_EQ(address.data().toString(), QStringLiteral("Carol <b>&</b> "));
    EXPECT_EQ(address.data(Qt::EditRole).toString(), QStringLiteral("Carol <b>&</b> (") + strForeign + ")");
    EXPECT_EQ(address.data(TransactionTableModel::RoleLabel).toString(), QStringLiteral("Carol <b>&</b>"));
    const QString tooltip = address.data(Qt::ToolTipRole).toString();
    // The leading tag makes Qt render the tooltip as rich text. The angle brackets and the
    // ampersand of the label must therefore arrive escaped, or they would act as markup.
    EXPECT_TRUE(tooltip.startsWith(QStringLiteral("<qt/>"))) << tooltip.toStdString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("Carol &lt;b&gt;&amp;&lt;/b&gt; (") + strForeign + ")"))
        << tooltip.toStdString();
    EXPECT_TRUE(tooltip.contains(QStringLiteral("<br>\nSent to"))) << tooltip.toStdString();
    // An unlabelled one is bracketed and grey.
    const QModelIndex own = Row(hashThree, TransactionTableModel::ColumnAddress);
    EXPECT_EQ(own.data().toString(), QStringLiteral("(") + QString::fromStdString(AddressText(Dest(0))) + ")");
    // This transaction is confirmed, so the grey comes from the missing label; it is also a
    // different shade from the 128 of unconfirmed rows.
    EXPECT_EQ(own.data(Qt::ForegroundRole).value<QColor>(), QColor(140, 140, 140));

    // The details page of a row.
    EXPECT_TRUE(Row(hashPay, 0).data(TransactionTableModel::RoleLongDescription).toString().contains(
        QString::fromStdString(hashPay.GetHex())));

    // The table contract.
    EXPECT_EQ(table->rowCount(table->index(0, 0)), 0);
    EXPECT_EQ(table->columnCount(table->index(0, 0)), 0);
    EXPECT_FALSE(table->index(0, 0, table->index(0, 0)).isValid());
    EXPECT_FALSE(table->index(0, 5).isValid());
    EXPECT_FALSE(table->index(table->rowCount(), 0).isValid());
    EXPECT_FALSE(table->index(0, 0).data(TransactionTableModel::RoleFormattedAmount + 1).isValid());
}

TEST_F(TxTableTest, TickAndUnitAnnounceTheirColumns)
{
    TransactionTableModel* table = Table();
    QSignalSpy spyChanged(table, &QAbstractItemModel::dataChanged);
    MoveTip(true);
    table->updateConfirmations();
    table->updateDisplayUnit();
    EXPECT_EQ(spyChanged.count(), 0); // nothing to announce in an empty table

    Receipt(COIN, 1, 1);
    Receipt(COIN, 2, 2);
    ServePosted();
    ASSERT_EQ(table->rowCount(), 2);
    // Brings the table to the current height first. Whatever it announces is dropped, so that the
    // next call is known to run at an unchanged height.
    table->updateConfirmations();
    spyChanged.clear();
    table->updateConfirmations(); // same height: nothing
    EXPECT_EQ(spyChanged.count(), 0);
    MoveTip(true);
    table->updateConfirmations();
    // One signal for the status column and then one for the address column, each covering rows 0
    // to 1.
    ASSERT_EQ(spyChanged.count(), 2);
    for (int i = 0; i < 2; i++) {
        const QModelIndex from = spyChanged[i][0].value<QModelIndex>(), to = spyChanged[i][1].value<QModelIndex>();
        EXPECT_EQ(from.column(), i == 0 ? TransactionTableModel::ColumnStatus : TransactionTableModel::ColumnAddress);
        EXPECT_EQ(to.column(), from.column());
        EXPECT_EQ(from.row(), 0);
        EXPECT_EQ(to.row(), 1);
    }
    spyChanged.clear();
    table->updateDisplayUnit();
    ASSERT_EQ(spyChanged.count(), 1);
    EXPECT_EQ(spyChanged[0][0].value<QModelIndex>().column(), TransactionTableModel::ColumnAmount);
    // One step back for each of the two steps forward above.
    MoveTip(false);
    MoveTip(false);
}

TEST_F(TxTableTest, StatusAndAddressPictures)
{
    RegisterPictures();
    CWalletTx wtxMined(&Wallet(), Coinbase(50 * COIN, 0, 1));
    Confirm({&wtxMined}, 13);
    const uint256 hashMined = Store(wtxMined);
    const uint256 hashOne = Receipt(COIN, 1, 1);
    const uint256 hashConfirmed = Receipt(COIN, 2, 3);
    // The clock is set back while the transaction is made and stored, then restored, so the row
    // finds it 500 seconds old.
    SetMockTime(NOW - 500);
    CWalletTx wtxOld(&Wallet(), Funding({{COIN, PayTo(0)}}, 3));
    const uint256 hashOld = Store(wtxOld);
    SetMockTime(NOW);
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapRequestCounts[hashOld] = 0;
    }
    // Without these two checks the comparisons below could pass for the wrong reason: missing
    // pictures are equal null images, and two identical pictures would hide a wrong status.
    ASSERT_FALSE(Picture("transaction_2").isNull());
    EXPECT_NE(Picture("transaction_2"), Picture("transaction_1"));
    const struct
    {
        uint256 hash;
        const char* pszStatus;
        const char* pszAddress;
    } cases[] = {
        {hashMined, "transaction_2", "tx_mined"}, // 13 * 4 / 50 + 1
        {hashOne, "transaction_1", "tx_input"},
        {hashConfirmed, "transaction_confirmed", "tx_input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszStatus);
        EXPECT_EQ(ImageOf(Row(c.hash, TransactionTableModel::ColumnStatus).data(Qt::DecorationRole)),
                  Picture(c.pszStatus));
        EXPECT_EQ(ImageOf(Row(c.hash, TransactionTableModel::ColumnAddress).data(Qt::DecorationRole)),
                  Picture(c.pszAddress));
    }
    // At depth 13 of the 50 that the text counts to, 50 - 13 = 37 blocks are left.
    EXPECT_TRUE(Row(hashMined, 0).data(Qt::ToolTipRole).toString().contains(
        QStringLiteral("matures in 37 more block(s)")));
    // For this state the decoration is a plain colour and not an icon, so it is read as a QColor.
    EXPECT_EQ(Row(hashOld, TransactionTableModel::ColumnStatus).data(Qt::DecorationRole).value<QColor>(),
              QColor(192, 192, 192));
}

// The amounts follow the display unit, without its name.
TEST_F(TxTableTest, AmountsInTheDisplayUnit)
{
    // Declared before the model that points to it, so it is destroyed after the model. Table() is
    // not used here because it builds its model without options.
    OptionsModel options;
    const QModelIndex unit = options.index(OptionsModel::RowDisplayUnit, 0);
    ASSERT_TRUE(options.setData(unit, DravelUnits::Coin));
    // 150000000 units are 1.50 coins, or 1500.00 thousandths of a coin.
    Receipt(COIN + COIN / 2, 1, 3);
    WalletModel model(&Wallet(), &options);
    TransactionTableModel* table = model.getTransactionTableModel();
    ASSERT_EQ(table->rowCount(), 1);
    EXPECT_EQ(table->index(0, TransactionTableModel::ColumnAmount).data().toString(), QStringLiteral("1.50"));
    QSignalSpy spyChanged(table, &QAbstractItemModel::dataChanged);
    // Changing the option is enough: the table announces its amount column without a call of
    // updateDisplayUnit from here.
    ASSERT_TRUE(options.setData(unit, DravelUnits::MilliCoin));
    ASSERT_EQ(spyChanged.count(), 1);
    EXPECT_EQ(spyChanged[0][0].value<QModelIndex>().column(), TransactionTableModel::ColumnAmount);
    EXPECT_EQ(table->index(0, TransactionTableModel::ColumnAmount).data().toString(), QStringLiteral("1500.00"));
    EXPECT_TRUE(options.setData(unit, DravelUnits::Coin));
}

// A node thread holds cs_main (as while it waits for a box): the table
// answers at once with what it has and catches up once the lock is free.
TEST_F(TxTableTest, BusyLocksNeverStallTheGuiThread)
{
    const uint256 hashFirst = Receipt(COIN, 1, 1);
    TransactionTableModel* table = Table();
    ASSERT_EQ(table->rowCount(), 1);
    // This read is needed: the tooltip below, taken while the lock is busy, can only repeat a
    // status that was worked out before.
    table->index(0, 0).data(); // status computed at this height
    Receipt(2 * COIN, 2, 2);
    MoveTip(true);
    // The optional lets the test choose when a lock is released and then hold another one through
    // the same variable.
    std::optional<NodeLockHolder> holder;
    holder.emplace(cs_main);
    ServePosted(); // the notification of the second one waits
    EXPECT_EQ(table->rowCount(), 1);
    // The depth is already 2 since the tip moved, but working that out needs the busy lock, so the
    // text still says 1.
    const QString status = Row(hashFirst, 0).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(status.contains(QStringLiteral("1 of 3"))) << status.toStdString(); // the last status
    EXPECT_EQ(Row(hashFirst, 0).data(TransactionTableModel::RoleLongDescription).toString(),
              QStringLiteral("<html>Transaction details are not available yet.</html>"));
    table->updateConfirmations();
    EXPECT_EQ(table->rowCount(), 1);

    // A model made now loads once both locks are free.
    WalletModel late(&Wallet(), nullptr);
    AttachModelTester(late.getTransactionTableModel());
    EXPECT_EQ(late.getTransactionTableModel()->rowCount(), 0);
    holder.reset();
    // Now cs_main is free and only the wallet's lock is busy. That too must keep the model empty
    // instead of making it wait.
    holder.emplace(Wallet().cs_walletData);
    late.getTransactionTableModel()->updateConfirmations();
    EXPECT_EQ(late.getTransactionTableModel()->rowCount(), 0);
    holder.reset();
    late.getTransactionTableModel()->updateConfirmations();
    EXPECT_EQ(late.getTransactionTableModel()->rowCount(), 2);

    // One tick makes up for both things missed: the row of the second receipt and the new depth of
    // the first.
    table->updateConfirmations();
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_TRUE(Row(hashFirst, 0).data(Qt::ToolTipRole).toString().contains(QStringLiteral("2 of 3")));
    MoveTip(false);
}

// A node thread stores transactions and labels while the GUI thread reads
// every cell of both tables (ThreadSanitizer checks the hand-over).
TEST_F(TxTableTest, ReadsWhileTheWalletChanges)
{
    TransactionTableModel* table = Table();
    AddressTableModel* book = m_model->getAddressTableModel();
    std::atomic<bool> fDone{false};
    std::thread writer([&] {
        for (unsigned int i = 1; i <= 40; i++) {
            CWalletTx wtx(&Wallet(), Funding({{COIN, PayTo(static_cast<int>(i % 3))}}, i));
            wtx.AttachToWallet(&Wallet());
            Wallet().AddToWallet(wtx);
            // A new key on each pass gives a new address, so the book ends with 40 entries and no
            // label replaces another.
            CKey key;
            key.MakeNewKey(true);
            Wallet().SetAddressBookName(key.GetPubKey().GetKeyID(), "label " + std::to_string(i));
        }
        // Set after the last store. Should the writer finish before the loop below starts, the
        // loop may not run at all; the steps after it still bring the tables up to date.
        fDone = true;
    });
    while (!fDone) {
        ServePosted();
        ReadEveryCell(*table);
        ReadEveryCell(*book);
    }
    // Joining first makes sure that every notification has been posted before the last
    // ServePosted.
    writer.join();
    ServePosted();
    table->updateConfirmations(); // what waited for a busy lock
    EXPECT_EQ(table->rowCount(), 40);
    EXPECT_EQ(book->rowCount(), 40);
}

} // namespace
