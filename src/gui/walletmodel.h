// The window's single facade over the wallet: balances and the transaction
// count as last announced, address checks, sending, the encryption state
// and its changes, backup, and unlock contexts for operations that need the
// private keys. It hands out the address and transaction table models.
//
// The wallet's notifications arrive on whatever thread changed the wallet;
// the handlers bound to the model log a line and post them to the model, so
// that its state changes on the GUI thread only. Besides them a 500 ms
// timer watches the chain height.
//
// Locks: cs_main, then the wallet's cs_walletData. The GUI thread never
// waits for either (a node thread may hold both while it waits for a box the
// GUI thread shows): reads try the locks and, while they are busy, answer
// what they read last and leave the check due for the next tick; a send,
// encryption, an unlock and a passphrase change take their locks by
// ServedLock (gui/servedlock.h).
//
// Passphrases are SecureString (locked, wiped memory), passed by reference
// and never copied into another string type.
//
// GUI thread only, except the wallet handlers.
#ifndef LUMORA_GUI_WALLETMODEL_H
#define LUMORA_GUI_WALLETMODEL_H

#include "crypto/secure_allocator.h"
#include "gui/handlergate.h"
#include "gui/sendcoinsrecipient.h"
#include "util/threadsafety.h"

#include <boost/signals2/connection.hpp>

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

class AddressTableModel;
class CCriticalSection;
class CWallet;
class OptionsModel;
class QTimer;
class TransactionTableModel;

// The form passphrases travel in from the passphrase dialog to the model.
using PassphraseString = SecureString;

class WalletModel : public QObject
{
    Q_OBJECT

public:
    // The wallet outlives the model; neither it nor the options model is
    // owned.
    explicit WalletModel(CWallet* wallet, OptionsModel* optionsModel, QObject* parent = nullptr);
    // Disconnects the wallet handlers first (waiting for a call in
    // progress).
    ~WalletModel() override;

    enum CryptState {
        StatusUnencrypted = 0,
        StatusLocked = 1,
        StatusUnlocked = 2,
    };

    enum SendStatus {
        SendOK = 0,                          // nothing to send, or sent
        SendInvalidAmount = 1,               // an amount not above 0
        SendInvalidAddress = 2,              // an address not valid here
        SendAmountExceedsBalance = 3,        // the total above the balance (or the money range)
        SendAmountWithFeeExceedsBalance = 4, // the total plus a fee above the balance; fee reported
        SendDuplicateAddress = 5,            // the same address text twice
        SendCreationFailed = 6,              // the wallet could not build it
        SendCommitFailed = 7,                // the wallet refused to commit it
        SendAborted = 8,                     // the fee was declined
    };

    struct SendResult
    {
        SendStatus status = SendOK;
        qint64 fee = 0;        // with SendAmountWithFeeExceedsBalance only
        QString transactionId; // the committed transaction's hash (SendOK after a commit)
    };

    // Holds the wallet unlocked for one operation: valid when the wallet is
    // usable; locks it again when it ends if the request unlocked it. Moving
    // hands that duty to the new context (the one moved from keeps none);
    // a context assigned over keeps the duty it had.
    class UnlockContext
    {
    public:
        UnlockContext(WalletModel* model, bool valid, bool relock);
        ~UnlockContext();
        UnlockContext(UnlockContext&& other) noexcept;
        UnlockContext& operator=(UnlockContext&& other) noexcept;
        UnlockContext(const UnlockContext&) = delete;
        UnlockContext& operator=(const UnlockContext&) = delete;

        bool isValid() const { return valid; }

    private:
        // Takes other's members and clears other's relock duty.
        void CopyFrom(UnlockContext& other);

        WalletModel* model;
        bool valid;
        bool relock;
    };

    OptionsModel* getOptionsModel() const { return optionsModel; }
    AddressTableModel* getAddressTableModel() const { return addressTableModel; }
    TransactionTableModel* getTransactionTableModel() const { return transactionTableModel; }

