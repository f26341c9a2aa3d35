#include "gui/addressbookpage.h"

AddressBookPage::AddressBookPage(Mode, Tabs, QWidget* parent) : QDialog(parent) {}

void AddressBookPage::setModel(AddressTableModel*) {}

void AddressBookPage::setOptionsModel(OptionsModel*) {}

int AddressBookPage::exec()
{
    return QDialog::Rejected;
}

void AddressBookPage::exportClicked() {}
