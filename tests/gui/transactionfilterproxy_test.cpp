// The history's filter proxy over a small stand-in table: each filter on
// its own, the row limit while rows come and go, the date presets on fixed
// days and the minimum-amount texts.
#include "gui_test_util.h"

#include "gui/dravelunits.h"
#include "gui/transactionfilterproxy.h"
#include "gui/transactionrecord.h"
#include "gui/transactiontablemodel.h"
#include "gui/transactionview.h"

#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

// One coin in the units of RoleAmount; the proxy's minimum amount uses the same units.
constexpr qint64 COIN_UNITS = 100000000;

// One source row, holding just the values the proxy's filters read. The amount is signed, negative
// for a payment sent.
struct FakeRow
{
    int kind;
    QDateTime date;
    QString address;
    QString label;
    qint64 amount;
};

// Builds a row of a single column with each value under the role the proxy asks for. The key goes
// under EditRole, where it serves both as sort value and as the row's name in the expectations.
// appendRow takes ownership of the returned item.
QList<QStandardItem*> Items(const FakeRow& row, int nKey)
{
    QStandardItem* item = new QStandardItem();
    item->setData(row.kind, TransactionTableModel::RoleType);
    item->setData(row.date, TransactionTableModel::RoleDate);
    item->setData(row.address, TransactionTableModel::RoleAddress);
    item->setData(row.label, TransactionTableModel::RoleLabel);
    item->setData(row.amount, TransactionTableModel::RoleAmount);
    item->setData(nKey, Qt::EditRole);
    return {item};
}

// The source rows the proxy shows, by their sort keys.
std::vector<int> Shown(const QAbstractItemModel& proxy)
{
    // Reads through the model's own row order, so a comparison checks which rows are shown and
    // also their sequence. It works alike for the proxy and for its limited model.
    std::vector<int> keys;
    for (int row = 0; row < proxy.rowCount(); row++)
        keys.push_back(proxy.index(row, 0).data(Qt::EditRole).toInt());
    return keys;
}

class FilterProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The dates surround the day's edges: one second before midnight, midnight itself, an hour
        // later, the next midnight, and one second after that. The date range check depends on
        // these exact offsets.
        const QDateTime day(QDate(2013, 5, 1), QTime(0, 0));
        const FakeRow rows[] = {
            {TransactionRecord::KindOther, day.addSecs(-1), "LaddrOther", "", 0},
            {TransactionRecord::KindGenerated, day, "(n/a)", "", 50 * COIN_UNITS},
            {TransactionRecord::KindSendToAddress, day.addSecs(3600), "LsendAddr", "Alice Shop", -COIN_UNITS / 2},
            {TransactionRecord::KindSendToOther, day.addDays(1), "free text", "", -2 * COIN_UNITS},
            {TransactionRecord::KindRecvWithAddress, day.addDays(1).addSecs(1), "LrecvAddr", "Savings", COIN_UNITS},
            {TransactionRecord::KindRecvFromOther, day.addDays(2), "from Bob", "", 2 * COIN_UNITS},
            {TransactionRecord::KindSendToSelf, day.addDays(3), "LselfAddr", "", 0},
        };
        // The position becomes the key, and the rows are listed in the order of their kind values,
        // so key 4 is also the row that bit 4 of a type mask selects.
        for (size_t i = 0; i < std::size(rows); i++)
            source.appendRow(Items(rows[i], static_cast<int>(i)));
        proxy.setSourceModel(&source);
        // With dynamic sorting and an active sort column, a row appended to the source moves to
        // its sorted place in the proxy at once. The limit test relies on this.
        proxy.setDynamicSortFilter(true);
        proxy.setSortRole(Qt::EditRole);
        proxy.sort(0, Qt::AscendingOrder);
        AttachModelTester(&proxy);
    }

    // Declared before the proxy so that it is destroyed after it; the proxy never outlives its
    // source model.
    QStandardItemModel source;
    TransactionFilterProxy proxy;
};

