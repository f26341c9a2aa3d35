/*
 * Builds the send page's list of recipient widgets and carries a payment from the button to the
 * wallet model. Send collects validated values from the entries, confirmAndSend asks, unlocks and
 * calls sendGuarded, and the status that comes back ends in an emptied list or a warning. The
 * layout ui->entries is the one record of the recipients, so the loops walk it and cast each
 * item's widget. Message boxes and the unlock run nested event loops; fSendInProgress and
 * recipientPasteAllowed keep the list from being cleared or pasted into meanwhile.
 */
#include "gui/sendcoinsdialog.h"

#include "gui/coinuri.h"
#include "gui/dravelunits.h"
#include "gui/optionsmodel.h"
#include "gui/sendcoinsentry.h"
#include "gui/ui_sendcoinsdialog.h"

#include <QApplication>
#include <QLabel>
#include <QLayoutItem>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVBoxLayout>

#include <exception>

namespace {

// Marks the page busy for one send and frees it on every way out.
class SendInProgress
{
public:
    // Keeps a reference and a pointer, so flag and button must outlive the guard; here both belong
    // to the dialog while the guard is a local of one slot.
    SendInProgress(bool& fFlagIn, QPushButton* buttonIn) : fFlag(fFlagIn), button(buttonIn)
    {
        fFlag = true;
        button->setEnabled(false);
    }
    ~SendInProgress()
    {
        fFlag = false;
        button->setEnabled(true);
    }
    // A copy would free the page as soon as the first of the two was destroyed, with the send
    // still running.
    SendInProgress(const SendInProgress&) = delete;
    SendInProgress& operator=(const SendInProgress&) = delete;

private:
    bool& fFlag;
    QPushButton* button;
};

} // namespace

SendCoinsDialog::SendCoinsDialog(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui_SendCoinsDialog>())
{
    ui->setupUi(this);
    ui->addButton->setIcon(QIcon());
    ui->clearButton->setIcon(QIcon());
    ui->sendButton->setIcon(QIcon());

    // The model is still null here; this first entry gets it later through setModel.
    addEntry();

    connect(ui->addButton, &QPushButton::clicked, this, &SendCoinsDialog::addEntry);
    connect(ui->clearButton, &QPushButton::clicked, this, &SendCoinsDialog::clear);

    // Set last: addEntry runs pending events, and until this line pasteEntry drops whatever it is
    // given.
    recipientPasteAllowed = true;
}

SendCoinsDialog::~SendCoinsDialog() = default;

void SendCoinsDialog::setModel(WalletModel* modelIn)
{
    model = modelIn;
    // SendCoinsEntry::setModel clears the entry, so anything typed before the model arrived is
    // lost.
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget()))
            entry->setModel(model);
    }
    if (model != nullptr && model->getOptionsModel() != nullptr) {
        setBalance(model->getBalance(), model->getUnconfirmedBalance(), model->getImmatureBalance());
        // UniqueConnection keeps a second setModel with the same model from running the slot twice
        // per signal.
        connect(model, &WalletModel::balanceChanged, this, &SendCoinsDialog::setBalance, Qt::UniqueConnection);
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this,
                &SendCoinsDialog::updateDisplayUnit, Qt::UniqueConnection);
    }
}

QString SendCoinsDialog::confirmationText(const QList<SendCoinsRecipient>& recipients)
{
    QStringList formatted;
    for (const SendCoinsRecipient& rcp : recipients) {
        // The label is free text going into rich text, hence the escaping. All three values go
        // into one arg() call, which substitutes in a single pass, so a label that reads "%3" is
        // shown as typed and not replaced by the address. Amounts use the Coin unit here, whatever
        // unit the balance is shown in.
        formatted.append(tr("<b>%1</b> to %2 (%3)")
                             .arg(DravelUnits::formatWithUnit(DravelUnits::Coin, rcp.amount),
                                  rcp.label.toHtmlEscaped(), rcp.address));
    }
    return tr("Are you sure you want to send %1?").arg(formatted.join(tr(" and ")));
}

