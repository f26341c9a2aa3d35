// A combo box whose value is the data of its current item in one role
// (Qt::UserRole unless changed), so that a data mapper can bind it to a
// model row by value rather than by position. GUI thread.
#ifndef LUMORA_GUI_QVALUECOMBOBOX_H
#define LUMORA_GUI_QVALUECOMBOBOX_H

#include <QComboBox>
#include <QVariant>

class QValueComboBox : public QComboBox
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit QValueComboBox(QWidget* parent = nullptr);

    // The current item's data in the role; invalid without a current item.
    QVariant value() const;
    // Makes current the first item whose data in the role equals value
    // exactly; without such an item the box has no current item (index -1).
    void setValue(const QVariant& value);
    void setRole(int role);

Q_SIGNALS:
    // On every change of the current item.
    void valueChanged();

private Q_SLOTS:
    void handleSelectionChanged(int idx);

private:
    int role = Qt::UserRole;
};

#endif // LUMORA_GUI_QVALUECOMBOBOX_H
