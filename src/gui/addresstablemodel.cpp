/*
 * Presents the wallet's address book as a two-column table of label and address, kept as a sorted
 * copy in AddressTablePriv. Edits go to the wallet under its lock and set editStatus when refused;
 * rows are inserted and removed in updateEntry, which is fed with the wallet's changes. The wallet
 * helpers undo a change in memory if the file refuses it and notify, so the copy can follow.
 * Taking the lock may change the rows, so entry pointers and row numbers from before it must not
 * be used afterwards. Entries reported as not the wallet's own have their type checked again a
 * little later.
 */
#include "gui/addresstablemodel.h"

#include "gui/guiutil.h"
#include "gui/servedlock.h"
#include "gui/walletmodel.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/log.h"
#include "wallet/wallet.h"

#include <QFont>
#include <QTimer>

#include <algorithm>
#include <utility>
#include <string>

// Type marks that data returns for RoleType and addRow takes as its type; the address book page
// filters on them.
const QString AddressTableModel::Send = QStringLiteral("S");
const QString AddressTableModel::Receive = QStringLiteral("R");

struct AddressTableEntry
{
    enum Type {
        TypeSending = 0,
        TypeReceiving = 1,
    };

    Type type = TypeSending;
    QString label;
    QString address;
};

namespace {

// After a notification, the wait before its rows' types are asked again
// (the command that sent it usually still holds the wallet's lock).
constexpr int TYPE_CHECK_DELAY_MS = 500;

// std::lower_bound calls its comparison with the element first and std::upper_bound with the value
// first, so each needs its own function. Both must order exactly as the sort in
// refreshAddressTable does.
bool AddressLessThan(const AddressTableEntry& a, const QString& b)
{
    return a.address < b;
}

bool AddressGreaterThan(const QString& a, const AddressTableEntry& b)
{
    return a < b.address;
}

// Callers pass text that validateAddress has accepted or that a row of the table already holds.
CDestination DestinationOf(const QString& address)
{
    return CDravelAddress(address.toStdString()).Get();
}

} // namespace

// The rows, sorted by address text (every look-up is a binary search).
class AddressTablePriv
{
public:
    AddressTablePriv(CWallet* walletIn, AddressTableModel* parentIn) : wallet(walletIn), parent(parentIn) {}

    // Sends no model signals, which is fine in the constructor of the model, where no view is
    // attached yet.
    void refreshAddressTable()
    {
        cachedAddressTable.clear();
        {
            ServedLock lock(wallet->cs_walletData);
            for (const auto& item : wallet->mapAddressBook) {
                AddressTableEntry entry;
                entry.type = IsMine(*wallet, item.first) ? AddressTableEntry::TypeReceiving
                                                         : AddressTableEntry::TypeSending;
                entry.label = QString::fromStdString(item.second);
                entry.address = QString::fromStdString(CDravelAddress(item.first).ToString());
                cachedAddressTable.append(entry);
            }
        }
        // The wallet's map is keyed by destination, so its order need not be that of the address
        // text, which bounds depends on.
        std::sort(cachedAddressTable.begin(), cachedAddressTable.end(),
                  [](const AddressTableEntry& a, const AddressTableEntry& b) { return a.address < b.address; });
    }

    // [lower, upper) of address.
    std::pair<int, int> bounds(const QString& address) const
    {
        // An empty range means that the address is absent, and lower is then the place to insert
        // it. With rows "A" and "C", "B" gives [1, 1) and "C" gives [1, 2).
        const auto lower =
            std::lower_bound(cachedAddressTable.begin(), cachedAddressTable.end(), address, AddressLessThan);
        const auto upper =
            std::upper_bound(cachedAddressTable.begin(), cachedAddressTable.end(), address, AddressGreaterThan);
        return {static_cast<int>(lower - cachedAddressTable.begin()),
                static_cast<int>(upper - cachedAddressTable.begin())};
    }

