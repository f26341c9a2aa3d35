// The item model of the wallet's address book: one row per entry (label,
// address), marked sending ("S": somebody else's) or receiving ("R": the
// wallet holds the key or script), kept in ascending order of the address
// text.
//
// Edits go to the wallet first; rows change only when the wallet's
// notification comes back through the wallet model (updateEntry), one
// event-loop turn later. An edit the wallet file refuses is undone in the
// wallet's memory too (with the notification of the undo) and answered
// with EditWriteFailed. A sending row whose key the wallet gains later
// turns receiving shortly after (checkTypes). Edits take cs_walletData without stalling the event
// loop (gui/servedlock.h); label look-ups read the model's own list and
// take no lock.
//
// GUI thread only.
#ifndef LUMORA_GUI_ADDRESSTABLEMODEL_H
#define LUMORA_GUI_ADDRESSTABLEMODEL_H

#include <QAbstractTableModel>
#include <QSet>
#include <QStringList>

#include <memory>

class AddressTablePriv;
class CWallet;
class WalletModel;

class AddressTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Fills the rows from the wallet's address book at once. Neither the
    // wallet nor the wallet model (the parent) is owned.
    AddressTableModel(CWallet* wallet, WalletModel* parent);
    ~AddressTableModel() override;

    enum Column {
        ColumnLabel = 0,
        ColumnAddress = 1,
    };

    enum Role {
        RoleType = Qt::UserRole, // Send or Receive
    };

    enum EditResult {
        EditOk = 0,
        EditInvalidAddress = 1,
        EditDuplicateAddress = 2,
        EditUnlockFailed = 3,
        EditKeyGenerationFailed = 4,
        EditWriteFailed = 5, // the wallet file refused the change; nothing changed
    };

    static const QString Send;    // "S"
    static const QString Receive; // "R"

    // A valid parent has no rows or columns.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Invalid outside the rows and columns and under a valid parent.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Edit role only; lastEditResult becomes EditOk first, unless an edit
    // was refused since the last submit. Label: the entry's label. Address of a sending entry:
    // the entry moves to the new address (written first, then the old one
    // deleted); nothing is written for an unchanged address; an address
    // already in the book is refused (EditDuplicateAddress). A receiving
    // entry's address stays.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    // Deletes one sending entry (count exactly 1).
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
    // False once a setData was refused since the last submit (a mapper's
    // submit answers this), else true.
    bool submit() override;

    // type Send: a new sending entry for address; Receive: a new receiving
    // address from the key pool (address ignored; the wallet is unlocked for
    // it when locked). The new address, or empty with the reason in
    // lastEditResult.
    QString addRow(const QString& type, const QString& label, const QString& address);

    // The label the list holds for address; a null text when not listed.
    QString labelForAddress(const QString& address) const;
    // The row of address, or -1.
    int lookupAddress(const QString& address) const;

    EditResult lastEditResult() const { return editStatus; }

    // dataChanged over the whole row.
    void emitDataChanged(int index);

public Q_SLOTS:
    // One address-book notification (status a ChangeType).
    void updateEntry(const QString& address, const QString& label, bool isMine, int status);
    // Sending rows named by a notification are asked again, once the
    // wallet's lock is free, whether the wallet now holds their key (a key
    // import labels the address before it adds the key, and the key itself
    // raises no notification); a row whose type changed is announced.
    void checkTypes();

private:
    friend class AddressTablePriv;

    WalletModel* walletModel;
    CWallet* wallet;
    std::unique_ptr<AddressTablePriv> priv;
    QStringList columns;
    EditResult editStatus = EditOk;
    bool fEditRefused = false;
    QSet<QString> setTypeCheckDue;
};

#endif // LUMORA_GUI_ADDRESSTABLEMODEL_H
