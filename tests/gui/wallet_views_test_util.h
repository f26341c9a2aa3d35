// Helpers of the tests of the wallet views: records of a wallet
// transaction as the history computes them, posted notifications served,
// and the address texts of fixture keys.
#ifndef LUMORA_TESTS_GUI_WALLET_VIEWS_TEST_UTIL_H
#define LUMORA_TESTS_GUI_WALLET_VIEWS_TEST_UTIL_H

#include "gui/transactionrecord.h"
#include "script/base58.h"
#include "wallet/wallet.h"

#include "../tools/fixture_keys.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// The records of wallet's transaction hash (which it must hold), each with
// its status computed.
inline QList<TransactionRecord> RecordsOf(CWallet& wallet, const uint256& hash)
{
    LOCK2(cs_main, wallet.cs_walletData);
    const CWalletTx& wtx = wallet.mapWallet.at(hash);
    QList<TransactionRecord> records = TransactionRecord::decomposeTransaction(&wallet, wtx);
    for (TransactionRecord& rec : records)
        rec.updateStatus(wtx);
    return records;
}

// Delivers what node threads and the wallet's handlers posted to the GUI
// thread.
inline void ServePosted()
{
    for (int i = 0; i < 3; i++) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

inline std::string AddressText(const CDestination& dest)
{
    return CDravelAddress(dest).ToString();
}

inline std::string FixtureAddress(int nKey)
{
    return AddressText(FixtureKey(nKey).GetPubKey().GetKeyID());
}

#endif // LUMORA_TESTS_GUI_WALLET_VIEWS_TEST_UTIL_H