    // Applies one change of the wallet to the sorted rows. A notification that does not fit the
    // table, such as CT_NEW for a present address or CT_DELETED for an absent one, is logged and
    // dropped, so repeated notices make no double rows.
    void updateEntry(const QString& address, const QString& label, bool isMine, int status)
    {
        const auto [lowerIndex, upperIndex] = bounds(address);
        const bool inModel = lowerIndex != upperIndex;
        const AddressTableEntry::Type newEntryType =
            isMine ? AddressTableEntry::TypeReceiving : AddressTableEntry::TypeSending;
        switch (status) {
        case CT_NEW:
            if (inModel) {
                OutputDebugStringF("Warning: AddressTablePriv::updateEntry: Got CT_NOW, but entry is already in "
                                   "model\n");
                break;
            }
            // Inserting at the lower bound keeps the list sorted. The begin and end calls must
            // enclose the change, or attached views and proxies lose track of their rows.
            parent->beginInsertRows(QModelIndex(), lowerIndex, lowerIndex);
            cachedAddressTable.insert(lowerIndex, AddressTableEntry{newEntryType, label, address});
            parent->endInsertRows();
            break;
        case CT_UPDATED:
            if (!inModel) {
                OutputDebugStringF("Warning: AddressTablePriv::updateEntry: Got CT_UPDATED, but entry is not in "
                                   "model\n");
                break;
            }
            cachedAddressTable[lowerIndex].type = newEntryType;
            cachedAddressTable[lowerIndex].label = label;
            parent->emitDataChanged(lowerIndex);
            break;
        case CT_DELETED:
            if (!inModel) {
                OutputDebugStringF("Warning: AddressTablePriv::updateEntry: Got CT_DELETED, but entry is not in "
                                   "model\n");
                break;
            }
            // Qt wants the last row inclusive while the range is half open: [1, 2) is announced as
            // rows 1 to 1.
            parent->beginRemoveRows(QModelIndex(), lowerIndex, upperIndex - 1);
            cachedAddressTable.erase(cachedAddressTable.begin() + lowerIndex,
                                     cachedAddressTable.begin() + upperIndex);
            parent->endRemoveRows();
            break;
        default:
            break;
        }
    }

    int size() const { return static_cast<int>(cachedAddressTable.size()); }

    // Answers null for a row out of range. The pointer holds just until the list next changes.
    const AddressTableEntry* index(int idx) const
    {
        if (idx < 0 || idx >= size())
            return nullptr;
        return &cachedAddressTable[idx];
    }

    AddressTableEntry* index(int idx)
    {
        if (idx < 0 || idx >= size())
            return nullptr;
        return &cachedAddressTable[idx];
    }

    CWallet* wallet;
    AddressTableModel* parent;
    QList<AddressTableEntry> cachedAddressTable;
};

namespace {

// What the wallet's memory held for one destination before an edit.
struct BookEntry
{
    // Tells a missing entry from one whose label is empty; RestoreEntry treats the two
    // differently.
    bool fPresent = false;
    std::string strLabel;
};

BookEntry ReadEntry(const CWallet* wallet, const CDestination& dest) EXCLUSIVE_LOCKS_REQUIRED(wallet->cs_walletData)
{
    BookEntry entry;
    const auto mi = wallet->mapAddressBook.find(dest);
    if (mi != wallet->mapAddressBook.end()) {
        entry.fPresent = true;
        entry.strLabel = mi->second;
    }
    return entry;
}

// After the wallet file refused a change of dest, puts the wallet's memory
// back as the file has it (entry as before), with the notification of that
// change, so that every view follows.
void RestoreEntry(CWallet* wallet, const CDestination& dest, const BookEntry& before)
    EXCLUSIVE_LOCKS_REQUIRED(wallet->cs_walletData)
{
    const bool fIsMine = IsMine(*wallet, dest);
    // Must be read before the restoring write, because operator[] creates the entry and would make
    // it look present.
    const bool fPresentNow = wallet->mapAddressBook.count(dest) > 0;
    if (before.fPresent) {
        wallet->mapAddressBook[dest] = before.strLabel;
        // Views have already been told of the refused change, so the notice reverses that: a
        // failed rename left the entry in place and gives CT_UPDATED, a failed deletion took it
        // out and gives CT_NEW.
        wallet->NotifyAddressBookChanged(wallet, dest, before.strLabel, fIsMine, fPresentNow ? CT_UPDATED : CT_NEW);
    } else if (fPresentNow) {
        // The refused change had added the entry, so it is taken out again. If it was absent both
        // before and now, nothing needs doing.
        wallet->mapAddressBook.erase(dest);
        wallet->NotifyAddressBookChanged(wallet, dest, "", fIsMine, CT_DELETED);
    }
}

// SetAddressBookName, undone in memory when the file refuses it.
bool WriteName(CWallet* wallet, const CDestination& dest, const std::string& strLabel)
    EXCLUSIVE_LOCKS_REQUIRED(wallet->cs_walletData)
{
    // Taken before the call, since the wallet's memory may already be changed when the call
    // reports failure.
    const BookEntry before = ReadEntry(wallet, dest);
    if (wallet->SetAddressBookName(dest, strLabel))
        return true;
    RestoreEntry(wallet, dest, before);
    return false;
}

// DelAddressBookName, undone in memory when the file refuses it.
bool EraseName(CWallet* wallet, const CDestination& dest) EXCLUSIVE_LOCKS_REQUIRED(wallet->cs_walletData)
{
    const BookEntry before = ReadEntry(wallet, dest);
    if (wallet->DelAddressBookName(dest))
        return true;
    RestoreEntry(wallet, dest, before);
    return false;
}

} // namespace

