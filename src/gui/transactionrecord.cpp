/*
 * Turns a wallet transaction into display records and works out each record's status.
 * decomposeTransaction runs Decompose, which compares the wallet's credit with its debit to choose
 * between receipts, payments and a single summary line, and replaces a range error by one zero
 * row. Fresh records carry a default status; updateStatus fills it from the block index, the best
 * height and the transaction itself, and statusUpdateNeeded tells when that has to be repeated.
 * Two process-wide containers, each behind its own mutex, remember the failures already logged and
 * the address texts already encoded.
 */
#include "gui/transactionrecord.h"

#include "chain/blockindex.h"
#include "netbase/timedata.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/amount.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <climits>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

// Transactions whose sums failed, each logged once per process (forgotten,
// and so logged again, only past a bound).
std::mutex csLoggedFailures;
std::set<uint256> setLoggedFailures;
constexpr size_t MAX_LOGGED_FAILURES = 10000;

// updateStatus runs again for every new height, so without the set one garbled transaction would
// fill the log.
void LogSumFailureOnce(const uint256& hash, const char* pszWhat)
{
    {
        // The inner block releases the mutex before the log line is written.
        std::lock_guard<std::mutex> lock(csLoggedFailures);
        if (setLoggedFailures.size() >= MAX_LOGGED_FAILURES)
            setLoggedFailures.clear();
        if (!setLoggedFailures.insert(hash).second)
            return;
    }
    OutputDebugStringF("TransactionRecord: transaction %s cannot be shown: %s\n", hash.GetHex().c_str(), pszWhat);
}

// The text form of destinations, kept: its base58 encoding is the largest
// cost of loading a wallet's records, and a wallet pays its own few
// addresses many times. Keyed by network too (tests switch it); emptied when
// it grows past a bound.
std::mutex csAddressTexts;
std::map<std::pair<bool, CDestination>, std::string> mapAddressTexts;
constexpr size_t MAX_ADDRESS_TEXTS = 100000;

std::string AddressText(const CDestination& dest)
{
    // Held through the encoding too, so lookup and insertion are one step; the returned string is
    // copied before the lock is released.
    std::lock_guard<std::mutex> lock(csAddressTexts);
    const auto key = std::make_pair(fTestNet, dest);
    const auto mi = mapAddressTexts.find(key);
    if (mi != mapAddressTexts.end())
        return mi->second;
    if (mapAddressTexts.size() >= MAX_ADDRESS_TEXTS)
        mapAddressTexts.clear();
    return mapAddressTexts.emplace(key, CDravelAddress(dest).ToString()).first->second;
}

std::string ValueOf(const std::map<std::string, std::string>& mapValues, const char* pszKey)
{
    // A missing key gives an empty string, so callers need no test of their own.
    const auto mi = mapValues.find(pszKey);
    return mi == mapValues.end() ? std::string() : mi->second;
}

