/*
 * Mirrors the wallet's state into Qt signals for the window and carries out its lock, passphrase
 * and backup requests. A core signal passes through the gate to a free handler, which queues a
 * slot call onto the model's thread; the status, balance and count paths then read the wallet
 * again and emit only if the result differs from the last announced value. Balance and count reads
 * only try their locks: a busy lock sets a due flag, which the poll timer picks up later. The
 * getters share the same try-reads and fall back on the announced values.
 */
#include "gui/walletmodel.h"

#include "chain/chainstate.h"
#include "gui/addresstablemodel.h"
#include "gui/servedlock.h"
#include "gui/transactiontablemodel.h"
#include "script/base58.h"
#include "util/log.h"
#include "wallet/wallet.h"
#include "wallet/walletflush.h"

#include <QFile>
#include <QMetaObject>
#include <QTimer>

namespace {

constexpr int POLL_INTERVAL_MS = 500;

// The wallet's handlers: each runs on the thread that changed the wallet
// (cs_walletData may be held), logs one line and posts to the model.

void NotifyKeyStoreStatusChanged(WalletModel* walletmodel, CCryptoKeyStore*)
{
    OutputDebugStringF("NotifyKeyStoreStatusChanged\n");
    // The slot is found by its name at run time, so a renamed slot still compiles here and then
    // merely fails to be called. Keep these strings in step with the slots in the header.
    QMetaObject::invokeMethod(walletmodel, "updateStatus", Qt::QueuedConnection);
}

void NotifyAddressBookChanged(WalletModel* walletmodel, CWallet*, const CDestination& address,
                              const std::string& label, bool isMine, ChangeType status)
{
    const std::string strAddress = CDravelAddress(address).ToString();
    OutputDebugStringF("NotifyAddressBookChanged %s %s isMine=%i status=%i\n", strAddress.c_str(), label.c_str(),
                       isMine ? 1 : 0, static_cast<int>(status));
    // A queued call stores copies of its arguments, so the address and label may go away once the
    // handler returns. Argument types must match the slot's signature and be known to Qt's
    // meta-type system, hence QString and int instead of CDestination and ChangeType.
    QMetaObject::invokeMethod(walletmodel, "updateAddressBook", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(strAddress)),
                              Q_ARG(QString, QString::fromStdString(label)), Q_ARG(bool, isMine),
                              Q_ARG(int, static_cast<int>(status)));
}

void NotifyTransactionChanged(WalletModel* walletmodel, CWallet*, const uint256& hash, ChangeType status)
{
    const std::string strHash = hash.GetHex();
    OutputDebugStringF("NotifyTransactionChanged %s status=%i\n", strHash.c_str(), static_cast<int>(status));
    QMetaObject::invokeMethod(walletmodel, "updateTransaction", Qt::QueuedConnection,
                              Q_ARG(QString, QString::fromStdString(strHash)), Q_ARG(int, static_cast<int>(status)));
}

} // namespace

WalletModel::WalletModel(CWallet* walletIn, OptionsModel* optionsModelIn, QObject* parent)
    : QObject(parent), wallet(walletIn), optionsModel(optionsModelIn),
      coreGate(std::make_shared<HandlerGate<WalletModel>>(this))
{
    addressTableModel = new AddressTableModel(wallet, this);
    transactionTableModel = new TransactionTableModel(wallet, this);
    balanceTimer = new QTimer(this);
    connect(balanceTimer, &QTimer::timeout, this, &WalletModel::pollBalanceChanged);
    balanceTimer->start(POLL_INTERVAL_MS);
    // Comes last, so that the table models and the gate exist before the first notification can
    // arrive.
    subscribeToCoreSignals();
}

WalletModel::~WalletModel()
{
    unsubscribeFromCoreSignals();
}

bool WalletModel::tryReadBalances(Balances& balances) const
{
    // cs_main is tried before cs_walletData, the order used throughout. Both stay held over the
    // three reads, so the balances belong to one and the same moment.
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain)
        return false;
    TRY_LOCK(wallet->cs_walletData, lockWallet);
    if (!lockWallet)
        return false;
    balances.balance = wallet->GetBalance();
    balances.unconfirmed = wallet->GetUnconfirmedBalance();
    balances.immature = wallet->GetImmatureBalance();
    return true;
}

bool WalletModel::tryReadNumTransactions(int& count) const
{
    TRY_LOCK(wallet->cs_walletData, lockWallet);
    if (!lockWallet)
        return false;
    count = static_cast<int>(wallet->mapWallet.size());
    return true;
}

