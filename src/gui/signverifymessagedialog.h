// Signing a message with a receiving address and verifying a signed one.
// (Stands in with an empty dialog until the dialog itself joins.)
#ifndef LUMORA_GUI_SIGNVERIFYMESSAGEDIALOG_H
#define LUMORA_GUI_SIGNVERIFYMESSAGEDIALOG_H

#include <QDialog>
#include <QString>

class WalletModel;

class SignVerifyMessageDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignVerifyMessageDialog(QWidget* parent = nullptr);

    void setModel(WalletModel* model);
    void setAddress_SM(const QString& address);
    void setAddress_VM(const QString& address);
    void showTab_SM(bool fShow);
    void showTab_VM(bool fShow);
};

#endif // LUMORA_GUI_SIGNVERIFYMESSAGEDIALOG_H
