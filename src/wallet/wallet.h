// The wallet: an encrypted-capable key store (CCryptoKeyStore) that writes
// every key, script, version, master-key, key-pool, default-key and label
// change to its wallet file at once, one record per change (wallet/walletdb.h),
// and tells the user interface about changes through its signals.
//
// Encryption: EncryptWallet moves a plain wallet to encrypted and locked in
// one database transaction (the master key record, every key as "ckey", the
// version records); Unlock opens it with the passphrase; ChangeWalletPassphrase
// re-wraps the master key under a new passphrase. A wallet never becomes plain
// again.
//
// Key pool: keys generated ahead ("pool" records, indexes in setKeyPool) and
// handed out oldest (lowest index) first. An index is available (in
// setKeyPool), reserved (taken out, its record kept) or kept (record erased,
// the key stays an ordinary wallet key). Live entries never share an index:
// new entries are numbered above every index available or reserved, and a
// keep or return of an index that is no longer reserved (after NewKeyPool)
// changes nothing.
//
// Transactions: mapWallet holds every transaction that pays to or from the
// wallet's keys (wallet/wallettx.h), found in blocks and the pool through the
// chain's hooks (CWalletInterface), in rescans, or made by the wallet itself
// (CreateTransaction, CommitTransaction). The balances sum their unspent own
// outputs.
//
// Locking: cs_walletData (after cs_main, before cs_keyData) guards the
// members marked below; the operations take it themselves (it is recursive),
// so callers may already hold it. Operations that read the chain take cs_main
// first, then cs_walletData: a caller that holds cs_walletData must hold
// cs_main too. Notifications fire with cs_walletData held, so their handlers
// only queue work.
#ifndef LUMORA_WALLET_WALLET_H
#define LUMORA_WALLET_WALLET_H

#include "chain/chainstate.h"
#include "chain/locator.h"
#include "chain/wallet_hooks.h"
#include "crypto/key.h"
#include "crypto/secure_allocator.h"
#include "script/standard.h"
#include "serialize/uint256.h"
#include "util/amount.h"
#include "util/sync.h"
#include "wallet/coinselect.h"
#include "wallet/crypter.h"
#include "wallet/crypto_keystore.h"
#include "wallet/walletdb.h"
#include "wallet/wallettx.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CBlock;
class CBlockIndex;
class CReserveKey;
class CTxDB;

// Wallet versions that gate features. A wallet supports a feature when its
// nMaxFeatureVersion is at least the feature's value.
enum WalletFeature {
    WALLET_FEATURE_BASE = 10500,            // a new wallet
    WALLET_FEATURE_CRYPT = 40000,           // encrypted keys; "addrIncoming" written from here on
    WALLET_FEATURE_COMPRESSED_KEYS = 60000, // new keys are compressed
    WALLET_FEATURE_LATEST = 60000,          // explicit upgrades go here
};

// The kind of change a wallet notification reports.
enum ChangeType {
    CT_NEW = 0,
    CT_UPDATED = 1,
    CT_DELETED = 2,
};

// The default size of the key pool (-keypool).
inline constexpr int64_t DEFAULT_KEYPOOL_SIZE = 100;
// Default of nMinimumInputValue (-mininput).
inline constexpr int64_t DEFAULT_MINIMUM_INPUT_VALUE = 1000000;
// A payment's serialized size must stay below this many bytes.
inline constexpr unsigned int MAX_PAYMENT_SIZE = 100000;

// The fee a payment pays per started 1000 bytes (-paytxfee, settxfee, the
// desktop's fee option); 0 by default.
extern std::atomic<int64_t> nTransactionFee;
// The smallest own output that counts for the wallet: smaller ones alone do
// not make a transaction the wallet's and are never spent (-mininput).
extern std::atomic<int64_t> nMinimumInputValue;

class CWallet : public CCryptoKeyStore, public CWalletInterface
{
public:
    using MasterKeyMap = std::map<uint32_t, CMasterKey>;

    // The handle whose open database transaction carries a group of writes
    // that must reach the file together: the encryption while EncryptWallet
    // runs, a payment with the coins it spends while CommitTransaction
    // records it (owned by that function); null at all other times. While it
    // is set, encrypted keys and wallet transactions are written through it.
    CWalletDB* pActiveTxnDB GUARDED_BY(cs_walletData) = nullptr;
    // The wallet's version, and the highest it may be raised to without an
    // explicit upgrade.
    int nFeatureVersion GUARDED_BY(cs_walletData) = WALLET_FEATURE_BASE;
    int nMaxFeatureVersion GUARDED_BY(cs_walletData) = WALLET_FEATURE_BASE;

