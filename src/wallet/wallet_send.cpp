// CWallet: building, signing, committing and sending payments.
#include "wallet/wallet.h"

#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "hub/ui_interface.h"
#include "script/sign.h"
#include "serialize/serialize.h"
#include "util/amount.h"
#include "util/log.h"
#include "util/placeholders.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/version.h"
#include "validation/mempool_accept.h"
#include "validation/tx_check.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// nTransactionFee for each started 1000 bytes, held at MAX_AMOUNT.
int64_t PayTxFee(unsigned int nBytes)
{
    const int64_t nFeePerKb = nTransactionFee.load(std::memory_order_relaxed);
    int64_t nFee;
    if (nFeePerKb < 0)
        return 0;
    // A rate of 10000 and 1500 bytes give 10000 * (1 + 1) = 20000. Exactly 1000 bytes also pay for
    // two units, as 1 + 1000 / 1000 is 2. A product that overflows counts as above the limit.
    if (__builtin_mul_overflow(nFeePerKb, static_cast<int64_t>(1 + nBytes / 1000), &nFee) || nFee > MAX_AMOUNT)
        return MAX_AMOUNT;
    return nFee;
}

} // namespace

// The fee depends on the size, the size on the coins chosen, and the coins on the fee, so the
// transaction is built and signed with a trial fee and rebuilt with a higher one until the fee
// suffices. On false, wtxNew may be half built and nFeeRet holds the last fee tried, which
// SendMoney uses to choose its message.
bool CWallet::CreateTransaction(const std::vector<std::pair<CScript, int64_t>>& vecSend, CWalletTx& wtxNew,
                                CReserveKey& reservekey, int64_t& nFeeRet)
{
    // Every amount and the running total stay in the money range, so no sum
    // below (total plus a fee of at most MAX_AMOUNT) can overflow.
    int64_t nValue = 0;
    for (const auto& send : vecSend) {
        if (send.second < 0 || send.second > MAX_AMOUNT - nValue)
            return false;
        nValue += send.second;
    }
    if (vecSend.empty())
        return false;

    // AddSupportingTransactions looks up ancestors through the owner wallet, so the link has to be
    // set first.
    wtxNew.AttachToWallet(this);

    // The order is cs_main, then cs_walletData, as in the wallet's scanning and committing code;
    // taking them the other way round could deadlock.
    LOCK2(cs_main, cs_walletData);
    CTxDB txdb("r");

    nFeeRet = std::clamp<int64_t>(nTransactionFee.load(std::memory_order_relaxed), 0, MAX_AMOUNT);
    for (;;) {
        // Each round starts from empty lists, or the inputs and outputs of the round before would
        // be added to.
        wtxNew.vin.clear();
        wtxNew.vout.clear();
        wtxNew.fSentByMe = true;

        const int64_t nTotalValue = nValue + nFeeRet;
        for (const auto& send : vecSend)
            wtxNew.vout.emplace_back(send.second, send.first);

        CoinSet setCoins;
        int64_t nValueIn = 0;
        if (!SelectCoins(nTotalValue, setCoins, nValueIn))
            return false;

        // Sums value times depth over the inputs; the division by the size follows once that is
        // known. Coins of 500 at depth 10 and 300 at depth 2 give 5600, and at 200 bytes a
        // priority of 28.
        double dPriority = 0;
        for (const CSelectedCoin& coin : setCoins)
            dPriority += static_cast<double>(coin.Value()) * coin.pWalletTx->GetDepthInMainChain();

        int64_t nChange = nValueIn - nValue - nFeeRet;
        // Small change is paid as fee, up to a fee of one coin.
        if (nFeeRet < UNITS_PER_COIN && nChange > 0 && nChange < UNITS_PER_COIN) {
            // Taking 100 units to the coin for short: a fee of 10 and change of 95 move min(95,
            // 90) = 90, leaving change of 5 and a fee of 100. Change of 40 would move whole and
            // leave no change output.
            const int64_t nMoveToFee = std::min(nChange, UNITS_PER_COIN - nFeeRet);
            nChange -= nMoveToFee;
            nFeeRet += nMoveToFee;
        }

        if (nChange > 0) {
            const CPubKey vchPubKey = reservekey.GetReservedKey();
            CScript scriptChange;
            SetDestination(scriptChange, vchPubKey.GetKeyID());
            const int nPosition = GetRandInt(static_cast<int>(wtxNew.vout.size()));
            wtxNew.vout.insert(wtxNew.vout.begin() + nPosition, CTxOut(nChange, scriptChange));
        } else {
            // An earlier round may have reserved a key for change that this round no longer has.
            reservekey.ReturnKey();
        }

        for (const CSelectedCoin& coin : setCoins)
            wtxNew.vin.emplace_back(coin.hashTx, coin.nOut);

        unsigned int nIn = 0;
        // Signing waits until all inputs and outputs are in place, because a signature normally
        // covers them all. The set is walked in the same order as when vin was filled, so nIn
        // matches each coin's input.
        for (const CSelectedCoin& coin : setCoins)
            if (!SignSignature(*this, *coin.pWalletTx, wtxNew, nIn++))
                return false;

        // Measures the plain transaction as sent to peers; the cast leaves out the wallet's own
        // fields.
        const unsigned int nBytes = static_cast<unsigned int>(
            GetSerializeSize(static_cast<const CTransaction&>(wtxNew), SERIAL_NETWORK, PROTOCOL_VERSION));
        if (nBytes >= MAX_PAYMENT_SIZE)
            return false;
        dPriority /= nBytes;

        const bool fAllowFree = dPriority > FREE_TX_PRIORITY;
        const int64_t nFeeNeeded = std::max(PayTxFee(nBytes), GetMinFee(wtxNew, 1, fAllowFree, FEE_MODE_SEND));
        // Ancestors are gathered only here, when the inputs are final.
        if (nFeeRet >= nFeeNeeded) {
            wtxNew.AddSupportingTransactions(txdb);
            wtxNew.fReceivedTimeIsTxTime = 1;
            return true;
        }
        // The fee strictly rises with each round, so the loop ends in success or in a failed step.
        // At a rate of 10000, a first try of 2500 bytes needs 30000; if the coins for that make it
        // 3100 bytes, the next round tries 40000 (taking GetMinFee to be lower).
        nFeeRet = nFeeNeeded;
    }
}

