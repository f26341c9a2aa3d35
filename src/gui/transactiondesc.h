// The details page of one wallet transaction, as HTML: status and
// broadcast, date, origin and recipient, credit and debit lines, fee, net
// amount, message, comment, id, the note for mined coins and, with -debug,
// the inputs as the block index database has them. Amounts are always in
// the coin unit. Every text from the wallet or a peer is escaped.
//
// Texts are translated in the context "TransactionDesc". GUI thread.
#ifndef LUMORA_GUI_TRANSACTIONDESC_H
#define LUMORA_GUI_TRANSACTIONDESC_H

#include "chain/chainstate.h"
#include "util/threadsafety.h"

#include <QObject>
#include <QString>

class CWallet;
class CWalletTx;

class TransactionDesc : public QObject
{
    Q_OBJECT

public:
    // The page of wtx, one of wallet's own records (its cached debit and
    // change may be filled in). Caller holds cs_main, then
    // wallet->cs_walletData. A transaction whose sums leave the amount range
    // gets a short page that names the error.
    static QString toHTML(CWallet* wallet, CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The one-line status at the top of the page.
    static QString FormatTxStatus(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // The page shown while the node's locks are busy.
    static QString notAvailableHTML();

private:
    TransactionDesc() = default;
};

#endif // LUMORA_GUI_TRANSACTIONDESC_H
