// Paying and encrypting in the desktop program end to end: the test twin of
// lumora-qt on the main fixture chain with fixture key 142's coin imported,
// played by its scripted user (QTest clicks and keys on the real window).
//   - Joined to a lumorad over loopback, the user enters that node's new
//     address and an amount on the send page, double-clicks Send and answers
//     Yes: the node's memory pool holds the payment, and the desktop lists
//     exactly one send.
//   - The user encrypts the wallet with a non-ASCII passphrase typed twice;
//     the program ends with 0; lumorad on that directory starts locked,
//     unlocks with the same text (not with another) and still lists the coin.
#include "twin_fixture.h"

#include "fixture_chain.h"
#include "wallet_views_test_util.h"

#include "gui/transactiontablemodel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr int FUNDED_KEY = 142; // receives main 42:vtx[1], one block deep

std::string MainChainFile()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" / "main" / "blk0001.dat").string();
}

class PaymentE2ETest : public CLumoraQtTwinTest
{
protected:
    void ImportFundedKey()
    {
        const CRPCReply reply = Rpc("importprivkey", "[\"" + FixtureSecret(FUNDED_KEY) + "\",\"funds\"]");
        ASSERT_TRUE(reply.fAnswered && !reply.fError) << reply.strMessage;
    }

    // Whether listunspent of the node on the RPC port lists the funded coin.
    template <typename Node>
    static bool ListsTheFundedCoin(const Node& node)
    {
        const CRPCReply unspent = node.Rpc("listunspent", "[0]");
        if (!unspent.fAnswered || unspent.fError)
            return false;
        const std::string strCoin = ReadFixtureBlocks("main")[42].vtx[1].GetHash().GetHex();
        const json::Array& coins = unspent.result.get_array();
        return std::any_of(coins.begin(), coins.end(), [&](const json::Value& coin) {
            return json::find_value(coin.get_obj(), "txid").get_str() == strCoin;
        });
    }
};

TEST_F(PaymentE2ETest, TheUserPaysALumoradOverLoopback)
{
    CLumoradNode payee(true, 2);
    ASSERT_TRUE(payee.Ready());
    ASSERT_TRUE(payee.Start(payee.NodeArgs({"-loadblock=" + MainChainFile()})));
    ASSERT_TRUE(WaitForNode([&] { return payee.Rpc("getblockcount").fAnswered; }));
    ASSERT_TRUE(WaitForNode([&] {
        const CRPCReply count = payee.Rpc("getblockcount");
        return count.fAnswered && !count.fError && count.result.get_int() == 42;
    }));
    const CRPCReply address = payee.Rpc("getnewaddress");
    ASSERT_TRUE(address.fAnswered && !address.fError) << address.strMessage;
    const std::string strPayee = address.result.get_str();

    std::unique_ptr<CLumoradProcess> qt = LaunchTwin(true, {"-connect=" + payee.PeerAddress()});
    ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
    ASSERT_TRUE(WaitHeight(42));
    ImportFundedKey();
    ASSERT_TRUE(WaitForNode([&] {
        const CRPCReply info = Rpc("getinfo");
        return info.fAnswered && !info.fError && json::find_value(info.result.get_obj(), "connections").get_int() == 1;
    }));

    // A double click: its second click comes while the question is open.
    QJsonArray steps = QJsonDocument::fromJson(R"([{"do": "action", "text": "Send"}])").array();
    steps.append(QJsonObject{{"do", "type"}, {"name", "payTo"}, {"text", QString::fromStdString(strPayee)}});
    for (const char* pszStep : {R"({"do": "type", "name": "addAsLabel", "text": "the payee"})",
                                R"({"do": "type", "name": "payAmount", "text": "12.5"})",
                                R"({"do": "doubleclick", "name": "sendButton"})",
                                R"({"do": "waitfor", "modal": "QMessageBox", "contains": "12.50 LUMR"})",
                                R"({"do": "pause", "ms": 300})",
                                R"({"do": "answer", "button": "Yes"})",
                                R"({"do": "waitfor", "modal": ""})",
                                R"({"do": "pause", "ms": 500})",
                                R"({"do": "read", "name": "payTo"})"})
        steps.append(QJsonDocument::fromJson(pszStep).object());
    const QJsonObject result = Play(steps);
    EXPECT_NE(StepText(result, 5).find(strPayee), std::string::npos) << StepText(result, 5);
    EXPECT_EQ(StepText(result, 10), "") << "the entries are cleared after the payment";

    // Exactly one payment left the wallet, and the payee's node has it.
    const CRPCReply sent = Rpc("listtransactions", "[\"*\",100]");
    ASSERT_TRUE(sent.fAnswered && !sent.fError) << sent.strMessage;
    std::vector<std::string> vSends;
    for (const json::Value& entry : sent.result.get_array())
        if (json::find_value(entry.get_obj(), "category").get_str() == "send") {
            vSends.push_back(json::find_value(entry.get_obj(), "txid").get_str());
            EXPECT_EQ(json::find_value(entry.get_obj(), "address").get_str(), strPayee);
        }
    ASSERT_EQ(vSends.size(), 1u);
    EXPECT_TRUE(WaitForNode([&] {
        const CRPCReply pool = payee.Rpc("getrawmempool");
        if (!pool.fAnswered || pool.fError)
            return false;
        const json::Array& ids = pool.result.get_array();
        return std::any_of(ids.begin(), ids.end(), [&](const json::Value& id) { return id.get_str() == vSends[0]; });
    })) << "the payee's node never had the payment";

    // The desktop's history lists the one send, to the payee.
    int nSendRows = 0;
    WaitForNode([&] {
        nSendRows = 0;
        for (const QJsonValue& value : RequestDump().value(QStringLiteral("transactions")).toArray()) {
            const QJsonObject cells = value.toObject().value(QStringLiteral("0")).toObject();
            if (cells.value(QString::number(TransactionTableModel::RoleType)).toInt() ==
                TransactionRecord::KindSendToAddress)
                nSendRows += cells.value(QString::number(TransactionTableModel::RoleAddress)).toString().toStdString() ==
                                     strPayee
                                 ? 1
                                 : 100;
        }
        return nSendRows == 1;
    });
    EXPECT_EQ(nSendRows, 1);

    const CProgramResult stop = RunCli({"stop"}, true);
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();
    EXPECT_EQ(payee.Stop(), 0);
}

