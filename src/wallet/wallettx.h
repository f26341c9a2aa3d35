// A wallet transaction: a transaction tied to its block (CMerkleTx) with what
// only the wallet knows about it, and its record form, the value of the
// wallet file's "tx" record.
//
// Record form, in order:
//   CMerkleTx (transaction, hashBlock, vMerklePath, i32 nIndexInBlock)
//   vPrevTxs               compact count + CMerkleTx records
//   mapTxValues            map string -> string, plus "fromaccount" (the
//                          sending account, also when empty) and "spent"
//                          (one '1' or '0' per element of vSpentFlags)
//   vOrderInfo             compact count + (string, string) pairs
//   fReceivedTimeIsTxTime  u32
//   nReceivedTime          u32
//   fSentByMe              u8
//   fAnySpent              u8: 1 when any spent flag was set when written
// The entries "fromaccount", "spent" and "version" of mapTxValues belong to
// the record and never stay in memory: writing sets the first two from
// strSendingAccount and vSpentFlags (overriding what the map held) and
// afterwards removes all three from mapTxValues; reading moves the first two
// back and drops all three. A record without "spent" reads as one flag per
// output, each the fAnySpent byte; an empty "spent" reads as no flags at all;
// any character but '0' is a set flag.
//
// Legacy form: a record whose fReceivedTimeIsTxTime lies in
// LEGACY_TX_VERSION_FIRST..LEGACY_TX_VERSION_LAST was written by an old
// client. When no bytes follow it, the flag is 0; otherwise three fields
// follow: a signed byte (the flag, sign-extended), one unused byte and the
// sending account (string). The loader reads them and writes the record back
// in the current form.
//
// Writing is logically const but removes those entries from the object; its
// callers hold the owning wallet's cs_walletData, as for every other use of a
// wallet's transactions.
//
// In memory a record also caches four sums (debit, credit, available credit,
// change), each with a valid flag; they are never stored. A sum is computed
// when asked for and not valid, then kept; ClearSums / AttachToWallet drop
// all four, MarkSpent and MergeSpentFlags drop the available credit when
// they set a flag, CWallet::MarkDirty drops every record's. Nothing is cached
// when a sum throws.
//
// Amounts: every output value and running sum must lie in 0..MAX_AMOUNT; one
// outside throws std::runtime_error naming the operation (texts below).
// Output indexes at or beyond the output count throw likewise.
//
// Locking: every operation that reads the chain (depth, maturity, finality)
// requires cs_main; the owner's cs_walletData is taken inside where the
// wallet's maps are read (cs_main before cs_walletData).
#ifndef LUMORA_WALLET_WALLETTX_H
#define LUMORA_WALLET_WALLETTX_H

#include "chain/chainstate.h"
#include "chain/locator.h"
#include "primitives/transaction.h"
#include "script/standard.h"
#include "serialize/serialize.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

class CTxDB;
class CWallet;

inline constexpr uint32_t LEGACY_TX_VERSION_FIRST = 31404;
inline constexpr uint32_t LEGACY_TX_VERSION_LAST = 31703;

class CWalletTx : public CMerkleTx
{
public:
    // The names of the record's own mapTxValues entries.
    static constexpr const char* VALUE_FROM_ACCOUNT = "fromaccount";
    static constexpr const char* VALUE_SPENT = "spent";
    static constexpr const char* VALUE_VERSION = "version";

    const CWallet* pOwnerWallet; // not owned; never serialized
    std::vector<CMerkleTx> vPrevTxs;
    std::map<std::string, std::string> mapTxValues;
    std::vector<std::pair<std::string, std::string>> vOrderInfo;
    uint32_t fReceivedTimeIsTxTime;
    uint32_t nReceivedTime;
    bool fSentByMe;
    std::string strSendingAccount;
    std::vector<char> vSpentFlags; // one per output; missing entries are unspent

