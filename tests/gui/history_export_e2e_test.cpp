// The history and address book exports end to end: the test twin of
// lumora-qt on the main fixture chain, with fixture keys imported over
// JSON-RPC under labels of awkward characters and a sending label set on a
// foreign address, is driven by its scripted user to the History, Address
// Book and Receive pages, each exported through the window's "Export..."
// with the file question answered. The files read back as CSV agree with
// what the node's own commands say: the history with listtransactions and
// gettransaction (ids, types, amounts, dates, labels, confirmation), the
// address lists with the accounts; the overview's balance is getbalance,
// and the program ends with 0 after "stop".
#include "twin_fixture.h"
#include "wallet_views_test_util.h"

#include "gui/addresstablemodel.h"
#include "gui/dravelunits.h"
#include "gui/transactiontablemodel.h"
#include "util/amount.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Record = std::vector<std::string>;

// The records of an RFC 4180 text with line feeds ending its records;
// nullopt when it is not well formed (a quote inside a bare field, text
// after a closing quote, an open quote or record at the end).
std::optional<std::vector<Record>> ReadCsv(const std::string& strText)
{
    std::vector<Record> vRecords;
    Record record;
    std::string strField;
    enum { FieldStart, Bare, Quoted, AfterQuote } state = FieldStart;
    for (size_t i = 0; i < strText.size(); i++) {
        const char c = strText[i];
        if (state == Quoted) {
            if (c != '"')
                strField += c;
            else if (i + 1 < strText.size() && strText[i + 1] == '"')
                strField += strText[i++];
            else
                state = AfterQuote;
        } else if (c == ',' || c == '\n') {
            record.push_back(std::move(strField));
            strField.clear();
            state = FieldStart;
            if (c == '\n') {
                vRecords.push_back(std::move(record));
                record.clear();
            }
        } else if (state == FieldStart && c == '"') {
            state = Quoted;
        } else if (state == AfterQuote || c == '"') {
            return std::nullopt;
        } else {
            strField += c;
            state = Bare;
        }
    }
    if (state != FieldStart || !record.empty())
        return std::nullopt;
    return vRecords;
}

// A text as the export writes it: behind an apostrophe when a spreadsheet
// would run it as a formula, a plain decimal number excepted.
std::string Guarded(const std::string& strText)
{
    static const std::regex decimal("-?([0-9]+\\.?[0-9]*|\\.[0-9]+)");
    if (strText.empty() || std::string("=+-@\t\r").find(strText[0]) == std::string::npos ||
        std::regex_match(strText, decimal))
        return strText;
    return "'" + strText;
}

std::string Params(std::initializer_list<QJsonValue> values)
{
    return QJsonDocument(QJsonArray(values)).toJson(QJsonDocument::Compact).toStdString();
}

int64_t Units(const json::Value& value)
{
    return std::llround(value.get_real() * UNITS_PER_COIN);
}

// An amount as the history shows it in whole coins ("-0.01"); nullopt when
// it is none.
std::optional<int64_t> ShownUnits(const std::string& strText)
{
    const bool fMinus = strText.starts_with('-');
    qint64 nAmount = 0;
    if (!DravelUnits::parse(DravelUnits::Coin, QString::fromStdString(strText.substr(fMinus ? 1 : 0)), &nAmount))
        return std::nullopt;
    return fMinus ? -nAmount : nAmount;
}

// The dates of the history: local time, to the second.
std::string LocalDate(int64_t nTime)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch(nTime).toLocalTime();
    return date.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toStdString();
}

const std::string& Str(const json::Object& obj, const char* pszKey)
{
    return json::find_value(obj, pszKey).get_str();
}

// The labels of the imported keys, and the sending labels set on foreign
// addresses: commas, quotes, a line break, markup, formula characters and a
// label that reads as a number.
const std::vector<std::pair<int, std::string>> IMPORTS = {
    {1, "mined, first"}, {101, "savings \"A\" <b>"}, {102, "+spare"},
    {134, "=1+2,\"three\""}, {142, "@home\nsecond line"}, {241, "-0.5"},
};
const std::vector<std::pair<int, std::string>> SENDING = {{201, "-payee, \"B\""}, {205, "Bob"}};

class HistoryExportE2ETest : public CLumoraQtTwinTest
{
protected:
    // What one transaction of listtransactions is, and what the history
    // must show for it.
    struct CExpected {
        int64_t nNet = 0; // amount plus fee of gettransaction (a coinbase's listed amount)
        int64_t nTime = 0;
        bool fConfirmed = false;
        std::multiset<std::pair<std::string, std::string>> setRows; // type, address
        std::map<std::string, std::string> mapLabels;               // address, label as written
        std::map<std::string, int64_t> mapReceived;                 // address, amount
    };

