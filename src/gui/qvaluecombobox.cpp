/*
 * Translates between the box's current index and the item data in one role, and turns index
 * changes into valueChanged.
 */
#include "gui/qvaluecombobox.h"

QValueComboBox::QValueComboBox(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::currentIndexChanged, this, &QValueComboBox::handleSelectionChanged);
}

QVariant QValueComboBox::value() const
{
    const int idx = currentIndex();
    return idx < 0 ? QVariant() : itemData(idx, role);
}

void QValueComboBox::setValue(const QVariant& valueIn)
{
    setCurrentIndex(findData(valueIn, role));
}

void QValueComboBox::setRole(int roleIn)
{
    // Emits no valueChanged although value() may now differ, so set the role first.
    role = roleIn;
}

void QValueComboBox::handleSelectionChanged(int)
{
    Q_EMIT valueChanged();
}
