// A running lumorad process: the ways it is asked to stop (the "stop"
// command, SIGTERM, SIGINT) end it with exit code 0 even while a client
// holds an idle keep-alive connection; a restart keeps the chain it
// imported and the wallet's default key; lumora-cli talks to it.
#include "lumorad_process.h"

#include "validation/scriptcheck.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <csignal>

namespace fs = std::filesystem;

namespace {

// How the test asks the node to stop.
enum class StopBy
{
    STOP_COMMAND,
    TERM_SIGNAL_TWICE,
    INT_SIGNAL,
};

class LumoradStopTest : public CLumoradTest, public ::testing::WithParamInterface<StopBy>
{
};

TEST_P(LumoradStopTest, EndsWithZeroDespiteAnIdleKeepAliveClient)
{
    CLumoradProcess node(Args());
    ASSERT_TRUE(WaitReady(node)) << node.Stderr();

    // A client that made one request and keeps its connection open.
    CRawHTTPClient idle(m_nRPCPort);
    ASSERT_TRUE(idle.Connected());
    ASSERT_TRUE(idle.Send(MakeHTTPRequest(R"({"method":"getblockcount","params":[],"id":1})",
                                          "tester:" + m_strPassword)));
    std::optional<CHTTPResponse> response = idle.ReadResponse();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->nStatus, 200);
    EXPECT_EQ(response->strBody, "{\"result\":0,\"error\":null,\"id\":1}\n");

    switch (GetParam()) {
    case StopBy::STOP_COMMAND: {
        CProgramResult cli = RunCli({"stop"});
        EXPECT_EQ(cli.nExit, 0) << cli.strStderr;
        EXPECT_EQ(cli.strStdout, "Lumora server has now stopped running!\n");
        break;
    }
    case StopBy::TERM_SIGNAL_TWICE:
        // A second signal changes nothing.
        EXPECT_TRUE(node.Signal(SIGTERM));
        EXPECT_TRUE(node.Signal(SIGTERM));
        break;
    case StopBy::INT_SIGNAL:
        EXPECT_TRUE(node.Signal(SIGINT));
        break;
    }
    EXPECT_EQ(node.WaitExit(), 0) << node.Stderr();
    EXPECT_TRUE(idle.WaitClosed());
    EXPECT_EQ(node.Stderr(), "");

    const std::string strLog = DebugLog();
    for (const char* pszLine : {"Done loading\n", "ThreadRPCServer exited\n", "StopNode()\n",
                                "ThreadSocketHandler exited\n", "ThreadMessageHandler exited\n",
                                "ThreadFlushWalletDB exited\n", "Lumora exited\n"})
        EXPECT_NE(strLog.find(pszLine), std::string::npos) << pszLine;
    EXPECT_TRUE(fs::exists(m_dataDir / "peers.dat"));

    // The script-check workers started with the node, one per hardware
    // thread but one (at most 15), and were joined before the databases
    // closed.
    const size_t nClose = strLog.rfind("Flush(true)\n");
    ASSERT_NE(nClose, std::string::npos);
    const std::string strBeforeClose = strLog.substr(0, nClose);
    int nWorkersEnded = 0;
    for (size_t nPos = strBeforeClose.find("ThreadScriptCheck exited\n"); nPos != std::string::npos;
         nPos = strBeforeClose.find("ThreadScriptCheck exited\n", nPos + 1))
        nWorkersEnded++;
    EXPECT_EQ(nWorkersEnded, DefaultScriptCheckThreads());
    EXPECT_EQ(strLog.find("ThreadScriptCheck exited\n", nClose), std::string::npos);
}

std::string StopByName(const ::testing::TestParamInfo<StopBy>& info)
{
    const char* const vNames[] = {"stop_command", "sigterm_twice", "sigint"};
    return vNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Ways, LumoradStopTest,
                         ::testing::Values(StopBy::STOP_COMMAND, StopBy::TERM_SIGNAL_TWICE, StopBy::INT_SIGNAL),
                         StopByName);