bool CWallet::CreateTransaction(const CScript& scriptPubKey, int64_t nValue, CWalletTx& wtxNew,
                                CReserveKey& reservekey, int64_t& nFeeRet)
{
    std::vector<std::pair<CScript, int64_t>> vecSend;
    vecSend.emplace_back(scriptPubKey, nValue);
    return CreateTransaction(vecSend, wtxNew, reservekey, nFeeRet);
}

// Relays last, after the pool has admitted the payment and the wallet has recorded it, so peers
// are not told of a payment that was refused or could not be written.
bool CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey)
{
    LOCK2(cs_main, cs_walletData);
    OutputDebugStringF("CommitTransaction:\n%s", wtxNew.ToString().c_str());
    const uint256 hash = wtxNew.GetHash();

    // The key is kept before the outcome is known, so a refused payment uses it up too.
    reservekey.KeepKey();

    // Admitted before it is recorded: a payment the pool refuses leaves no
    // trace in the wallet.
    CTxDB txdb("r");
    if (!AcceptToMemoryPool(wtxNew, txdb, true)) {
        OutputDebugStringF("CommitTransaction() : Error: Transaction not valid");
        // Coins the chain already spent elsewhere are marked so, or the next
        // payment would pick them again.
        for (const CTxIn& txin : wtxNew.vin) {
            const auto mi = mapWallet.find(txin.prevout.hash);
            CTxIndex txindex;
            // The order of the tests matters: the index is checked against vout before IsSpent and
            // against vSpent before the entry is read. What passes is a coin of a wallet record,
            // still unflagged, for which the index names a spender.
            if (mi == mapWallet.end() || txin.prevout.n >= mi->second.vout.size() ||
                mi->second.IsSpent(txin.prevout.n) || !txdb.ReadTxIndex(txin.prevout.hash, txindex) ||
                txin.prevout.n >= txindex.vSpent.size() || txindex.vSpent[txin.prevout.n].IsNull())
                continue;
            CWalletTx& coin = mi->second;
            coin.MarkSpent(txin.prevout.n);
            coin.WriteToDisk();
            NotifyTransactionChanged(this, txin.prevout.hash, CT_UPDATED);
        }
        return false;
    }

    if (!RecordPayment(wtxNew)) {
        // The records could not be written: the pool gives the payment up
        // and the wallet is as before.
        mempool.remove(wtxNew);
        return error("CommitTransaction() : cannot write transaction %s", hash.ToShortString(10).c_str());
    }

    // The entry is in place before the relay, and so before peers can ask for the transaction.
    mapRequestCounts[hash] = 0;
    wtxNew.RelayWalletTransaction(txdb);
    return true;
}