    mutable CCriticalSection cs_walletData ACQUIRED_AFTER(cs_main);

    // Records go to strWalletFileName (in the data directory) unless this is
    // false. Set before the wallet is shared.
    bool fHasWalletFile = true;
    std::string strWalletFileName;

    std::set<int64_t> setKeyPool GUARDED_BY(cs_walletData);
    MasterKeyMap mapMasterKeyRecords GUARDED_BY(cs_walletData);
    uint32_t nLastMasterKeyId GUARDED_BY(cs_walletData) = 0;
    std::map<uint256, CWalletTx> mapWallet GUARDED_BY(cs_walletData);
    std::map<uint256, int> mapRequestCounts GUARDED_BY(cs_walletData);
    std::map<CDestination, std::string> mapAddressBook GUARDED_BY(cs_walletData);
    CPubKey vchDefaultPubKey GUARDED_BY(cs_walletData);

    // (wallet, destination, label, is mine, change); fired with cs_walletData held.
    boost::signals2::signal<void(CWallet* wallet, const CDestination& address, const std::string& label,
                                 bool isMine, ChangeType status)>
        NotifyAddressBookChanged;
    // (wallet, transaction hash, change); fired with cs_walletData held.
    boost::signals2::signal<void(CWallet* wallet, const uint256& hashTx, ChangeType status)>
        NotifyTransactionChanged;

    explicit CWallet(const std::string& strWalletFileIn);

    //
    // Keys and scripts (wallet.cpp)
    //

