// The desktop program lumora-qt as a real process (offscreen, test network,
// its own data directory, home and ports on loopback): it serves JSON-RPC
// with the imported fixture chain, switches its built-in miner, ends with exit code 0 after the node's
// teardown when asked by "stop" (also the moment its port first answers)
// or SIGTERM, and keeps its chain and default key across a restart.
#include "lumora_qt_process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

namespace {

enum class StopBy
{
    STOP_COMMAND,
    TERM_SIGNAL,
};

void PrintTo(StopBy stopBy, std::ostream* os)
{
    *os << (stopBy == StopBy::STOP_COMMAND ? "stop" : "SIGTERM");
}

class LumoraQtStopTest : public CLumoraQtTest, public ::testing::WithParamInterface<StopBy>
{
};

TEST_P(LumoraQtStopTest, ServesTheChainAndStopsInOrder)
{
    std::unique_ptr<CLumoradProcess> qt = Launch(LUMORA_LUMORA_QT, QtArgs());
    ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
    const CProgramResult count = RunCli({"getblockcount"}, true);
    EXPECT_EQ(count.nExit, 0) << count.strStderr;
    EXPECT_EQ(count.strStdout, "42\n");

    // The built-in miner, switched over JSON-RPC (one thread).
    for (const bool fGenerate : {true, false}) {
        const CProgramResult set = RunCli({"setgenerate", fGenerate ? "true" : "false", "1"}, true);
        EXPECT_EQ(set.nExit, 0) << set.strStderr;
        const CProgramResult get = RunCli({"getgenerate"}, true);
        EXPECT_EQ(get.strStdout, fGenerate ? "true\n" : "false\n") << get.strStderr;
    }

    if (GetParam() == StopBy::STOP_COMMAND) {
        const CProgramResult stop = RunCli({"stop"}, true);
        EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    } else {
        EXPECT_TRUE(qt->Signal(SIGTERM));
    }
    EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();
    const std::string strLog = DebugLog(true);
    for (const char* pszLine : {"Done loading\n", "ThreadRPCServer exited\n", "ThreadMessageHandler exited\n",
                                "ThreadFlushWalletDB exited\n", "Lumora exited\n"})
        EXPECT_NE(strLog.find(pszLine), std::string::npos) << pszLine;
    EXPECT_TRUE(std::filesystem::exists(TestNetSettingsFile()));
}

INSTANTIATE_TEST_SUITE_P(Ways, LumoraQtStopTest, ::testing::Values(StopBy::STOP_COMMAND, StopBy::TERM_SIGNAL),
                         [](const ::testing::TestParamInfo<StopBy>& info) {
                             return std::string(info.param == StopBy::STOP_COMMAND ? "stop_command" : "sigterm");
                         });

// Whether something accepts TCP connections on 127.0.0.1:nPort.
bool PortAnswers(uint16_t nPort)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(nPort);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool fAnswers = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
    close(fd);
    return fAnswers;
}

// The server answers while start-up still runs on the GUI thread: a "stop"
// sent at once comes before the event loop, which must still end.
TEST_F(CLumoraQtTest, StopTheMomentThePortAnswersEndsTheProgram)
{
    std::unique_ptr<CLumoradProcess> qt = Launch(LUMORA_LUMORA_QT, QtArgs({}, false));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LUMORAD_WAIT_MS);
    while (!PortAnswers(m_nRPCPort) && !qt->Poll() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::optional<CHTTPResponse> response = Call("stop");
    ASSERT_TRUE(response) << qt->Stderr();
    EXPECT_EQ(response->nStatus, 200);
    EXPECT_EQ(qt->WaitExit(), 0) << qt->Stderr();
    EXPECT_NE(DebugLog(true).find("Lumora exited\n"), std::string::npos);
}

TEST_F(CLumoraQtTest, RestartKeepsTheChainAndTheDefaultKey)
{
    std::vector<unsigned char> vchFirstKey;
    {
        std::unique_ptr<CLumoradProcess> qt = Launch(LUMORA_LUMORA_QT, QtArgs());
        ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
        EXPECT_TRUE(qt->Signal(SIGTERM));
        ASSERT_EQ(qt->WaitExit(), 0) << qt->Stderr();
        vchFirstKey = ReadDefaultKey(NetDir(true));
        ASSERT_EQ(vchFirstKey.size(), 33u);
    }

    std::unique_ptr<CLumoradProcess> qt = Launch(LUMORA_LUMORA_QT, QtArgs({}, false));
    ASSERT_TRUE(WaitReady(*qt)) << qt->Stderr();
    const CProgramResult count = RunCli({"getblockcount"}, true);
    EXPECT_EQ(count.strStdout, "42\n") << count.strStderr;
    const CProgramResult stop = RunCli({"stop"}, true);
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    ASSERT_EQ(qt->WaitExit(), 0) << qt->Stderr();
    EXPECT_EQ(ReadDefaultKey(NetDir(true)), vchFirstKey);
}

} // namespace
