/*
 * Converts stored variants to bools, integers and strings by looking at the variant's type or at
 * the conversion's own success flag.
 */
#include "gui/settingsvalue.h"

#include <QMetaType>
#include <QVariant>

#include <limits>

bool SettingBool(const QSettings& settings, const QString& strKey, bool fDefault)
{
    if (!settings.contains(strKey))
        return fDefault;
    const QVariant value = settings.value(strKey);
    switch (value.metaType().id()) {
    case QMetaType::Bool: return value.toBool();
    // QVariant's own conversion takes nearly any text as true, "no" included. The comparison here
    // is exact, so "no" and also "True" read false.
    case QMetaType::QString: {
        const QString str = value.toString();
        return str == QLatin1String("true") || str == QLatin1String("1");
    }
    default: {
        bool fOk = false;
        const qlonglong n = value.toLongLong(&fOk);
        return fOk && n != 0;
    }
    }
}

qint64 SettingInt64(const QSettings& settings, const QString& strKey, qint64 nDefault)
{
    if (!settings.contains(strKey))
        return nDefault;
    bool fOk = false;
    const qint64 n = settings.value(strKey).toLongLong(&fOk);
    return fOk ? n : 0;
}

int SettingInt(const QSettings& settings, const QString& strKey, int nDefault)
{
    const qint64 n = SettingInt64(settings, strKey, nDefault);
    // A plain cast could wrap: 4294967297 would become 1, but reads as 0 here.
    return n >= std::numeric_limits<int>::min() && n <= std::numeric_limits<int>::max() ? static_cast<int>(n) : 0;
}

QString SettingString(const QSettings& settings, const QString& strKey, const QString& strDefault)
{
    if (!settings.contains(strKey))
        return strDefault;
    const QVariant value = settings.value(strKey);
    // QVariant turns a list of one string into that string, so lists are refused before the
    // conversion.
    if (value.metaType().id() == QMetaType::QStringList)
        return QString();
    return value.toString();
}

bool SyncSettings(QSettings& settings)
{
    settings.sync();
    // QSettings keeps the first error it met, so an earlier failure also gives false.
    return settings.status() == QSettings::NoError;
}
