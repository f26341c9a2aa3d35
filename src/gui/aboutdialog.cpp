#include "gui/aboutdialog.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {}

void AboutDialog::setModel(ClientModel*) {}

int AboutDialog::exec()
{
    return QDialog::Rejected;
}
