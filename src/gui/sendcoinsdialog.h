// The send page: a list of recipient entries, the balance and the send,
// which checks every entry, asks one confirmation naming every recipient,
// unlocks the wallet for the send and reports the wallet model's answer.
// It also takes recipients from coin URIs. One send runs at a time: from
// Send until that send has ended, Send, Clear and pasted recipients do
// nothing. GUI thread.
#ifndef LUMORA_GUI_SENDCOINSDIALOG_H
#define LUMORA_GUI_SENDCOINSDIALOG_H

#include "gui/sendcoinsrecipient.h"
#include "gui/walletmodel.h"

#include <QDialog>
#include <QString>

#include <memory>

class SendCoinsEntry;
class Ui_SendCoinsDialog;

class SendCoinsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SendCoinsDialog(QWidget* parent = nullptr);
    ~SendCoinsDialog() override;

    // Not owned; may be null (Send then does nothing).
    void setModel(WalletModel* model);
    // Chains every entry, then Add Recipient and Send, after previous;
    // returns Send.
    QWidget* setupTabChain(QWidget* previous);
    // Into the lone empty entry, else into a new one; dropped while a send
    // is in progress.
    void pasteEntry(const SendCoinsRecipient& rv);
    // Whether uri is a coin URI (its recipient pasted, or dropped during a
    // send).
    bool handleURI(const QString& uri);

    // The warning box's text for a send that ended with status (fee with
    // SendAmountWithFeeExceedsBalance); empty for a status that shows none.
    static QString sendResultMessage(int status, qint64 fee);

public Q_SLOTS:
    // Back to one empty entry (not during a send).
    void clear();
    void reject() override;
    void accept() override;
    SendCoinsEntry* addEntry();
    void updateRemoveEnabled();
    void setBalance(qint64 balance, qint64 unconfirmedBalance, qint64 immatureBalance);

private Q_SLOTS:
    void on_sendButton_clicked();
    void removeEntry(SendCoinsEntry* entry);
    void updateDisplayUnit();

private:
    // The question's text naming every recipient.
    static QString confirmationText(const QList<SendCoinsRecipient>& recipients);
    // The send after the checks: confirmation, unlock, the wallet model's
    // send and its answer. Caller marks the send in progress.
    void confirmAndSend(const QList<SendCoinsRecipient>& recipients);
    // The wallet model's send; an exception from it is a failed creation.
    WalletModel::SendResult sendGuarded(const QList<SendCoinsRecipient>& recipients);
    void clearEntries();

    std::unique_ptr<Ui_SendCoinsDialog> ui;
    WalletModel* model = nullptr;
    bool recipientPasteAllowed = false;
    bool fSendInProgress = false;
};

#endif // LUMORA_GUI_SENDCOINSDIALOG_H
