/*
 * Cleans the text in place first and judges only what is left, so a blank in a pasted address does
 * not make it Invalid.
 */
#include "gui/draveladdressvalidator.h"

#include "script/base58.h"

DravelAddressValidator::DravelAddressValidator(QObject* parent) : QValidator(parent) {}

QValidator::State DravelAddressValidator::validate(QString& input, int&) const
{
    for (qsizetype idx = 0; idx < input.size();) {
        const QChar ch = input.at(idx);
        if (ch == QChar(0x200B) || ch == QChar(0xFEFF) || ch.isSpace())
            input.remove(idx, 1);
        else
            ++idx;
    }
    if (input.isEmpty())
        return Intermediate;
    for (const QChar ch : input) {
        // The range test must come before the cast: as a char, U+0141 would become 0x41, the
        // letter 'A'.
        if (ch.unicode() > 0x7F || !IsBase58Digit(static_cast<char>(ch.unicode())))
            return Invalid;
    }
    return Acceptable;
}
