/*
 * Signs messages with a wallet key on one tab and checks signatures on the other; names ending in
 * _SM belong to the first, those in _VM to the second. Both paths start by turning the address
 * text into a key hash with KeyOfAddress. Signing then unlocks the wallet and fetches the key,
 * while verifying recovers the signer from signature and message and compares it with the address,
 * with no need of the wallet. Results go to the tab's status label, which eventFilter empties when
 * the user next turns to a field.
 */
#include "gui/signverifymessagedialog.h"

#include "crypto/key.h"
#include "crypto/signmessage.h"
#include "gui/addresspicker.h"
#include "gui/guiutil.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/ui_signverifymessagedialog.h"
#include "gui/walletmodel.h"
#include "script/base58.h"
#include "wallet/wallet.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <exception>
#include <string>

namespace {

const char* const STYLE_FAILURE = "QLabel { color: red; }";
const char* const STYLE_SUCCESS = "QLabel { color: green; }";

void ShowStatus(QLabel* label, bool fSuccess, const QString& text)
{
    label->setStyleSheet(QLatin1String(fSuccess ? STYLE_SUCCESS : STYLE_FAILURE));
    label->setText(text);
}

// Keeps a short status on one line. The text goes into the markup unescaped, so it is meant for
// fixed messages and not for user input.
QString NoBreak(const QString& text)
{
    return QStringLiteral("<nobr>") + text + QStringLiteral("</nobr>");
}

std::string MessageText(const QPlainTextEdit* edit)
{
    // A signature covers exact bytes, so signing and verifying must both get their message from
    // here: the same text in another encoding would not verify. The size is passed along so that a
    // zero character does not cut the message short.
    const QByteArray bytes = edit->document()->toPlainText().toUtf8();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// The key the address text refers to; false (with the status text) when it
// is not a valid key address of this network.
bool KeyOfAddress(const QString& text, CKeyID& keyID, QString& strError)
{
    // Two separate refusals: text that is no valid address, and a valid address that has no key
    // hash. keyID is meaningful only when this returns true.
    const CDravelAddress addr(text.toUtf8().toStdString());
    if (!addr.IsValid()) {
        // A free function has no tr() of its own; borrowing the dialog's keeps these texts in its
        // translation context.
        strError = SignVerifyMessageDialog::tr("The entered address is invalid.") + QLatin1Char(' ') +
                   SignVerifyMessageDialog::tr("Please check the address and try again.");
        return false;
    }
    if (!addr.GetKeyHash(keyID)) {
        strError = SignVerifyMessageDialog::tr("The entered address does not refer to a key.") + QLatin1Char(' ') +
                   SignVerifyMessageDialog::tr("Please check the address and try again.");
        return false;
    }
    return true;
}

} // namespace

SignVerifyMessageDialog::SignVerifyMessageDialog(QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_SignVerifyMessageDialog>())
{
    ui->setupUi(this);

    ui->addressIn_SM->setPlaceholderText(tr("Enter a Lumora address"));
    ui->signatureOut_SM->setPlaceholderText(tr("Click \"Sign Message\" to generate signature"));
    ui->addressIn_VM->setPlaceholderText(tr("Enter a Lumora address"));
    ui->signatureIn_VM->setPlaceholderText(tr("Enter Lumora signature"));

    GUIUtil::setupAddressWidget(ui->addressIn_SM, this);
    GUIUtil::setupAddressWidget(ui->addressIn_VM, this);

    // eventFilter sees only the objects registered here. A field left out would keep an outdated
    // status on screen while the user edits it.
    ui->addressIn_SM->installEventFilter(this);
    ui->messageIn_SM->installEventFilter(this);
    ui->signatureOut_SM->installEventFilter(this);
    ui->addressIn_VM->installEventFilter(this);
    ui->messageIn_VM->installEventFilter(this);
    ui->signatureIn_VM->installEventFilter(this);

    ui->signatureOut_SM->setFont(GUIUtil::dravelAddressFont());
    ui->signatureIn_VM->setFont(GUIUtil::dravelAddressFont());
}

SignVerifyMessageDialog::~SignVerifyMessageDialog() = default;

// With a null model signing and the address book buttons do nothing; verifying still works.
void SignVerifyMessageDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
}

void SignVerifyMessageDialog::setAddress_SM(const QString& address)
{
    ui->addressIn_SM->setText(address);
    // With the address filled in, the message is what comes next.
    ui->messageIn_SM->setFocus();
}

void SignVerifyMessageDialog::setAddress_VM(const QString& address)
{
    ui->addressIn_VM->setText(address);
    ui->messageIn_VM->setFocus();
}

void SignVerifyMessageDialog::showTab_SM(bool fShow)
{
    // Tab 0 signs and tab 1 verifies. eventFilter relies on the same numbers, so reordering the
    // tabs means changing both.
    ui->tabWidget->setCurrentIndex(0);
    if (fShow)
        show();
}

void SignVerifyMessageDialog::showTab_VM(bool fShow)
{
    ui->tabWidget->setCurrentIndex(1);
    if (fShow)
        show();
}

void SignVerifyMessageDialog::on_addressBookButton_SM_clicked()
{
    if (model == nullptr || model->getAddressTableModel() == nullptr)
        return;
    // Signing needs the private key, so the picker opens on the receiving addresses; the verify
    // tab opens on the sending ones, which belong to others.
    if (const auto address = GUIUtil::PickAddress(model->getAddressTableModel(), AddressBookPage::TabReceiving, this))
        setAddress_SM(*address);
}

void SignVerifyMessageDialog::on_pasteButton_SM_clicked()
{
    setAddress_SM(QApplication::clipboard()->text());
}