    // The history the node's commands give, by transaction id: the rows the
    // desktop shows (a coinbase under 2 confirmations is not shown).
    std::map<std::string, CExpected> NodeHistory() const
    {
        std::map<std::string, std::vector<json::Object>> mapEntries;
        const json::Value listed = Result("listtransactions", Params({"*", 1000}));
        for (const json::Value& value : listed.get_array())
            mapEntries[Str(value.get_obj(), "txid")].push_back(value.get_obj());

        std::map<std::string, CExpected> mapExpected;
        for (const auto& [strId, vEntries] : mapEntries) {
            const json::Object& first = vEntries.front();
            const int nConfirmations = json::find_value(first, "confirmations").get_int();
            std::set<std::string> setCategories, setReceivedTo;
            for (const json::Object& entry : vEntries) {
                setCategories.insert(Str(entry, "category"));
                if (Str(entry, "category") == "receive")
                    setReceivedTo.insert(Str(entry, "address"));
            }
            const bool fCoinbase =
                setCategories.count("generate") + setCategories.count("immature") + setCategories.count("orphan") != 0;
            if (fCoinbase && nConfirmations < 2)
                continue;

            const json::Object tx = Result("gettransaction", Params({QString::fromStdString(strId)})).get_obj();
            const json::Value& fee = json::find_value(tx, "fee");
            const int64_t nFee = fee.is_null() ? 0 : Units(fee);
            CExpected& expected = mapExpected[strId];
            expected.nNet = Units(json::find_value(tx, "amount")) + nFee;
            expected.nTime = json::find_value(first, "time").get_int64();
            expected.fConfirmed = nConfirmations > 0 && (!fCoinbase || setCategories.count("generate") != 0);

            if (fCoinbase) {
                // gettransaction counts a coinbase's credit once it is
                // mature (0 before); the history shows what it brings in
                // from the first, as listtransactions does.
                int64_t nListed = 0;
                for (const json::Object& entry : vEntries)
                    nListed += Units(json::find_value(entry, "amount"));
                if (setCategories.count("generate") != 0) {
                    EXPECT_EQ(nListed, expected.nNet) << strId;
                }
                expected.nNet = nListed;
                expected.setRows.emplace("Mined", "");
            } else if (setCategories.count("send") != 0) {
                std::set<std::string> setSentTo;
                for (const json::Object& entry : vEntries)
                    if (Str(entry, "category") == "send" && setReceivedTo.count(Str(entry, "address")) == 0)
                        setSentTo.insert(Str(entry, "address"));
                if (nFee > 0) {
                    // The outputs exceed the wallet's inputs: others paid in
                    // too. One row of the net, of no type.
                    expected.setRows.emplace("", "");
                } else if (setSentTo.empty()) {
                    // Every output is the wallet's: one row of the fee.
                    expected.setRows.emplace("Payment to yourself", "");
                } else {
                    for (const std::string& strAddress : setSentTo) {
                        expected.setRows.emplace("Sent to", strAddress);
                        expected.mapLabels[strAddress] =
                            Guarded(Result("getaccount", Params({QString::fromStdString(strAddress)})).get_str());
                    }
                }
            } else {
                for (const json::Object& entry : vEntries) {
                    expected.setRows.emplace("Received with", Str(entry, "address"));
                    expected.mapLabels[Str(entry, "address")] = Guarded(Str(entry, "account"));
                    expected.mapReceived[Str(entry, "address")] = Units(json::find_value(entry, "amount"));
                }
            }
        }
        return mapExpected;
    }

    // The ids of the transactions the twin's history table holds.
    std::set<std::string> ShownIds()
    {
        std::set<std::string> setIds;
        const QJsonArray rows = RequestDump().value(QStringLiteral("transactions")).toArray();
        for (const QJsonValue& row : rows) {
            const QString strId = row.toObject()
                                      .value(QStringLiteral("0"))
                                      .toObject()
                                      .value(QString::number(TransactionTableModel::RoleTxHash))
                                      .toString();
            setIds.insert(strId.section(QLatin1Char('-'), 0, 0).toStdString());
        }
        return setIds;
    }

    // The records of an exported file (the test fails when it is no CSV).
    std::vector<Record> ReadExport(const std::string& strPath)
    {
        EXPECT_TRUE(WaitForNode([&] { return std::filesystem::exists(strPath); })) << strPath;
        const std::optional<std::vector<Record>> records = ReadCsv(ReadText(strPath));
        EXPECT_TRUE(records.has_value()) << strPath << ":\n" << ReadText(strPath);
        return records.value_or(std::vector<Record>());
    }
};

