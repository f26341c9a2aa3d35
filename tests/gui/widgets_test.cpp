// The input widgets driven through QTest input: the address validator and
// address fields, the amount field, the validated line edit and the value
// combo box.
#include "gui/draveladdressvalidator.h"
#include "gui/dravelamountfield.h"
#include "gui/dravelunits.h"
#include "gui/guiutil.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/qvaluecombobox.h"

#include "gui_test_util.h"

#include <QApplication>
#include <QClipboard>
#include <QDoubleSpinBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The address is 34 characters long, one short of the field's limit of 35, so a pasted copy with
// one extra blank or invisible character still fits whole before the validator strips it.
const QString ADDRESS = QStringLiteral("LKmWzNCaG6kTuRQAEhPTD4RH5CCmrDzJGf");
// The name is spelled in UTF-8 bytes, so it does not depend on the source encoding. The second hex
// escape ends at L because L is not a hex digit; a letter from A to F there would be read as part
// of the escape.
const QString MICRO_NAME = QString::fromUtf8("\xCE\xBCLUMR");

// Delivers the event straight to the widget's handlers before returning. Real focus does not move,
// so the tests need no active window and can repeat the call on the same widget.
void SendFocusIn(QWidget* widget)
{
    QFocusEvent event(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(widget, &event);
}

// Counts the style changes a widget goes through.
class StyleChangeCounter : public QObject
{
public:
    // The filter makes the counter see the widget's events before the widget does. Qt drops the
    // filter when the counter is destroyed.
    explicit StyleChangeCounter(QWidget* widget) { widget->installEventFilter(this); }
    int nChanges = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::StyleChange)
            ++nChanges;
        // Returning false passes the event on, so counting does not alter how the widget restyles
        // itself.
        return false;
    }
};

TEST(DravelAddressValidator, CorrectsAndClassifies)
{
    const DravelAddressValidator validator(nullptr);
    struct Case {
        QString strInput;
        QString strCorrected;
        QValidator::State state;
    };
    // The first three rows put removable characters before, inside and after the address. Empty
    // results are Intermediate rather than Invalid, since a field must be able to become empty.
    // The long row holds the 58 accepted characters; the rows after it hold the four look-alikes
    // left out, a symbol, and a letter outside ASCII, which a plain is-it-a-letter check would let
    // through.
    const Case cases[] = {
        {" " + ADDRESS + "\n", ADDRESS, QValidator::Acceptable},
        {"\t" + ADDRESS.left(5) + QChar(0x200B) + ADDRESS.mid(5) + QChar(0xFEFF), ADDRESS, QValidator::Acceptable},
        {ADDRESS.left(3) + QChar(0x00A0) + ADDRESS.mid(3) + QChar(0x2003) + "\r", ADDRESS, QValidator::Acceptable},
        {"", "", QValidator::Intermediate},
        {" \n\t", "", QValidator::Intermediate},
        {"123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz", "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz", QValidator::Acceptable},
        {"0", "0", QValidator::Invalid},
        {"O", "O", QValidator::Invalid},
        {"I", "I", QValidator::Invalid},
        {"l", "l", QValidator::Invalid},
        {"abc+", "abc+", QValidator::Invalid},
        {QString::fromUtf8("abc\xC3\xA9"), QString::fromUtf8("abc\xC3\xA9"), QValidator::Invalid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strInput.toStdString());
        // validate() rewrites its argument in place, so it gets a copy and the table row stays
        // usable for the comparison.
        QString strInput = c.strInput;
        // The position lies past the end of the shorter inputs and inside the longer ones;
        // validate() must leave it as it was in both cases, even when it removes characters.
        int nPos = 7;
        EXPECT_EQ(validator.validate(strInput, nPos), c.state);
        EXPECT_EQ(strInput, c.strCorrected);
        EXPECT_EQ(nPos, 7);
    }
}

