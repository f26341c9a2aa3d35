// The validator of address fields: drops the blanks and invisible
// characters that come with pasted addresses and refuses every character
// outside the base58 alphabet. Whether the text is a valid address is for
// the page that uses it to decide. GUI thread.
#ifndef LUMORA_GUI_DRAVELADDRESSVALIDATOR_H
#define LUMORA_GUI_DRAVELADDRESSVALIDATOR_H

#include <QValidator>

class DravelAddressValidator : public QValidator
{
    Q_OBJECT

public:
    explicit DravelAddressValidator(QObject* parent);

    // Removes U+200B, U+FEFF and every QChar::isSpace character from input
    // in place; then Intermediate when nothing is left, Acceptable when
    // every character is base58, Invalid otherwise. pos is not changed.
    State validate(QString& input, int& pos) const override;
};

#endif // LUMORA_GUI_DRAVELADDRESSVALIDATOR_H
