// Test helper: real lumorad processes on loopback, each on a data directory
// of its own.
//
// CLumoradProcess runs the program of the build (lumorad, or another with
// its own environment) with the given arguments (no shell; standard input
// /dev/null, standard output and error kept in files) and kills and reaps
// it when the test forgets to. CLumoradTest gives each test a temporary
// data directory with a "lumora.conf" (user, a fresh password and a free
// JSON-RPC port), the arguments that keep a node on
// loopback (listening only on 127.0.0.1 at a free port, no DNS seeds, IRC,
// UPnP or address discovery), and waits that poll in short steps with a
// generous limit, so a slow sanitizer build passes and a broken node fails
// instead of hanging.
#ifndef LUMORA_TESTS_LUMORAD_PROCESS_H
#define LUMORA_TESTS_LUMORAD_PROCESS_H

#include "file_text.h"
#include "rpc_http_client.h"
#include "run_program.h"

#include "db/db.h"
#include "util/args.h"
#include "util/log.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Waits up to this long for a node to come up or to end: start-up under the
// sanitizers takes seconds; a healthy run returns far earlier.
constexpr int LUMORAD_WAIT_MS = 120000;

// Runs fn with this process's database environment in dir (a data
// directory no node uses meanwhile; main network), then closes the
// environment again.
inline void WithDatabase(const std::filesystem::path& dir, const std::function<void()>& fn)
{
    const ArgsMap savedArgs = mapArgs;
    mapArgs["-datadir"] = dir.string();
    ClearDatadirCache();
    CloseDebugLog();
    fn();
    drvdb.Close();
    CloseDebugLog();
    mapArgs = savedArgs;
    ClearDatadirCache();
}

// The "defaultkey" record of a stopped node's wallet in netDir, as raw bytes.
inline std::vector<unsigned char> ReadDefaultKey(const std::filesystem::path& netDir)
{
    std::vector<unsigned char> vchKey;
    WithDatabase(netDir, [&] {
        CWalletDB walletdb("wallet.dat", "r");
        walletdb.Read(std::string(WALLET_REC_DEFAULTKEY), vchKey);
    });
    return vchKey;
}