AddressTableModel::AddressTableModel(CWallet* walletIn, WalletModel* parent)
    : QAbstractTableModel(parent), walletModel(parent), wallet(walletIn),
      priv(std::make_unique<AddressTablePriv>(walletIn, this))
{
    // The order must agree with ColumnLabel and ColumnAddress, because headerData indexes this
    // list by column.
    columns << tr("Label") << tr("Address");
    priv->refreshAddressTable();
}

// Defined here because destroying priv needs the complete AddressTablePriv.
AddressTableModel::~AddressTableModel() = default;

int AddressTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : priv->size();
}

int AddressTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(columns.size());
}

QModelIndex AddressTableModel::index(int row, int column, const QModelIndex& parent) const
{
    // The table is flat, so a valid parent has no children. The index carries just row and column,
    // and the entry is looked up afresh on each use.
    if (parent.isValid() || column < 0 || column >= columnCount() || priv->index(row) == nullptr)
        return QModelIndex();
    return createIndex(row, column);
}

QVariant AddressTableModel::data(const QModelIndex& index, int role) const
{
    // Turns away indexes of a proxy, whose row numbers mean something else here.
    if (!index.isValid() || index.model() != this)
        return QVariant();
    const AddressTableEntry* rec = priv->index(index.row());
    if (rec == nullptr)
        return QVariant();
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        switch (index.column()) {
        case ColumnLabel:
            // The placeholder is for display alone; editors and the export ask for EditRole and
            // get the empty label.
            if (rec->label.isEmpty() && role == Qt::DisplayRole)
                return tr("(no label)");
            return rec->label;
        case ColumnAddress:
            return rec->address;
        default:
            return QVariant();
        }
    }
    if (role == Qt::FontRole) {
        if (index.column() == ColumnLabel)
            return QFont();
        if (index.column() == ColumnAddress)
            return GUIUtil::dravelAddressFont();
        return QVariant();
    }
    if (role == RoleType && (index.column() == ColumnLabel || index.column() == ColumnAddress))
        return rec->type == AddressTableEntry::TypeSending ? Send : Receive;
    return QVariant();
}

QVariant AddressTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columns.size())
        return columns[section];
    return QVariant();
}

Qt::ItemFlags AddressTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    const AddressTableEntry* rec = priv->index(index.row());
    if (rec == nullptr)
        return Qt::NoItemFlags;
    Qt::ItemFlags retval = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // A sending entry can be edited in both columns, a receiving one just in its label, as its
    // address comes from the wallet's key.
    if (rec->type == AddressTableEntry::TypeSending || index.column() == ColumnLabel)
        retval |= Qt::ItemIsEditable;
    return retval;
}

