// Asks for the wallet's passphrase to encrypt, unlock, re-key or decrypt it.
// (Stands in with a dialog that returns at once until the dialog joins.)
#ifndef LUMORA_GUI_ASKPASSPHRASEDIALOG_H
#define LUMORA_GUI_ASKPASSPHRASEDIALOG_H

#include <QDialog>

class WalletModel;

class AskPassphraseDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        ModeEncrypt = 0,
        ModeUnlock = 1,
        ModeChangePassphrase = 2,
        ModeDecrypt = 3,
    };

    AskPassphraseDialog(Mode mode, QWidget* parent = nullptr);

    void setModel(WalletModel* model);

public Q_SLOTS:
    int exec() override;
};

#endif // LUMORA_GUI_ASKPASSPHRASEDIALOG_H
