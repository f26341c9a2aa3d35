// The one-time teardown, in a child process (it ends the node for good):
// two concurrent callers get one teardown in its order, the main wallet is
// unregistered, deleted and its pointer cleared, a file at the -pid path is
// left alone, and the caller that did not tear down never returns.
#include "child_process.h"

#include "chain/wallet_hooks.h"
#include "node/shutdown.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

// A wallet without a file that logs its own deletion.
class CLoggingWallet : public CWallet
{
public:
    CLoggingWallet() : CWallet("") { fHasWalletFile = false; }
    ~CLoggingWallet() override { OutputDebugStringF("test wallet deleted\n"); }
};

// The child's run: reports "<returned> <wallet null> <registered>" and ends.
[[noreturn]] void TwoCallersInChild(const fs::path& dir, int fdReport)
{
    mapArgs["-datadir"] = dir.string();
    ClearDatadirCache();
    CloseDebugLog();
    pwalletMain = new CLoggingWallet();
    RegisterWallet(pwalletMain);

    std::atomic<int> nReturned{0};
    std::atomic<bool> vfReturned[2] = {false, false};
    std::thread vThreads[2];
    for (int i = 0; i < 2; i++) {
        vThreads[i] = std::thread([&, i] {
            Shutdown(nullptr);
            vfReturned[i] = true;
            nReturned++;
        });
    }
    while (nReturned == 0) MilliSleep(5);
    // A later caller looks at the exit flag every 500 ms and then waits 100
    // ms more: long enough for it to return, if it ever did.
    MilliSleep(700);
    for (int i = 0; i < 2; i++) {
        if (vfReturned[i])
            vThreads[i].join();
        else
            vThreads[i].detach();
    }
    size_t nRegistered;
    {
        LOCK(cs_setpwalletRegistered);
        nRegistered = setpwalletRegistered.size();
    }
    const std::string strReport = std::to_string(nReturned.load()) + " " + (pwalletMain == nullptr ? "1" : "0") +
                                  " " + std::to_string(nRegistered);
    if (write(fdReport, strReport.data(), strReport.size()) < 0) _exit(2);
    // The parked caller's thread never ends: leave without joining.
    _exit(0);
}

TEST(NodeShutdownTest, OneTeardownInOrderAndTheOtherCallerNeverReturns)
{
    char szDir[] = "/tmp/lumora-shutdown-XXXXXX";
    ASSERT_NE(mkdtemp(szDir), nullptr);
    const fs::path dir = szDir;
    std::ofstream(dir / "lumorad.pid") << "4242\n";

    int fdRead = -1;
    const pid_t pid = ForkReporter(fdRead, [&](int fd) { TwoCallersInChild(dir, fd); });
    ASSERT_GE(pid, 0);
    std::string strReport;
    char buf[64];
    for (ssize_t n; (n = read(fdRead, buf, sizeof(buf))) > 0;) strReport.append(buf, static_cast<size_t>(n));
    close(fdRead);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << nStatus;
    // One caller returned; the wallet is gone and no longer registered.
    EXPECT_EQ(strReport, "1 1 0");

    std::ifstream file(dir / "debug.log");
    const std::string strLog((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const char* const vOrder[] = {"Flush(false)", "Flush(true)", "test wallet deleted\n", "Lumora exited\n"};
    size_t nPos = 0;
    for (const char* pszLine : vOrder) {
        const size_t nFound = strLog.find(pszLine, nPos);
        ASSERT_NE(nFound, std::string::npos) << pszLine << " after position " << nPos << " in\n" << strLog;
        EXPECT_EQ(strLog.find(pszLine, nFound + 1), std::string::npos) << pszLine << " twice";
        nPos = nFound;
    }
    // No network was started, so none was stopped (and no peers file made).
    EXPECT_EQ(strLog.find("StopNode()"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "peers.dat"));
    // The pid file is not the node's: it stays.
    EXPECT_TRUE(fs::exists(dir / "lumorad.pid"));

    std::error_code ec;
    fs::remove_all(dir, ec);
}

} // namespace
