/*
 * Runs one dialog for four cases, where the mode sets the title, whether the address can be typed
 * and how the entry is saved. New entries go to the model's addRow, while edits go through a data
 * widget mapper that submits both fields to the loaded row. accept drives the save, closes the
 * dialog on success and otherwise turns the model's last result into a message box. The address
 * member carries the outcome, with empty meaning refused. setModel has to come before loadRow,
 * because the mapper has no rows until then.
 */
#include "gui/editaddressdialog.h"

#include "gui/addresstablemodel.h"
#include "gui/guiutil.h"
#include "gui/ui_editaddressdialog.h"

#include <QDataWidgetMapper>
#include <QMessageBox>

EditAddressDialog::EditAddressDialog(Mode modeIn, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui_EditAddressDialog>()), mapper(nullptr), mode(modeIn)
{
    ui->setupUi(this);
    GUIUtil::setupAddressWidget(ui->addressEdit, this);

    switch (mode) {
    case ModeNewReceiving:
        setWindowTitle(tr("New receiving address"));
        // Both receiving modes lock this field, so the user can change only the label.
        ui->addressEdit->setEnabled(false);
        break;
    case ModeNewSending:
        setWindowTitle(tr("New sending address"));
        break;
    case ModeEditReceiving:
        setWindowTitle(tr("Edit receiving address"));
        ui->addressEdit->setEnabled(false);
        break;
    case ModeEditSending:
        setWindowTitle(tr("Edit sending address"));
        break;
    }

    mapper = new QDataWidgetMapper(this);
    // With automatic submission a field would write to the model as soon as it lost the focus, and
    // cancelling the dialog could not take that back.
    mapper->setSubmitPolicy(QDataWidgetMapper::ManualSubmit);
}

EditAddressDialog::~EditAddressDialog() = default;

void EditAddressDialog::setModel(AddressTableModel* modelIn)
{
    model = modelIn;
    // Without a model the mapper stays as it was, and accept does nothing.
    if (model == nullptr)
        return;
    mapper->setModel(model);
    mapper->addMapping(ui->labelEdit, AddressTableModel::ColumnLabel);
    mapper->addMapping(ui->addressEdit, AddressTableModel::ColumnAddress);
}

void EditAddressDialog::loadRow(int row)
{
    // The mapper ignores a row outside the model, so the fields then keep their contents.
    mapper->setCurrentIndex(row);
}

// Uses model unchecked; accept has ruled out null before calling.
bool EditAddressDialog::saveCurrentRow()
{
    switch (mode) {
    case ModeNewReceiving:
    case ModeNewSending:
        // A new entry has no row to map yet, so the field texts are passed directly and the mapper
        // is not used.
        address = model->addRow(mode == ModeNewSending ? AddressTableModel::Send : AddressTableModel::Receive,
                                ui->labelEdit->text(), ui->addressEdit->text());
        break;
    case ModeEditReceiving:
    case ModeEditSending:
        // submit answers the model's submit, which is false once one of the
        // mapped fields was refused.
        if (mapper->submit())
            address = ui->addressEdit->text();
        else
            address.clear();
        break;
    }
    // Each mode has just overwritten address, so a value left by setAddress or an earlier save
    // cannot pass for success.
    return !address.isEmpty();
}

void EditAddressDialog::accept()
{
    if (model == nullptr)
        return;
    if (saveCurrentRow()) {
        QDialog::accept();
        return;
    }
    const QString strTyped = ui->addressEdit->text();
    // The save answers only yes or no, so the reason is read from the model. QDialog::accept was
    // not reached, so the dialog stays open whichever case applies.
    switch (model->lastEditResult()) {
    case AddressTableModel::EditInvalidAddress:
        QMessageBox::warning(this, windowTitle(),
                             tr("The entered address \"%1\" is not a valid Lumora address.").arg(strTyped),
                             QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditDuplicateAddress:
        QMessageBox::warning(this, windowTitle(),
                             tr("The entered address \"%1\" is already in the address book.").arg(strTyped),
                             QMessageBox::Ok, QMessageBox::Ok);
        break;
    case AddressTableModel::EditUnlockFailed:
        QMessageBox::critical(this, windowTitle(), tr("Could not unlock wallet."), QMessageBox::Ok,
                              QMessageBox::Ok);
        break;
    case AddressTableModel::EditKeyGenerationFailed:
        QMessageBox::critical(this, windowTitle(), tr("New key generation failed."), QMessageBox::Ok,
                              QMessageBox::Ok);
        break;
    case AddressTableModel::EditWriteFailed:
        QMessageBox::critical(this, windowTitle(), tr("The address book could not be saved."), QMessageBox::Ok,
                              QMessageBox::Ok);
        break;
    case AddressTableModel::EditOk:
        break;
    }
}

QString EditAddressDialog::getAddress() const
{
    return address;
}

void EditAddressDialog::setAddress(const QString& addressIn)
{
    // getAddress returns this text from now on, even before a save; the next save attempt replaces
    // it.
    address = addressIn;
    ui->addressEdit->setText(addressIn);
}
