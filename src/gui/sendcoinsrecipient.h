// One payment of the desktop's send path: filled by the coin-URI parser and
// the send entries, consumed by the wallet model's send.
#ifndef LUMORA_GUI_SENDCOINSRECIPIENT_H
#define LUMORA_GUI_SENDCOINSRECIPIENT_H

#include <QString>

struct SendCoinsRecipient
{
    QString address; // the recipient's address text
    QString label;   // the label to store with the address; may be empty
    qint64 amount = 0; // base units
};

#endif // LUMORA_GUI_SENDCOINSRECIPIENT_H