    // The cached sums (memory only; see above).
    mutable bool fDebitSumValid;
    mutable bool fCreditSumValid;
    mutable bool fAvailableCreditSumValid;
    mutable bool fChangeSumValid;
    mutable int64_t nDebitSum;
    mutable int64_t nCreditSum;
    mutable int64_t nAvailableCreditSum;
    mutable int64_t nChangeSum;

    CWalletTx() { Init(nullptr); }
    explicit CWalletTx(const CWallet* pwalletIn) { Init(pwalletIn); }
    CWalletTx(const CWallet* pwalletIn, const CMerkleTx& txIn) : CMerkleTx(txIn) { Init(pwalletIn); }
    CWalletTx(const CWallet* pwalletIn, const CTransaction& txIn) : CMerkleTx(txIn) { Init(pwalletIn); }

    // Sets the owner and empties every wallet-side member.
    void Init(const CWallet* pwalletIn)
    {
        pOwnerWallet = pwalletIn;
        vPrevTxs.clear();
        mapTxValues.clear();
        vOrderInfo.clear();
        fReceivedTimeIsTxTime = 0;
        nReceivedTime = 0;
        fSentByMe = false;
        strSendingAccount.clear();
        vSpentFlags.clear();
        ClearSums();
        nDebitSum = nCreditSum = nAvailableCreditSum = nChangeSum = 0;
    }

    //
    // Sums (wallettx.cpp). The owner must be set.
    //

    // 0 for a transaction without inputs, else the owner's GetDebit (cached).
    int64_t GetCachedDebit() const;
    // GetCachedDebit() > 0: the transaction spends the wallet's own coins.
    bool SpendsOwnCoins() const;
    // The value of the own outputs; 0 for a coinbase with blocks left to
    // maturity. fUseCache false recomputes (and caches the new value).
    int64_t GetCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The value of the own unspent outputs; 0 for an immature coinbase.
    // Throws "CWallet::GetCredit() : value out of range" for an output value
    // and "CWalletTx::GetAvailableCredit() : value out of range" for the sum.
    int64_t GetAvailableCredit(bool fUseCache = true) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The owner's GetChange (cached).
    int64_t GetCachedChange() const;
    // Sets the owner and clears the sums.
    void AttachToWallet(const CWallet* pwalletIn);
    void ClearSums() const
    {
        fDebitSumValid = fCreditSumValid = fAvailableCreditSumValid = fChangeSumValid = false;
    }

    //
    // Spent flags (wallettx.cpp). Flags only ever go from 0 to 1.
    //

    // Throws "CWalletTx::IsSpent() : nOut out of range" for nOut >= vout.size().
    bool IsSpent(unsigned int nOut) const;
    // Sizes vSpentFlags to the outputs and sets flag nOut. Throws
    // "CWalletTx::MarkSpent() : nOut out of range" for nOut >= vout.size().
    void MarkSpent(unsigned int nOut);
    // Sets every flag set in vOther and clear here, over the common length
    // (never grows); true when one changed.
    bool MergeSpentFlags(const std::vector<char>& vOther);

    //
    // Chain and history (wallettx.cpp)
    //

    // Final, and in the main chain or spending the wallet's own coins with
    // every unconfirmed ancestor it needs carried in vPrevTxs, final and
    // spending the wallet's own coins too. Each ancestor is checked once.
    bool IsConfirmed() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The time shown for the transaction: nReceivedTime.
    int64_t GetTxTime() const { return nReceivedTime; }
    // How often peers asked for it (or its block); -1 when untracked.
    // Takes the owner's cs_walletData.
    int GetRequestCount() const;
    // The split into generated, received and sent amounts and the fee.
    void GetAmounts(int64_t& nGeneratedImmature, int64_t& nGeneratedMature,
                    std::list<std::pair<CDestination, int64_t>>& listReceived,
                    std::list<std::pair<CDestination, int64_t>>& listSent, int64_t& nFee,
                    std::string& strSentAccount) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The amounts of one account (the empty name: the default account).
    void GetAccountAmounts(const std::string& strAccount, int64_t& nGenerated, int64_t& nReceived, int64_t& nSent,
                           int64_t& nFee) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Writes the "tx" record to the owner's file: through the owner's open
    // transaction (pActiveTxnDB) when there is one, else through a handle of
    // its own. True without writing for an owner without a file; false
    // without an owner. Takes the owner's cs_walletData.
    bool WriteToDisk() const;