class CLumoradProcess
{
public:
    explicit CLumoradProcess(const std::vector<std::string>& vArgs) : CLumoradProcess(LUMORA_LUMORAD, vArgs, {}) {}
    // Another program of the build (lumora-qt), with vEnv ("NAME=value")
    // set over this process's environment.
    CLumoradProcess(const std::string& strProgram, const std::vector<std::string>& vArgs,
                    const std::vector<std::string>& vEnv)
    {
        char szDir[] = "/tmp/lumorad-out-XXXXXX";
        if (mkdtemp(szDir) == nullptr) return;
        m_outDir = szDir;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const std::string strOut = (m_outDir / "stdout").string();
        const std::string strErr = (m_outDir / "stderr").string();
        posix_spawn_file_actions_addopen(&actions, 1, strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv{const_cast<char*>(strProgram.c_str())};
        for (const std::string& s : vArgs) argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        const std::vector<std::string> vEnvAll = Environment(vEnv);
        std::vector<char*> envp;
        for (const std::string& s : vEnvAll) envp.push_back(const_cast<char*>(s.c_str()));
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, strProgram.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~CLumoradProcess()
    {
        if (m_pid > 0 && !m_nExit) {
            kill(m_pid, SIGKILL);
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
        std::error_code ec;
        if (!m_outDir.empty()) std::filesystem::remove_all(m_outDir, ec);
    }
    CLumoradProcess(const CLumoradProcess&) = delete;
    CLumoradProcess& operator=(const CLumoradProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    bool Signal(int nSignal) const { return m_pid > 0 && !m_nExit && kill(m_pid, nSignal) == 0; }

    // The exit status once the process has ended (-1 when a signal ended
    // it); nullopt while it runs.
    std::optional<int> Poll()
    {
        if (m_pid <= 0 || m_nExit) return m_nExit;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) m_nExit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return m_nExit;
    }

    // Waits for the end; nullopt when the process still runs after nTimeoutMs.
    std::optional<int> WaitExit(int nTimeoutMs = LUMORAD_WAIT_MS)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
        while (!Poll() && m_pid > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return m_nExit;
    }

    std::string Stdout() const { return ReadWholeFile(m_outDir / "stdout"); }
    std::string Stderr() const { return ReadWholeFile(m_outDir / "stderr"); }

private:
    // This process's environment with vOver's variables set over it.
    static std::vector<std::string> Environment(const std::vector<std::string>& vOver)
    {
        std::vector<std::string> vEnv;
        for (char** p = environ; *p != nullptr; p++) {
            const std::string strVar(*p);
            bool fOverridden = false;
            for (const std::string& strOver : vOver)
                fOverridden |= strVar.compare(0, strOver.find('=') + 1, strOver, 0, strOver.find('=') + 1) == 0;
            if (!fOverridden) vEnv.push_back(strVar);
        }
        vEnv.insert(vEnv.end(), vOver.begin(), vOver.end());
        return vEnv;
    }

    pid_t m_pid = -1;
    std::optional<int> m_nExit;
    std::filesystem::path m_outDir;
};

class CLumoradTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szDir[] = "/tmp/lumorad-test-XXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        m_dataDir = szDir;
        m_nRPCPort = FindFreePort();
        m_nPort = FindFreePort();
        ASSERT_NE(m_nRPCPort, 0);
        ASSERT_NE(m_nPort, 0);
        m_strPassword = "pw" + std::to_string(getpid()) + "x" + std::to_string(m_nRPCPort);
        WriteConf("rpcuser=tester\nrpcpassword=" + m_strPassword + "\n");
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(m_dataDir, ec);
    }

    // lumora.conf with these lines and the test's JSON-RPC port.
    void WriteConf(const std::string& strLines) const
    {
        std::ofstream(m_dataDir / "lumora.conf") << strLines << "rpcport=" << m_nRPCPort << "\n";
    }

    // The data directory, listening on 127.0.0.1 at the test's port, nothing
    // that reaches beyond loopback, a small key pool; then vExtra.
    std::vector<std::string> Args(const std::vector<std::string>& vExtra = {}) const
    {
        std::vector<std::string> vArgs{"-datadir=" + m_dataDir.string(),
                                       "-bind=127.0.0.1:" + std::to_string(m_nPort),
                                       "-dnsseed=0",
                                       "-irc=0",
                                       "-upnp=0",
                                       "-discover=0",
                                       "-keypool=2"};
        vArgs.insert(vArgs.end(), vExtra.begin(), vExtra.end());
        return vArgs;
    }

    // The network-specific data directory (testnet3 below it with -testnet).
    std::filesystem::path NetDir(bool fTestNet = false) const
    {
        return fTestNet ? m_dataDir / "testnet3" : m_dataDir;
    }
    std::string DebugLog(bool fTestNet = false) const { return ReadWholeFile(NetDir(fTestNet) / "debug.log"); }

    // One JSON-RPC call over a connection of its own; nullopt when the
    // server does not answer.
    std::optional<CHTTPResponse> Call(const std::string& strMethod, const std::string& strParams = "[]",
                                      int nTimeoutMs = 10000) const
    {
        CRawHTTPClient client(m_nRPCPort);
        if (!client.Connected()) return std::nullopt;
        const std::string strBody = "{\"method\":\"" + strMethod + "\",\"params\":" + strParams + ",\"id\":1}";
        if (!client.Send(MakeHTTPRequest(strBody, "tester:" + m_strPassword))) return std::nullopt;
        return client.ReadResponse(nTimeoutMs);
    }

    // Polls getblockcount until the node answers 200 (true) or ends (false).
    bool WaitReady(CLumoradProcess& node) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(LUMORAD_WAIT_MS);
        while (std::chrono::steady_clock::now() < deadline) {
            if (node.Poll()) return false;
            std::optional<CHTTPResponse> response = Call("getblockcount", "[]", 2000);
            if (response && response->nStatus == 200) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // Runs lumora-cli on this node's data directory.
    CProgramResult RunCli(const std::vector<std::string>& vArgs, bool fTestNet = false) const
    {
        std::vector<std::string> vAll{"-datadir=" + m_dataDir.string()};
        if (fTestNet) vAll.push_back("-testnet");
        vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
        return RunProgram(LUMORA_CLI, vAll);
    }

    std::filesystem::path m_dataDir;
    uint16_t m_nRPCPort = 0;
    uint16_t m_nPort = 0;
    std::string m_strPassword;
};

#endif // LUMORA_TESTS_LUMORAD_PROCESS_H
