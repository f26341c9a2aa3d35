// The item model of the wallet's transactions: its columns and roles.
// (Stands in with the names only until the model itself joins.)
#ifndef LUMORA_GUI_TRANSACTIONTABLEMODEL_H
#define LUMORA_GUI_TRANSACTIONTABLEMODEL_H

#include <QAbstractTableModel>

class TransactionTableModel : public QAbstractTableModel
{
public:
    enum ColumnIndex {
        ColumnStatus = 0,
        ColumnDate = 1,
        ColumnType = 2,
        ColumnAddress = 3,
        ColumnAmount = 4,
    };

    enum RoleIndex {
        RoleType = 32,
        RoleDate,
        RoleLongDescription,
        RoleAddress,
        RoleLabel,
        RoleAmount,
        RoleTxHash,
        RoleConfirmed,
        RoleFormattedAmount,
    };
};

#endif // LUMORA_GUI_TRANSACTIONTABLEMODEL_H
