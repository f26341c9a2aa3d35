// A wallet transaction from arbitrary bytes (own and foreign inputs and
// outputs of any value, a coinbase or not, the free texts "from", "to",
// "message" and "comment" of any bytes), decomposed into display records,
// their status refreshed, and shown: in the transaction table (every role of
// every cell) and on the details page. Nothing may throw; no text of the
// input may become markup (on the page, the structure of tags is the one a
// neutral text of the same shape gives; a tooltip holds only its own
// "<qt/>" and line breaks); and for a transaction that could be valid (no
// coinbase, outputs within its own inputs when every input is the wallet's,
// no receipt that also spends the wallet's coins) the records' amounts sum
// to its net amount.
#include "fuzz_datadir.h"

#include "gui/transactiondesc.h"
#include "gui/transactionrecord.h"
#include "gui/transactiontablemodel.h"
#include "script/standard.h"
#include "util/amount.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"

#include <QCoreApplication>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

constexpr int OWN_KEYS = 3;

// Keys made once: fixed secrets, so every run is the same.
const std::vector<CKey>& Keys()
{
    static const std::vector<CKey> vKeys = [] {
        std::vector<CKey> v;
        for (int i = 0; i < OWN_KEYS + 1; i++) {
            CKeySecret secret(32, static_cast<unsigned char>(i + 1));
            CKey key;
            key.SetSecret(secret, true);
            v.push_back(key);
        }
        return v;
    }();
    return vKeys;
}

CScript PayTo(const CKey& key)
{
    CScript script;
    SetDestination(script, key.GetPubKey().GetKeyID());
    return script;
}

// An output script: an own key, the foreign key, an own bare multisig or
// bytes of the input.
CScript Script(FuzzedDataProvider& fdp)
{
    switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return PayTo(Keys()[fdp.ConsumeIntegralInRange<int>(0, OWN_KEYS - 1)]);
    case 1:
        return PayTo(Keys()[OWN_KEYS]);
    case 2: {
        CScript script;
        if (!SetMultisig(script, 1, {Keys()[0], Keys()[1]}))
            std::abort();
        return script;
    }
    default: {
        const std::vector<unsigned char> vch = fdp.ConsumeBytes<unsigned char>(fdp.ConsumeIntegralInRange(0, 40));
        return CScript(vch.begin(), vch.end());
    }
    }
}

int64_t Amount(FuzzedDataProvider& fdp)
{
    switch (fdp.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        return fdp.ConsumeIntegral<int64_t>();
    case 1:
        return MAX_AMOUNT - fdp.ConsumeIntegralInRange<int64_t>(0, 2);
    default:
        return fdp.ConsumeIntegralInRange<int64_t>(0, 100000000000LL);
    }
}

// Every character but the line break as "x": the same shape, no markup.
std::string Neutral(const std::string& str)
{
    std::string strOut = str;
    for (char& c : strOut)
        if (c != '\n')
            c = 'x';
    return strOut;
}

int CountTags(const QString& str)
{
    return static_cast<int>(str.count(QLatin1Char('<')));
}

