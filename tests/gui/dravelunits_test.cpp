// The display units: names and scales, format and parse as tables, the
// extreme amounts, and the units' list model.
#include "gui/dravelunits.h"

#include "gui_test_util.h"

#include <QModelIndex>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

// The bytes CE BC are the UTF-8 form of U+03BC, the Greek small mu, written as escapes so the name
// does not depend on the source encoding. The second escape ends at L because L is not a hex
// digit; a letter from A to F there would be read into it.
const QString MICRO_NAME = QString::fromUtf8("\xCE\xBCLUMR");

TEST(DravelUnits, NamesAndScales)
{
    ASSERT_EQ(DravelUnits::availableUnits(),
              (QList<DravelUnits::Unit>{DravelUnits::Coin, DravelUnits::MilliCoin, DravelUnits::MicroCoin}));
    struct Case {
        int nUnit;
        bool fValid;
        QString strName;
        QString strDescription;
        // For a valid unit this is ten to the power of nDecimals (100000 is 10^5), and nDecimals
        // plus nAmountDigits comes to 16. An invalid unit has no digits at all but still reports
        // the coin's factor, not zero.
        qint64 nFactor;
        int nDecimals;
        int nAmountDigits;
    };
    const Case cases[] = {
        {0, true, "LUMR", "Lumoras", 100000000, 8, 8},
        {1, true, "mLUMR", "Milli-Lumoras (1 / 1,000)", 100000, 5, 11},
        {2, true, MICRO_NAME, "Micro-Lumoras(1 / 1,000,000)", 100, 2, 14},
        {3, false, "???", "???", 100000000, 0, 0},
        {-1, false, "???", "???", 100000000, 0, 0},
        {std::numeric_limits<int>::min(), false, "???", "???", 100000000, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nUnit);
        EXPECT_EQ(DravelUnits::valid(c.nUnit), c.fValid);
        EXPECT_EQ(DravelUnits::name(c.nUnit), c.strName);
        EXPECT_EQ(DravelUnits::description(c.nUnit), c.strDescription);
        EXPECT_EQ(DravelUnits::factor(c.nUnit), c.nFactor);
        EXPECT_EQ(DravelUnits::decimals(c.nUnit), c.nDecimals);
        EXPECT_EQ(DravelUnits::amountDigits(c.nUnit), c.nAmountDigits);
    }
    // Pins the constant itself, since the table only compares against it: U+00B5, the micro sign,
    // looks the same but is another character.
    EXPECT_EQ(MICRO_NAME.at(0).unicode(), 0x03BC);
}

