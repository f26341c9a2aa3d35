/*
 * Turns a pasted or dropped coin link into a payment recipient: the text form only rewrites the
 * slashes and hands a QUrl to the other overload, which checks scheme, address and query items in
 * turn and fills the caller's recipient last.
 */
#include "gui/coinuri.h"

#include "gui/dravelunits.h"
#include "script/base58.h"
#include "util/amount.h"

#include <QUrlQuery>

namespace GUIUtil {

bool parseDravelURI(const QUrl& uri, SendCoinsRecipient* pOut)
{
    if (uri.scheme() != QLatin1String("lumora"))
        return false;
    const QString strAddress = uri.path(QUrl::FullyDecoded);
    if (!CDravelAddress(strAddress.toStdString()).IsValid())
        return false;

    SendCoinsRecipient rv;
    rv.address = strAddress;
    const QList<QPair<QString, QString>> items = QUrlQuery(uri).queryItems(QUrl::FullyDecoded);
    // Items are taken in order: "req-label" is handled as "label", an unknown "message" is
    // skipped, and "req-message" rejects the whole link.
    for (const QPair<QString, QString>& item : items) {
        QString strName = item.first;
        bool fRequired = false;
        if (strName.startsWith(QLatin1String("req-"))) {
            strName.remove(0, 4);
            fRequired = true;
        }
        if (strName == QLatin1String("label")) {
            rv.label = item.second;
        } else if (strName == QLatin1String("amount")) {
            if (item.second.isEmpty())
                continue;
            // parse's 18 characters already keep a positive amount below
            // MAX_AMOUNT; a negative one is no payment.
            qint64 nAmount = 0;
            if (!DravelUnits::parse(DravelUnits::Coin, item.second, &nAmount) || nAmount < 0 || nAmount > MAX_AMOUNT)
                return false;
            rv.amount = nAmount;
        } else if (fRequired) {
            return false;
        }
    }
    if (pOut != nullptr)
        *pOut = rv;
    return true;
}

bool parseDravelURI(QString uri, SendCoinsRecipient* pOut)
{
    // After "//" QUrl would take the address for a host and lower-case it, which breaks
    // case-sensitive base58, so these nine characters become seven.
    if (uri.startsWith(QLatin1String("lumora://")))
        uri.replace(0, 9, QStringLiteral("lumora:"));
    return parseDravelURI(QUrl(uri, QUrl::TolerantMode), pOut);
}

} // namespace GUIUtil