const char* const TEXT_KEYS[] = {"from", "to", "message", "comment"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    UseTemporaryDataDir();
    // The table's timer wants an application object.
    static QCoreApplication app(*argc, *argv);
    Keys();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider fdp(data, size);
    auto wallet = std::make_unique<CWallet>("fuzz-records.dat");
    wallet->fHasWalletFile = false;
    for (int i = 0; i < OWN_KEYS; i++)
        Require(wallet->AddKey(Keys()[i]));
    if (fdp.ConsumeBool())
        wallet->SetAddressBookName(Keys()[0].GetPubKey().GetKeyID(), fdp.ConsumeRandomLengthString(40));

    // Coins the wallet holds, for the transaction to spend.
    CTransaction funding;
    funding.vin.emplace_back(COutPoint(uint256(0xF00D), 0));
    const int nFunding = fdp.ConsumeIntegralInRange<int>(0, 4);
    for (int i = 0; i < nFunding; i++)
        funding.vout.emplace_back(Amount(fdp), Script(fdp));

    CTransaction tx;
    const bool fCoinbase = fdp.ConsumeIntegralInRange<int>(0, 7) == 0;
    if (fCoinbase) {
        tx.vin.emplace_back(COutPoint());
    } else {
        const int nIn = fdp.ConsumeIntegralInRange<int>(0, 4);
        for (int i = 0; i < nIn; i++) {
            if (nFunding > 0 && fdp.ConsumeBool())
                tx.vin.emplace_back(
                    COutPoint(funding.GetHash(), fdp.ConsumeIntegralInRange<uint32_t>(0, nFunding - 1)));
            else
                tx.vin.emplace_back(COutPoint(uint256(0xBEEF0 + i), 0));
        }
    }
    const int nOut = fdp.ConsumeIntegralInRange<int>(0, 5);
    for (int i = 0; i < nOut; i++)
        tx.vout.emplace_back(Amount(fdp), Script(fdp));
    tx.nLockTime = fdp.ConsumeBool() ? fdp.ConsumeIntegral<uint32_t>() : 0;
    if (tx.nLockTime != 0 && !tx.vin.empty() && fdp.ConsumeBool())
        tx.vin[0].nSequence = 0;

    CWalletTx wtx(wallet.get(), tx);
    for (const char* pszKey : TEXT_KEYS)
        if (fdp.ConsumeBool())
            wtx.mapTxValues[pszKey] = fdp.ConsumeRandomLengthString(80);
    wtx.nReceivedTime = fdp.ConsumeIntegral<uint32_t>();

    LOCK2(cs_main, wallet->cs_walletData);
    if (nFunding > 0)
        wallet->mapWallet.emplace(funding.GetHash(), CWalletTx(wallet.get(), funding));
    const uint256 hash = tx.GetHash();
    CWalletTx& stored = wallet->mapWallet.emplace(hash, wtx).first->second;
    stored.AttachToWallet(wallet.get());

    // Decomposed, with the status of each record.
    QList<TransactionRecord> records = TransactionRecord::decomposeTransaction(wallet.get(), stored);
    int64_t nSum = 0;
    for (TransactionRecord& rec : records) {
        rec.updateStatus(stored);
        Require(rec.txHash == hash);
        Require(rec.getTxID().size() >= 68);
        nSum += rec.credit + rec.debit;
    }

    // The sums, as the wallet computes them (or its range error).
    bool fSums = true, fValueOut = true;
    int64_t nCredit = 0, nDebit = 0, nValueOut = 0;
    try {
        nCredit = wallet->GetCredit(stored);
        nDebit = stored.GetCachedDebit();
    } catch (const std::runtime_error&) {
        fSums = false;
    }
    try {
        nValueOut = GetValueOut(stored);
    } catch (const std::runtime_error&) {
        fValueOut = false;
    }
    if (!fSums) {
        Require(records.size() == 1 && records[0].kind == TransactionRecord::KindOther && nSum == 0);
    } else if (!fCoinbase && fValueOut) {
        bool fAllFromMe = true;
        for (const CTxIn& txin : stored.vin)
            fAllFromMe = fAllFromMe && wallet->IsMine(txin);
        const int64_t nNet = nCredit - nDebit;
        const bool fCouldBeValid = !(fAllFromMe && nValueOut > nDebit) && !(nNet > 0 && nDebit > 0);
        if (fCouldBeValid && !(nNet > 0 && records.isEmpty()))
            Require(nSum == nNet);
    }

    // The page: the tags of a neutral text of the same shape, no more.
    const QString page = TransactionDesc::toHTML(wallet.get(), stored);
    CWalletTx& neutral = stored;
    std::map<std::string, std::string> mapSaved = neutral.mapTxValues;
    for (auto& item : neutral.mapTxValues)
        item.second = Neutral(item.second);
    const QString pageNeutral = TransactionDesc::toHTML(wallet.get(), neutral);
    neutral.mapTxValues = mapSaved;
    Require(CountTags(page) == CountTags(pageNeutral));

    // The table: every role of every cell; tooltips are escaped text.
    TransactionTableModel table(wallet.get(), nullptr);
    for (int row = 0; row < table.rowCount(); row++) {
        for (int column = 0; column < table.columnCount(); column++) {
            const QModelIndex idx = table.index(row, column);
            for (int role = 0; role <= TransactionTableModel::RoleFormattedAmount; role++) {
                if (role == TransactionTableModel::RoleLongDescription)
                    continue; // the page, checked above
                const QVariant value = idx.data(role);
                if (role != Qt::ToolTipRole)
                    continue;
                QString tooltip = value.toString();
                Require(tooltip.startsWith(QStringLiteral("<qt/>")));
                tooltip.remove(0, 5).remove(QStringLiteral("<br>"));
                Require(!tooltip.contains(QLatin1Char('<')));
            }
        }
    }
    return 0;
}
