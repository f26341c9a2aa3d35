/*
 * Holds the fields of one payment and checks them before the send page reads them. Typing, the
 * clipboard and the address picker all end in the payTo text, and each change of it looks for a
 * known label. getValue copies the fields as they stand, so callers run validate first. The entry
 * never removes itself; it signals the page, which owns the list.
 */
#include "gui/sendcoinsentry.h"

#include "gui/addresspicker.h"
#include "gui/addresstablemodel.h"
#include "gui/dravelamountfield.h"
#include "gui/guiutil.h"
#include "gui/optionsmodel.h"
#include "gui/qvalidatedlineedit.h"
#include "gui/ui_sendcoinsdialog.h"
#include "gui/walletmodel.h"
#include "util/amount.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QToolButton>
#include <QValidator>

SendCoinsEntry::SendCoinsEntry(QWidget* parent) : QFrame(parent), ui(std::make_unique<Ui_SendCoinsEntry>())
{
    ui->setupUi(this);
    ui->payToLayout->setSpacing(4);
    ui->addAsLabel->setPlaceholderText(tr("Enter a label for this address to add it to your address book"));
    ui->payTo->setPlaceholderText(tr("Enter a Lumora address (starts with R)"));
    setFocusPolicy(Qt::TabFocus);
    // Focus given to the frame as a whole lands on the address field.
    setFocusProxy(ui->payTo);
    GUIUtil::setupAddressWidget(ui->payTo, this);
}

SendCoinsEntry::~SendCoinsEntry() = default;

void SendCoinsEntry::setModel(WalletModel* modelIn)
{
    model = modelIn;
    if (model != nullptr && model->getOptionsModel() != nullptr)
        connect(model->getOptionsModel(), &OptionsModel::displayUnitChanged, this,
                &SendCoinsEntry::updateDisplayUnit, Qt::UniqueConnection);
    // Comes after the model is stored, because clear() also applies that model's display unit to
    // the amount.
    clear();
}

void SendCoinsEntry::clear()
{
    ui->payTo->clear();
    ui->addAsLabel->clear();
    ui->payAmount->clear();
    ui->payTo->setFocus();
    // Clearing the amount returned it to its first unit.
    updateDisplayUnit();
}

void SendCoinsEntry::updateDisplayUnit()
{
    if (model != nullptr && model->getOptionsModel() != nullptr)
        ui->payAmount->setDisplayUnit(model->getOptionsModel()->getDisplayUnit());
}

// Runs for typed, pasted and programmatic changes alike. An address without a known label leaves
// the label field alone, so a label typed beforehand survives.
void SendCoinsEntry::on_payTo_textChanged(const QString& address)
{
    if (model == nullptr || model->getAddressTableModel() == nullptr)
        return;
    const QString associatedLabel = model->getAddressTableModel()->labelForAddress(address);
    if (!associatedLabel.isEmpty())
        ui->addAsLabel->setText(associatedLabel);
}

void SendCoinsEntry::on_addressBookButton_clicked()
{
    if (model == nullptr || model->getAddressTableModel() == nullptr)
        return;
    // No value means nothing was picked, and the fields and focus then stay as they are.
    const std::optional<QString> address =
        GUIUtil::PickAddress(model->getAddressTableModel(), AddressBookPage::TabSending, this);
    if (address) {
        // Setting the text also triggers the label lookup, which leaves the amount as the next
        // thing to fill in.
        ui->payTo->setText(*address);
        ui->payAmount->setFocus();
    }
}

void SendCoinsEntry::on_pasteButton_clicked()
{
    ui->payTo->setText(QApplication::clipboard()->text());
}

void SendCoinsEntry::on_deleteButton_clicked()
{
    // Only a request: the button being clicked belongs to this entry, so deleting the entry here
    // would destroy the button inside its own signal.
    Q_EMIT removeEntry(this);
}

void SendCoinsEntry::setRemoveEnabled(bool enabled)
{
    ui->deleteButton->setEnabled(enabled);
}

bool SendCoinsEntry::validate()
{
    bool valid = true;

    if (!ui->payAmount->validate()) {
        valid = false;
    } else {
        const qint64 nAmount = ui->payAmount->value();
        // Parsing alone is not enough. 1 and MAX_AMOUNT pass; 0 and MAX_AMOUNT + 1 are marked and
        // refused.
        if (nAmount <= 0 || nAmount > MAX_AMOUNT) {
            ui->payAmount->setValid(false);
            valid = false;
        }
    }

    const bool fAcceptable = ui->payTo->hasAcceptableInput();
    // Without a model only the field's own validator decides; validateAddress is then not asked.
    if (!fAcceptable || (model != nullptr && !WalletModel::validateAddress(ui->payTo->text()))) {
        ui->payTo->setValid(false);
        valid = false;
    }
    return valid;
}

// Does no checking of its own; the send page calls it only after validate() has returned true.
SendCoinsRecipient SendCoinsEntry::getValue() const
{
    SendCoinsRecipient rv;
    rv.address = ui->payTo->text();
    rv.label = ui->addAsLabel->text();
    rv.amount = ui->payAmount->value();
    return rv;
}

void SendCoinsEntry::setValue(const SendCoinsRecipient& value)
{
    ui->payTo->setText(value.address);
    ui->addAsLabel->setText(value.label);
    ui->payAmount->setValue(value.amount);
    // The box clamps to its maximum: an amount it does not hold exactly is
    // refused rather than paid as another.
    if (value.amount < 0 || value.amount > MAX_AMOUNT || ui->payAmount->value() != value.amount) {
        // An amount of -1 or MAX_AMOUNT + 1 ends here whatever value the box settled on.
        ui->payAmount->setText(QString());
        ui->payAmount->setValid(false);
    }
}

bool SendCoinsEntry::isClear() const
{
    return ui->payTo->text().isEmpty();
}

// Hides QWidget::setFocus(), which is not virtual; a call through a QWidget pointer gets to the
// same field by the focus proxy.
void SendCoinsEntry::setFocus()
{
    ui->payTo->setFocus();
}

QWidget* SendCoinsEntry::setupTabChain(QWidget* previous)
{
    QWidget::setTabOrder(previous, ui->payTo);
    QWidget::setTabOrder(ui->payTo, ui->addressBookButton);
    QWidget::setTabOrder(ui->addressBookButton, ui->pasteButton);
    QWidget::setTabOrder(ui->pasteButton, ui->deleteButton);
    QWidget::setTabOrder(ui->deleteButton, ui->addAsLabel);
    // The amount field chains its own parts and returns the last of them, from which the page goes
    // on to the next entry.
    return ui->payAmount->setupTabChain(ui->addAsLabel);
}
