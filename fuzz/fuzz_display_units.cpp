// The display units on arbitrary amounts and text: format of any qint64 in
// every unit reads back to the amount when its digits fit parse's 18
// characters (and is refused when they do not), every amount parse accepts
// formats back to itself, and parse of any text is false or a value, for
// valid and invalid units alike. QtCore only; clean under UBSan.
#include "gui/dravelunits.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void CheckRoundTrip(int nUnit, qint64 nAmount, bool fPlus)
{
    const QString strText = DravelUnits::format(nUnit, nAmount, fPlus);
    if (!DravelUnits::valid(nUnit)) {
        if (!strText.isNull())
            std::abort();
        return;
    }
    if (DravelUnits::formatWithUnit(nUnit, nAmount, fPlus) != strText + QLatin1Char(' ') + DravelUnits::name(nUnit))
        std::abort();
    const qsizetype nPoint = strText.indexOf(QLatin1Char('.'));
    if (nPoint < 1 || strText.size() - nPoint - 1 < 2 || strText.size() - nPoint - 1 > DravelUnits::decimals(nUnit))
        std::abort();
    qint64 nBack = 0;
    const bool fFits = nPoint + DravelUnits::decimals(nUnit) <= 18;
    if (DravelUnits::parse(nUnit, strText, &nBack) != fFits)
        std::abort();
    if (fFits && nBack != nAmount)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 10 || size > 1024)
        return 0;
    uint64_t nBits = 0;
    std::memcpy(&nBits, data, sizeof(nBits));
    const qint64 nAmount = static_cast<qint64>(nBits);
    const int nUnit = static_cast<int8_t>(data[8]); // invalid ids too
    const bool fPlus = (data[9] & 1) != 0;

    for (const int nEachUnit : {0, 1, 2, nUnit}) {
        CheckRoundTrip(nEachUnit, nAmount, fPlus);
        // Small amounts, where the trimming of zeros matters most.
        CheckRoundTrip(nEachUnit, nAmount % 1000000, fPlus);
    }

    const QString strText = QString::fromUtf8(reinterpret_cast<const char*>(data + 10), static_cast<qsizetype>(size - 10));
    for (const int nEachUnit : {0, 1, 2, nUnit}) {
        qint64 nValue = -42;
        const bool fOk = DravelUnits::parse(nEachUnit, strText, &nValue);
        if (!DravelUnits::valid(nEachUnit) && (fOk || nValue != -42))
            std::abort();
        if (fOk) {
            qint64 nAgain = 0;
            if (!DravelUnits::parse(nEachUnit, DravelUnits::format(nEachUnit, nValue), &nAgain) || nAgain != nValue)
                std::abort();
        }
    }
    return 0;
}