TEST_F(FilterProxyTest, EachFilterOnItsOwn)
{
    EXPECT_EQ(Shown(proxy), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));

    using P = TransactionFilterProxy;
    // The mask has one bit for each kind: 48 is 16 + 32, bits 4 and 5, the two receiving kinds,
    // and 12 is 4 + 8, the two sending kinds. The last case lets all rows through again, so the
    // searches start unfiltered.
    const struct
    {
        quint32 mask;
        std::vector<int> rows;
    } types[] = {
        {48, {4, 5}}, {12, {2, 3}}, {64, {6}}, {2, {1}}, {1, {0}}, {P::ALL_TYPES, {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : types) {
        proxy.setTypeFilter(c.mask);
        EXPECT_EQ(Shown(proxy), c.rows) << c.mask;
    }

    // The text is found in the address or the label, in either case and at any position: "addr"
    // finds LsendAddr, "ALICE" finds the label Alice Shop.
    const struct
    {
        const char* search;
        std::vector<int> rows;
    } searches[] = {
        {"laddr", {0}}, {"ALICE", {2}}, {"addr", {0, 2, 4, 6}}, {"sav", {4}}, {"nowhere", {}}, {"", {0, 1, 2, 3, 4, 5, 6}},
    };
    for (const auto& c : searches) {
        proxy.setAddressPrefix(QString::fromUtf8(c.search));
        EXPECT_EQ(Shown(proxy), c.rows) << c.search;
    }

    // Absolute amounts: 1 coin hides -0.5 and shows -2.
    proxy.setMinAmount(COIN_UNITS);
    // The bound is inclusive, as row 4 with exactly 1 coin stays.
    EXPECT_EQ(Shown(proxy), (std::vector<int>{1, 3, 4, 5}));
    proxy.setMinAmount(std::numeric_limits<qint64>::max());
    EXPECT_EQ(Shown(proxy), (std::vector<int>{}));
    // Takes the amount filter off again; otherwise the date check below would see no rows at all.
    proxy.setMinAmount(0);

    // A day's range takes the whole day, up to and including the next
    // day's 00:00.
    const QDate day(2013, 5, 1);
    proxy.setDateRange(day.startOfDay(), day.addDays(1).startOfDay());
    // Row 3 lies exactly on the next midnight and is kept, row 4 one second later is not, and row
    // 0 one second before the day is out as well.
    EXPECT_EQ(Shown(proxy), (std::vector<int>{1, 2, 3}));
}

TEST_F(FilterProxyTest, LimitShowsTheFirstRowsWhileRowsComeAndGo)
{
    proxy.setLimit(3);
    // The limit acts only on this second model; the proxy itself keeps all filtered rows, as the
    // row counts further down show.
    QAbstractItemModel* limited = proxy.limitedModel();
    AttachModelTester(limited);
    EXPECT_EQ(Shown(*limited), (std::vector<int>{0, 1, 2}));

    // A row sorting first pushes the last one out; one sorting late changes
    // nothing shown.
    source.appendRow(Items({TransactionRecord::KindOther, QDateTime::currentDateTime(), "a", "", 0}, -1));
    EXPECT_EQ(Shown(*limited), (std::vector<int>{-1, 0, 1}));
    source.appendRow(Items({TransactionRecord::KindOther, QDateTime::currentDateTime(), "b", "", 0}, 99));
    EXPECT_EQ(Shown(*limited), (std::vector<int>{-1, 0, 1}));
    // This is row 0 of the source, which holds key 0, not the first row shown. Key 2 moves up to
    // fill the third place.
    source.removeRow(0);
    EXPECT_EQ(Shown(*limited), (std::vector<int>{-1, 1, 2}));

    // Filtering below the limit and a new limit.
    proxy.setTypeFilter(48);
    EXPECT_EQ(Shown(*limited), (std::vector<int>{4, 5}));
    proxy.setTypeFilter(TransactionFilterProxy::ALL_TYPES);
    // A limit of -1 means no limit. The count is 7 rows from the setup plus 2 appended minus 1
    // removed, which makes 8.
    proxy.setLimit(-1);
    EXPECT_EQ(limited->rowCount(), proxy.rowCount());
    EXPECT_EQ(proxy.rowCount(), 8);

    // Indexes map back to the proxy's own rows.
    proxy.setLimit(2);
    EXPECT_EQ(proxy.mapToFiltered(limited->index(1, 0)), proxy.index(1, 0));
    // An index that belongs to another model, here the source, maps to an invalid index.
    EXPECT_FALSE(proxy.mapToFiltered(source.index(0, 0)).isValid());
}

TEST(TransactionViewPresets, RangesOnFixedDays)
{
    // presetRange is given the day as an argument, so the expected ranges do not depend on when
    // the test runs. startOfDay yields the first valid moment of the day in local time.
    const auto start = [](int y, int m, int d) { return QDate(y, m, d).startOfDay(); };
    const QDateTime MAX = TransactionFilterProxy::MAX_DATE;
    // Weeks start on Monday, so Sunday 5 May reaches back to 29 April. Last month in January falls
    // in the year before, and on 31 March it is February, though February has no day 31. The other
    // presets stay open towards the future.
    const struct
    {
        int preset;
        QDate today;
        QDateTime from, to;
    } cases[] = {
        {TransactionView::ThisWeek, QDate(2013, 5, 5), start(2013, 4, 29), MAX}, // Sunday
        {TransactionView::ThisWeek, QDate(2013, 5, 6), start(2013, 5, 6), MAX},  // Monday
        {TransactionView::LastMonth, QDate(2013, 1, 15), start(2012, 12, 1), start(2013, 1, 1)},
        {TransactionView::LastMonth, QDate(2013, 3, 31), start(2013, 2, 1), start(2013, 3, 1)},
        {TransactionView::Today, QDate(2013, 3, 31), start(2013, 3, 31), MAX},
        {TransactionView::ThisMonth, QDate(2013, 3, 31), start(2013, 3, 1), MAX},
        {TransactionView::ThisYear, QDate(2013, 3, 31), start(2013, 1, 1), MAX},
        {TransactionView::All, QDate(2013, 3, 31), TransactionFilterProxy::MIN_DATE, MAX},
    };
    for (const auto& c : cases) {
        const auto [from, to] = TransactionView::presetRange(c.preset, c.today);
        EXPECT_EQ(from, c.from) << c.preset << " " << c.today.toString().toStdString();
        EXPECT_EQ(to, c.to) << c.preset << " " << c.today.toString().toStdString();
    }
    EXPECT_EQ(TransactionFilterProxy::MIN_DATE.toSecsSinceEpoch(), 0);
    // 4294967295 is 2^32 - 1, the largest count of seconds an unsigned 32-bit time can hold.
    EXPECT_EQ(TransactionFilterProxy::MAX_DATE.toSecsSinceEpoch(), 4294967295LL);
}

TEST(TransactionViewMinimum, TextsOfTheMinimumField)
{
    const qint64 MAX = std::numeric_limits<qint64>::max();
    // Text that is no valid amount gives 0, which hides nothing. A number too large for qint64
    // gives the maximum, which hides every row of the table above. Leading zeros do not count as
    // size: twenty digits ending in 1 are still one coin. A micro coin is 100 units, so 1.5 gives
    // 150 and a third decimal is invalid.
    const struct
    {
        int unit;
        const char* text;
        qint64 minimum;
    } cases[] = {
        {DravelUnits::Coin, "", 0},
        {DravelUnits::Coin, "abc", 0},
        {DravelUnits::Coin, "1", COIN_UNITS},
        {DravelUnits::Coin, "0.5", COIN_UNITS / 2},
        {DravelUnits::Coin, "1234567890123456789", MAX}, // 19 digits
        {DravelUnits::Coin, "00000000000000000001", COIN_UNITS},
        {DravelUnits::MicroCoin, "1.5", 150},
        {DravelUnits::MicroCoin, "1.123", 0}, // more decimals than the unit has
    };
    for (const auto& c : cases)
        EXPECT_EQ(TransactionView::minimumAmount(c.unit, QString::fromUtf8(c.text)), c.minimum) << c.text;
}

} // namespace
