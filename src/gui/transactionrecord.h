// The display records of a wallet transaction: which transactions the
// history shows, how one splits into rows (one per own output received, one
// per foreign output paid, one for a payment to oneself, one summary line
// otherwise), and each row's status and sort key.
//
// Locking: decomposition and the status read the chain and the wallet's
// transactions; the caller holds cs_main, then the wallet's cs_walletData.
// Nothing here throws: a transaction whose sums leave the amount range (a
// garbled wallet file) becomes one KindOther row of amount 0, logged once.
#ifndef LUMORA_GUI_TRANSACTIONRECORD_H
#define LUMORA_GUI_TRANSACTIONRECORD_H

#include "chain/chainstate.h"
#include "serialize/uint256.h"
#include "util/threadsafety.h"

#include <QList>

#include <cstdint>
#include <string>

class CWallet;
class CWalletTx;

// The status part of a record, rewritten by TransactionRecord::updateStatus.
class TransactionRecordStatus
{
public:
    enum MaturityState {
        MaturityImmature = 0,
        MaturityMature = 1,
        MaturityWarning = 2,
        MaturityNotAccepted = 3,
    };

    enum State {
        StateOpenUntilDate = 0,
        StateOpenUntilBlock = 1,
        StateOffline = 2,
        StateUnconfirmed = 3,
        StateConfirmed = 4,
    };

    bool includedInBalance = false;
    std::string orderKey;
    int maturity = MaturityMature;
    int blocksUntilMature = 0;
    int state = StateOffline;
    int64_t depth = 0;
    // Open until a date: the lock time; open until a block: the blocks still
    // to come before the node counts it final (OpenBlocksLeft).
    int64_t openValue = 0;
    int heightAtUpdate = -1; // nBestHeight at the last update; -1: never
};

// Blocks still to come before a transaction locked to height nLockTime is
// final on a chain of height nBestHeightIn: nLockTime + 1 - nBestHeightIn.
// The history and the details page show the same number.
int64_t OpenBlocksLeft(uint32_t nLockTime, int nBestHeightIn);

class TransactionRecord
{
public:
    enum Kind {
        KindOther = 0,
        KindGenerated = 1,
        KindSendToAddress = 2,
        KindSendToOther = 3,
        KindRecvWithAddress = 4,
        KindRecvFromOther = 5,
        KindSendToSelf = 6,
    };

    // Seconds since received after which a transaction no peer asked for
    // counts as offline.
    static constexpr int64_t OFFLINE_AGE = 120;

    TransactionRecord() = default;
    TransactionRecord(const uint256& hash, int64_t nTime, int nKind, const std::string& strAddress, int64_t nDebit,
                      int64_t nCredit, int nRecordIndex)
        : txHash(hash), time(nTime), kind(nKind), address(strAddress), debit(nDebit), credit(nCredit),
          recordIndex(nRecordIndex)
    {
    }

    // Coinbases with at least 2 confirmations, everything else.
    static bool showTransaction(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The records of wtx, in output order, each with a new status.
    static QList<TransactionRecord> decomposeTransaction(const CWallet* wallet, const CWalletTx& wtx)
        EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    // Recomputes the status from wtx (the record's own transaction).
    void updateStatus(const CWalletTx& wtx) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The chain height moved since the last update.
    bool statusUpdateNeeded() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    // The hash in 64 hex digits, "-", the record index in at least 3 digits.
    std::string getTxID() const;

    // Identity: equal records show the same row (the status aside).
    bool sameIdentity(const TransactionRecord& other) const;

    uint256 txHash;
    int64_t time = 0;
    int kind = KindOther;
    std::string address;
    int64_t debit = 0;
    int64_t credit = 0;
    int recordIndex = 0;
    TransactionRecordStatus status;
};

#endif // LUMORA_GUI_TRANSACTIONRECORD_H