// Writes one cell to the wallet. Each refusal sets fEditRefused, which submit later reports, so a
// form that writes several fields fails as a whole even if its last field went well. Fields
// written before the refusal stay written.
bool AddressTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid()) {
        fEditRefused = true;
        return false;
    }
    // A refusal since the last submit keeps its reason until the submit
    // (a mapper's later fields must not hide it).
    if (!fEditRefused)
        editStatus = EditOk;
    AddressTableEntry* rec = priv->index(index.row());
    if (role != Qt::EditRole || rec == nullptr) {
        fEditRefused = true;
        return false;
    }
    const QString strValue = value.toString();
    // Serving the lock may change the rows: only copies are used after it.
    const QString strOldAddress = rec->address;
    const std::string strLabel = rec->label.toStdString();
    const bool fSending = rec->type == AddressTableEntry::TypeSending;
    if (index.column() == ColumnLabel) {
        {
            ServedLock lock(wallet->cs_walletData);
            if (!WriteName(wallet, DestinationOf(strOldAddress), strValue.toStdString())) {
                editStatus = EditWriteFailed;
                fEditRefused = true;
                return false;
            }
        }
        // The row is searched again by address because it may have moved during the lock. The
        // label is stored at once since an address edit that follows copies its label from this
        // row; if the row is gone, nothing is stored.
        const auto [lower, upper] = priv->bounds(strOldAddress);
        if (lower != upper)
            priv->cachedAddressTable[lower].label = strValue;
        return true;
    }
    if (index.column() != ColumnAddress) {
        fEditRefused = true;
        return false;
    }
    if (!WalletModel::validateAddress(strValue)) {
        editStatus = EditInvalidAddress;
        fEditRefused = true;
        return false;
    }
    // The address of a receiving entry stays as it is; answering true lets a form that carries it
    // along still submit its label.
    if (!fSending)
        return true;
    const CDestination newDest = DestinationOf(strValue), oldDest = DestinationOf(strOldAddress);
    // Compared before the duplicate check, which would otherwise find the entry itself and refuse
    // an unchanged address.
    if (newDest == oldDest)
        return true;
    ServedLock lock(wallet->cs_walletData);
    if (wallet->mapAddressBook.count(newDest) > 0) {
        editStatus = EditDuplicateAddress;
        fEditRefused = true;
        return false;
    }
    // The new entry first: a failure after it leaves both, never neither.
    if (!WriteName(wallet, newDest, strLabel) || !EraseName(wallet, oldDest)) {
        editStatus = EditWriteFailed;
        fEditRefused = true;
        return false;
    }
    return true;
}

bool AddressTableModel::submit()
{
    // Reports whether an edit was refused since the last call and clears the mark, so the next
    // round starts afresh. editStatus stays readable until the next edit.
    const bool fOk = !fEditRefused;
    fEditRefused = false;
    return fOk;
}

bool AddressTableModel::removeRows(int row, int count, const QModelIndex& parent)
{
    const AddressTableEntry* rec = priv->index(row);
    // Takes exactly one sending row; a receiving entry cannot be deleted.
    if (parent.isValid() || count != 1 || rec == nullptr || rec->type == AddressTableEntry::TypeReceiving)
        return false;
    const CDestination dest = DestinationOf(rec->address);
    ServedLock lock(wallet->cs_walletData);
    // Just the wallet is changed here. The row itself goes when updateEntry gets CT_DELETED, so
    // removing it here too would announce the removal twice.
    if (!EraseName(wallet, dest)) {
        editStatus = EditWriteFailed;
        return false;
    }
    return true;
}

