// The amount input: a number box and a unit selector. It reads and writes
// amounts in base units, shown in the selected display unit. A comma typed
// into the box becomes the decimal point. GUI thread.
#ifndef LUMORA_GUI_DRAVELAMOUNTFIELD_H
#define LUMORA_GUI_DRAVELAMOUNTFIELD_H

#include <QWidget>

class QDoubleSpinBox;
class QValueComboBox;

class DravelAmountField : public QWidget
{
    Q_OBJECT
    // Base units; what a data mapper binds.
    Q_PROPERTY(qint64 value READ value WRITE setValue NOTIFY textChanged USER true)

public:
    explicit DravelAmountField(QWidget* parent = nullptr);

    // The amount of the box's text in the current unit; 0 when the text does
    // not parse (an empty box included). *pOk receives whether it parsed.
    qint64 value(bool* pOk = nullptr) const;
    // Shows amount in the current unit.
    void setValue(qint64 amount);

    // An empty text clears the box; any other is read as a number.
    void setText(const QString& text);
    // The box's text; a null string when it is empty.
    QString text() const;

    // Clears the box and selects the coin unit.
    void clear();
    // Valid when the box holds a non-zero number whose text parses in the
    // current unit; marks the field accordingly.
    bool validate();
    // Applies the valid or the invalid style to the box.
    void setValid(bool valid);

    // Selects the unit by id; the shown amount is converted.
    void setDisplayUnit(int unit);

    // Puts the box after prev in the tab order; returns the box, for the
    // form to continue its chain from.
    QWidget* setupTabChain(QWidget* prev);

Q_SIGNALS:
    // Whenever the box's text changes.
    void textChanged();

protected:
    // On the box: focus marks the field valid; the comma key becomes the
    // period key.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void unitChanged(int idx);

private:
    QDoubleSpinBox* amount; // child
    QValueComboBox* unit;   // child
    int currentUnit = -1;
};

#endif // LUMORA_GUI_DRAVELAMOUNTFIELD_H