TEST_F(HistoryExportE2ETest, ExportsAgreeWithTheNodeCommands)
{
    std::unique_ptr<CLumoradProcess> qt = LaunchTwin();
    ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
    ASSERT_TRUE(WaitHeight(42));
    for (const auto& [nKey, strLabel] : IMPORTS)
        Result("importprivkey",
               Params({QString::fromStdString(FixtureSecret(nKey)), QString::fromStdString(strLabel)}));
    // A foreign address given a label is a sending entry of the address book.
    for (const auto& [nKey, strLabel] : SENDING)
        Result("setaccount", Params({QString::fromStdString(FixtureAddress(nKey)), QString::fromStdString(strLabel)}));
    for (const auto& [nKey, strLabel] : SENDING) {
        const json::Value addresses = Result("getaddressesbyaccount", Params({QString::fromStdString(strLabel)}));
        ASSERT_EQ(addresses.get_array().size(), 1u) << strLabel;
        EXPECT_EQ(addresses.get_array()[0].get_str(), FixtureAddress(nKey));
    }
    const json::Value foreign = Result("validateaddress", Params({QString::fromStdString(FixtureAddress(201))}));
    EXPECT_FALSE(json::find_value(foreign.get_obj(), "ismine").get_bool());

    // What the fixture's plan gives these keys: coinbase 1, its split to
    // 101 and 102 (to the wallet itself), the spend of 101 to 201, the
    // two-input spend of 102 and a foreign coin, the receipts of 134, 241
    // and 142.
    const std::map<std::string, CExpected> mapExpected = NodeHistory();
    const std::vector<CBlock> vMain = ReadFixtureBlocks("main");
    std::set<std::string> setPlan;
    const std::vector<std::pair<int, int>> vPlan{{1, 0}, {31, 1}, {32, 2}, {33, 4}, {34, 1}, {41, 2}, {42, 1}};
    for (const auto& [nHeight, nTx] : vPlan)
        setPlan.insert(vMain[nHeight].vtx[nTx].GetHash().GetHex());
    std::set<std::string> setExpectedIds;
    for (const auto& [strId, expected] : mapExpected)
        setExpectedIds.insert(strId);
    ASSERT_EQ(setExpectedIds, setPlan);

    // The pages are exported once the history shows every transaction.
    std::set<std::string> setShown;
    EXPECT_TRUE(WaitForNode([&] { return (setShown = ShownIds()) == setExpectedIds; }));
    // ... and the address book every labelled address (its rows follow the
    // wallet's notifications, which may come a while after the import).
    std::set<std::string> setLabelled;
    for (const auto& vLabels : {IMPORTS, SENDING})
        for (const auto& [nKey, strLabel] : vLabels)
            setLabelled.insert(FixtureAddress(nKey));
    EXPECT_TRUE(WaitForNode([&] {
        std::set<std::string> setListed;
        for (const QJsonValue& row : RequestDump().value(QStringLiteral("addresses")).toArray())
            setListed.insert(row.toObject()
                                 .value(QString::number(AddressTableModel::ColumnAddress))
                                 .toObject()
                                 .value(QString::number(Qt::DisplayRole))
                                 .toString()
                                 .toStdString());
        return std::includes(setListed.begin(), setListed.end(), setLabelled.begin(), setLabelled.end());
    }));
    const std::string strHistory = m_strDump + ".user-history.csv";
    const std::string strSending = m_strDump + ".user-sending.csv";
    const std::string strReceiving = m_strDump + ".user-receiving.csv";
    QJsonArray steps;
    for (const auto& [pszPage, strPath] : std::vector<std::pair<const char*, std::string>>{
             {"History", strHistory}, {"Address Book", strSending}, {"Receive", strReceiving}}) {
        steps.append(QJsonObject{{"do", "action"}, {"text", pszPage}});
        steps.append(QJsonObject{{"do", "savefile"}, {"path", QString::fromStdString(strPath)}});
        steps.append(QJsonObject{{"do", "action"}, {"text", "Export..."}});
        // No error box came up.
        steps.append(QJsonObject{{"do", "waitfor"}, {"modal", ""}, {"timeout", 2000}});
    }
    Play(steps);

    // The history: its header, then rows that agree with the node's
    // commands, id by id.
    EXPECT_EQ(ReadText(strHistory).rfind("\"Confirmed\",\"Date\",\"Type\",\"Label\",\"Address\",\"Amount\",\"ID\"\n", 0),
              0u);
    EXPECT_NE(ReadText(strHistory).find("\"'=1+2,\"\"three\"\"\""), std::string::npos) << ReadText(strHistory);
    std::vector<Record> vHistory = ReadExport(strHistory);
    ASSERT_FALSE(vHistory.empty());
    vHistory.erase(vHistory.begin());
    std::map<std::string, std::vector<Record>> mapRows;
    static const std::regex id("[0-9a-f]{64}-[0-9]{3}");
    for (const Record& record : vHistory) {
        ASSERT_EQ(record.size(), 7u);
        EXPECT_TRUE(std::regex_match(record[6], id)) << record[6];
        mapRows[record[6].substr(0, 64)].push_back(record);
    }
    std::set<std::string> setExported, setTypes;
    for (const auto& [strId, vRecords] : mapRows)
        setExported.insert(strId);
    EXPECT_EQ(setExported, setExpectedIds);
    for (const auto& [strId, expected] : mapExpected) {
        SCOPED_TRACE(strId);
        int64_t nSum = 0;
        std::multiset<std::pair<std::string, std::string>> setRows;
        for (const Record& record : mapRows[strId]) {
            const std::optional<int64_t> nAmount = ShownUnits(record[5]);
            ASSERT_TRUE(nAmount.has_value()) << record[5];
            nSum += *nAmount;
            setRows.emplace(record[2], record[4]);
            setTypes.insert(record[2]);
            EXPECT_EQ(record[0], expected.fConfirmed ? "true" : "false");
            EXPECT_EQ(record[1], LocalDate(expected.nTime));
            const auto mi = expected.mapLabels.find(record[4]);
            EXPECT_EQ(record[3], mi != expected.mapLabels.end() ? mi->second : std::string()) << record[4];
            const auto received = expected.mapReceived.find(record[4]);
            if (received != expected.mapReceived.end()) {
                EXPECT_EQ(*nAmount, received->second) << record[4];
            }
        }
        EXPECT_EQ(nSum, expected.nNet);
        EXPECT_EQ(setRows, expected.setRows);
    }
    // Every kind of row was among them.
    EXPECT_EQ(setTypes, (std::set<std::string>{"", "Mined", "Payment to yourself", "Received with", "Sent to"}));

    // The address lists: the sending page holds the foreign labels, the
    // receiving page the imported keys, each label as the node has it.
    const auto CheckAddresses = [&](const std::string& strPath,
                                    const std::vector<std::pair<int, std::string>>& vLabels, bool fOnly) {
        SCOPED_TRACE(strPath);
        EXPECT_EQ(ReadText(strPath).rfind("\"Label\",\"Address\"\n", 0), 0u);
        std::vector<Record> vRecords = ReadExport(strPath);
        ASSERT_FALSE(vRecords.empty());
        vRecords.erase(vRecords.begin());
        std::set<std::pair<std::string, std::string>> setRows;
        for (const Record& record : vRecords) {
            ASSERT_EQ(record.size(), 2u);
            setRows.emplace(record[0], record[1]);
            EXPECT_EQ(record[0], Guarded(Result("getaccount", Params({QString::fromStdString(record[1])})).get_str()));
        }
        std::set<std::pair<std::string, std::string>> setWanted;
        for (const auto& [nKey, strLabel] : vLabels) {
            setWanted.emplace(Guarded(strLabel), FixtureAddress(nKey));
            EXPECT_TRUE(setRows.count({Guarded(strLabel), FixtureAddress(nKey)})) << strLabel;
            const json::Value addresses = Result("getaddressesbyaccount", Params({QString::fromStdString(strLabel)}));
            for (const json::Value& address : addresses.get_array())
                EXPECT_TRUE(setRows.count({Guarded(strLabel), address.get_str()})) << address.get_str();
        }
        if (fOnly) {
            EXPECT_EQ(setRows, setWanted);
        }
    };
    CheckAddresses(strSending, SENDING, true);
    // Besides the imported keys, the wallet's own first key.
    CheckAddresses(strReceiving, IMPORTS, false);
    const std::string strGuardedRow = "\n\"'-payee, \"\"B\"\"\",\"" + FixtureAddress(201) + "\"\n";
    EXPECT_NE(ReadText(strSending).find(strGuardedRow), std::string::npos) << ReadText(strSending);

    // The overview shows the wallet's balance.
    const int64_t nBalance = Units(Result("getbalance"));
    const QString strBalance = DravelUnits::formatWithUnit(DravelUnits::Coin, nBalance);
    QString strShown;
    WaitForNode([&] {
        const QJsonObject overview = RequestDump().value(QStringLiteral("overview")).toObject();
        strShown = overview.value(QStringLiteral("labelBalance")).toString();
        return strShown == strBalance;
    });
    EXPECT_EQ(strShown.toStdString(), strBalance.toStdString());

    const CRPCReply stop = Rpc("stop");
    EXPECT_TRUE(stop.fAnswered && !stop.fError) << stop.strMessage;
    EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();
}

} // namespace
