// The overview page on a test wallet: balances in the display unit, the
// immature row, the count, the six latest transactions and the click that
// leads to the history.
#include "gui_test_util.h"
#include "wallet_views_test_util.h"

#include "wallet_tx_fixture.h"

#include "gui/dravelunits.h"
#include "util/amount.h"
#include "gui/optionsmodel.h"
#include "gui/overviewpage.h"
#include "gui/transactiontablemodel.h"
#include "gui/walletmodel.h"

#include <QLabel>
#include <QListView>
#include <QStyleOptionViewItem>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Checks the overview page from outside: labels and the list are found by object name, and what
// they hold is compared with fixed texts. The fixture owns one options model, which the tests hand
// to a wallet model and that in turn to the page, so changing the unit row reaches the labels
// along the same path. Receipts go straight into the fixture's wallet, before or after the wallet
// model is built, and are read back through the list's own model. The delegate's choice of colour
// and text is tested apart, with no page or wallet.
class OverviewPageTest : public WalletTxTest
{
protected:
    void SetUp() override
    {
        WalletTxTest::SetUp();
        ASSERT_TRUE(options.setData(UnitIndex(), DravelUnits::Coin));
    }
    // The unit goes back to coins before the base class tears down, because the tests leave it at
    // whatever they set last.
    void TearDown() override
    {
        EXPECT_TRUE(options.setData(UnitIndex(), DravelUnits::Coin));
        WalletTxTest::TearDown();
    }

    QModelIndex UnitIndex() { return options.index(OptionsModel::RowDisplayUnit, 0); }

    QString Text(const OverviewPage& page, const char* name)
    {
        QLabel* label = page.findChild<QLabel*>(name);
        // A missing label gives a text that matches no expectation, so the comparison fails
        // readably instead of crashing on a null pointer.
        return label != nullptr ? label->text() : QStringLiteral("(missing)");
    }
    bool Shown(const OverviewPage& page, const char* name)
    {
        QLabel* label = page.findChild<QLabel*>(name);
        // isHidden() is used because the page itself is not shown here: isVisible() would be false
        // for each label, while isHidden() tells whether the label itself was hidden.
        return label != nullptr && !label->isHidden();
    }

    // Stores a receipt of nValue and returns its hash. Depth 0 skips the confirmation and leaves
    // it unconfirmed; nUnique differs per call so that equal values would still give distinct
    // transactions.
    uint256 Receipt(int64_t nValue, unsigned int nUnique, int nDepth)
    {
        CWalletTx wtx(&Wallet(), Funding({{nValue, PayTo(0)}}, nUnique));
        if (nDepth > 0)
            Confirm({&wtx}, nDepth);
        return Store(wtx);
    }

    // Outlives the models and pages, which are locals of the tests and keep using it until they
    // are destroyed.
    OptionsModel options;
};

TEST_F(OverviewPageTest, BalancesAndCounts)
{
    WalletModel model(&Wallet(), &options);
    OverviewPage page;
    page.setModel(&model);

    // The largest 64-bit amount shows that formatting neither overflows nor rounds:
    // 9223372036854775807 units, at 100000000 to the coin, keep all eight decimals.
    const qint64 MAX = std::numeric_limits<qint64>::max();
    const struct
    {
        int unit;
        qint64 amount;
        const char* text;
    } balances[] = {
        {DravelUnits::Coin, 0, "0.00 LUMR"},
        {DravelUnits::MicroCoin, 1, "0.01 \xce\xbcLUMR"},
        {DravelUnits::Coin, MAX_AMOUNT, "10000000000.00 LUMR"},
        {DravelUnits::Coin, MAX, "92233720368.54775807 LUMR"},
    };
    for (const auto& c : balances) {
        ASSERT_TRUE(options.setData(UnitIndex(), c.unit));
        page.setBalance(c.amount, c.amount, c.amount);
        // The micro sign is two bytes of UTF-8, so the table's text has to be decoded as such.
        const QString expected = QString::fromUtf8(c.text);
        EXPECT_EQ(Text(page, "labelBalance"), expected);
        EXPECT_EQ(Text(page, "labelUnconfirmed"), expected);
        EXPECT_EQ(Text(page, "labelImmature"), expected);
        // The immature row, amount and caption alike, is hidden at zero and must come back for the
        // next nonzero amount.
        EXPECT_EQ(Shown(page, "labelImmature"), c.amount != 0) << c.text;
        EXPECT_EQ(Shown(page, "labelImmatureText"), c.amount != 0) << c.text;
    }

    // A unit change shows the remembered values again.
    ASSERT_TRUE(options.setData(UnitIndex(), DravelUnits::Coin));
    // One and a half coins, built from integers: 150000000 units, which read 1500.00 in
    // thousandths.
    page.setBalance(UNITS_PER_COIN + UNITS_PER_COIN / 2, 0, 0);
    ASSERT_TRUE(options.setData(UnitIndex(), DravelUnits::MilliCoin));
    EXPECT_EQ(Text(page, "labelBalance"), QStringLiteral("1500.00 mLUMR"));
    EXPECT_FALSE(Shown(page, "labelImmature"));

    for (int count : {0, 12345, std::numeric_limits<int>::max()}) {
        page.setNumTransactions(count);
        // The expected text comes from the system locale, since digit grouping differs between
        // machines.
        EXPECT_EQ(Text(page, "labelNumTransactions"), QLocale::system().toString(count));
    }

    page.showOutOfSyncWarning(false);
    EXPECT_FALSE(Shown(page, "labelWalletStatus"));
    page.showOutOfSyncWarning(true);
    EXPECT_TRUE(Shown(page, "labelTransactionsStatus"));
    EXPECT_EQ(Text(page, "labelWalletStatus"), QStringLiteral("(Out of sync)"));
}