    // A new key, compressed when the wallet supports it (raising the version
    // to 60000 then), added through AddKey. Throws std::runtime_error
    // "CWallet::GenerateNewKey() : AddKey failed" (a locked wallet).
    CPubKey GenerateNewKey();
    // Adds to the store, then (plain wallet with a file) writes "key"; an
    // encrypted wallet's "ckey" is written by AddCryptedKey. False when either
    // fails; the key stays in memory after a failed write.
    bool AddKey(const CKey& key) override;
    // Adds to the store, then writes "ckey" (erasing the key's "key" and
    // "wkey"), inside the encryption transaction while one is open.
    bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret) override;
    // Adds to the store, then writes "cscript".
    bool AddCScript(const CScript& redeemScript) override;

    //
    // Versions (wallet.cpp)
    //

    // Raises nFeatureVersion to nVersion (LATEST when fExplicit and nVersion
    // is above the maximum), the maximum with it, and writes "addrIncoming"
    // (from 40000) and "minversion" (above 40000) through pwalletdbIn when
    // given, else a handle of its own. Write results are ignored; true.
    bool SetMinVersion(int nVersion, CWalletDB* pwalletdbIn = nullptr, bool fExplicit = false);
    // False, nothing changed, below nFeatureVersion.
    bool SetMaxVersion(int nVersion);
    int GetVersion() const;
    bool CanSupportFeature(WalletFeature wf) const;

    //
    // Encryption (wallet_crypt.cpp)
    //

    // Encrypts a plain wallet under a new random master key wrapped by the
    // passphrase, gives it a new key pool and leaves it locked; true. False,
    // nothing changed, when already encrypted, when the derivation or the
    // wrapping fails, or when the transaction cannot begin or the master key
    // record cannot be written (a retry then starts at master key id 1). A
    // failure while the keys are encrypted, or of the commit, ends the process
    // with status 1 (the file still holds the plain wallet). A failed rewrite
    // of the file afterwards is logged and shown as a warning.
    bool EncryptWallet(const SecureString& strWalletPassphrase);
    // False when not locked; else true once a master key record opens the
    // store with the passphrase.
    bool Unlock(const SecureString& strWalletPassphrase);
    // Re-wraps the master key of the first record the old passphrase opens
    // under the new one (recalibrated) and writes its "mkey" record. The
    // record changes in memory only after the write succeeded: on any failure
    // the result is false, the old passphrase still opens memory and file,
    // and the wallet is left locked through LockWalletAndCancelRelock
    // (wallet/relock.h), which also cancels a pending relock. On success the
    // wallet is locked again if it was locked before.
    bool ChangeWalletPassphrase(const SecureString& strOldWalletPassphrase,
                                const SecureString& strNewWalletPassphrase);

    //
    // Chain events (wallet.cpp)
    //

    // Writes the "bestblock" record (result ignored); nothing without a file.
    void SetBestChain(const CBlockLocator& loc) override;
    // Fires NotifyTransactionChanged(CT_UPDATED) when the wallet holds hashTx.
    void UpdatedTransaction(const uint256& hashTx) override;

    //
    // Transactions and balances (wallet_ledger.cpp)
    //

    // The input spends an own output of a wallet transaction.
    bool IsMine(const CTxIn& txin) const;
    // An own output of at least nMinimumInputValue.
    bool IsMine(const CTransaction& tx) const;
    // The value of the own output the input spends, else 0.
    int64_t GetDebit(const CTxIn& txin) const;
    // The sum over the inputs; throws "CWallet::GetDebit() : value out of
    // range". Takes cs_walletData only (the pool asks it).
    int64_t GetDebit(const CTransaction& tx) const override;
    // The value of the own outputs; throws "CWallet::GetCredit() : value out
    // of range".
    int64_t GetCredit(const CTransaction& tx) const;
    // An own output to a destination without an address-book entry.
    bool IsChange(const CTxOut& txout) const;
    // The value of the change outputs; throws "CWallet::GetChange() : value
    // out of range".
    int64_t GetChange(const CTransaction& tx) const;

    // Stores a copy (new: received now) or merges block, branch, sent flag
    // and spent flags into the stored record; writes a new or changed
    // record, marks the coins it spends and notifies (CT_NEW, else
    // CT_UPDATED). False, without marking or notifying, when the write fails
    // (the record stays in memory).
    bool AddToWallet(const CWalletTx& wtxIn);
    // Stores tx (tied to pblock when given) when the wallet holds it and
    // fUpdate is set, when it pays the wallet, or when it spends the wallet's
    // coins; otherwise only marks the coins it spends. fFindBlock has no
    // effect. The result of AddToWallet, false when not stored.
    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate,
                                  bool fFindBlock = false) override;
    // Marks, writes and notifies each own output tx spends that is not yet
    // marked spent (write results ignored).
    void WalletUpdateSpent(const CTransaction& tx);
    // Forgets the record and erases it from the file; true (also for an
    // unknown hash), false without a file. No notification.
    bool EraseFromWallet(const uint256& hash);
    // Clears the cached sums of every record.
    void MarkDirty();
    // Counts one peer request of a tracked hash.
    void Inventory(const uint256& hash) override;
    // Copies the record of hashTx; false when unknown.
    bool GetTransaction(const uint256& hashTx, CWalletTx& wtxOut) const override;
    bool GetSentByMe(const uint256& hashTx, bool& fSentByMe) const override;
    // The available credit of the final, confirmed records.
    int64_t GetBalance() const;
    // The available credit of the records that are not final or not confirmed.
    int64_t GetUnconfirmedBalance() const;
    // The credit of coinbases with blocks left to maturity at depth 2 or more.
    int64_t GetImmatureBalance() const;
    // The wallet's part of a block's line in the block-tree print.
    void PrintWallet(const CBlock& block) override;

    //
    // Scans, re-acceptance and rebroadcast (wallet_scan.cpp)
    //

    // Offers every transaction of the main chain from pindexStart (null:
    // none) to the tip to AddToWalletIfInvolvingMe; the number stored.
    int ScanForWalletTransactions(CBlockIndex* pindexStart, bool fUpdate = false);
    // Reads hashTx from the chain and offers it (update on); its result.
    bool ScanForWalletTransaction(const uint256& hashTx);
    // Marks own outputs that the block index shows spent (rescanning from
    // the genesis block to find the spends, as long as that finds new ones)
    // and offers the unconfirmed records to the pool.
    void ReacceptWalletTransactions();
    // Relays the unconfirmed records again at random intervals of up to 30
    // minutes, only after a new best block, oldest first. The schedule is
    // shared by every wallet of the process. Takes cs_main (the message
    // handler calls it with cs_main held).
    void ResendWalletTransactions() override;

    //
    // Coin selection (coinselect.cpp)
    //

    // The unspent own outputs of at least nMinimumInputValue of the final
    // records (fOnlyConfirmed: confirmed ones), mature coinbases only.
    void AvailableCoins(std::vector<COutput>& vCoins, bool fOnlyConfirmed = true) const;
    // One selection among vCoins: coins below their depth requirement
    // (nConfMine for records spending own coins, nConfTheirs for the rest)
    // are left out; an exact coin, else all small coins when they make the
    // target exactly, else the better of the smallest large coin and the best
    // subset of small coins. False when the coins cannot make the target.
    bool SelectCoinsMinConf(int64_t nTargetValue, int nConfMine, int nConfTheirs, std::vector<COutput> vCoins,
                            CoinSet& setCoinsRet, int64_t& nValueRet) const;
    // SelectCoinsMinConf over the confirmed coins with (1, 6), (1, 1), (0, 1).
    bool SelectCoins(int64_t nTargetValue, CoinSet& setCoinsRet, int64_t& nValueRet) const;

    //
    // Payments (wallet_send.cpp)
    //

    // Builds and signs a payment of vecSend (script, amount) in payee order,
    // with change to reservekey's key at a random position before the last
    // payee and the fee of the last attempt in nFeeRet. False for an empty
    // list, a negative amount or a total above MAX_AMOUNT, when the coins
    // cannot be selected, when a signature fails (a locked wallet) or when the
    // size reaches MAX_PAYMENT_SIZE. Takes cs_main, then cs_walletData.
    bool CreateTransaction(const std::vector<std::pair<CScript, int64_t>>& vecSend, CWalletTx& wtxNew,
                           CReserveKey& reservekey, int64_t& nFeeRet);
    bool CreateTransaction(const CScript& scriptPubKey, int64_t nValue, CWalletTx& wtxNew, CReserveKey& reservekey,
                           int64_t& nFeeRet);
    // Keeps the change key, admits the payment to the pool, stores it, marks
    // its coins spent and relays it; true. The payment's record and the
    // records of the coins it spends are written in one database
    // transaction: the file holds all of them or none. When the pool refuses
    // it, or the records cannot be written, wallet and pool are left as
    // before (inputs the block index shows spent are marked so) and the
    // result is false; the change key stays kept. Takes cs_main, then
    // cs_walletData.
    bool CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey);
    // CreateTransaction and CommitTransaction for one payee: "" on success,
    // "ABORTED" when the user declined the fee, else the user's message.
    std::string SendMoney(const CScript& scriptPubKey, int64_t nValue, CWalletTx& wtxNew, bool fAskFee = false);
    // Checks the amount and the balance first.
    std::string SendMoneyToDestination(const CDestination& address, int64_t nValue, CWalletTx& wtxNew,
                                       bool fAskFee = false);

    //
    // Loading (wallet_load.cpp)
    //

    // Loads the wallet file (created when missing or empty) into this
    // wallet. An existing file must first pass the database's verification
    // and hold a "version" record (or no record at all): otherwise, and on
    // any database error or exception, WALLET_LOAD_CORRUPT with nothing
    // written. On WALLET_LOAD_OK sets fFirstRunRet when there is no default
    // key and starts the flush thread (once per process). On
    // WALLET_LOAD_NEED_REWRITE the file is rewritten without its key pool.
    // Never throws. WALLET_LOAD_OK, fFirstRunRet untouched, without a file.
    WalletLoadResult LoadWallet(bool& fFirstRunRet);

    //
    // Key pool (keypool.cpp)
    //

    // Erases every "pool" record and, unless locked, writes -keypool new
    // keys as entries 1..n. Outstanding reservations end. False when locked
    // (the pool is then empty).
    bool NewKeyPool();
    // Fills the pool to -keypool + 1 entries. False when locked. Throws
    // std::runtime_error "TopUpKeyPool() : writing generated key failed".
    bool TopUpKeyPool();
    // Reserves the oldest entry (topping up first when unlocked); nIndex -1
    // for an empty pool. Throws std::runtime_error "ReserveKeyFromKeyPool() :
    // read failed" / "... : unknown key in key pool" (the index is then
    // reserved and stored in nIndex).
    void ReserveKeyFromKeyPool(int64_t& nIndex, CKeyPool& keypool);
    // Ends the reservation of nIndex (when it is still reserved and, given
    // pvchPubKey, for that key): keep erases its "pool" record, return puts
    // it back in the pool.
    void KeepKey(int64_t nIndex, const CPubKey* pvchPubKey = nullptr);
    void ReturnKey(int64_t nIndex, const CPubKey* pvchPubKey = nullptr);
    // A fresh receiving key: the oldest pool entry (kept); for an empty pool
    // the default key when fAllowReuse, else a new key unless locked.
    bool GetKeyFromPool(CPubKey& key, bool fAllowReuse = true);
    // Creation time of the oldest entry; now for an empty pool.
    int64_t GetOldestKeyPoolTime();
    // Appends an entry; its index. Throws std::runtime_error
    // "AddReserveKey() : writing added key failed".
    int64_t AddReserveKey(const CKeyPool& keypool);
    // The key ids of all entries. Throws std::runtime_error
    // "GetAllReserveKeyHashes() : read failed" / "... : unknown key in key pool".
    void GetAllReserveKeys(std::set<CKeyID>& setAddress);

    //
    // Default key and address book (addressbook.cpp)
    //

    // Writes "defaultkey", then sets vchDefaultPubKey; false, unchanged, when
    // the write fails.
    bool SetDefaultKey(const CPubKey& vchPubKey);
    // Sets the label, notifies (CT_NEW or CT_UPDATED), then writes "name";
    // false without a file or when the write fails.
    bool SetAddressBookName(const CDestination& address, const std::string& strName);
    // Removes the label, notifies CT_DELETED (also for an unknown
    // destination), then erases "name"; false without a file or on failure.
    bool DelAddressBookName(const CDestination& address);

