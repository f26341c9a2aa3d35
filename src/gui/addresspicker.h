// Picking an address from the address book: the send entries and the sign
// and verify tabs run the book's picker modally and take the address the
// user accepted.
#ifndef LUMORA_GUI_ADDRESSPICKER_H
#define LUMORA_GUI_ADDRESSPICKER_H

#include "gui/addressbookpage.h"

#include <QDialog>
#include <QString>

#include <optional>

class AddressTableModel;

namespace GUIUtil {

// Runs the address book's picker on tab of model (not owned, not null) with
// parent, and answers the address chosen when the user accepted one.
inline std::optional<QString> PickAddress(AddressTableModel* model, AddressBookPage::Tabs tab, QWidget* parent)
{
    AddressBookPage page(AddressBookPage::ModeSelect, tab, parent);
    page.setModel(model);
    if (page.exec() != QDialog::Accepted)
        return std::nullopt;
    return page.chosenAddress();
}

} // namespace GUIUtil

#endif // LUMORA_GUI_ADDRESSPICKER_H