qint64 WalletModel::getBalance() const
{
    // A fresh value is returned without being stored in lastBalance. Storing it here would make
    // the next checkBalanceChanged see no difference and swallow the signal.
    Balances balances;
    return tryReadBalances(balances) ? balances.balance : lastBalance;
}

qint64 WalletModel::getUnconfirmedBalance() const
{
    Balances balances;
    return tryReadBalances(balances) ? balances.unconfirmed : lastUnconfirmedBalance;
}

qint64 WalletModel::getImmatureBalance() const
{
    Balances balances;
    return tryReadBalances(balances) ? balances.immature : lastImmatureBalance;
}

int WalletModel::getNumTransactions() const
{
    int count = 0;
    return tryReadNumTransactions(count) ? count : static_cast<int>(lastTransactionCount);
}

WalletModel::CryptState WalletModel::getEncryptionStatus() const
{
    // Asks the wallet each time and not lastEncryptionStatus, which lags until the queued
    // updateStatus has run. requestUnlock depends on this to see an unlock made during its emit.
    if (!wallet->IsCrypted())
        return StatusUnencrypted;
    return wallet->IsLocked() ? StatusLocked : StatusUnlocked;
}

bool WalletModel::validateAddress(const QString& address)
{
    return CDravelAddress(address.toStdString()).IsValid();
}

bool WalletModel::setWalletEncrypted(bool encrypted, const PassphraseString& passphrase)
{
    if (!encrypted)
        return false;
    ServedLock lock(wallet->cs_walletData);
    return wallet->EncryptWallet(passphrase);
}

bool WalletModel::setWalletLocked(bool locked, const PassphraseString& passPhrase)
{
    if (locked)
        return wallet->Lock();
    ServedLock lock(wallet->cs_walletData);
    return wallet->Unlock(passPhrase);
}

bool WalletModel::changePassphrase(const PassphraseString& oldPass, const PassphraseString& newPass)
{
    // One hold covers both the locking and the passphrase change, so no other thread that takes
    // cs_walletData can get in between.
    ServedLock lock(wallet->cs_walletData);
    wallet->Lock();
    return wallet->ChangeWalletPassphrase(oldPass, newPass);
}

bool WalletModel::backupWallet(const QString& filename)
{
    return BackupWallet(*wallet, QFile::encodeName(filename).toStdString());
}

WalletModel::UnlockContext WalletModel::requestUnlock()
{
    // The status is read before and after the emit, so the receiver must be connected directly,
    // not queued. Locked then unlocked gives valid and relock; locked and cancelled gives not
    // valid, and the destructor does nothing; a wallet that was already usable gives valid without
    // relock and is left as it was.
    const bool fWasLocked = getEncryptionStatus() == StatusLocked;
    if (fWasLocked)
        Q_EMIT requireUnlock();
    const bool fValid = getEncryptionStatus() != StatusLocked;
    return UnlockContext(this, fValid, fWasLocked);
}

WalletModel::UnlockContext::UnlockContext(WalletModel* modelIn, bool validIn, bool relockIn)
    : model(modelIn), valid(validIn), relock(relockIn)
{
}

WalletModel::UnlockContext::~UnlockContext()
{
    // Both flags are needed: relock alone is also true after a cancelled request, where there is
    // nothing to undo.
    if (valid && relock)
        model->setWalletLocked(true);
}

WalletModel::UnlockContext::UnlockContext(UnlockContext&& other) noexcept
{
    // The source keeps its model and valid flag, so its isValid() answers as before; only its
    // relock duty is gone, which prevents the wallet from being locked twice.
    CopyFrom(other);
}

WalletModel::UnlockContext& WalletModel::UnlockContext::operator=(UnlockContext&& other) noexcept
{
    if (this == &other)
        return *this;
    // A duty this context carried is not lost: it stays with the context
    // when the new one holds the same wallet unlocked, else it is done now.
    WalletModel* const oldModel = model;
    // Must be worked out before CopyFrom overwrites the members it is built from.
    const bool fOwedRelock = valid && relock;
    CopyFrom(other);
    // Example: a context that unlocked the wallet is assigned a second request made while it is
    // still unlocked. The second arrives with valid true and relock false, so relock is set again
    // and the wallet is locked once, when this context ends. If the second were not valid, the
    // wallet would be locked right here.
    if (fOwedRelock) {
        if (model == oldModel && valid)
            relock = true;
        else
            oldModel->setWalletLocked(true);
    }
    return *this;
}

void WalletModel::UnlockContext::CopyFrom(UnlockContext& other)
{
    model = other.model;
    valid = other.valid;
    relock = other.relock;
    other.relock = false;
}