TEST(DravelAddressValidator, AddressFieldTakesPastesAndRefusesForeignKeys)
{
    QWidget parent;
    QLineEdit* edit = new QLineEdit(&parent);
    GUIUtil::setupAddressWidget(edit, &parent);
    EXPECT_EQ(edit->maxLength(), 35);
    const DravelAddressValidator* validator = qobject_cast<const DravelAddressValidator*>(edit->validator());
    ASSERT_NE(validator, nullptr);
    // The validator belongs to the parent widget passed to the setup call, not to the line edit,
    // so it lives as long as that parent.
    EXPECT_EQ(validator->parent(), &parent);
    EXPECT_EQ(edit->font().family(), QStringLiteral("Monospace"));
    EXPECT_EQ(edit->font().styleHint(), QFont::TypeWriter);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    // A pasted address loses its blanks, line feeds and invisible characters.
    for (const QString& strPasted : {" " + ADDRESS + "\n", ADDRESS.left(10) + QChar(0x200B) + ADDRESS.mid(10),
                                     QChar(0xFEFF) + ADDRESS, "\t" + ADDRESS}) {
        // Old text would count towards the length limit and mix with the paste, so each round
        // starts empty. The first string has 36 characters; cutting it to 35 costs the trailing
        // line feed, not a character of the address.
        edit->clear();
        QApplication::clipboard()->setText(strPasted);
        edit->paste();
        EXPECT_EQ(edit->text(), ADDRESS);
        EXPECT_TRUE(edit->hasAcceptableInput());
    }

    // Characters outside the alphabet are refused as they are typed.
    edit->clear();
    // One accepted character goes in first, so a refused key shows as unchanged text. The blank
    // takes another path than the rest: the validator strips it instead of calling the input
    // invalid, with the same visible result.
    QTest::keyClicks(edit, QStringLiteral("1"));
    for (const char* pszKey : {"0", "O", "I", "l", " ", "+"})
        QTest::keyClicks(edit, QString::fromLatin1(pszKey));
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    // Deleting the last character works because empty text is Intermediate; a line edit rejects a
    // change that its validator calls Invalid.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QString());
    QString strText = edit->text();
    int nPos = 0;
    EXPECT_EQ(validator->validate(strText, nPos), QValidator::Intermediate);
}

class AmountFieldTest : public ::testing::Test
{
protected:
    // The inner widgets are found by type, as the field's children. A failed ASSERT here keeps the
    // test body from running, so the tests can use both pointers without checking them.
    void SetUp() override
    {
        field = std::make_unique<DravelAmountField>();
        box = field->findChild<QDoubleSpinBox*>();
        combo = field->findChild<QValueComboBox*>();
        ASSERT_NE(box, nullptr);
        ASSERT_NE(combo, nullptr);
        field->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(field.get()));
    }

    std::unique_ptr<DravelAmountField> field;
    // Both pointers are borrowed: the widgets are children of the field and are destroyed with it.
    QDoubleSpinBox* box = nullptr;
    QValueComboBox* combo = nullptr;
};

TEST_F(AmountFieldTest, StartsEmptyInTheCoinUnit)
{
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText(), QStringLiteral("LUMR"));
    EXPECT_EQ(combo->toolTip(), QStringLiteral("Lumoras"));
    EXPECT_EQ(combo->itemData(2, Qt::ToolTipRole).toString(), QStringLiteral("Micro-Lumoras(1 / 1,000,000)"));
    EXPECT_EQ(combo->value(), QVariant(DravelUnits::Coin));
    // The text is null, not merely empty, which is how the field reports that it holds no amount.
    EXPECT_TRUE(field->text().isNull());
    // Starting from true proves that value() writes the flag. The flag matters because the
    // returned 0 alone cannot tell an empty box from an amount of zero.
    bool fOk = true;
    EXPECT_EQ(field->value(&fOk), 0);
    EXPECT_FALSE(fOk);
    // The C locale fixes the period as decimal separator whatever the user's system locale is.
    EXPECT_EQ(box->locale(), QLocale::c());
    EXPECT_EQ(box->maximumWidth(), 170);
    EXPECT_EQ(box->decimals(), 8);
    EXPECT_EQ(field->focusProxy(), box);
    EXPECT_EQ(field->setupTabChain(combo), box);
    // Qt's item delegates and data mappers read and write a widget through its user property, so
    // it has to be the amount.
    EXPECT_EQ(QByteArray(field->metaObject()->userProperty().name()), QByteArrayLiteral("value"));
}

TEST_F(AmountFieldTest, TypedCommaBecomesThePeriod)
{
    QSignalSpy changed(field.get(), &DravelAmountField::textChanged);
    QTest::keyClicks(box, QStringLiteral("1,5"));
    EXPECT_EQ(field->text(), QStringLiteral("1.5"));
    // With eight decimals, 1.5 coins are 1.5 x 100,000,000 = 150,000,000 base units.
    EXPECT_EQ(field->value(), 150000000);
    EXPECT_GT(changed.count(), 0);
}

