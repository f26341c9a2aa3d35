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
#include <memory>

namespace {

// nTransactionFee for each started 1000 bytes, held at MAX_AMOUNT.
int64_t PayTxFee(unsigned int nBytes)
{
    const int64_t nFeePerKb = nTransactionFee.load(std::memory_order_relaxed);
    int64_t nFee;
    if (nFeePerKb < 0)
        return 0;
    if (__builtin_mul_overflow(nFeePerKb, static_cast<int64_t>(1 + nBytes / 1000), &nFee) || nFee > MAX_AMOUNT)
        return MAX_AMOUNT;
    return nFee;
}

} // namespace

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

    wtxNew.AttachToWallet(this);

    LOCK2(cs_main, cs_walletData);
    CTxDB txdb("r");

    nFeeRet = std::clamp<int64_t>(nTransactionFee.load(std::memory_order_relaxed), 0, MAX_AMOUNT);
    for (;;) {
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

        double dPriority = 0;
        for (const CSelectedCoin& coin : setCoins)
            dPriority += static_cast<double>(coin.Value()) * coin.pWalletTx->GetDepthInMainChain();

        int64_t nChange = nValueIn - nValue - nFeeRet;
        // Small change is paid as fee, up to a fee of one coin.
        if (nFeeRet < UNITS_PER_COIN && nChange > 0 && nChange < UNITS_PER_COIN) {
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
            reservekey.ReturnKey();
        }

        for (const CSelectedCoin& coin : setCoins)
            wtxNew.vin.emplace_back(coin.hashTx, coin.nOut);

        unsigned int nIn = 0;
        for (const CSelectedCoin& coin : setCoins)
            if (!SignSignature(*this, *coin.pWalletTx, wtxNew, nIn++))
                return false;

        const unsigned int nBytes = static_cast<unsigned int>(
            GetSerializeSize(static_cast<const CTransaction&>(wtxNew), SERIAL_NETWORK, PROTOCOL_VERSION));
        if (nBytes >= MAX_PAYMENT_SIZE)
            return false;
        dPriority /= nBytes;

        const bool fAllowFree = dPriority > FREE_TX_PRIORITY;
        const int64_t nFeeNeeded = std::max(PayTxFee(nBytes), GetMinFee(wtxNew, 1, fAllowFree, FEE_MODE_SEND));
        if (nFeeRet >= nFeeNeeded) {
            wtxNew.AddSupportingTransactions(txdb);
            wtxNew.fReceivedTimeIsTxTime = 1;
            return true;
        }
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

bool CWallet::CommitTransaction(CWalletTx& wtxNew, CReserveKey& reservekey)
{
    LOCK2(cs_main, cs_walletData);
    OutputDebugStringF("CommitTransaction:\n%s", wtxNew.ToString().c_str());
    const uint256 hash = wtxNew.GetHash();

    // Keeps the wallet file open across the writes below.
    std::unique_ptr<CWalletDB> pwalletdb;
    if (fHasWalletFile)
        pwalletdb = std::make_unique<CWalletDB>(strWalletFileName, "r");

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

    const bool fKnown = mapWallet.count(hash) > 0;
    if (!AddToWallet(wtxNew)) {
        // The record could not be written: the pool gives the payment up
        // and the wallet forgets it.
        mempool.remove(wtxNew);
        if (!fKnown)
            mapWallet.erase(hash);
        return error("CommitTransaction() : cannot write transaction %s", hash.ToShortString(10).c_str());
    }

    for (const CTxIn& txin : wtxNew.vin) {
        const auto mi = mapWallet.find(txin.prevout.hash);
        if (mi == mapWallet.end() || txin.prevout.n >= mi->second.vout.size())
            continue;
        CWalletTx& coin = mi->second;
        coin.AttachToWallet(this);
        coin.MarkSpent(txin.prevout.n);
        coin.WriteToDisk();
        NotifyTransactionChanged(this, txin.prevout.hash, CT_UPDATED);
    }
    pwalletdb.reset();

    mapRequestCounts[hash] = 0;
    wtxNew.RelayWalletTransaction(txdb);
    return true;
}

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
    if (nValue <= 0)
        return _("Invalid amount");
    if (SaturatingAdd(nValue, nTransactionFee.load(std::memory_order_relaxed)) > GetBalance())
        return _("Insufficient funds");

    CScript scriptPubKey;
    SetDestination(scriptPubKey, address);
    return SendMoney(scriptPubKey, nValue, wtxNew, fAskFee);
}