void WalletModel::checkBalanceChanged()
{
    Balances balances;
    if (!tryReadBalances(balances)) {
        fBalanceCheckDue = true;
        return;
    }
    fBalanceCheckDue = false;
    if (balances.balance == lastBalance && balances.unconfirmed == lastUnconfirmedBalance &&
        balances.immature == lastImmatureBalance)
        return;
    // Stored before the emit, so a receiver that calls a getter while the locks are busy gets the
    // new values, not the old ones.
    lastBalance = balances.balance;
    lastUnconfirmedBalance = balances.unconfirmed;
    lastImmatureBalance = balances.immature;
    Q_EMIT balanceChanged(lastBalance, lastUnconfirmedBalance, lastImmatureBalance);
}

void WalletModel::checkNumTransactionsChanged()
{
    int count = 0;
    if (!tryReadNumTransactions(count)) {
        fCountCheckDue = true;
        return;
    }
    fCountCheckDue = false;
    // Only the number of entries counts: a transaction whose status changes without adding or
    // removing an entry emits nothing here.
    if (count == lastTransactionCount)
        return;
    lastTransactionCount = count;
    Q_EMIT numTransactionsChanged(count);
}

void WalletModel::pollBalanceChanged()
{
    int nHeight = 0;
    {
        // The inner block releases cs_main before the checks below try it afresh together with the
        // wallet's lock. If it is busy the whole tick is skipped, including a due count check; the
        // flags stay set for a later tick.
        TRY_LOCK(cs_main, lockMain);
        if (!lockMain)
            return;
        nHeight = nBestHeight;
    }
    // Tests for a difference, not for growth, so a height that drops in a reorganisation also
    // triggers the check.
    if (nHeight != lastSeenHeight) {
        // May be recorded before the check succeeds, because a failed check leaves
        // fBalanceCheckDue set. Example: the height goes from 100 to 101 while the wallet is busy;
        // the next tick finds 101 equal to 101 and retries through the second branch.
        lastSeenHeight = nHeight;
        checkBalanceChanged();
    } else if (fBalanceCheckDue) {
        checkBalanceChanged();
    }
    if (fCountCheckDue)
        checkNumTransactionsChanged();
}

void WalletModel::updateStatus()
{
    const int newEncryptionStatus = getEncryptionStatus();
    // The status is the one at the time the slot runs, so a lock and unlock that both happen
    // before then produce no signal.
    if (newEncryptionStatus == lastEncryptionStatus)
        return;
    lastEncryptionStatus = newEncryptionStatus;
    Q_EMIT encryptionStatusChanged(newEncryptionStatus);
}

void WalletModel::updateTransaction(const QString& hash, int status)
{
    if (transactionTableModel != nullptr)
        transactionTableModel->updateTransaction(hash, status);
    checkBalanceChanged();
    checkNumTransactionsChanged();
}

void WalletModel::updateAddressBook(const QString& address, const QString& label, bool isMine, int status)
{
    if (addressTableModel != nullptr)
        addressTableModel->updateEntry(address, label, isMine, status);
}

void WalletModel::subscribeToCoreSignals()
{
    // Each lambda holds its own share of the gate and no bare model pointer, so the gate outlives
    // the model for as long as a slot may still run.
    std::shared_ptr<HandlerGate<WalletModel>> gate = coreGate;
    connKeyStoreStatusChanged = wallet->NotifyKeyStoreStatusChanged.connect([gate](CCryptoKeyStore* keystore) {
        gate->Call([keystore](WalletModel* model) { NotifyKeyStoreStatusChanged(model, keystore); });
    });
    connAddressBookChanged = wallet->NotifyAddressBookChanged.connect(
        [gate](CWallet* pwallet, const CDestination& address, const std::string& label, bool isMine,
               ChangeType status) {
            // Capturing by reference is valid only as long as Call runs the function before it
            // returns, since the arguments belong to the notifying caller.
            gate->Call([&](WalletModel* model) {
                NotifyAddressBookChanged(model, pwallet, address, label, isMine, status);
            });
        });
    connTransactionChanged =
        wallet->NotifyTransactionChanged.connect([gate](CWallet* pwallet, const uint256& hash, ChangeType status) {
            gate->Call([&](WalletModel* model) { NotifyTransactionChanged(model, pwallet, hash, status); });
        });
}

void WalletModel::unsubscribeFromCoreSignals()
{
    connKeyStoreStatusChanged.disconnect();
    connAddressBookChanged.disconnect();
    connTransactionChanged.disconnect();
    // Disconnecting stops new calls but does not wait for a slot already running on another
    // thread; closing the gate does that waiting, so the model must not be torn down before it.
    coreGate->Close();
}