TEST_F(AmountFieldTest, UnitChangeConvertsTheShownAmount)
{
    field->setValue(150000000);
    EXPECT_EQ(field->text(), QStringLiteral("1.50000000"));

    QSignalSpy changed(field.get(), &DravelAmountField::textChanged);
    // This change goes through the combo box, as a user would make it; the next one goes through
    // setDisplayUnit(). Both must rewrite the text and keep the amount: 150,000,000 is 1500.00000
    // with five decimals and 1500000.00 with two.
    combo->setCurrentIndex(1);
    EXPECT_EQ(combo->value(), QVariant(DravelUnits::MilliCoin));
    EXPECT_EQ(combo->toolTip(), QStringLiteral("Milli-Lumoras (1 / 1,000)"));
    EXPECT_EQ(field->text(), QStringLiteral("1500.00000"));
    EXPECT_EQ(field->value(), 150000000);

    field->setDisplayUnit(DravelUnits::MicroCoin);
    EXPECT_EQ(combo->currentText(), MICRO_NAME);
    EXPECT_EQ(field->text(), QStringLiteral("1500000.00"));
    EXPECT_EQ(field->value(), 150000000);

    // The unit already selected changes nothing.
    changed.clear();
    field->setDisplayUnit(DravelUnits::MicroCoin);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(field->text(), QStringLiteral("1500000.00"));

    // Clearing also resets the unit, here from micro back to coin.
    field->clear();
    EXPECT_TRUE(field->text().isNull());
    EXPECT_EQ(combo->value(), QVariant(DravelUnits::Coin));
}

TEST_F(AmountFieldTest, EmptyBoxStaysEmptyAcrossUnitChanges)
{
    // The field starts in unit 0, so this order makes each step a real change of unit.
    for (const int nUnit : {1, 2, 0}) {
        field->setDisplayUnit(nUnit);
        EXPECT_TRUE(field->text().isNull()) << nUnit;
        EXPECT_EQ(field->value(), 0);
    }
}

TEST_F(AmountFieldTest, LimitsAndStepPerUnit)
{
    struct Case {
        int nUnit;
        int nDecimals;
        const char* pszLongest; // the longest whole part it takes
        const char* pszOneUnit;
        qint64 nOneUnitUp;      // one unit and one arrow step
    };
    // Whole digits and decimals add up to 16 in both rows (8 + 8 and 11 + 5), and so does the
    // micro unit below (14 + 2). One unit plus the 0.001 step is 1.001, which gives 100,100,000
    // with eight decimals and 100,100 with five.
    const Case cases[] = {
        {0, 8, "12345678", "1", 100100000},
        {1, 5, "12345678901", "1", 100100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nUnit);
        field->setDisplayUnit(c.nUnit);
        EXPECT_EQ(box->decimals(), c.nDecimals);
        EXPECT_DOUBLE_EQ(box->singleStep(), 0.001);
        EXPECT_EQ(box->minimum(), 0.0);

        // One more integer digit than the unit takes is refused, as is a sign.
        box->clear();
        QTest::keyClicks(box, QString::fromLatin1(c.pszLongest) + QStringLiteral("9"));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.pszLongest));
        // No negative amount: a sign may stand alone, no digit follows it.
        box->clear();
        QTest::keyClicks(box, QStringLiteral("-1"));
        EXPECT_EQ(field->text(), QStringLiteral("-"));
        EXPECT_EQ(field->value(), 0);

        field->setText(QString::fromLatin1(c.pszOneUnit));
        QTest::keyClick(box, Qt::Key_Up);
        EXPECT_EQ(field->value(), c.nOneUnitUp);
    }
    // The micro unit takes 14 integer digits; 0.001 is below its precision.
    field->setDisplayUnit(DravelUnits::MicroCoin);
    EXPECT_EQ(box->decimals(), 2);
    box->clear();
    QTest::keyClicks(box, QStringLiteral("123456789012349"));
    EXPECT_EQ(field->text(), QStringLiteral("12345678901234"));

    // A value beyond the maximum is held at the maximum.
    field->setDisplayUnit(DravelUnits::Coin);
    // This is 10,000,000,000 coins, far above the largest amount that eight whole digits and eight
    // decimals can show.
    field->setValue(1000000000000000000);
    EXPECT_EQ(field->text(), QStringLiteral("99999999.99999999"));
    EXPECT_EQ(field->value(), 9999999999999999);
}