// The fixture chain (test network, heights 0 to 42) imported once with
// -loadblock is still there after a restart, and so is the wallet's default
// key; lumora-cli queries and stops the node.
TEST_F(CLumoradTest, RestartKeepsTheChainAndTheDefaultKey)
{
    const fs::path pathChain = fs::path(__FILE__).parent_path() / "fixtures" / "main" / "blk0001.dat";
    std::vector<unsigned char> vchFirstKey;
    {
        CLumoradProcess node(Args({"-testnet", "-loadblock=" + pathChain.string()}));
        ASSERT_TRUE(WaitReady(node)) << node.Stderr();
        CProgramResult cli = RunCli({"getblockcount"}, true);
        EXPECT_EQ(cli.nExit, 0) << cli.strStderr;
        EXPECT_EQ(cli.strStdout, "42\n");
        EXPECT_TRUE(node.Signal(SIGTERM));
        ASSERT_EQ(node.WaitExit(), 0) << node.Stderr();
        vchFirstKey = ReadDefaultKey(NetDir(true));
        ASSERT_EQ(vchFirstKey.size(), 33u);
    }

    CLumoradProcess node(Args({"-testnet"}));
    ASSERT_TRUE(WaitReady(node)) << node.Stderr();
    CProgramResult count = RunCli({"getblockcount"}, true);
    EXPECT_EQ(count.nExit, 0) << count.strStderr;
    EXPECT_EQ(count.strStdout, "42\n");
    CProgramResult stop = RunCli({"stop"}, true);
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    ASSERT_EQ(node.WaitExit(), 0) << node.Stderr();
    EXPECT_EQ(ReadDefaultKey(NetDir(true)), vchFirstKey);

    // The restart found a wallet: no first-run upgrade, no new default key.
    const std::string strLog = DebugLog(true);
    const size_t nSecondStart = strLog.rfind("Loading wallet...");
    ASSERT_NE(nSecondStart, std::string::npos);
    EXPECT_EQ(strLog.find("Performing wallet upgrade", nSecondStart), std::string::npos);
}

} // namespace

namespace {

// An encryption stops the node (exit code 0); after a restart an unlock with
// a long timeout leaves a relock timer waiting, which the shutdown ends
// before it deletes the wallet.
TEST_F(CLumoradTest, EncryptionStopsTheNodeAndShutdownEndsThePendingRelock)
{
    {
        CLumoradProcess node(Args());
        ASSERT_TRUE(WaitReady(node)) << node.Stderr();
        CProgramResult cli = RunCli({"encryptwallet", "correct horse"});
        EXPECT_EQ(cli.nExit, 0) << cli.strStderr;
        ASSERT_EQ(node.WaitExit(), 0) << node.Stderr();
    }

    CLumoradProcess node(Args());
    ASSERT_TRUE(WaitReady(node)) << node.Stderr();
    CProgramResult unlock = RunCli({"walletpassphrase", "correct horse", "100000"});
    EXPECT_EQ(unlock.nExit, 0) << unlock.strStderr;
    CProgramResult stop = RunCli({"stop"});
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    EXPECT_EQ(node.WaitExit(), 0) << node.Stderr();
    EXPECT_EQ(node.Stderr(), "");
    EXPECT_NE(DebugLog().rfind("Lumora exited\n"), std::string::npos);
}

} // namespace

namespace {

// -gen starts the built-in miner on the main wallet; the shutdown waits for
// its thread before the wallet goes.
TEST_F(CLumoradTest, GenMinesOnTheMainWalletUntilShutdown)
{
    CLumoradProcess node(Args({"-gen", "-genproclimit=1"}));
    ASSERT_TRUE(WaitReady(node)) << node.Stderr();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LUMORAD_WAIT_MS);
    while (DebugLog().find("DravelMiner started\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(node.Signal(SIGTERM));
    EXPECT_EQ(node.WaitExit(), 0) << node.Stderr();

    const std::string strLog = DebugLog();
    const size_t nMinerEnd = strLog.find("ThreadDravelMiner exiting, 0 threads remaining\n");
    ASSERT_NE(nMinerEnd, std::string::npos) << strLog;
    EXPECT_LT(nMinerEnd, strLog.find("Lumora exited\n"));
    EXPECT_EQ(strLog.find("Mining is not built"), std::string::npos);
}

} // namespace
