// Coin URIs: "lumora:" (or "lumora://"), an address of the running network
// as the path, and optional query items: "label", "amount" in whole coins
// (at most 8 decimals, "." as separator), and "req-" before a name the
// receiver must understand. They reach the window dropped or pasted from
// anywhere, so any text is acceptable input. QtCore only.
#ifndef LUMORA_GUI_COINURI_H
#define LUMORA_GUI_COINURI_H

#include "gui/sendcoinsrecipient.h"

#include <QString>
#include <QUrl>

namespace GUIUtil {

// True when uri is a coin URI: the scheme "lumora" (case-sensitive), a path
// that is a valid address of the running network (fTestNet), no required
// item other than "label" and "amount", and every non-empty "amount" an
// amount of 0 to MAX_AMOUNT base units (the last of each item wins). Then
// *pOut (when given) receives the path as address, the last label (verbatim,
// percent-decoded; empty when none) and the last amount (0 when none). On
// false *pOut is untouched.
bool parseDravelURI(const QUrl& uri, SendCoinsRecipient* pOut);
// The text with a leading "lumora://" read as "lumora:", parsed by QUrl in
// tolerant mode, then as above.
bool parseDravelURI(QString uri, SendCoinsRecipient* pOut);

} // namespace GUIUtil

#endif // LUMORA_GUI_COINURI_H