// The records, before any status; throws the wallet's range errors.
QList<TransactionRecord> Decompose(const CWallet* wallet, const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    QList<TransactionRecord> parts;
    const int64_t nTime = wtx.GetTxTime();
    // Which outputs are the wallet's, asked once; the credit is their sum,
    // as the wallet's own credit (and with its range error). A coinbase
    // always takes the credit case, whatever its maturity.
    std::vector<bool> vOwn(wtx.vout.size());
    int64_t nCredit = 0;
    for (size_t i = 0; i < wtx.vout.size(); i++) {
        const CTxOut& txout = wtx.vout[i];
        // Foreign outputs are checked as well, and the running sum after each output, so the loop
        // stops at the first amount that leaves the range.
        if (!MoneyRange(txout.nValue))
            throw std::runtime_error("CWallet::GetCredit() : value out of range");
        vOwn[i] = IsMine(*wallet, txout.scriptPubKey);
        if (vOwn[i])
            nCredit += txout.nValue;
        if (!MoneyRange(nCredit))
            throw std::runtime_error("CWallet::GetCredit() : value out of range");
    }
    const int64_t nDebit = wtx.GetCachedDebit();
    const int64_t nNet = nCredit - nDebit;
    const uint256 hash = wtx.GetHash();
    const std::map<std::string, std::string>& mapValues = wtx.mapTxValues;

    // A coinbase enters here even when its net is not positive, so the code below never has to
    // deal with one.
    if (nNet > 0 || wtx.IsCoinbase()) {
        for (size_t i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            // A coinbase that pays the wallet nothing therefore yields an empty list, which
            // callers must accept.
            if (!vOwn[i])
                continue;
            // The index counts records, not outputs: with outputs own, foreign, own, the two
            // records get 0 and 1.
            TransactionRecord sub(hash, nTime, TransactionRecord::KindOther, "", 0, txout.nValue,
                                  static_cast<int>(parts.size()));
            CDestination address;
            if (wtx.IsCoinbase()) {
                sub.kind = TransactionRecord::KindGenerated;
            } else if (ExtractDestination(txout.scriptPubKey, address) && IsMine(*wallet, address)) {
                sub.kind = TransactionRecord::KindRecvWithAddress;
                sub.address = AddressText(address);
            } else {
                // The script names no destination, or one that is not the wallet's own, so the row
                // falls back on the text stored with the transaction.
                sub.kind = TransactionRecord::KindRecvFromOther;
                sub.address = ValueOf(mapValues, "from");
            }
            parts.append(sub);
        }
        return parts;
    }

    bool fAllFromMe = true;
    for (const CTxIn& txin : wtx.vin) {
        if (!wallet->IsMine(txin)) {
            fAllFromMe = false;
            break;
        }
    }
    const bool fAllToMe = std::find(vOwn.begin(), vOwn.end(), false) == vOwn.end();

    if (fAllFromMe && fAllToMe) {
        const int64_t nChange = wtx.GetCachedChange();
        // Change is taken off both sides so that only the moved amount shows. With debit 100,
        // credit 99 and change 60 the row has debit -40 and credit 39, and their sum, -1, is still
        // the transaction's net.
        parts.append(TransactionRecord(hash, nTime, TransactionRecord::KindSendToSelf, "", nChange - nDebit,
                                       nCredit - nChange, 0));
    } else if (fAllFromMe) {
        // What the inputs bring beyond the outputs is the fee. With debit 100, a foreign output of
        // 30 and change of 69, the fee is 1 and the row shows -31.
        int64_t nTxFee = nDebit - GetValueOut(wtx);
        for (size_t i = 0; i < wtx.vout.size(); i++) {
            const CTxOut& txout = wtx.vout[i];
            if (vOwn[i])
                continue; // change
            TransactionRecord sub(hash, nTime, TransactionRecord::KindSendToAddress, "", 0, 0,
                                  static_cast<int>(parts.size()));
            CDestination address;
            if (ExtractDestination(txout.scriptPubKey, address)) {
                sub.address = AddressText(address);
            } else {
                sub.kind = TransactionRecord::KindSendToOther;
                sub.address = ValueOf(mapValues, "to");
            }
            int64_t nValue = txout.nValue;
            // The first foreign output carries the whole fee; zeroing it here keeps later rows
            // from counting it again.
            if (nTxFee > 0) {
                nValue += nTxFee;
                nTxFee = 0;
            }
            sub.debit = -nValue;
            parts.append(sub);
        }
    } else {
        // Some inputs belong to others and the net is zero or negative, since a positive one
        // returned above.
        parts.append(TransactionRecord(hash, nTime, TransactionRecord::KindOther, "", nNet, 0, 0));
    }
    return parts;
}

} // namespace

int64_t OpenBlocksLeft(uint32_t nLockTime, int nBestHeightIn)
{
    // Widened before the arithmetic: in 32 bits a lock time of 4294967295 plus 1 would wrap to 0.
    // Lock height 100 on a chain of height 98 gives 3.
    return static_cast<int64_t>(nLockTime) + 1 - static_cast<int64_t>(nBestHeightIn);
}

bool TransactionRecord::showTransaction(const CWalletTx& wtx)
{
    if (wtx.IsCoinbase())
        return wtx.GetDepthInMainChain() >= 2;
    return true;
}

