// The wallet views end to end: the test twin of lumora-qt (the same entry,
// tests/lumora_qt_twin.cpp) on the main fixture chain, with keys imported
// over JSON-RPC, shows in its transaction table exactly the rows the
// fixture's plan gives and in its address table the imported keys; the
// same after a restart; no notification ever misfits, and the program ends
// with exit code 0 after "stop".
#include "twin_fixture.h"

#include "fixture_chain.h"
#include "wallet_views_test_util.h"

#include "gui/addresstablemodel.h"
#include "gui/dravelunits.h"
#include "gui/transactiontablemodel.h"
#include "util/amount.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace {

constexpr int64_t FIXTURE_FEE = 1000000;

std::string Role(const QJsonObject& row, int column, int role)
{
    const QJsonValue value = row.value(QString::number(column)).toObject().value(QString::number(role));
    if (value.isString())
        return value.toString().toStdString();
    return std::to_string(value.toVariant().toLongLong());
}

class WalletViewsE2ETest : public CLumoraQtTwinTest
{
protected:
    void SetUp() override
    {
        CLumoraQtTwinTest::SetUp();
        m_main = ReadFixtureBlocks("main");
    }

    // The transaction rows as "txid-index kind address amount".
    static std::set<std::string> TransactionRows(const QJsonObject& dump)
    {
        std::set<std::string> setRows;
        for (const QJsonValue& value : dump.value(QStringLiteral("transactions")).toArray()) {
            const QJsonObject row = value.toObject();
            setRows.insert(Role(row, 0, TransactionTableModel::RoleTxHash) + " " +
                           Role(row, 0, TransactionTableModel::RoleType) + " " +
                           Role(row, 0, TransactionTableModel::RoleAddress) + " " +
                           Role(row, 0, TransactionTableModel::RoleAmount));
        }
        return setRows;
    }

    // What the fixture's plan gives for keys 1, 101, 102 and 141 (each
    // imported with a label, so none of their outputs is change).
    std::set<std::string> ExpectedRows() const
    {
        const auto Id = [&](int h, int i) { return m_main[h].vtx[i].GetHash().GetHex() + "-000 "; };
        const auto Value = [&](int h, int i, int n) { return m_main[h].vtx[i].vout[n].nValue; };
        return {
            Id(1, 0) + std::to_string(TransactionRecord::KindGenerated) + "  " + std::to_string(Value(1, 0, 0)),
            Id(31, 1) + std::to_string(TransactionRecord::KindSendToSelf) + "  " + std::to_string(-FIXTURE_FEE),
            Id(32, 2) + std::to_string(TransactionRecord::KindSendToAddress) + " " + FixtureAddress(201) + " " +
                std::to_string(-Value(31, 1, 0)),
            Id(33, 4) + std::to_string(TransactionRecord::KindOther) + "  " + std::to_string(-Value(31, 1, 1)),
            Id(41, 1) + std::to_string(TransactionRecord::KindRecvWithAddress) + " " + FixtureAddress(141) + " " +
                std::to_string(Value(41, 1, 0)),
            Id(42, 2) + std::to_string(TransactionRecord::KindSendToAddress) + " " + FixtureAddress(242) + " " +
                std::to_string(-Value(41, 1, 0)),
        };
    }

    // The address rows of the imported keys as "address type".
    static std::set<std::string> ImportedAddresses(const QJsonObject& dump)
    {
        std::set<std::string> setAddresses;
        for (const QJsonValue& value : dump.value(QStringLiteral("addresses")).toArray()) {
            const QJsonObject row = value.toObject();
            const std::string strLabel = Role(row, AddressTableModel::ColumnLabel, Qt::EditRole);
            if (strLabel.rfind("key ", 0) == 0 || strLabel == "savings <b>")
                setAddresses.insert(Role(row, AddressTableModel::ColumnAddress, Qt::DisplayRole) + " " +
                                    Role(row, AddressTableModel::ColumnLabel, AddressTableModel::RoleType));
        }
        return setAddresses;
    }

