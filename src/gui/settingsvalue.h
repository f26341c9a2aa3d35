// Typed reads of the desktop settings store (QSettings under the identity
// the entry sets). The store is a text file anyone may edit, so every read
// converts explicitly: a value of the wrong type reads as 0, false or empty;
// the default applies only when the key is absent. GUI thread.
#ifndef LUMORA_GUI_SETTINGSVALUE_H
#define LUMORA_GUI_SETTINGSVALUE_H

#include <QSettings>
#include <QString>

// A bool, or the text "true" or "1", reads true; "false", "0" and every
// other value false.
bool SettingBool(const QSettings& settings, const QString& strKey, bool fDefault);
// A number, or text that is a whole base-10 number in range.
int SettingInt(const QSettings& settings, const QString& strKey, int nDefault);
qint64 SettingInt64(const QSettings& settings, const QString& strKey, qint64 nDefault);
// Text, or a number as text; a list reads empty.
QString SettingString(const QSettings& settings, const QString& strKey, const QString& strDefault = QString());

// Writes the pending changes of settings to its store: true when the store
// holds them.
bool SyncSettings(QSettings& settings);

#endif // LUMORA_GUI_SETTINGSVALUE_H