    //
    // Pool and relay (wallet_scan.cpp)
    //

    // Under cs_pool: offers each carried ancestor that is no coinbase and
    // neither pooled nor in the chain to the pool (results ignored), then
    // the transaction itself; the latter's admission is the result.
    bool AcceptWalletTransaction(CTxDB& txdb, bool fCheckInputs) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The same with a read-only handle of its own and input checks.
    bool AcceptWalletTransaction() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Fills vPrevTxs with the ancestors reachable through transactions of
    // depth 0 to 2 (oldest first); nothing when the transaction itself is 3
    // deep. Takes the owner's cs_walletData.
    void AddSupportingTransactions(CTxDB& txdb) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // Hands each carried ancestor, then the transaction, to the peers
    // (RelayWalletTxToPeers) when it is no coinbase and not in the chain.
    void RelayWalletTransaction(CTxDB& txdb) const;
    // The same with a read-only handle of its own.
    void RelayWalletTransaction() const;

    template <typename Stream>
    void Serialize(Stream& s, int nType, int nVersion) const
    {
        std::map<std::string, std::string> mapValues = mapTxValues;
        mapValues[VALUE_FROM_ACCOUNT] = strSendingAccount;
        std::string strSpent;
        uint8_t fAnySpent = 0;
        for (char fSpent : vSpentFlags) {
            strSpent += fSpent ? '1' : '0';
            if (fSpent)
                fAnySpent = 1;
        }
        mapValues[VALUE_SPENT] = strSpent;

        ::Serialize(s, static_cast<const CMerkleTx&>(*this), nType, nVersion);
        ::Serialize(s, vPrevTxs, nType, nVersion);
        ::Serialize(s, mapValues, nType, nVersion);
        ::Serialize(s, vOrderInfo, nType, nVersion);
        ::Serialize(s, fReceivedTimeIsTxTime, nType, nVersion);
        ::Serialize(s, nReceivedTime, nType, nVersion);
        ::Serialize(s, static_cast<uint8_t>(fSentByMe ? 1 : 0), nType, nVersion);
        ::Serialize(s, fAnySpent, nType, nVersion);
        const_cast<CWalletTx*>(this)->DropRecordValues();
    }

    // Resets the object (no owner), then reads the record. Throws
    // std::ios_base::failure on a short record; the object is then
    // unspecified.
    template <typename Stream>
    void Unserialize(Stream& s, int nType, int nVersion)
    {
        static_cast<CMerkleTx&>(*this) = CMerkleTx();
        Init(nullptr);
        uint8_t nSentByMe = 0, fAnySpent = 0;
        ::Unserialize(s, static_cast<CMerkleTx&>(*this), nType, nVersion);
        ::Unserialize(s, vPrevTxs, nType, nVersion);
        ::Unserialize(s, mapTxValues, nType, nVersion);
        ::Unserialize(s, vOrderInfo, nType, nVersion);
        ::Unserialize(s, fReceivedTimeIsTxTime, nType, nVersion);
        ::Unserialize(s, nReceivedTime, nType, nVersion);
        ::Unserialize(s, nSentByMe, nType, nVersion);
        ::Unserialize(s, fAnySpent, nType, nVersion);
        fSentByMe = nSentByMe != 0;
        TakeRecordValues(fAnySpent);
    }

private:
    // Moves "fromaccount" and "spent" out of mapTxValues, then drops the
    // record's entries.
    void TakeRecordValues(uint8_t fAnySpent);
    void DropRecordValues();
};

#endif // LUMORA_WALLET_WALLETTX_H