    // The wallet's balances and transaction count, read afresh; while a
    // lock they need is busy, the value last announced.
    qint64 getBalance() const;
    qint64 getUnconfirmedBalance() const;
    qint64 getImmatureBalance() const;
    int getNumTransactions() const;
    CryptState getEncryptionStatus() const;

    // A valid Base58Check address of the running network (key or script
    // hash); any other text is invalid. Needs no wallet.
    static bool validateAddress(const QString& address);

    // Pays the recipients in one transaction; the first failing check
    // decides the status. After a commit, labels of the recipients whose
    // address-book entry is absent or differs (an empty label counts) are
    // written.
    SendResult sendCoins(const QList<SendCoinsRecipient>& recipients);

    // encrypted: CWallet::EncryptWallet's answer; false: false at once
    // (a wallet is never decrypted).
    bool setWalletEncrypted(bool encrypted, const PassphraseString& passphrase);
    // locked: CCryptoKeyStore::Lock (passphrase ignored); else CWallet::Unlock.
    bool setWalletLocked(bool locked, const PassphraseString& passPhrase = PassphraseString());
    // Locks, then CWallet::ChangeWalletPassphrase's answer: the wallet is
    // locked afterwards whatever the outcome.
    bool changePassphrase(const PassphraseString& oldPass, const PassphraseString& newPass);
    // BackupWallet to filename (encoded with QFile::encodeName).
    bool backupWallet(const QString& filename);

    // Emits requireUnlock when the wallet is locked (the receiver unlocks it
    // before the emit returns, or the user cancels).
    UnlockContext requestUnlock();

Q_SIGNALS:
    void balanceChanged(qint64 balance, qint64 unconfirmedBalance, qint64 immatureBalance);
    void numTransactionsChanged(int count);
    void encryptionStatusChanged(int status);
    void requireUnlock();
    // For the main window's error display; the model itself raises none.
    void error(const QString& title, const QString& message, bool modal);

public Q_SLOTS:
    // After a key-store notification: encryptionStatusChanged when the
    // status differs from the one last announced.
    void updateStatus();
    // After a transaction notification: the balances and the count checked.
    void updateTransaction(const QString& hash, int status);
    // After an address-book notification.
    void updateAddressBook(const QString& address, const QString& label, bool isMine, int status);
    // The poll: the balances checked when the chain height changed (or a
    // check is still due).
    void pollBalanceChanged();

private:
    struct Balances
    {
        qint64 balance = 0;
        qint64 unconfirmed = 0;
        qint64 immature = 0;
    };

    // The three balances when cs_main and cs_walletData are free now.
    bool tryReadBalances(Balances& balances) const;
    // The transaction count when cs_walletData is free now.
    bool tryReadNumTransactions(int& count) const;
    // balanceChanged when the balances differ from the last announced; due
    // again while the locks are busy.
    void checkBalanceChanged();
    // numTransactionsChanged when the count differs; due again while busy.
    void checkNumTransactionsChanged();
    // Steps that run under both locks: the balance checks, creation, the
    // fee question and the commit.
    SendResult sendCoinsLocked(const QList<SendCoinsRecipient>& recipients, qint64 total, bool fTotalInRange);
    void subscribeToCoreSignals();
    void unsubscribeFromCoreSignals();

    CWallet* wallet;
    OptionsModel* optionsModel;
    AddressTableModel* addressTableModel = nullptr;
    TransactionTableModel* transactionTableModel = nullptr;

    qint64 lastBalance = 0;
    qint64 lastUnconfirmedBalance = 0;
    qint64 lastImmatureBalance = 0;
    qint64 lastTransactionCount = 0;
    int lastEncryptionStatus = StatusUnencrypted;
    int lastSeenHeight = 0;
    bool fBalanceCheckDue = false;
    bool fCountCheckDue = false;

    QTimer* balanceTimer;

    std::shared_ptr<HandlerGate<WalletModel>> coreGate;
    boost::signals2::connection connKeyStoreStatusChanged;
    boost::signals2::connection connAddressBookChanged;
    boost::signals2::connection connTransactionChanged;
};

#endif // LUMORA_GUI_WALLETMODEL_H
