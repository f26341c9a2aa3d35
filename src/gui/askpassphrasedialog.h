// The one place where the user types wallet passphrases: encrypting the
// wallet (the new passphrase twice), unlocking it, changing the passphrase
// (the old one, the new one twice) and decrypting it (which the wallet model
// refuses). The main window builds one per use with its mode, gives it the
// wallet model and runs it modally; a successful encryption ends the
// program.
//
// Passphrases leave the fields only as PassphraseString (locked, wiped
// memory), as UTF-8 up to a first NUL; the conversion's own buffer is wiped.
// None reaches the log, a message box or the settings. Every way the dialog
// closes (OK, Cancel, Escape, the window's close button) empties the fields
// first; the destructor overwrites them with blanks.
//
// Texts are translated in the context "AskPassphraseDialog". GUI thread.
#ifndef LUMORA_GUI_ASKPASSPHRASEDIALOG_H
#define LUMORA_GUI_ASKPASSPHRASEDIALOG_H

#include <QDialog>

class QEvent;
class QObject;
class Ui_AskPassphraseDialog;
class WalletModel;

class AskPassphraseDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        ModeEncrypt = 0,          // encrypt an unencrypted wallet under a new passphrase
        ModeUnlock = 1,           // unlock an encrypted wallet
        ModeChangePassphrase = 2, // replace the passphrase
        ModeDecrypt = 3,          // decrypt the wallet (always refused by the model)
    };

    explicit AskPassphraseDialog(Mode mode, QWidget* parent = nullptr);
    ~AskPassphraseDialog() override;

    // The wallet model (not owned); set before the dialog runs.
    void setModel(WalletModel* model);

    // OK: acts on the passphrases by mode. Without a model nothing happens
    // and the dialog stays open.
    void accept() override;
    // Every close (accepted or rejected) passes here: the fields are
    // emptied, then the dialog closes.
    void done(int result) override;

private Q_SLOTS:
    // OK is enabled exactly when the fields the mode uses are all filled.
    void textChanged();
    // A Caps Lock press that reaches the dialog toggles the warning.
    bool event(QEvent* event) override;
    // The fields' typed letters show or hide the Caps Lock warning; never
    // consumes an event.
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    void acceptEncrypt();
    void acceptUnlock();
    void acceptChangePassphrase();
    void acceptDecrypt();
    // The critical box for a passphrase that does not open the wallet.
    void refuseOldPassphrase(const QString& title);
    // Shows or hides the Caps Lock warning after capsLockOn.
    void showCapsLock();
    // Overwrites each field with blanks of its length; with fEmpty then
    // empties it.
    void blankFields(bool fEmpty);

    Ui_AskPassphraseDialog* ui;
    const Mode mode;
    WalletModel* model = nullptr;
    bool capsLockOn = false;
};

#endif // LUMORA_GUI_ASKPASSPHRASEDIALOG_H
