// The desktop program end to end as its user drives it: the test twin of
// lumora-qt on the main fixture chain, played by its scripted user with
// QTest clicks and keys on the real window.
//   - The debug console runs getblockcount and importprivkey (the key's coin
//     is then the wallet's), Options sets the unit and the fee (the node's
//     fee and the settings store follow), About opens and closes, and "stop"
//     typed in the console ends the program with 0; the key is in neither
//     the log nor the program's output.
#include "twin_fixture.h"
#include "wallet_views_test_util.h"

#include "util/amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

QJsonObject Step(std::initializer_list<std::pair<const char*, QJsonValue>> fields)
{
    QJsonObject step;
    for (const auto& [pszKey, value] : fields)
        step.insert(QString::fromLatin1(pszKey), value);
    return step;
}

QJsonArray ConsoleLine(const std::string& strLine)
{
    return {Step({{"do", "type"}, {"name", "lineEdit"}, {"in", "RPCConsole"}, {"text", QString::fromStdString(strLine)}}),
            Step({{"do", "key"}, {"name", "lineEdit"}, {"in", "RPCConsole"}, {"keys", "Return"}})};
}

QJsonArray Joined(std::initializer_list<QJsonArray> parts)
{
    QJsonArray all;
    for (const QJsonArray& part : parts)
        for (const QJsonValue& value : part)
            all.append(value);
    return all;
}

using DesktopUserE2ETest = CLumoraQtTwinTest;

TEST_F(DesktopUserE2ETest, ConsoleOptionsAboutAndStop)
{
    std::unique_ptr<CLumoradProcess> qt = LaunchTwin();
    ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
    ASSERT_TRUE(WaitHeight(42));
    const std::string strSecret = FixtureSecret(134);

    // The console: the chain's height, then the key's import.
    const QJsonObject console = Play(Joined({{Step({{"do", "action"}, {"text", "Debug window"}}),
                  Step({{"do", "tab"}, {"name", "tabWidget"}, {"in", "RPCConsole"}, {"text", "Console"}})},
                 ConsoleLine("getblockcount"),
                 {Step({{"do", "waitfor"}, {"name", "messagesWidget"}, {"contains", "\n42"}})},
                 ConsoleLine("importprivkey " + strSecret + " \"console key\""),
                 {Step({{"do", "waitfor"}, {"name", "messagesWidget"}, {"contains", "importprivkey ********"}}),
                  Step({{"do", "pause"}, {"ms", 300}}),
                  Step({{"do", "read"}, {"name", "messagesWidget"}})}}));
    EXPECT_NE(StepText(console, 9).find("importprivkey ******** \"console key\""), std::string::npos)
        << StepText(console, 9);
    const CRPCReply accounts = Rpc("getaddressesbyaccount", "[\"console key\"]");
    ASSERT_TRUE(accounts.fAnswered && !accounts.fError) << accounts.strMessage;
    ASSERT_EQ(accounts.result.get_array().size(), 1u);
    EXPECT_EQ(accounts.result.get_array()[0].get_str(), FixtureAddress(134));
    const CRPCReply unspent = Rpc("listunspent", "[0]");
    ASSERT_TRUE(unspent.fAnswered && !unspent.fError) << unspent.strMessage;
    const std::string strCoin = ReadFixtureBlocks("main")[34].vtx[1].GetHash().GetHex();
    bool fListed = false;
    for (const json::Value& coin : unspent.result.get_array())
        fListed = fListed || json::find_value(coin.get_obj(), "txid").get_str() == strCoin;
    EXPECT_TRUE(fListed) << "the imported key's coin";

    // Options: the fee first (shown in the unit of the time), then the unit.
    Play(R"([{"do": "action", "text": "Options..."},
             {"do": "waitfor", "modal": "OptionsDialog"},
             {"do": "tab", "name": "tabWidget", "text": "Main"},
             {"do": "type", "name": "transactionFee", "text": "0.01", "clear": true},
             {"do": "tab", "name": "tabWidget", "text": "Display"},
             {"do": "select", "name": "unit", "text": "mLUMR"},
             {"do": "click", "name": "okButton"},
             {"do": "waitfor", "modal": ""}])");
    const CRPCReply info = Rpc("getinfo");
    ASSERT_TRUE(info.fAnswered && !info.fError) << info.strMessage;
    EXPECT_EQ(std::llround(json::find_value(info.result.get_obj(), "paytxfee").get_real() * UNITS_PER_COIN), 1000000);

    // About opens on the window and closes with its button.
    const QJsonObject about = Play(R"([{"do": "action", "text": "About Lumora"},
                                       {"do": "waitfor", "modal": "AboutDialog"},
                                       {"do": "click", "button": "OK"},
                                       {"do": "waitfor", "modal": ""}])");
    EXPECT_NE(StepText(about, 1).find("About Lumora"), std::string::npos) << QJsonDocument(about).toJson().toStdString();

    // "stop" typed in the console ends the program.
    Play(ConsoleLine("stop"));
    EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();

    const std::string strSettings = ReadText(TestNetSettingsFile().string());
    EXPECT_NE(strSettings.find("nDisplayUnit=1"), std::string::npos) << strSettings;
    EXPECT_NE(strSettings.find("nTransactionFee=1000000"), std::string::npos) << strSettings;
    for (const std::string& strText : {DebugLog(true), qt->Stdout(), qt->Stderr()})
        EXPECT_EQ(strText.find(strSecret), std::string::npos) << "the imported key was written out";
}

} // namespace