TEST_F(PaymentE2ETest, EncryptionWithANonAsciiPassphraseHoldsUnderLumorad)
{
    // Latin-1 and beyond: typed a character a key.
    const QString strPassphrase = QStringLiteral("Grüße, 日本の € \u00e9t\u00e9 ok");
    const std::string strUtf8 = strPassphrase.toStdString();
    {
        std::unique_ptr<CLumoradProcess> qt = LaunchTwin();
        ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
        ASSERT_TRUE(WaitHeight(42));
        ImportFundedKey();
        QJsonArray steps = QJsonDocument::fromJson(R"([{"do": "action", "text": "Encrypt Wallet..."},
                                                       {"do": "waitfor", "modal": "AskPassphraseDialog"}])")
                               .array();
        for (const char* pszField : {"passEdit2", "passEdit3"})
            steps.append(QJsonObject{{"do", "type"}, {"name", pszField}, {"text", strPassphrase}});
        for (const char* pszStep : {R"({"do": "click", "button": "OK"})",
                                    R"({"do": "waitfor", "modal": "QMessageBox", "contains": "Are you sure"})",
                                    R"({"do": "answer", "button": "Yes"})",
                                    R"({"do": "waitfor", "modal": "QMessageBox", "contains": "close now"})",
                                    R"({"do": "answer", "button": "Ok"})"})
            steps.append(QJsonDocument::fromJson(pszStep).object());
        Play(steps);
        EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();
        for (const std::string& strText : {DebugLog(true), qt->Stdout(), qt->Stderr()})
            EXPECT_EQ(strText.find(strUtf8), std::string::npos) << "the passphrase was written out";
    }

    CLumoradProcess daemon(Args({"-testnet"}));
    ASSERT_TRUE(WaitReady(daemon)) << daemon.Stderr();
    const CRPCReply info = Rpc("getinfo");
    ASSERT_TRUE(info.fAnswered && !info.fError) << info.strMessage;
    EXPECT_EQ(json::find_value(info.result.get_obj(), "unlocked_until").get_int(), 0);
    const CRPCReply sign = Rpc("signmessage", "[\"" + FixtureAddress(FUNDED_KEY) + "\",\"hello\"]");
    EXPECT_TRUE(sign.fAnswered && sign.fError);
    EXPECT_EQ(sign.nCode, -13) << sign.strMessage;

    const CRPCReply wrong = Rpc("walletpassphrase", "[\"Grusse, wrong\",60]");
    EXPECT_TRUE(wrong.fAnswered && wrong.fError);
    EXPECT_EQ(wrong.nCode, -14) << wrong.strMessage;
    const CRPCReply right = Rpc("walletpassphrase", "[\"" + strUtf8 + "\",60]");
    EXPECT_TRUE(right.fAnswered && !right.fError) << right.strMessage;
    const CRPCReply signed_ = Rpc("signmessage", "[\"" + FixtureAddress(FUNDED_KEY) + "\",\"hello\"]");
    EXPECT_TRUE(signed_.fAnswered && !signed_.fError) << signed_.strMessage;
    EXPECT_TRUE(ListsTheFundedCoin(*this));
    EXPECT_EQ(daemon.Stop(), 0) << daemon.Stderr();
}

} // namespace