TEST_F(OverviewPageTest, SixLatestTransactionsAndTheirClick)
{
    // Receipt i is worth i coins at depth i + 1, so depths run from 2 to 7 and the smallest amount
    // is the newest.
    for (unsigned int i = 1; i <= 6; i++)
        Receipt(UNITS_PER_COIN * i, i, static_cast<int>(i) + 1);
    WalletModel model(&Wallet(), &options);
    OverviewPage page;
    page.setModel(&model);
    QListView* list = page.findChild<QListView*>("listTransactions");
    ASSERT_NE(list, nullptr);
    AttachModelTester(list->model());
    ASSERT_EQ(list->model()->rowCount(), 6);
    // The deepest is the oldest.
    const auto amounts = [&] {
        // Read afresh on each call, so the same helper serves before and after the list changes.
        std::vector<qint64> v;
        for (int row = 0; row < list->model()->rowCount(); row++)
            v.push_back(list->model()->index(row, 0).data(TransactionTableModel::RoleAmount).toLongLong());
        return v;
    };
    EXPECT_EQ(amounts(), (std::vector<qint64>{UNITS_PER_COIN, 2 * UNITS_PER_COIN, 3 * UNITS_PER_COIN, 4 * UNITS_PER_COIN, 5 * UNITS_PER_COIN, 6 * UNITS_PER_COIN}));

    // A new unconfirmed one enters at the top and pushes the oldest out.
    Receipt(7 * UNITS_PER_COIN, 7, 0);
    ServePosted();
    // Seven are stored now and six are listed: the 6-coin receipt, at depth 7, is the one that
    // drops out.
    EXPECT_EQ(amounts(), (std::vector<qint64>{7 * UNITS_PER_COIN, UNITS_PER_COIN, 2 * UNITS_PER_COIN, 3 * UNITS_PER_COIN, 4 * UNITS_PER_COIN, 5 * UNITS_PER_COIN}));

    // A click hands on the table's own index.
    QSignalSpy spyClicked(&page, &OverviewPage::transactionClicked);
    // Row 1 holds the 1-coin receipt, since the 7-coin one took row 0. The index belongs to the
    // list's model, so the page has to map it back to the table.
    const QModelIndex clicked = list->model()->index(1, TransactionTableModel::ColumnAddress);
    Q_EMIT list->clicked(clicked);
    ASSERT_EQ(spyClicked.count(), 1);
    const QModelIndex target = spyClicked[0][0].value<QModelIndex>();
    EXPECT_EQ(target.model(), model.getTransactionTableModel());
    EXPECT_EQ(target.data(TransactionTableModel::RoleAmount).toLongLong(), UNITS_PER_COIN);

    // Without a model there is no proxy and a click emits nothing.
    OverviewPage bare;
    bare.setModel(nullptr);
    QSignalSpy spyBare(&bare, &OverviewPage::transactionClicked);
    // The index is a valid one from the first page, so the silence comes from the missing model
    // and not from an empty index.
    Q_EMIT bare.findChild<QListView*>("listTransactions")->clicked(clicked);
    EXPECT_EQ(spyBare.count(), 0);
}

TEST(TxViewDelegateLook, ColoursSignsAndBrackets)
{
    // A colour unlike red and grey proves that the caller's own text colour is handed back.
    const QColor text(10, 20, 30);
    const QColor red(255, 0, 0), grey(128, 128, 128);
    // The sign is decided first: a negative amount stays red even when unconfirmed, and grey is
    // left to unconfirmed amounts that are not negative. Brackets depend on confirmation alone,
    // and zero carries no plus.
    const struct
    {
        qint64 amount;
        bool confirmed;
        QColor colour;
        const char* text;
    } cases[] = {
        {UNITS_PER_COIN, true, text, "+1.00 LUMR"},
        {UNITS_PER_COIN, false, grey, "[+1.00 LUMR]"},
        {-UNITS_PER_COIN, false, red, "[-1.00 LUMR]"},
        {-UNITS_PER_COIN, true, red, "-1.00 LUMR"},
        {0, true, text, "0.00 LUMR"},
    };
    for (const auto& c : cases) {
        const auto [colour, strText] = TxViewDelegate::amountLook(c.amount, c.confirmed, text, DravelUnits::Coin);
        EXPECT_EQ(colour, c.colour) << c.text;
        EXPECT_EQ(strText, QString::fromUtf8(c.text));
    }
    EXPECT_EQ(TxViewDelegate().sizeHint(QStyleOptionViewItem(), QModelIndex()), QSize(64, 64));
}

} // namespace