QList<TransactionRecord> TransactionRecord::decomposeTransaction(const CWallet* wallet, const CWalletTx& wtx)
{
    try {
        return Decompose(wallet, wtx);
    } catch (const std::runtime_error& e) {
        // The fallback keeps hash and time, so the transaction still has one row that can be found
        // and sorted.
        LogSumFailureOnce(wtx.GetHash(), e.what());
        QList<TransactionRecord> parts;
        parts.append(TransactionRecord(wtx.GetHash(), wtx.GetTxTime(), KindOther, "", 0, 0, 0));
        return parts;
    }
}

void TransactionRecord::updateStatus(const CWalletTx& wtx)
{
    const auto mi = mapBlockIndex.find(wtx.hashBlock);
    // A transaction in no known block gets the largest height and so sorts after all the mined
    // ones.
    const int nHeight = mi != mapBlockIndex.end() && mi->second != nullptr ? mi->second->nBlockHeight : INT_MAX;
    // Zero padding makes string order agree with numeric order. Height 120, no coinbase, received
    // at 1700000000, record 2 gives 0000000120-0-1700000000-000002.
    status.orderKey = strprintf("%010d-%01d-%010u-%06d", nHeight, wtx.IsCoinbase() ? 1 : 0, wtx.nReceivedTime,
                                recordIndex);
    try {
        status.includedInBalance = wtx.IsConfirmed();
    } catch (const std::runtime_error& e) {
        // Its own debit out of range (a garbled wallet file).
        LogSumFailureOnce(wtx.GetHash(), e.what());
        status.includedInBalance = false;
    }
    status.depth = wtx.GetDepthInMainChain();
    status.heightAtUpdate = nBestHeight;

    // Signed 64-bit arithmetic: a received time ahead of the adjusted time gives a negative age,
    // not a huge one.
    const int64_t nAge = GetAdjustedTime() - static_cast<int64_t>(wtx.nReceivedTime);
    const bool fUnasked = nAge > OFFLINE_AGE && wtx.GetRequestCount() == 0;
    if (IsFinal(wtx)) {
        // Being unasked outranks depth. Otherwise depth 2 is still unconfirmed and depth 3 is
        // confirmed.
        if (fUnasked)
            status.state = TransactionRecordStatus::StateOffline;
        else if (status.depth > 2)
            status.state = TransactionRecordStatus::StateConfirmed;
        else
            status.state = TransactionRecordStatus::StateUnconfirmed;
    } else if (wtx.nLockTime >= LOCKTIME_HEIGHT_LIMIT) {
        status.state = TransactionRecordStatus::StateOpenUntilDate;
        status.openValue = wtx.nLockTime;
    } else {
        status.state = TransactionRecordStatus::StateOpenUntilBlock;
        status.openValue = OpenBlocksLeft(wtx.nLockTime, nBestHeight);
    }

    // Other kinds keep the default maturity, which is mature with no blocks to wait for.
    if (kind != KindGenerated)
        return;
    int64_t nCredit = 0;
    try {
        nCredit = wtx.GetCredit(true);
    } catch (const std::runtime_error& e) {
        // The credit stays 0 after a failure, so the record goes on below as not mature.
        LogSumFailureOnce(wtx.GetHash(), e.what());
    }
    // Reset before the early returns, or a count from an earlier update would survive them.
    status.blocksUntilMature = 0;
    if (nCredit != 0) {
        status.maturity = TransactionRecordStatus::MaturityMature;
        return;
    }
    status.maturity = TransactionRecordStatus::MaturityImmature;
    if (status.depth < 1) {
        status.maturity = TransactionRecordStatus::MaturityNotAccepted;
        return;
    }
    status.blocksUntilMature = wtx.GetBlocksToMaturity();
    // The warning replaces the immature state but keeps the block count just computed.
    if (fUnasked)
        status.maturity = TransactionRecordStatus::MaturityWarning;
}

bool TransactionRecord::statusUpdateNeeded() const
{
    // Tests for a difference, not for growth, so a chain that became shorter also makes the status
    // due.
    return status.heightAtUpdate != nBestHeight;
}

std::string TransactionRecord::getTxID() const
{
    return txHash.GetHex() + strprintf("-%03d", recordIndex);
}

bool TransactionRecord::sameIdentity(const TransactionRecord& other) const
{
    return txHash == other.txHash && time == other.time && kind == other.kind && address == other.address &&
           debit == other.debit && credit == other.credit && recordIndex == other.recordIndex;
}