TEST(DravelUnits, Format)
{
    constexpr qint64 nMin = std::numeric_limits<qint64>::min();
    constexpr qint64 nMax = std::numeric_limits<qint64>::max();
    struct Case {
        int nUnit;
        qint64 nAmount;
        bool fPlus;
        const char* pszText;
    };
    // Trailing zeros are dropped until two decimals are left: 10 in unit 0 is 0.00000010 and comes
    // out as 0.0000001, while 150000000 stops at 1.50. The plus sign is for amounts above zero
    // only, so 0 with fPlus stays 0.00.
    const Case cases[] = {
        {0, 0, false, "0.00"},
        {0, 150000000, false, "1.50"},
        {0, 123456789, false, "1.23456789"},
        {0, 10, false, "0.0000001"},
        {0, -1, false, "-0.00000001"},
        {0, 5, true, "+0.00000005"},
        {0, 0, true, "0.00"},
        {0, -150000000, true, "-1.50"},
        {1, 100000, false, "1.00"},
        {1, 123, false, "0.00123"},
        {2, 1, false, "0.01"},
        {2, 100, false, "1.00"},
        {2, 123456, false, "1234.56"},
        // The extremes are written exactly; the most negative has no
        // positive counterpart in qint64.
        {0, nMax, false, "92233720368.54775807"},
        {0, nMin, false, "-92233720368.54775808"},
        {1, nMin, false, "-92233720368547.75808"},
        {2, nMin, false, "-92233720368547758.08"},
        {2, nMax, true, "+92233720368547758.07"},
        {3, 100, false, ""},
        {-1, 100, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(DravelUnits::format(c.nUnit, c.nAmount, c.fPlus), QString::fromLatin1(c.pszText));
    }
    // A null QString compares equal to an empty one, so the table row for unit 3 cannot tell them
    // apart; this line requires the null.
    EXPECT_TRUE(DravelUnits::format(3, 100).isNull());
    EXPECT_EQ(DravelUnits::formatWithUnit(2, 100), QStringLiteral("1.00 ") + MICRO_NAME);
    EXPECT_EQ(DravelUnits::formatWithUnit(0, -5, true), QStringLiteral("-0.00000005 LUMR"));
    EXPECT_EQ(DravelUnits::formatWithUnit(3, 100), QStringLiteral(" ???"));
}

TEST(DravelUnits, Parse)
{
    // A value that no accepted row yields, so a refusal that leaves the output alone can be told
    // from one that writes 0.
    constexpr qint64 UNTOUCHED = 4242;
    struct Case {
        int nUnit;
        const char* pszText;
        bool fOk;
        qint64 nOut; // what out holds afterwards
    };
    // The fraction is filled with zeros to the unit's decimals and joined to the whole part before
    // conversion: 1.5 in unit 0 becomes 1 and 50000000, read as 150000000. The joined text may
    // have 18 characters at most, so ten whole digits plus eight decimals pass and eleven do not.
    const Case cases[] = {
        {0, "1.5", true, 150000000},
        {0, "1.", true, 100000000},
        {0, ".5", true, 50000000},
        {0, ".", true, 0},
        {0, "0", true, 0},
        {0, "-1", true, -100000000},
        {0, "+2", true, 200000000},
        {0, "1.12345678", true, 112345678},
        {0, "9999999999", true, 999999999900000000}, // 18 digits once filled
        {0, "9999999999.99999999", true, 999999999999999999},
        {0, "-", true, 0}, // QString::toLongLong takes "-00000000"
        {0, "-999999999", true, -99999999900000000}, // the sign counts too
        {1, "1.5", true, 150000},
        {2, "1.23", true, 123},
        {2, "99999999999999.99", true, 9999999999999999},
        // Refused before the conversion: out is not written.
        {0, "", false, UNTOUCHED},
        {0, "1.123456789", false, UNTOUCHED},   // nine decimals
        {2, "1.234", false, UNTOUCHED},         // three decimals in the micro unit
        {0, "1.2.3", false, UNTOUCHED},         // two periods
        {0, "..", false, UNTOUCHED},
        {0, "99999999999", false, UNTOUCHED},   // 19 digits
        {0, "-9999999999", false, UNTOUCHED},   // 19 characters with the sign
        {3, "1", false, UNTOUCHED},             // invalid unit
        {-1, "1", false, UNTOUCHED},
        // Refused by the conversion: out is 0.
        {0, "1,5", false, 0},
        {0, "abc", false, 0},
        {0, "1e5", false, 0},
        {0, "1.5x", false, 0},
        {0, "--1", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "unit " << c.nUnit << " \"" << c.pszText << "\"");
        qint64 nOut = UNTOUCHED;
        EXPECT_EQ(DravelUnits::parse(c.nUnit, QString::fromLatin1(c.pszText), &nOut), c.fOk);
        EXPECT_EQ(nOut, c.nOut);
        EXPECT_EQ(DravelUnits::parse(c.nUnit, QString::fromLatin1(c.pszText), nullptr), c.fOk);
    }
}

TEST(DravelUnits, FormatThenParseGivesTheAmountBack)
{
    const qint64 amounts[] = {0, 1, -1, 99, 100000, 123456789, -150000000, 999999999999999999, -99999999999999999,
                              std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    for (const DravelUnits::Unit unit : DravelUnits::availableUnits()) {
        for (const qint64 nAmount : amounts) {
            SCOPED_TRACE(testing::Message() << unit << " " << nAmount);
            const QString strText = DravelUnits::format(unit, nAmount);
            qint64 nBack = 0;
            // Only amounts whose digits fit 18 characters read back.
            const qsizetype nDigits = strText.indexOf('.') + DravelUnits::decimals(unit);
            // The period's position counts the whole digits and a minus sign. The largest qint64
            // in unit 0 gives 11 + 8 = 19 and must be refused; -150000000 gives 2 + 8 = 10 and
            // must read back although format dropped its trailing zeros.
            ASSERT_EQ(DravelUnits::parse(unit, strText, &nBack), nDigits <= 18) << strText.toStdString();
            if (nDigits <= 18) {
                EXPECT_EQ(nBack, nAmount);
            }
        }
    }
}

TEST(DravelUnits, ListModel)
{
    DravelUnits model(nullptr);
    AttachModelTester(&model);
    ASSERT_EQ(model.rowCount(), 3);
    // Called through QAbstractItemModel because QAbstractListModel declares its columnCount
    // private.
    EXPECT_EQ(static_cast<const QAbstractItemModel&>(model).columnCount(QModelIndex()), 1);
    EXPECT_EQ(model.rowCount(model.index(0, 0)), 0); // a flat list

    for (int nRow = 0; nRow < 3; ++nRow) {
        const QModelIndex index = model.index(nRow, 0);
        SCOPED_TRACE(nRow);
        // The row number doubles as the unit number, which holds while the units are listed in
        // order from 0.
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), DravelUnits::name(nRow));
        EXPECT_EQ(index.data(Qt::EditRole).toString(), DravelUnits::name(nRow));
        EXPECT_EQ(index.data(Qt::ToolTipRole).toString(), DravelUnits::description(nRow));
        const QVariant unit = index.data(Qt::UserRole);
        // The type is checked as well because toInt would also convert a text such as "1".
        EXPECT_EQ(unit.metaType().id(), QMetaType::Int);
        EXPECT_EQ(unit.toInt(), nRow);
    }
    // The loop compares the model with the static functions, so both could be wrong together;
    // these literals fix one row independently.
    const QModelIndex milli = model.index(1, 0);
    EXPECT_EQ(milli.data(Qt::DisplayRole).toString(), QStringLiteral("mLUMR"));
    EXPECT_EQ(milli.data(Qt::ToolTipRole).toString(), QStringLiteral("Milli-Lumoras (1 / 1,000)"));
    EXPECT_EQ(milli.data(Qt::UserRole).toInt(), 1);

    // The braces turn the enumerators into int, so that the list has a single element type beside
    // Qt::UserRole + 1.
    for (const int nRole : {int{Qt::DecorationRole}, int{Qt::StatusTipRole}, int{Qt::FontRole}, Qt::UserRole + 1})
        EXPECT_FALSE(milli.data(nRole).isValid()) << nRole;
    EXPECT_FALSE(model.index(3, 0).isValid());
    EXPECT_FALSE(model.data(QModelIndex(), Qt::DisplayRole).isValid());
}

} // namespace
