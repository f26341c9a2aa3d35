#include "gui/optionsdialog.h"

OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {}

void OptionsDialog::setModel(OptionsModel*) {}

int OptionsDialog::exec()
{
    return QDialog::Rejected;
}
