// The item model behind every list of wallet transactions: one row per
// display record (gui/transactionrecord.h), five columns (status, date,
// type, address, amount) and the program's own roles 32 to 40.
//
// Rows are kept in the order of the transaction hash, the records of one
// transaction adjacent, so that a change finds its run by bisection. They
// follow the wallet's notifications (updateTransaction, from the wallet
// model); a row's status is refreshed lazily when it is read after the chain
// has grown, and a 500 ms tick announces the status and address columns
// when the chain height moved.
//
// Locks: cs_main, then the wallet's cs_walletData, only ever tried (a node
// thread may hold them while it waits for a box the GUI thread shows).
// While they are busy a due status stays due, the first load and the
// notifications wait, in order, for a later tick, and the details role
// gives a short "not available yet" page. Labels come from the address
// table's own list and need no lock.
//
// GUI thread only.
#ifndef LUMORA_GUI_TRANSACTIONTABLEMODEL_H
#define LUMORA_GUI_TRANSACTIONTABLEMODEL_H

#include <QAbstractTableModel>
#include <QStringList>

#include <memory>

class CWallet;
class QTimer;
class TransactionRecord;
class TransactionTablePriv;
class WalletModel;

class TransactionTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    // Loads every shown transaction (or, while the locks are busy, on a
    // later tick). The wallet is not owned; the wallet model is the parent.
    TransactionTableModel(CWallet* wallet, WalletModel* parent);
    ~TransactionTableModel() override;

    enum Column {
        ColumnStatus = 0,
        ColumnDate = 1,
        ColumnType = 2,
        ColumnAddress = 3,
        ColumnAmount = 4,
    };

    enum Role {
        RoleType = Qt::UserRole,      // kind (int)
        RoleDate,                     // QDateTime
        RoleLongDescription,          // details page (HTML)
        RoleAddress,                  // address field
        RoleLabel,                    // its label, empty when none
        RoleAmount,                   // net amount (qint64)
        RoleTxHash,                   // hash "-" record index
        RoleConfirmed,                // counts for the balance (and mature)
        RoleFormattedAmount,          // amount text without brackets
    };

    // The polling interval of the confirmation tick (ms).
    static constexpr int TICK_INTERVAL_MS = 500;

    // A valid parent has no rows or columns.
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Invalid outside the rows and columns and under a valid parent; the
    // index carries its row and column only.
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;

public Q_SLOTS:
    // A wallet notification: hash as 64 hex digits, status a ChangeType.
    void updateTransaction(const QString& hash, int status);
    // The tick: waiting work first, then dataChanged of the status and
    // address columns when the chain height moved (or a status stayed due).
    void updateConfirmations();
    // dataChanged of the amount column.
    void updateDisplayUnit();

private:
    friend class TransactionTablePriv;

    QString lookupAddress(const std::string& address, bool tooltip) const;
    QVariant addressColor(const TransactionRecord* wtx) const;
    QString formatTxStatus(const TransactionRecord* wtx) const;
    QString formatTxType(const TransactionRecord* wtx) const;
    QString formatTxToAddress(const TransactionRecord* wtx, bool tooltip) const;
    QString formatTxAmount(const TransactionRecord* wtx, bool showUnconfirmed = true) const;
    QString formatTooltip(const TransactionRecord* rec) const;
    QVariant txStatusDecoration(const TransactionRecord* wtx) const;
    QVariant txAddressDecoration(const TransactionRecord* wtx) const;
    int displayUnit() const;
    // The alignment of column's cells and header (an int of Qt::Alignment).
    static int columnAlignment(int column);
    // Announces column of every row as changed.
    void emitColumnChanged(int column);

    CWallet* wallet;
    WalletModel* walletModel;
    QStringList columnTitles;
    std::unique_ptr<TransactionTablePriv> priv;
    int lastSeenHeight = 0;
    QTimer* timer;
};

#endif // LUMORA_GUI_TRANSACTIONTABLEMODEL_H