QString SendCoinsDialog::sendResultMessage(int status, qint64 fee)
{
    switch (status) {
    case WalletModel::SendInvalidAmount:
        return tr("The amount to pay must be larger than 0.");
    case WalletModel::SendInvalidAddress:
        return tr("The recepient address is not valid, please recheck.");
    case WalletModel::SendAmountExceedsBalance:
        return tr("The amount exceeds your balance.");
    case WalletModel::SendAmountWithFeeExceedsBalance:
        return tr("The total exceeds your balance when the %1 transaction fee is included.")
            .arg(DravelUnits::formatWithUnit(DravelUnits::Coin, fee));
    case WalletModel::SendDuplicateAddress:
        return tr("Duplicate address found, can only send to each address once per send operation.");
    case WalletModel::SendCreationFailed:
        return tr("Error: Transaction creation failed.");
    case WalletModel::SendCommitFailed:
        return tr("Error: The transaction was rejected. This might happen if some of the coins in your wallet "
                  "were already spent, such as if you used a copy of wallet.dat and coins were spent in the "
                  "copy but not marked as spent here.");
    default: // SendOK, SendAborted, and any status not known here
        return QString();
    }
}

void SendCoinsDialog::on_sendButton_clicked()
{
    // A click, Enter or Alt+S that the event loop serves while a send waits
    // (a box, the passphrase, a busy lock) is not a second send.
    if (model == nullptr || fSendInProgress)
        return;

    QList<SendCoinsRecipient> recipients;
    // One bad entry stops the whole send, but the loop still goes on, so that validate() marks the
    // wrong fields of the later entries in the same pass.
    bool valid = true;
    for (int i = 0; i < ui->entries->count(); ++i) {
        auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget());
        if (entry == nullptr)
            continue;
        if (entry->validate())
            recipients.append(entry->getValue());
        else
            valid = false;
    }
    if (!valid || recipients.isEmpty())
        return;

    // Must come before the confirmation opens, since its nested event loop can deliver another
    // click. The guard is destroyed as this slot returns, after pasting has been allowed again.
    SendInProgress busy(fSendInProgress, ui->sendButton);
    recipientPasteAllowed = false;
    confirmAndSend(recipients);
    recipientPasteAllowed = true;
}

// The list shown in the question is the list handed to the wallet model, so what the user
// confirmed is what is sent, whatever happens to the fields in between.
void SendCoinsDialog::confirmAndSend(const QList<SendCoinsRecipient>& recipients)
{
    // Cancel is the default button, so a stray Enter does not send.
    const QMessageBox::StandardButton retval =
        QMessageBox::question(this, tr("Confirm send coins"), confirmationText(recipients),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    if (retval != QMessageBox::Yes)
        return;

    // Named so that it lives to the end of the function: its destructor relocks a wallet it
    // unlocked, and a temporary would do so before sendCoins runs.
    const WalletModel::UnlockContext ctx(model->requestUnlock());
    if (!ctx.isValid())
        return; // the wallet stayed locked

    const WalletModel::SendResult sendstatus = sendGuarded(recipients);
    if (sendstatus.status == WalletModel::SendOK) {
        // Not clear(), which would return at once because fSendInProgress is still set.
        clearEntries();
        return;
    }
    // On a failure the entries stay filled in, so the user can correct them and send again.
    const QString message = sendResultMessage(sendstatus.status, sendstatus.fee);
    if (!message.isEmpty())
        QMessageBox::warning(this, tr("Send Coins"), message, QMessageBox::Ok, QMessageBox::Ok);
}

WalletModel::SendResult SendCoinsDialog::sendGuarded(const QList<SendCoinsRecipient>& recipients)
{
    try {
        return model->sendCoins(recipients);
    } catch (const std::exception&) {
        // An exception must not reach the event loop, which would end the
        // program; the wallet's commit undoes itself.
        WalletModel::SendResult failed;
        // A status with a text in sendResultMessage, so the user gets an error box and keeps the
        // entries.
        failed.status = WalletModel::SendCreationFailed;
        return failed;
    }
}

SendCoinsEntry* SendCoinsDialog::addEntry()
{
    auto* entry = new SendCoinsEntry(this);
    entry->setModel(model);
    ui->entries->addWidget(entry);
    connect(entry, &SendCoinsEntry::removeEntry, this, &SendCoinsDialog::removeEntry);

    updateRemoveEnabled();

    entry->clear();
    entry->setFocus();
    // The scroll bar's maximum grows only once the larger contents have been laid out. Resizing
    // and then running the pending events brings that about now; without them the bar would stop
    // at the old maximum, short of the new entry.
    ui->scrollAreaWidgetContents->resize(ui->scrollAreaWidgetContents->sizeHint());
    QCoreApplication::processEvents();
    QScrollBar* bar = ui->scrollArea->verticalScrollBar();
    if (bar != nullptr)
        bar->setValue(bar->maximum());
    return entry;
}

void SendCoinsDialog::updateRemoveEnabled()
{
    // A lone entry cannot be removed, so the user is left with a place to type. The count is of
    // layout items, so removeEntry takes the widget out first: from 2 entries it drops to 1 and
    // the remaining delete button is disabled.
    const bool enabled = ui->entries->count() > 1;
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget()))
            entry->setRemoveEnabled(enabled);
    }
    // Entries were added or removed, so the tab order is rebuilt from the first entry, with
    // nothing before it.
    setupTabChain(nullptr);
}

