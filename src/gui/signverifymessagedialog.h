// Signing a message with one of the wallet's key addresses, and verifying a
// signed message against any key address of this network, in the format of
// the signmessage / verifymessage commands (crypto/signmessage.h). Results
// show in the tab's status line; nothing is logged. The dialog keeps no key,
// passphrase or unlock context beyond one click. GUI thread.
#ifndef LUMORA_GUI_SIGNVERIFYMESSAGEDIALOG_H
#define LUMORA_GUI_SIGNVERIFYMESSAGEDIALOG_H

#include <QDialog>
#include <QString>

#include <memory>

class QEvent;
class QLabel;
class Ui_SignVerifyMessageDialog;
class WalletModel;

class SignVerifyMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignVerifyMessageDialog(QWidget* parent = nullptr);
    ~SignVerifyMessageDialog() override;

    // Not owned; may be null (signing then does nothing).
    void setModel(WalletModel* model);
    void setAddress_SM(const QString& address);
    void setAddress_VM(const QString& address);
    // Makes the tab current; shows the dialog when fShow.
    void showTab_SM(bool fShow);
    void showTab_VM(bool fShow);

protected:
    // On the fields: a press or focus clears the current tab's status; on
    // the signature output it also selects the whole signature.
    bool eventFilter(QObject* object, QEvent* event) override;

private Q_SLOTS:
    void on_addressBookButton_SM_clicked();
    void on_pasteButton_SM_clicked();
    void on_signMessageButton_SM_clicked();
    void on_copySignatureButton_SM_clicked();
    void on_clearButton_SM_clicked();
    void on_addressBookButton_VM_clicked();
    void on_verifyMessageButton_VM_clicked();
    void on_clearButton_VM_clicked();

private:
    // The signature of the sign tab's message, or the status text of why
    // there is none (*pfFieldInvalid when the address is to blame).
    bool signMessage(QString& strSignature, QString& strError, bool* pfFieldInvalid);

    std::unique_ptr<Ui_SignVerifyMessageDialog> ui;
    WalletModel* model = nullptr;
};

#endif // LUMORA_GUI_SIGNVERIFYMESSAGEDIALOG_H
