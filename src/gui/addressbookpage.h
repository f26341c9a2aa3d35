// The address book: the sending entries (other people's addresses) or the
// receiving ones (the wallet's own) of the address table, as a page of the
// window (edit mode: new, copy, edit, delete, export, sign or verify) or as
// a modal picker that returns the chosen address (select mode).
//
// GUI thread only.
#ifndef LUMORA_GUI_ADDRESSBOOKPAGE_H
#define LUMORA_GUI_ADDRESSBOOKPAGE_H

#include <QDialog>
#include <QString>

class AddressTableModel;
class OptionsModel;
class QAction;
class QDialogButtonBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QVBoxLayout;

class Ui_AddressBookPage
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QLabel* labelExplanation = nullptr;
    QTableView* tableView = nullptr;
    QHBoxLayout* horizontalLayout = nullptr;
    QPushButton* newAddressButton = nullptr;
    QPushButton* copyToClipboard = nullptr;
    QPushButton* showQRCode = nullptr;
    QPushButton* signMessage = nullptr;
    QPushButton* verifyMessage = nullptr;
    QPushButton* deleteButton = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* page);
    void retranslateUi(QDialog* page);
};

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
    ~AddressBookPage() override;

    // Not owned.
    void setModel(AddressTableModel* model);
    void setOptionsModel(OptionsModel* optionsModel);
    // The address chosen when the picker closed; empty until then.
    const QString& chosenAddress() const { return returnValue; }

Q_SIGNALS:
    void signMessage(const QString& addr);
    void verifyMessage(const QString& addr);

public Q_SLOTS:
    int exec() override;
    void done(int retval) override;
    void exportClicked();

private Q_SLOTS:
    void on_newAddressButton_clicked();
    void on_copyToClipboard_clicked();
    void on_deleteButton_clicked();
    void on_signMessage_clicked();
    void on_verifyMessage_clicked();
    void on_showQRCode_clicked();
    void selectionChanged();
    void contextualMenu(const QPoint& point);
    void onCopyLabelAction();
    void onEditAction();
    // A row of the address table was inserted: selects it when it is the
    // address just created.
    void selectNewAddress(const QModelIndex& parent, int begin, int end);

private:
    // The address column's display text of the last selected row.
    QString selectedAddress() const;

    Ui_AddressBookPage* ui;
    AddressTableModel* model = nullptr;
    OptionsModel* optionsModel = nullptr;
    Mode mode;
    Tabs tab;
    QString returnValue;
    QSortFilterProxyModel* proxyModel = nullptr;
    QMenu* contextMenu;
    QAction* deleteAction;
    QString newAddressToSelect;
};

#endif // LUMORA_GUI_ADDRESSBOOKPAGE_H
