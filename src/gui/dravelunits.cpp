/*
 * Converts between signed 64-bit counts of base units and decimal text in one of three units, and
 * serves those units as a flat list model. For a valid id, factor is ten to the power of decimals.
 * format divides by that factor, while parse reaches the same scale by padding the fraction with
 * zeros, so no floating point is involved either way. The model's rows come from a list fixed at
 * construction.
 */
#include "gui/dravelunits.h"

#include <QStringList>

DravelUnits::DravelUnits(QObject* parent) : QAbstractListModel(parent), unitlist(availableUnits()) {}

QList<DravelUnits::Unit> DravelUnits::availableUnits()
{
    return {Coin, MilliCoin, MicroCoin};
}

bool DravelUnits::valid(int unit)
{
    // The cast lets one comparison check both ends: -1 becomes a huge unsigned number and fails
    // just as 3 does.
    return static_cast<unsigned int>(unit) <= MicroCoin;
}

QString DravelUnits::name(int unit)
{
    switch (unit) {
    case Coin: return QStringLiteral("LUMR");
    case MilliCoin: return QStringLiteral("mLUMR");
    case MicroCoin: return QStringLiteral("\u03BCLUMR");
    default: return QStringLiteral("???");
    }
}

QString DravelUnits::description(int unit)
{
    switch (unit) {
    case Coin: return QStringLiteral("Lumoras");
    case MilliCoin: return QStringLiteral("Milli-Lumoras (1 / 1,000)");
    case MicroCoin: return QStringLiteral("Micro-Lumoras(1 / 1,000,000)");
    default: return QStringLiteral("???");
    }
}

qint64 DravelUnits::factor(int unit)
{
    switch (unit) {
    case MilliCoin: return 100000;
    case MicroCoin: return 100;
    default: return 100000000; // the coin, and every invalid id
    }
}

int DravelUnits::amountDigits(int unit)
{
    // Gives 8, 11 and 14 digits; with the 8, 5 and 2 decimals the sum is 16 in each unit.
    return valid(unit) ? 8 + 3 * unit : 0;
}

int DravelUnits::decimals(int unit)
{
    return valid(unit) ? 8 - 3 * unit : 0;
}

QString DravelUnits::format(int unit, qint64 amount, bool fPlus)
{
    if (!valid(unit))
        return QString();
    // The magnitude in unsigned arithmetic: exact for the most negative
    // amount too.
    const quint64 nMagnitude = amount < 0 ? 0 - static_cast<quint64>(amount) : static_cast<quint64>(amount);
    const quint64 nFactor = static_cast<quint64>(factor(unit));
    const int nDecimals = decimals(unit);
    QString strWhole = QString::number(nMagnitude / nFactor);
    // The padding restores zeros the number lost: 5 base units in Coin leave the remainder "5",
    // which must become "00000005" or it would read as half a coin.
    QString strFraction = QString::number(nMagnitude % nFactor).rightJustified(nDecimals, QLatin1Char('0'));

    // Trailing zeros go, but never the first two fraction digits.
    qsizetype nKeep = strFraction.size();
    // 150000000 in Coin has the fraction "50000000", which is cut to "50" and gives "1.50".
    while (nKeep > 2 && strFraction.at(nKeep - 1) == QLatin1Char('0'))
        --nKeep;
    strFraction.truncate(nKeep);

    // The sign is added as text because the whole part may be 0, which has no sign of its own: -5
    // in MicroCoin is "-0.05".
    if (amount < 0)
        strWhole.prepend(QLatin1Char('-'));
    else if (fPlus && amount > 0)
        strWhole.prepend(QLatin1Char('+'));
    return strWhole + QLatin1Char('.') + strFraction;
}

QString DravelUnits::formatWithUnit(int unit, qint64 amount, bool fPlus)
{
    return format(unit, amount, fPlus) + QLatin1Char(' ') + name(unit);
}

bool DravelUnits::parse(int unit, const QString& text, qint64* pOut)
{
    if (!valid(unit) || text.isEmpty())
        return false;
    const int nDecimals = decimals(unit);
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 2)
        return false;
    const QString strWhole = parts.at(0);
    const QString strFraction = parts.size() > 1 ? parts.at(1) : QString();
    if (strFraction.size() > nDecimals)
        return false;
    // Filling the fraction and dropping the point multiplies by the factor exactly: "1.5" in
    // MilliCoin becomes "1" + "50000", or 150000. The length check above keeps the fraction from
    // exceeding the unit's decimals.
    const QString strJoined = strWhole + strFraction.leftJustified(nDecimals, QLatin1Char('0'));
    // Any 18-digit number fits in a qint64, so the conversion below cannot overflow. A sign counts
    // as one of the characters.
    if (strJoined.size() > 18)
        return false;
    bool fOk = false;
    const qint64 nValue = strJoined.toLongLong(&fOk);
    if (pOut != nullptr)
        *pOut = nValue;
    return fOk;
}

int DravelUnits::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(unitlist.size());
}

QVariant DravelUnits::data(const QModelIndex& index, int role) const
{
    const int nRow = index.row();
    if (!index.isValid() || nRow < 0 || nRow >= unitlist.size())
        return QVariant();
    const Unit unit = unitlist.at(nRow);
    switch (role) {
    case Qt::EditRole:
    case Qt::DisplayRole: return name(unit);
    case Qt::ToolTipRole: return description(unit);
    case Qt::UserRole: return static_cast<int>(unit);
    default: return QVariant();
    }
}