    static std::set<std::string> ExpectedAddresses()
    {
        return {FixtureAddress(1) + " R", FixtureAddress(101) + " R", FixtureAddress(102) + " R",
                FixtureAddress(141) + " R"};
    }

    // Requests dumps until both tables hold the expected rows (the tables
    // may wait a tick for busy locks); the last dump.
    QJsonObject DumpWithRows(const std::set<std::string>& setExpected)
    {
        QJsonObject dump;
        WaitForNode([&] {
            dump = RequestDump();
            return TransactionRows(dump) == setExpected && ImportedAddresses(dump) == ExpectedAddresses();
        });
        return dump;
    }

    std::vector<CBlock> m_main;
};

TEST_F(WalletViewsE2ETest, ImportedKeysShowTheirRowsAcrossARestart)
{
    const std::set<std::string> setExpected = ExpectedRows();
    {
        std::unique_ptr<CLumoradProcess> qt = LaunchTwin(true);
        ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
        ASSERT_TRUE(WaitHeight(42));
        for (const int nKey : {1, 101, 102, 141}) {
            const std::string strLabel = nKey == 101 ? "savings <b>" : "key " + std::to_string(nKey);
            const CRPCReply reply = Rpc("importprivkey", "[\"" + FixtureSecret(nKey) + "\",\"" + strLabel + "\"]");
            ASSERT_TRUE(reply.fAnswered && !reply.fError) << nKey << ": " << reply.strMessage;
        }
        const QJsonObject dump = DumpWithRows(setExpected);
        EXPECT_EQ(TransactionRows(dump), setExpected);

        // The imported keys are receiving rows with their labels.
        EXPECT_EQ(ImportedAddresses(dump), ExpectedAddresses());

        // The overview shows the wallet's balance; the history's export
        // holds every row's id, the address book's the sending labels only.
        const CRPCReply balance = Rpc("getbalance", "[]");
        ASSERT_TRUE(balance.fAnswered && !balance.fError) << balance.strMessage;
        EXPECT_EQ(dump.value(QStringLiteral("overview")).toObject().value(QStringLiteral("labelBalance")).toString(),
                  DravelUnits::formatWithUnit(DravelUnits::Coin, std::llround(balance.result.get_real() * UNITS_PER_COIN)));
        std::string strHistory;
        {
            std::ifstream file(m_strDump + ".history.csv");
            strHistory.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
        EXPECT_EQ(strHistory.rfind("\"Confirmed\",\"Date\",\"Type\",\"Label\",\"Address\",\"Amount\",\"ID\"\n", 0),
                  0u)
            << strHistory;
        for (const std::string& strRow : setExpected)
            EXPECT_NE(strHistory.find("\"" + strRow.substr(0, strRow.find(' ')) + "\""), std::string::npos) << strRow;
        EXPECT_TRUE(std::filesystem::exists(m_strDump + ".addresses.csv"));

        const CProgramResult stop = RunCli({"stop"}, true);
        EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
        EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();
        // The dump written as the program quit.
        EXPECT_EQ(TransactionRows(ReadDump()), setExpected);
    }

    std::unique_ptr<CLumoradProcess> qt = LaunchTwin(false);
    ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
    const QJsonObject dumpAgain = DumpWithRows(setExpected);
    EXPECT_EQ(TransactionRows(dumpAgain), setExpected);
    EXPECT_EQ(ImportedAddresses(dumpAgain), ExpectedAddresses());
    const CProgramResult stop = RunCli({"stop"}, true);
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();

    const std::string strLog = DebugLog(true);
    EXPECT_EQ(strLog.find("Warning: updateWallet"), std::string::npos);
    EXPECT_NE(strLog.find("refreshWallet\n"), std::string::npos);
}

} // namespace