private:
    // Stores the payment (AddToWallet) and marks the coins it spends, every
    // record written in one transaction of the wallet file. False when a
    // write or the commit fails: nothing reached the file, and the payment's
    // record and the spent flags are restored in memory (with notifications
    // of the undo). Caller holds cs_main and cs_walletData.
    bool RecordPayment(const CWalletTx& wtxNew) EXCLUSIVE_LOCKS_REQUIRED(cs_main, cs_walletData);
    // The available credit of the records that are final and confirmed
    // (fConfirmed), or of the others; held at the int64 maximum.
    int64_t SumAvailableCredit(bool fConfirmed) const;
    // The lowest index above every available or reserved entry (1 for none).
    int64_t NextKeyPoolIndex() const EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);
    // Removes a still-reserved nIndex (for pvchPubKey when given) from the
    // reservations; false when it is not reserved.
    bool EndReservation(int64_t nIndex, const CPubKey* pvchPubKey) EXCLUSIVE_LOCKS_REQUIRED(cs_walletData);

    // Reserved indexes and their keys (empty until the "pool" record is read).
    std::map<int64_t, CPubKey> mapReservedKeyPool GUARDED_BY(cs_walletData);
};

// A key reserved from a wallet's pool for a transaction being built; kept
// when the transaction is committed, returned otherwise. Not shared between
// threads.
class CReserveKey
{
public:
    explicit CReserveKey(CWallet* pwalletIn) : pWallet(pwalletIn) {}
    // Returns the key unless the node is shutting down.
    ~CReserveKey();
    CReserveKey(const CReserveKey&) = delete;
    CReserveKey& operator=(const CReserveKey&) = delete;