void SendCoinsDialog::removeEntry(SendCoinsEntry* entry)
{
    // Out of the list at once; destroyed once its delete button's click has
    // returned, since the entry owns that button.
    ui->entries->removeWidget(entry);
    entry->hide();
    entry->deleteLater();
    updateRemoveEnabled();
}

QWidget* SendCoinsDialog::setupTabChain(QWidget* previous)
{
    // Each entry returns its own last widget, which is where the next one continues, so Tab
    // follows the layout order.
    for (int i = 0; i < ui->entries->count(); ++i) {
        if (auto* entry = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(i)->widget()))
            previous = entry->setupTabChain(previous);
    }
    QWidget::setTabOrder(previous, ui->addButton);
    QWidget::setTabOrder(ui->addButton, ui->sendButton);
    return ui->sendButton;
}

void SendCoinsDialog::clear()
{
    if (fSendInProgress)
        return; // the send in progress owns the entries until it ends
    clearEntries();
}

void SendCoinsDialog::clearEntries()
{
    while (ui->entries->count() > 0) {
        // The layout item does not own its widget, so both are deleted, the widget first because
        // it is reached through the item.
        QLayoutItem* item = ui->entries->takeAt(0);
        delete item->widget();
        delete item;
    }
    // The list is empty at this point; this puts back the one entry the page is left with.
    addEntry();
    updateRemoveEnabled();
    ui->sendButton->setDefault(true);
}

// QDialog's own reject(), which Esc triggers, would hide the dialog. This one empties the page and
// leaves it showing.
void SendCoinsDialog::reject()
{
    clear();
}

// As with reject(), the base version is not called, so the page stays visible; nothing is sent
// either.
void SendCoinsDialog::accept()
{
    clear();
}

void SendCoinsDialog::pasteEntry(const SendCoinsRecipient& rv)
{
    if (!recipientPasteAllowed)
        return;
    SendCoinsEntry* entry = nullptr;
    // With one entry whose address is empty, that entry is filled. With two entries, even two
    // empty ones, a third is added. Since isClear() looks at the address alone, an amount typed
    // without an address is overwritten.
    if (ui->entries->count() == 1) {
        auto* first = qobject_cast<SendCoinsEntry*>(ui->entries->itemAt(0)->widget());
        if (first != nullptr && first->isClear())
            entry = first;
    }
    if (entry == nullptr)
        entry = addEntry();
    entry->setValue(rv);
}

bool SendCoinsDialog::handleURI(const QString& uri)
{
    SendCoinsRecipient rv;
    if (!GUIUtil::parseDravelURI(uri, &rv))
        return false;
    pasteEntry(rv);
    return true;
}

void SendCoinsDialog::setBalance(qint64 balance, qint64 unconfirmedBalance, qint64 immatureBalance)
{
    // Only the first figure is shown; the other two are here to match the balanceChanged signal.
    Q_UNUSED(unconfirmedBalance);
    Q_UNUSED(immatureBalance);
    // The unit comes from the options model, so without one the label keeps its last text.
    if (model == nullptr || model->getOptionsModel() == nullptr)
        return;
    ui->labelBalance->setText(DravelUnits::formatWithUnit(model->getOptionsModel()->getDisplayUnit(), balance));
}

void SendCoinsDialog::updateDisplayUnit()
{
    // Redraws the same balance in the new unit; the zeros stand for figures setBalance ignores.
    if (model != nullptr)
        setBalance(model->getBalance(), 0, 0);
}