// Adds an entry and returns its address, or an empty string with the reason in editStatus. For
// Receive the address argument is not used: the wallet supplies a key and the address is derived
// from it.
QString AddressTableModel::addRow(const QString& type, const QString& label, const QString& address)
{
    editStatus = EditOk;
    const std::string strLabel = label.toStdString();
    if (type == Send) {
        if (!WalletModel::validateAddress(address)) {
            editStatus = EditInvalidAddress;
            return QString();
        }
        const CDestination dest = DestinationOf(address);
        ServedLock lock(wallet->cs_walletData);
        // Checked under the same lock as the write, so no other thread can add the address in
        // between. Without it, WriteName would overwrite the label of the existing entry.
        if (wallet->mapAddressBook.count(dest) > 0) {
            editStatus = EditDuplicateAddress;
            return QString();
        }
        if (!WriteName(wallet, dest, strLabel)) {
            editStatus = EditWriteFailed;
            return QString();
        }
        return address;
    }
    if (type != Receive)
        return QString();

    CPubKey newKey;
    {
        // Requested before cs_walletData is taken, so this function does not hold that lock while
        // the unlock is under way. The context lasts just until the key has been fetched; writing
        // the label happens after it.
        WalletModel::UnlockContext ctx(walletModel->requestUnlock());
        if (!ctx.isValid()) {
            editStatus = EditUnlockFailed;
            return QString();
        }
        if (!wallet->GetKeyFromPool(newKey, true)) {
            editStatus = EditKeyGenerationFailed;
            return QString();
        }
    }
    // If writing the label fails from here on, the key has already been taken from the pool and
    // just the book entry is undone.
    const CDestination dest = newKey.GetKeyID();
    ServedLock lock(wallet->cs_walletData);
    if (!WriteName(wallet, dest, strLabel)) {
        editStatus = EditWriteFailed;
        return QString();
    }
    return QString::fromStdString(CDravelAddress(dest).ToString());
}

// A null string means that the address is not in the table. A present entry whose label is null
// gets a non-null string, so callers can tell the cases apart with isNull.
QString AddressTableModel::labelForAddress(const QString& address) const
{
    const auto [lower, upper] = priv->bounds(address);
    if (lower == upper)
        return QString();
    const QString& label = priv->cachedAddressTable[lower].label;
    return label.isNull() ? QStringLiteral("") : label;
}

int AddressTableModel::lookupAddress(const QString& address) const
{
    // Stops at the first exact match. In an empty table the start index is invalid, nothing
    // matches and the answer is -1.
    const QModelIndexList lst = match(index(0, ColumnAddress, QModelIndex()), Qt::EditRole, address, 1,
                                      Qt::MatchExactly);
    return lst.isEmpty() ? -1 : lst.at(0).row();
}

void AddressTableModel::emitDataChanged(int idx)
{
    // Covers the row from the first to the last column, since a change of type concerns both.
    Q_EMIT dataChanged(index(idx, 0, QModelIndex()), index(idx, columns.length() - 1, QModelIndex()));
}

void AddressTableModel::updateEntry(const QString& address, const QString& label, bool isMine, int status)
{
    priv->updateEntry(address, label, isMine, status);
    if (isMine || status == CT_DELETED)
        return;
    // A non-empty set means that a timer is already running, so a burst of notifications shares
    // one check. The test must therefore come before the insert.
    if (setTypeCheckDue.isEmpty())
        QTimer::singleShot(TYPE_CHECK_DELAY_MS, this, &AddressTableModel::checkTypes);
    setTypeCheckDue.insert(address);
}

void AddressTableModel::checkTypes()
{
    if (setTypeCheckDue.isEmpty())
        return;
    {
        // Tries the lock without waiting, so the GUI does not freeze while another thread holds
        // the wallet.
        TRY_LOCK(wallet->cs_walletData, lockWallet);
        if (lockWallet) {
            for (const QString& address : std::as_const(setTypeCheckDue)) {
                // An address may have been deleted since it was noted, so its row is looked up
                // anew and skipped if gone.
                const auto [lower, upper] = priv->bounds(address);
                if (lower == upper)
                    continue;
                AddressTableEntry& entry = priv->cachedAddressTable[lower];
                const AddressTableEntry::Type type = IsMine(*wallet, DestinationOf(address))
                                                         ? AddressTableEntry::TypeReceiving
                                                         : AddressTableEntry::TypeSending;
                if (type != entry.type) {
                    entry.type = type;
                    emitDataChanged(lower);
                }
            }
            setTypeCheckDue.clear();
            return;
        }
    }
    // The lock was busy: the set is kept and the check runs again after the same delay, until it
    // gets the lock.
    QTimer::singleShot(TYPE_CHECK_DELAY_MS, this, &AddressTableModel::checkTypes);
}
