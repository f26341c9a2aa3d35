// The coin-URI parser on arbitrary text (dropped or pasted from anywhere), on
// either network, raw or behind a valid address so that the query is reached:
// it answers true with an address of the running network and an amount in
// 0..MAX_AMOUNT, or false with the output untouched. QtCore only.
#include "crypto/key.h"
#include "gui/coinuri.h"
#include "script/base58.h"
#include "util/amount.h"
#include "util/flags.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    fTestNet = (data[0] & 1) != 0;
    QString strUri = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    if ((data[0] & 2) != 0) {
        const std::string strAddress = CDravelAddress(CKeyID(uint160(data[0]))).ToString();
        strUri.prepend(QStringLiteral("lumora:") + QString::fromStdString(strAddress) + QLatin1Char('?'));
    }

    const SendCoinsRecipient untouched{QStringLiteral("untouched"), QStringLiteral("untouched"), -7};
    // The text form, then the URL form of the same text.
    for (int nForm = 0; nForm < 2; ++nForm) {
        SendCoinsRecipient out = untouched;
        const bool fOk = nForm == 0 ? GUIUtil::parseDravelURI(strUri, &out)
                                    : GUIUtil::parseDravelURI(QUrl(strUri, QUrl::TolerantMode), &out);
        if (!fOk) {
            if (out.address != untouched.address || out.label != untouched.label || out.amount != untouched.amount)
                std::abort();
            continue;
        }
        if (!CDravelAddress(out.address.toStdString()).IsValid())
            std::abort();
        if (out.amount < 0 || out.amount > MAX_AMOUNT)
            std::abort();
    }
    return 0;
}
