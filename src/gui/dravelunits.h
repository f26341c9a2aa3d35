// The display units of amounts: the coin, the milli-coin and the micro-coin.
// Every amount of the desktop is a signed 64-bit count of base units; pages
// show and read it in the user's unit through these functions, never through
// the locale ("." is the only decimal separator, no group separators, ASCII
// digits).
//
// The static functions are pure and may be called from any thread. A
// DravelUnits object is the list model of the units that unit selectors show
// (one row per unit: the name as display and edit text, the description as
// tooltip, the unit id in Qt::UserRole); it lives on the GUI thread and is
// owned by its Qt parent.
#ifndef LUMORA_GUI_DRAVELUNITS_H
#define LUMORA_GUI_DRAVELUNITS_H

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>

class DravelUnits : public QAbstractListModel
{
    Q_OBJECT

public:
    // The unit ids. Any other id is invalid: its name and description are
    // "???", its factor the coin's, its decimals and amount digits 0.
    enum Unit {
        Coin = 0,      // "LUMR", 8 decimals
        MilliCoin = 1, // "mLUMR", 5 decimals
        MicroCoin = 2, // "μLUMR", 2 decimals
    };

    // The model of availableUnits(), in that order.
    explicit DravelUnits(QObject* parent);

    // Coin, MilliCoin, MicroCoin.
    static QList<Unit> availableUnits();
    // True for the ids 0, 1 and 2.
    static bool valid(int unit);
    static QString name(int unit);
    static QString description(int unit);
    // Base units per unit.
    static qint64 factor(int unit);
    // Integer digits an amount input accepts in the unit: 8 + 3 * id.
    static int amountDigits(int unit);
    // Fraction digits of the unit: 8 - 3 * id.
    static int decimals(int unit);

    // The amount in the unit, without the unit's name: the whole part, ".",
    // and the fraction with trailing zeros removed beyond the second digit;
    // "-" before a negative amount, "+" before a positive one with fPlus.
    // Exact for every qint64. A null string for an invalid unit.
    static QString format(int unit, qint64 amount, bool fPlus = false);
    // format, " " and the unit's name (" ???" for an invalid unit).
    static QString formatWithUnit(int unit, qint64 amount, bool fPlus = false);
    // Whether text is an amount in the unit: a whole part, at most one ".",
    // at most decimals(unit) fraction digits, at most 18 characters once the
    // fraction is filled with zeros, and QString::toLongLong accepting the
    // result (an optional sign included). No range check: callers check.
    // *pOut (when not null) receives the conversion's value, 0 when it
    // failed; it is not written when the text fails before the conversion.
    static bool parse(int unit, const QString& text, qint64* pOut);

    // One row per unit; no rows below a valid parent (a flat list).
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole and Qt::EditRole: the name; Qt::ToolTipRole: the
    // description; Qt::UserRole: the unit id as int. Invalid otherwise.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    const QList<Unit> unitlist;
};

#endif // LUMORA_GUI_DRAVELUNITS_H