// Fills strSignature on success and strError on failure. pfFieldInvalid is written without a null
// check and turns true only when the address itself is wrong, so a canceled unlock or a missing
// key does not mark the field.
bool SignVerifyMessageDialog::signMessage(QString& strSignature, QString& strError, bool* pfFieldInvalid)
{
    *pfFieldInvalid = false;
    CKeyID keyID;
    // Checked before the unlock, so a mistyped address does not first ask for the passphrase.
    if (!KeyOfAddress(ui->addressIn_SM->text(), keyID, strError)) {
        *pfFieldInvalid = true;
        return false;
    }

    // Relocks, when it unlocked, as this function returns on any path.
    const WalletModel::UnlockContext ctx(model->requestUnlock());
    if (!ctx.isValid()) {
        strError = tr("Wallet unlock was canceled.");
        return false;
    }

    // The key is local to this block while the unlock context is declared outside it, so the key
    // is wiped before the wallet relocks.
    try {
        // The one copy of the private key; its destructor wipes it.
        CKey key;
        // A valid address of someone else gets this far and stops here, as the wallet has no
        // private key for it.
        if (pwalletMain == nullptr || !pwalletMain->GetKey(keyID, key)) {
            strError = tr("Private key for the entered address is not available.");
            return false;
        }
        std::string strSig;
        if (!SignMessage(key, MessageText(ui->messageIn_SM), strSig)) {
            strError = NoBreak(tr("Message signing failed."));
            return false;
        }
        strSignature = QString::fromStdString(strSig);
        return true;
    } catch (const std::exception&) {
        // key_error and its kin must not reach the event loop.
        strError = NoBreak(tr("Message signing failed."));
        return false;
    }
}

void SignVerifyMessageDialog::on_signMessageButton_SM_clicked()
{
    if (model == nullptr)
        return;
    // Emptied first, so a failed attempt does not leave the signature of an earlier message next
    // to the new text.
    ui->signatureOut_SM->clear();

    QString strSignature;
    QString strError;
    bool fFieldInvalid = false;
    if (!signMessage(strSignature, strError, &fFieldInvalid)) {
        if (fFieldInvalid)
            ui->addressIn_SM->setValid(false);
        ShowStatus(ui->statusLabel_SM, false, strError);
        return;
    }
    ShowStatus(ui->statusLabel_SM, true, NoBreak(tr("Message signed.")));
    ui->signatureOut_SM->setText(strSignature);
}

void SignVerifyMessageDialog::on_copySignatureButton_SM_clicked()
{
    QApplication::clipboard()->setText(ui->signatureOut_SM->text());
}

void SignVerifyMessageDialog::on_clearButton_SM_clicked()
{
    ui->addressIn_SM->clear();
    ui->messageIn_SM->clear();
    ui->signatureOut_SM->clear();
    ui->statusLabel_SM->clear();
    ui->addressIn_SM->setFocus();
}

void SignVerifyMessageDialog::on_addressBookButton_VM_clicked()
{
    if (model == nullptr || model->getAddressTableModel() == nullptr)
        return;
    if (const auto address = GUIUtil::PickAddress(model->getAddressTableModel(), AddressBookPage::TabSending, this))
        setAddress_VM(*address);
}

void SignVerifyMessageDialog::on_verifyMessageButton_VM_clicked()
{
    CKeyID keyID;
    QString strError;
    if (!KeyOfAddress(ui->addressIn_VM->text(), keyID, strError)) {
        ui->addressIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false, strError);
        return;
    }

    CKeyID signerID;
    // The signer is computed from signature and message alone. A changed message usually yields
    // some other key and not an error, so a successful recovery proves nothing until the
    // comparison at the end.
    const MessageSigner found = RecoverMessageSigner(ui->signatureIn_VM->text().toUtf8().toStdString(),
                                                     MessageText(ui->messageIn_VM), signerID);
    if (found == MessageSigner::MALFORMED) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature could not be decoded.") + QLatin1Char(' ') +
                       tr("Please check the signature and try again."));
        return;
    }
    // Tests for the one good result, so any other outcome counts as a failure.
    if (found != MessageSigner::RECOVERED) {
        ui->signatureIn_VM->setValid(false);
        ShowStatus(ui->statusLabel_VM, false,
                   tr("The signature did not match the message digest.") + QLatin1Char(' ') +
                       tr("Please check the signature and try again."));
        return;
    }
    // No field is marked here: address and signature are both well formed, and nothing tells which
    // of them, or the message, is the wrong one.
    if (!(CDravelAddress(signerID) == CDravelAddress(keyID))) {
        ShowStatus(ui->statusLabel_VM, false, NoBreak(tr("Message verification failed.")));
        return;
    }
    ShowStatus(ui->statusLabel_VM, true, NoBreak(tr("Message verified.")));
}

void SignVerifyMessageDialog::on_clearButton_VM_clicked()
{
    ui->addressIn_VM->clear();
    ui->signatureIn_VM->clear();
    ui->messageIn_VM->clear();
    ui->statusLabel_VM->clear();
    ui->addressIn_VM->setFocus();
}

bool SignVerifyMessageDialog::eventFilter(QObject* object, QEvent* event)
{
    // FocusIn covers arriving by keyboard; the mouse press covers a click in a field that already
    // has the focus.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn) {
        if (ui->tabWidget->currentIndex() == 0) {
            ui->statusLabel_SM->clear();
            if (object == ui->signatureOut_SM) {
                ui->signatureOut_SM->selectAll();
                // Swallows the event, because the field's own handling of the click would drop the
                // selection just made. The whole signature stays selected for copying.
                return true;
            }
        } else if (ui->tabWidget->currentIndex() == 1) {
            ui->statusLabel_VM->clear();
        }
    }
    // The other fields still get their events; emptying the status is only a side effect for them.
    return QDialog::eventFilter(object, event);
}
