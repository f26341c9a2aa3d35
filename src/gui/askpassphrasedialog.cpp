/*
 * Builds a passphrase form whose visible fields, title and OK condition follow the mode fixed at
 * construction, then carries out that mode's wallet operation. accept() hands over to one handler
 * per mode, which copies the fields it needs into reserved PassphraseString buffers and passes
 * them to the wallet model. A handler either closes the dialog through QDialog, which leads to
 * done() and its blanking, or returns and leaves the form open for another try. Key presses seen
 * by the fields and by the dialog feed one shared flag, capsLockOn, which drives the warning
 * label.
 */
#include "gui/askpassphrasedialog.h"

#include "crypto/secure_allocator.h"
#include "gui/ui_askpassphrasedialog.h"
#include "gui/walletmodel.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QString>

#include <initializer_list>

namespace {

// Characters each field takes.
constexpr int MAX_PASSPHRASE_CHARS = 1024;
// Bytes of UTF-8 a full field can need (at most three per UTF-16 unit), so
// that filling a passphrase never moves it.
constexpr size_t MAX_PASSPHRASE_BYTES = 3 * MAX_PASSPHRASE_CHARS;

// The reserved block stays with the string on return, so an assign of up to 3 * 1024 = 3072 bytes
// fits in it without a new allocation.
PassphraseString NewPassphraseString()
{
    PassphraseString str;
    str.reserve(MAX_PASSPHRASE_BYTES);
    return str;
}

// Fills passphrase with the field's text as UTF-8 up to its first NUL; the
// bytes of the conversion are wiped before this returns.
void ReadPassphrase(const QLineEdit* edit, PassphraseString& passphrase)
{
    QByteArray utf8 = edit->text().toUtf8();
    // indexOf gives -1 when there is no NUL, and the whole conversion is taken. For "ab", NUL,
    // "cd" it gives 2 and only "ab" is kept.
    const qsizetype nNul = utf8.indexOf('\0');
    passphrase.assign(utf8.constData(), static_cast<size_t>(nNul < 0 ? utf8.size() : nNul));
    // The wipe covers the full conversion, including bytes after a NUL that were not copied. utf8
    // shares its buffer with no other QByteArray, so data() returns that buffer and not a detached
    // copy.
    secure_memory::Cleanse(utf8.data(), static_cast<size_t>(utf8.size()));
}

} // namespace

AskPassphraseDialog::AskPassphraseDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(new Ui_AskPassphraseDialog), mode(modeIn)
{
    ui->setupUi(this);
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        edit->setMaxLength(MAX_PASSPHRASE_CHARS);
        // The filter sees a key press before the field does. Without it, letters that a field
        // consumes would never reach the Caps Lock check.
        edit->installEventFilter(this);
    }

    const auto hideNewPassphrase = [this] {
        const std::initializer_list<QWidget*> rows = {ui->passLabel2, ui->passEdit2, ui->passLabel3, ui->passEdit3};
        for (QWidget* widget : rows)
            widget->hide();
    };
    switch (mode) {
    case ModeEncrypt:
        setWindowTitle(tr("Encrypt wallet"));
        ui->warningLabel->setText(tr("Enter the new passphrase to the wallet.<br/>Please use a passphrase of <b>10 or "
                                     "more random characters</b>, or <b>eight or more words</b>."));
        // An unencrypted wallet has no old passphrase to ask for; textChanged and acceptEncrypt
        // accordingly read just the second and third fields.
        ui->passLabel1->hide();
        ui->passEdit1->hide();
        break;
    case ModeUnlock:
        setWindowTitle(tr("Unlock wallet"));
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to unlock the wallet."));
        hideNewPassphrase();
        break;
    case ModeChangePassphrase:
        setWindowTitle(tr("Change passphrase"));
        ui->warningLabel->setText(tr("Enter the old and new passphrase to the wallet."));
        break;
    case ModeDecrypt:
        setWindowTitle(tr("Decrypt wallet"));
        ui->warningLabel->setText(tr("This operation needs your wallet passphrase to decrypt the wallet."));
        hideNewPassphrase();
        break;
    }

    // Called once by hand because the empty fields have raised no signal yet; it leaves OK
    // disabled until the user types.
    textChanged();
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3})
        connect(edit, &QLineEdit::textChanged, this, &AskPassphraseDialog::textChanged);
}