namespace {

// Makes a wallet's writes join pwalletdb's open transaction for the life of
// the object. The caller holds the wallet's cs_walletData throughout.
class CActiveTxnScope
{
public:
    CActiveTxnScope(CWallet& walletIn, CWalletDB* pwalletdb) NO_THREAD_SAFETY_ANALYSIS : wallet(walletIn)
    {
        // Null, for a wallet without a file, means there is no transaction to join.
        wallet.pActiveTxnDB = pwalletdb;
    }
    ~CActiveTxnScope() NO_THREAD_SAFETY_ANALYSIS { wallet.pActiveTxnDB = nullptr; }
    // A copy's destructor would clear pActiveTxnDB while the first object was still in use.
    CActiveTxnScope(const CActiveTxnScope&) = delete;
    CActiveTxnScope& operator=(const CActiveTxnScope&) = delete;

private:
    CWallet& wallet;
};

} // namespace

// Stores the payment and the spent flags of its coins as one unit. The database transaction undoes
// the file on failure; the memory is put back by hand from copies taken beforehand. The caller
// must hold cs_walletData, or others could see the state in between.
bool CWallet::RecordPayment(const CWalletTx& wtxNew)
{
    const uint256 hash = wtxNew.GetHash();

    // What an undo restores: the payment's record as it was (when the
    // wallet knew it) and the spent flags of the records it spends from.
    const auto miOld = mapWallet.find(hash);
    // A copy and not a reference, since AddToWallet may change the record in place.
    const std::optional<CWalletTx> wtxOld =
        miOld != mapWallet.end() ? std::optional<CWalletTx>(miOld->second) : std::nullopt;
    std::map<uint256, std::vector<char>> mapOldFlags;
    // When two inputs spend from one transaction, emplace keeps the first copy; both are the same,
    // as no flag has changed yet.
    for (const CTxIn& txin : wtxNew.vin) {
        const auto mi = mapWallet.find(txin.prevout.hash);
        if (mi != mapWallet.end())
            mapOldFlags.emplace(txin.prevout.hash, mi->second.vSpentFlags);
    }

    bool fAnnounced = false;
    bool fWritten = false;
    {
        std::unique_ptr<CWalletDB> pwalletdb;
        if (fHasWalletFile) {
            pwalletdb = std::make_unique<CWalletDB>(strWalletFileName);
            // Nothing has been changed so far, so there is nothing to undo.
            if (!pwalletdb->TxnBegin())
                return false;
        }
        // Declared after pwalletdb and so destroyed before it; pActiveTxnDB never points to a
        // closed database.
        CActiveTxnScope txnScope(*this, pwalletdb.get());

        // fAnnounced keeps AddToWallet's result even when a later write fails, and the undo sends
        // its notices only if it is true.
        fAnnounced = AddToWallet(wtxNew);
        fWritten = fAnnounced;
        for (const CTxIn& txin : wtxNew.vin) {
            const auto mi = mapWallet.find(txin.prevout.hash);
            // After the first failed write the remaining coins are left alone. Inputs that spend
            // from transactions unknown to the wallet have no flag to set.
            if (!fWritten || mi == mapWallet.end() || txin.prevout.n >= mi->second.vout.size())
                continue;
            CWalletTx& coin = mi->second;
            coin.AttachToWallet(this);
            coin.MarkSpent(txin.prevout.n);
            fWritten = coin.WriteToDisk();
            NotifyTransactionChanged(this, txin.prevout.hash, CT_UPDATED);
        }
        if (pwalletdb) {
            // The commit has the last word: if it fails, the memory is undone just as after a
            // failed write.
            if (fWritten)
                fWritten = pwalletdb->TxnCommit();
            else
                pwalletdb->TxnRollback();
        }
    }
    if (fWritten)
        return true;

    // Nothing reached the file: memory goes back to what the file holds.
    if (wtxOld) {
        CWalletTx& wtx = mapWallet[hash];
        wtx = *wtxOld;
        wtx.AttachToWallet(this);
    } else {
        mapWallet.erase(hash);
    }
    for (const auto& [hashPrev, vFlags] : mapOldFlags) {
        // Uses find, since operator[] would create an empty record for a missing hash.
        const auto mi = mapWallet.find(hashPrev);
        if (mi == mapWallet.end())
            continue;
        mi->second.vSpentFlags = vFlags;
        mi->second.ClearSums();
    }
    if (fAnnounced) {
        // A payment that was known before goes back to its old record, so it counts as updated; a
        // new one has vanished.
        NotifyTransactionChanged(this, hash, wtxOld ? CT_UPDATED : CT_DELETED);
        for (const auto& entry : mapOldFlags)
            NotifyTransactionChanged(this, entry.first, CT_UPDATED);
    }
    return false;
}

