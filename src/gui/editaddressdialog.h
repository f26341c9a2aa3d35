// The dialog that creates an address-book entry or edits one, in four
// modes. Its two fields map onto a row of the address table (nothing is
// written before OK); a refused save names the reason in a box and keeps
// the dialog open for correction. Texts are translated in the context
// "EditAddressDialog". GUI thread only.
#ifndef LUMORA_GUI_EDITADDRESSDIALOG_H
#define LUMORA_GUI_EDITADDRESSDIALOG_H

#include <QDialog>
#include <QString>

#include <memory>

class AddressTableModel;
class QDataWidgetMapper;
class Ui_EditAddressDialog;

class EditAddressDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode {
        ModeNewReceiving = 0,
        ModeNewSending = 1,
        ModeEditReceiving = 2,
        ModeEditSending = 3,
    };

    explicit EditAddressDialog(Mode mode, QWidget* parent = nullptr);
    ~EditAddressDialog() override;

    // The model is not owned.
    void setModel(AddressTableModel* model);
    // The fields show row (of the address table itself, not of a proxy).
    void loadRow(int row);

    // The saved address; empty until a save succeeded.
    QString getAddress() const;
    void setAddress(const QString& address);

public Q_SLOTS:
    void accept() override;

private:
    bool saveCurrentRow();

    std::unique_ptr<Ui_EditAddressDialog> ui;
    QDataWidgetMapper* mapper;
    Mode mode;
    AddressTableModel* model = nullptr;
    QString address;
};

#endif // LUMORA_GUI_EDITADDRESSDIALOG_H