AskPassphraseDialog::~AskPassphraseDialog()
{
    // Blanking can emit textChanged, whose slot reaches the fields and the OK button through ui,
    // so ui may be deleted only afterwards.
    blankFields(false);
    delete ui;
}

void AskPassphraseDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
}

void AskPassphraseDialog::blankFields(bool fEmpty)
{
    for (QLineEdit* edit : {ui->passEdit1, ui->passEdit2, ui->passEdit3}) {
        // Eight typed characters become eight spaces. setText also drops the field's undo history,
        // so the old text cannot be brought back by undo.
        edit->setText(QString(edit->text().size(), QLatin1Char(' ')));
        if (fEmpty)
            edit->clear();
    }
}

// QDialog's accept and reject both end in done, so this one override covers them. The handlers
// have copied the passphrases out by then, so emptying the fields loses nothing they need.
void AskPassphraseDialog::done(int result)
{
    blankFields(true);
    QDialog::done(result);
}

// Does not call the base version itself: closing is left to the handlers. They must call
// QDialog::accept by its qualified name, since a plain accept() would come back here and run the
// operation again.
void AskPassphraseDialog::accept()
{
    if (model == nullptr)
        return;
    switch (mode) {
    case ModeEncrypt:
        acceptEncrypt();
        break;
    case ModeUnlock:
        acceptUnlock();
        break;
    case ModeChangePassphrase:
        acceptChangePassphrase();
        break;
    case ModeDecrypt:
        acceptDecrypt();
        break;
    }
}