// Creates, confirms and commits, in that order, and stops at the first step that fails with a text
// for the user.
std::string CWallet::SendMoney(const CScript& scriptPubKey, int64_t nValue, CWalletTx& wtxNew, bool fAskFee)
{
    CReserveKey reservekey(this);
    int64_t nFeeRequired = 0;

    if (IsLocked()) {
        const std::string strError = _("Error: Wallet locked, unable to create transaction  ");
        OutputDebugStringF("SendMoney() : %s", strError.c_str());
        return strError;
    }
    if (!CreateTransaction(scriptPubKey, nValue, wtxNew, reservekey, nFeeRequired)) {
        std::string strError;
        // Blames the fee only when amount and last tried fee exceed the balance: 95 plus 10
        // against a balance of 100 does, while a payment that is too large in bytes may get the
        // general message.
        if (SaturatingAdd(nValue, nFeeRequired) > GetBalance()) {
            strError = FillPlaceholders(_("Error: This transaction requires a transaction fee of at least %s "
                                          "because of its amount, complexity, or use of recently received funds  "),
                                        {FormatMoney(nFeeRequired)});
        } else {
            strError = _("Error: Transaction creation failed  ");
        }
        OutputDebugStringF("SendMoney() : %s", strError.c_str());
        return strError;
    }

    // Asked only now, because the fee is not known until the transaction is built. A refusal
    // leaves it uncommitted.
    if (fAskFee && !uiInterface.ThreadSafeAskFee(nFeeRequired, _("Sending...")))
        return "ABORTED";

    if (!CommitTransaction(wtxNew, reservekey))
        return _("Error: The transaction was rejected.  This might happen if some of the coins in your wallet were "
                 "already spent, such as if you used a copy of wallet.dat and coins were spent in the copy but not "
                 "marked as spent here.");
    return "";
}

std::string CWallet::SendMoneyToDestination(const CDestination& address, int64_t nValue, CWalletTx& wtxNew,
                                            bool fAskFee)
{
    // Zero is refused here, though CreateTransaction itself would let it through.
    if (nValue <= 0)
        return _("Invalid amount");
    // An early check with the base fee only. The final fee can be higher, so SendMoney may still
    // fail for lack of funds.
    if (SaturatingAdd(nValue, nTransactionFee.load(std::memory_order_relaxed)) > GetBalance())
        return _("Insufficient funds");

    CScript scriptPubKey;
    SetDestination(scriptPubKey, address);
    return SendMoney(scriptPubKey, nValue, wtxNew, fAskFee);
}
