/*
 * Keeps a number box (amount) and a unit selector (unit) in step around one amount in base units.
 * Reading parses the box's text in currentUnit and writing formats into it. A change of the
 * selector runs unitChanged, which carries the amount over to the new unit.
 */
#include "gui/dravelamountfield.h"

#include "gui/dravelunits.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/qvaluecombobox.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLocale>

#include <cmath>

DravelAmountField::DravelAmountField(QWidget* parent) : QWidget(parent)
{
    amount = new QDoubleSpinBox(this);
    amount->setLocale(QLocale::c());
    amount->setMaximumWidth(170);
    amount->setSingleStep(0.001);
    amount->installEventFilter(this);

    unit = new QValueComboBox(this);
    unit->setModel(new DravelUnits(this));

    QHBoxLayout* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(amount);
    layout->addWidget(unit);
    layout->addStretch(1);

    setFocusPolicy(Qt::TabFocus);
    setFocusProxy(amount);

    connect(amount, &QDoubleSpinBox::textChanged, this, &DravelAmountField::textChanged);
    connect(unit, &QComboBox::currentIndexChanged, this, &DravelAmountField::unitChanged);
    // The selector got its model before the connection was made, so this first call sets
    // currentUnit, the decimals and the maximum by hand.
    unitChanged(unit->currentIndex());
}

void DravelAmountField::setText(const QString& text)
{
    if (text.isEmpty())
        amount->clear();
    else
        amount->setValue(text.toDouble());
}

QString DravelAmountField::text() const
{
    if (amount->text().isEmpty())
        return QString();
    return amount->text();
}

void DravelAmountField::clear()
{
    amount->clear();
    unit->setCurrentIndex(0);
}

bool DravelAmountField::validate()
{
    // Both tests are needed: "0.00" parses but is no payment, and an emptied box fails to parse
    // whatever number it still holds.
    const bool fValid = amount->value() != 0.0 && DravelUnits::parse(currentUnit, text(), nullptr);
    setValid(fValid);
    return fValid;
}

void DravelAmountField::setValid(bool valid)
{
    amount->setStyleSheet(valid ? QString() : QString::fromLatin1(STYLE_INVALID));
}

qint64 DravelAmountField::value(bool* pOk) const
{
    qint64 nValue = 0;
    const bool fOk = DravelUnits::parse(currentUnit, text(), &nValue);
    if (!fOk)
        nValue = 0;
    if (pOk != nullptr)
        *pOk = fOk;
    return nValue;
}

void DravelAmountField::setValue(qint64 value)
{
    setText(DravelUnits::format(currentUnit, value));
}

void DravelAmountField::setDisplayUnit(int newUnit)
{
    unit->setValue(newUnit);
}

QWidget* DravelAmountField::setupTabChain(QWidget* prev)
{
    QWidget::setTabOrder(prev, amount);
    return amount;
}

bool DravelAmountField::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        setValid(true);
    } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const QKeyEvent* keyEvent = static_cast<const QKeyEvent*>(event);
        if (keyEvent->key() == Qt::Key_Comma) {
            // The replacement passes through this filter again, but as the period key, so it is
            // not replaced a second time. The release is changed like the press so that the two
            // match.
            QKeyEvent periodKeyEvent(event->type(), Qt::Key_Period, keyEvent->modifiers(), QStringLiteral("."),
                                     keyEvent->isAutoRepeat(), keyEvent->count());
            QApplication::sendEvent(object, &periodKeyEvent);
            return true;
        }
    }
    return QWidget::eventFilter(object, event);
}

void DravelAmountField::unitChanged(int idx)
{
    unit->setToolTip(unit->itemData(idx, Qt::ToolTipRole).toString());
    const int newUnit = unit->itemData(idx, Qt::UserRole).toInt();

    // Read the text in the old unit before the new decimals cut it.
    bool fValid = false;
    const qint64 nCurrentValue = value(&fValid);
    currentUnit = newUnit;

    amount->setDecimals(DravelUnits::decimals(newUnit));
    // The largest number that fits the digits: 3 before the point and 2 after it would give 1000 -
    // 0.01 = 999.99.
    amount->setMaximum(std::pow(10.0, DravelUnits::amountDigits(newUnit)) -
                       std::pow(10.0, -DravelUnits::decimals(newUnit)));

    // For example, 1.5 coins was read as 150000000 base units and is now written in the new unit;
    // text that did not parse is cleared, not reread in that unit.
    if (fValid)
        setValue(nCurrentValue);
    else
        setText(QString());
    setValid(true);
}