// Asks for confirmation first, then compares the entries, then encrypts. A mismatch is thus
// reported only after a Yes and leaves the dialog open with the fields as typed, while declining
// closes it as rejected.
void AskPassphraseDialog::acceptEncrypt()
{
    PassphraseString newpass1 = NewPassphraseString();
    PassphraseString newpass2 = NewPassphraseString();
    ReadPassphrase(ui->passEdit2, newpass1);
    ReadPassphrase(ui->passEdit3, newpass2);
    // OK already requires filled fields, but a text that begins with NUL converts to an empty
    // passphrase, so the converted strings are tested again.
    if (newpass1.empty() || newpass2.empty())
        return;

    // The line break of the text is one in the rich text the box shows.
    const QString question = tr("WARNING: If you encrypt your wallet and lose your passphrase, you will <b>LOSE ALL "
                                "OF YOUR LUMORAS</b>!\nAre you sure you wish to encrypt your wallet?");
    // Cancel is the default button, so Enter alone does not start the encryption. The newline is
    // replaced after tr(), which keeps the lookup key of the translation unchanged.
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Confirm wallet encryption"),
                              QString(question).replace(QLatin1Char('\n'), QLatin1String("<br>")),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (answer != QMessageBox::Yes) {
        QDialog::reject();
        return;
    }
    if (newpass1 != newpass2) {
        QMessageBox::critical(this, tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
        return;
    }
    if (model->setWalletEncrypted(true, newpass1)) {
        QMessageBox::warning(this, tr("Wallet encrypted"),
                             tr("Lumora will close now to finish the encryption process. Remember that encrypting "
                                "your wallet cannot fully protect your Lumoras from being stolen by malware infecting "
                                "your computer."));
        // quit() returns to its caller, so QDialog::accept below still runs and empties the
        // fields.
        QCoreApplication::quit();
    } else {
        QMessageBox::critical(this, tr("Wallet encryption failed"),
                              tr("Wallet encryption failed due to an internal error. Your wallet was not encrypted."));
    }
    // Both outcomes come here, so the dialog also closes as accepted after a failed encryption.
    QDialog::accept();
}

// Closes only when the model reports success; otherwise the entry stays in the field and can be
// corrected.
void AskPassphraseDialog::acceptUnlock()
{
    PassphraseString oldpass = NewPassphraseString();
    ReadPassphrase(ui->passEdit1, oldpass);
    if (model->setWalletLocked(false, oldpass))
        QDialog::accept();
    else
        refuseOldPassphrase(tr("Wallet unlock failed"));
}

void AskPassphraseDialog::acceptChangePassphrase()
{
    PassphraseString oldpass = NewPassphraseString();
    PassphraseString newpass1 = NewPassphraseString();
    PassphraseString newpass2 = NewPassphraseString();
    ReadPassphrase(ui->passEdit1, oldpass);
    ReadPassphrase(ui->passEdit2, newpass1);
    ReadPassphrase(ui->passEdit3, newpass2);
    // Comparing before the model is called means that a slip in the new passphrase leaves the
    // wallet untouched.
    if (newpass1 != newpass2) {
        QMessageBox::critical(this, tr("Wallet encryption failed"), tr("The supplied passphrases do not match."));
        return;
    }
    if (!model->changePassphrase(oldpass, newpass1)) {
        refuseOldPassphrase(tr("Wallet encryption failed"));
        return;
    }
    QMessageBox::information(this, tr("Wallet encrypted"), tr("Wallet passphrase was successfully changed."));
    QDialog::accept();
}

void AskPassphraseDialog::acceptDecrypt()
{
    PassphraseString oldpass = NewPassphraseString();
    ReadPassphrase(ui->passEdit1, oldpass);
    if (model->setWalletEncrypted(false, oldpass))
        QDialog::accept();
    else
        refuseOldPassphrase(tr("Wallet decryption failed"));
}

void AskPassphraseDialog::refuseOldPassphrase(const QString& title)
{
    QMessageBox::critical(this, title, tr("The passphrase entered for the wallet decryption was incorrect."));
}

// Tests only that the fields are filled, not that the two new entries match; that comparison waits
// for OK. A single space counts as filled.
void AskPassphraseDialog::textChanged()
{
    bool fAcceptable = false;
    switch (mode) {
    case ModeEncrypt:
        fAcceptable = !ui->passEdit2->text().isEmpty() && !ui->passEdit3->text().isEmpty();
        break;
    case ModeUnlock:
    case ModeDecrypt:
        fAcceptable = !ui->passEdit1->text().isEmpty();
        break;
    case ModeChangePassphrase:
        fAcceptable = !ui->passEdit1->text().isEmpty() && !ui->passEdit2->text().isEmpty() &&
                      !ui->passEdit3->text().isEmpty();
        break;
    }
    ui->buttonBox->button(QDialogButtonBox::Ok)->setEnabled(fAcceptable);
}

void AskPassphraseDialog::showCapsLock()
{
    ui->capsLabel->setText(capsLockOn ? tr("Warning: The Caps Lock key is on.") : QString());
}

// The key event does not tell the lock's state, so each Caps Lock press flips a remembered flag
// that starts as off. If the lock was already on, the first press sets the flag wrongly to on,
// until the next letter typed in a field corrects it in eventFilter.
bool AskPassphraseDialog::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_CapsLock)
            capsLockOn = !capsLockOn;
        showCapsLock();
    }
    return QDialog::event(event);
}

bool AskPassphraseDialog::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const QKeyEvent* keyEvent = static_cast<const QKeyEvent*>(event);
    const QString text = keyEvent->text();
    // Keys such as arrows or Shift alone carry no text; leaving here also keeps at(0) within
    // range.
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    const bool fShift = keyEvent->modifiers().testFlag(Qt::ShiftModifier);
    // Works out the lock from the letter's case: "A" without Shift or "a" with Shift means on, "a"
    // without Shift or "A" with Shift means off. Digits and punctuation say nothing and leave the
    // flag as it is.
    if ((fShift && c.isLower()) || (!fShift && c.isUpper())) {
        capsLockOn = true;
        showCapsLock();
    } else if (c.isLetter()) {
        capsLockOn = false;
        showCapsLock();
    }
    return false;
}