TEST_F(AmountFieldTest, ValidateMarksAndFocusClears)
{
    EXPECT_FALSE(field->validate()); // empty
    EXPECT_EQ(box->styleSheet(), QStringLiteral("background:#FF8080"));
    SendFocusIn(box);
    EXPECT_EQ(box->styleSheet(), QString());

    // Zero is a readable amount, yet it fails validation just as an empty box does.
    field->setValue(0);
    EXPECT_FALSE(field->validate());
    EXPECT_EQ(box->styleSheet(), QStringLiteral("background:#FF8080"));
    field->setDisplayUnit(DravelUnits::MilliCoin); // a unit change marks it valid
    EXPECT_EQ(box->styleSheet(), QString());

    // The field is still in the milli unit, where 1 is 0.00001, the last of its five decimals, so
    // the smallest positive amount passes.
    field->setValue(1);
    EXPECT_TRUE(field->validate());
    EXPECT_EQ(box->styleSheet(), QString());
    field->setValid(false);
    EXPECT_EQ(box->styleSheet(), QStringLiteral("background:#FF8080"));
    field->setValid(true);
    EXPECT_EQ(box->styleSheet(), QString());
}

TEST(QValidatedLineEdit, InvalidUntilEditedFocusedOrCleared)
{
    QValidatedLineEdit edit;
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    EXPECT_EQ(edit.styleSheet(), QString());

    // Declared after the edit, the counter is destroyed first and does not outlive the widget it
    // watches.
    StyleChangeCounter counter(&edit);
    edit.setValid(false);
    EXPECT_EQ(edit.styleSheet(), QStringLiteral("background:#FF8080"));
    // One restyling may send several events, so the count is saved and compared later instead of
    // being checked against a fixed number.
    const int nChanges = counter.nChanges;
    EXPECT_GT(nChanges, 0);
    edit.setValid(false); // the same state again changes nothing
    EXPECT_EQ(counter.nChanges, nChanges);
    EXPECT_EQ(edit.styleSheet(), QStringLiteral("background:#FF8080"));

    QTest::keyClicks(&edit, QStringLiteral("a"));
    EXPECT_EQ(edit.styleSheet(), QString());

    // The preceding step made the edit valid again, so it is marked invalid anew before the next
    // way of clearing the mark is tried.
    edit.setValid(false);
    SendFocusIn(&edit);
    EXPECT_EQ(edit.styleSheet(), QString());

    edit.setValid(false);
    edit.clear();
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(edit.styleSheet(), QString());

    // Valid again: marking it valid changes nothing.
    const int nBefore = counter.nChanges;
    edit.setValid(true);
    EXPECT_EQ(counter.nChanges, nBefore);
}

TEST(QValueComboBox, ValueIsTheDataOfTheCurrentItem)
{
    QValueComboBox combo;
    // A combo box does not take ownership of a model set on it; making the combo the model's
    // parent ties their lifetimes. Setting the model also selects the first row.
    combo.setModel(new DravelUnits(&combo));
    EXPECT_EQ(QByteArray(combo.metaObject()->userProperty().name()), QByteArrayLiteral("value"));
    EXPECT_EQ(combo.currentIndex(), 0);
    EXPECT_EQ(combo.value(), QVariant(0));

    QSignalSpy changed(&combo, &QValueComboBox::valueChanged);
    combo.setValue(2);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(combo.value(), QVariant(2));
    EXPECT_EQ(changed.count(), 1);

    // No match: no current item, and no value.
    combo.setValue(7);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_FALSE(combo.value().isValid());
    EXPECT_EQ(changed.count(), 2);

    // Another role.
    combo.setRole(Qt::DisplayRole);
    combo.setValue(QStringLiteral("mLUMR"));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(combo.value(), QVariant(QStringLiteral("mLUMR")));
    // Row 1 is selected at this point, so the -1 shows that a failed search drops the old
    // selection.
    combo.setValue(QStringLiteral("mlumr")); // case-sensitive
    EXPECT_EQ(combo.currentIndex(), -1);
}

} // namespace