    // Reserves on first use (the wallet's default key, with a warning in the
    // log, while the pool is empty) and returns the same key until kept or
    // returned. Exceptions of the reservation pass, after the entry went back
    // to the pool: the holder is then as new.
    CPubKey GetReservedKey();
    void KeepKey();
    void ReturnKey();

private:
    CWallet* pWallet; // not owned
    int64_t nPoolIndex = -1;
    CPubKey vchPubKey;
};

// Calibration of a master key's derivation rounds to about 100 ms on this
// machine, from the measured times (ms) of two trial derivations. A measured
// interval of 0 ms or less gives 0 for that step; the refined count is never
// below CRYPTER_MIN_ROUNDS.
// First step when encrypting: 2500000 / elapsed for a 25000-round trial.
unsigned int FirstRoundEstimateForEncryption(int64_t nElapsedMs);
// First step when changing the passphrase: (100 / elapsed) * current for a
// trial at the record's current count.
unsigned int FirstRoundEstimateForChange(int64_t nElapsedMs, unsigned int nCurrentRounds);
// Second step, for a trial at the first estimate F: (F * 100 (mod 2^32)) /
// elapsed + F, halved; then the floor.
unsigned int SecondRoundEstimate(unsigned int nFirstEstimate, int64_t nElapsedMs);

// Test hook: forgets the rebroadcast schedule (the next call arms it again).
void ResetResendTimerForTest();

// The wallet file name of pwallet; false for a wallet without a file.
bool GetWalletFile(const CWallet* pwallet, std::string& strWalletFileOut);

// The node's wallet: created by start-up, deleted (and set to null) by
// shutdown, which owns it; null when the node runs without one.
extern CWallet* pwalletMain;

#endif // LUMORA_WALLET_WALLET_H
