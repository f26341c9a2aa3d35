// The address book: sending or receiving entries, as a page or a picker.
// (Stands in with an empty page until the page itself joins.)
#ifndef LUMORA_GUI_ADDRESSBOOKPAGE_H
#define LUMORA_GUI_ADDRESSBOOKPAGE_H

#include <QDialog>
#include <QString>

class AddressTableModel;
class OptionsModel;

class AddressBookPage : public QDialog
{
    Q_OBJECT

public:
    enum Tabs {
        TabSending = 0,
        TabReceiving = 1,
    };

    enum Mode {
        ModeSelect = 0,
        ModeEdit = 1,
    };

    AddressBookPage(Mode mode, Tabs tab, QWidget* parent = nullptr);

    void setModel(AddressTableModel* model);
    void setOptionsModel(OptionsModel* optionsModel);

Q_SIGNALS:
    void signMessage(const QString& addr);
    void verifyMessage(const QString& addr);

public Q_SLOTS:
    int exec() override;
    void exportClicked();
};

#endif // LUMORA_GUI_ADDRESSBOOKPAGE_H
