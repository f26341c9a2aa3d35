// Test harness: real lumorad processes on loopback, each on a data directory
// of its own. The one place that spawns a node, picks its ports, makes its
// data directory and reaps it.
//
// CLumoradProcess runs the program of the build (lumorad, or another with
// its own environment) with the given arguments (no shell; standard input
// /dev/null, standard output and error kept in files) and kills and reaps it
// when the test forgets to. CLumoradNode is one
// node: a temporary data directory with a "lumora.conf" (user, a fresh
// password and a free JSON-RPC port), a free peer port on its own
// 127.0.0.N, the arguments that keep it on loopback (listening only there,
// no DNS seeds, IRC, UPnP or address discovery), its debug log, JSON-RPC
// calls and lumora-cli runs, and optionally a process it owns (Start, Stop).
// CLumoradTest is the fixture of the single-node tests. Waits poll in short
// steps under a generous limit, so a slow sanitizer build passes and a
// broken node fails instead of hanging.
#ifndef LUMORA_TESTS_LUMORAD_PROCESS_H
#define LUMORA_TESTS_LUMORAD_PROCESS_H

#include "file_text.h"
#include "free_port.h"
#include "rpc_http_client.h"
#include "run_program.h"
#include "wait.h"

#include "db/db.h"
#include "json/json.h"
#include "util/args.h"
#include "util/log.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Waits up to this long for a node to come up or to end: start-up under the
// sanitizers takes seconds; a healthy run returns far earlier.
constexpr int LUMORAD_WAIT_MS = 120000;

// WaitUntil with the bound and the step of waits on a child node (each poll
// may be a JSON-RPC call).
template <typename Fn>
bool WaitForNode(Fn&& fn, int64_t nMillis = LUMORAD_WAIT_MS)
{
    return WaitUntil(fn, nMillis, 50);
}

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
        m_pid = SpawnProgram(strProgram, vArgs, (m_outDir / "stdout").string(), (m_outDir / "stderr").string(), vEnv);
    }
    ~CLumoradProcess()
    {
        Kill();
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
        WaitUntil([&] { return Poll() || m_pid <= 0; }, nTimeoutMs);
        return m_nExit;
    }

    // SIGTERM, then the wait for the exit: its status, or -1 when the
    // process did not exit normally within nTimeoutMs (it is killed then).
    int Stop(int nTimeoutMs = LUMORAD_WAIT_MS)
    {
        Signal(SIGTERM);
        const std::optional<int> nExit = WaitExit(nTimeoutMs);
        if (!nExit) Kill();
        return nExit.value_or(-1);
    }

    std::string Stdout() const { return ReadWholeFile(m_outDir / "stdout"); }
    std::string Stderr() const { return ReadWholeFile(m_outDir / "stderr"); }

private:
    // SIGKILL and the reap, for a process still running.
    void Kill()
    {
        if (m_pid <= 0 || m_nExit) return;
        kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_nExit = -1;
    }

    pid_t m_pid = -1;
    std::optional<int> m_nExit;
    std::filesystem::path m_outDir;
};

// One JSON-RPC reply: the result, or the error's code and message.
struct CRPCReply
{
    bool fAnswered = false;  // an HTTP reply with a JSON body came
    json::Value result;
    bool fError = false;
    int nCode = 0;
    std::string strMessage;
};

inline CRPCReply ReadReply(const std::optional<CHTTPResponse>& response)
{
    CRPCReply reply;
    json::Value body;
    if (!response || !json::read_string(response->strBody, body) || body.type() != json::obj_type)
        return reply;
    reply.fAnswered = true;
    reply.result = json::find_value(body.get_obj(), "result");
    const json::Value& error = json::find_value(body.get_obj(), "error");
    if (error.type() == json::obj_type) {
        reply.fError = true;
        const json::Value& code = json::find_value(error.get_obj(), "code");
        const json::Value& message = json::find_value(error.get_obj(), "message");
        if (code.type() == json::int_type) reply.nCode = code.get_int();
        if (message.type() == json::str_type) reply.strMessage = message.get_str();
    }
    return reply;
}

// One node. fTestNet picks the network of Dir, Log, NodeArgs and Cli (the
// forms that take the network as an argument serve tests that switch it
// between runs); nHost the last byte of its listening address 127.0.0.N (2
// to 254 for nodes that must never take one another for themselves by
// address bytes; their outbound connections come from 127.0.0.1). The
// destructor kills the process the node owns, if still running, and
// removes the data directory.
class CLumoradNode
{
public:
    explicit CLumoradNode(bool fTestNet = true, int nHost = 1)
        : m_fTestNet(fTestNet), m_strHost("127.0.0." + std::to_string(nHost))
    {
        char szDir[] = "/tmp/lumorad-test-XXXXXX";
        if (mkdtemp(szDir) == nullptr) return;
        m_dataDir = szDir;
        m_nRPCPort = FindFreePort();
        m_nPort = FindFreePort(m_strHost);
        m_strPassword = "pw" + std::to_string(getpid()) + "x" + std::to_string(m_nRPCPort);
        WriteConf("rpcuser=tester\nrpcpassword=" + m_strPassword + "\n");
    }
    virtual ~CLumoradNode()
    {
        m_process.reset();
        std::error_code ec;
        if (!m_dataDir.empty()) std::filesystem::remove_all(m_dataDir, ec);
    }
    CLumoradNode(const CLumoradNode&) = delete;
    CLumoradNode& operator=(const CLumoradNode&) = delete;

    // The data directory exists and both ports were found.
    bool Ready() const { return !m_dataDir.empty() && m_nRPCPort != 0 && m_nPort != 0; }

    // lumora.conf with these lines and the node's JSON-RPC port.
    void WriteConf(const std::string& strLines) const
    {
        std::ofstream(m_dataDir / "lumora.conf") << strLines << "rpcport=" << m_nRPCPort << "\n";
    }

    // The data directory, listening on 127.0.0.N at the node's port, nothing
    // that reaches beyond loopback, a small key pool; then vExtra (a later
    // value of the same option wins). No network option.
    std::vector<std::string> Args(const std::vector<std::string>& vExtra = {}) const
    {
        std::vector<std::string> vArgs{"-datadir=" + m_dataDir.string(),
                                       "-bind=" + PeerAddress(),
                                       "-dnsseed=0",
                                       "-irc=0",
                                       "-upnp=0",
                                       "-discover=0",
                                       "-keypool=2"};
        vArgs.insert(vArgs.end(), vExtra.begin(), vExtra.end());
        return vArgs;
    }
    // Args with -testnet first on the test network.
    std::vector<std::string> NodeArgs(const std::vector<std::string>& vExtra = {}) const
    {
        std::vector<std::string> vAll;
        if (m_fTestNet) vAll.push_back("-testnet");
        vAll.insert(vAll.end(), vExtra.begin(), vExtra.end());
        return Args(vAll);
    }

    const std::filesystem::path& DataDir() const { return m_dataDir; }
    // The network-specific data directory (testnet3 below it with -testnet).
    std::filesystem::path NetDir(bool fTestNet) const { return fTestNet ? m_dataDir / "testnet3" : m_dataDir; }
    std::filesystem::path Dir() const { return NetDir(m_fTestNet); }
    const std::string& Host() const { return m_strHost; }
    uint16_t Port() const { return m_nPort; }
    uint16_t RPCPort() const { return m_nRPCPort; }
    const std::string& Password() const { return m_strPassword; }
    // "127.0.0.N:P", the text -bind, -connect and -addnode take.
    std::string PeerAddress() const { return m_strHost + ":" + std::to_string(m_nPort); }

    // The process the node owns: started with vArgs (the whole command line
    // but the program; see Args), replacing an earlier one that has ended.
    // The log marks move to what the log holds now, so a restart waits only
    // for new lines. False when the process cannot be spawned.
    bool Start(const std::vector<std::string>& vArgs)
    {
        if (m_process && !m_process->Poll()) return false;
        m_nLogMark = m_nRunStart = DebugLog(m_fTestNet).size();
        m_process.emplace(vArgs);
        return m_process->Started();
    }
    // SIGTERM to the owned process and the wait for its end: its exit
    // status, or -1 (killed) when it did not exit normally within nTimeoutMs.
    int Stop(int nTimeoutMs = LUMORAD_WAIT_MS) { return m_process ? m_process->Stop(nTimeoutMs) : -1; }
    // The wait for the owned process to end by itself; as Stop otherwise.
    int Wait(int nTimeoutMs = LUMORAD_WAIT_MS)
    {
        if (!m_process) return -1;
        const std::optional<int> nExit = m_process->WaitExit(nTimeoutMs);
        return nExit ? *nExit : m_process->Stop(0);
    }
    // The owned process's standard error (of its last run).
    std::string Stderr() const { return m_process ? m_process->Stderr() : std::string(); }

    std::string DebugLog(bool fTestNet) const { return ReadWholeFile(NetDir(fTestNet) / "debug.log"); }
    std::string Log() const { return DebugLog(m_fTestNet); }
    // The log written since the last Start (RunLog), or since the last Start
    // or Mark (NewLog).
    void Mark() { m_nLogMark = Log().size(); }
    std::string NewLog() const { return LogFrom(m_nLogMark); }
    std::string RunLog() const { return LogFrom(m_nRunStart); }

    // Waits until the debug log holds strText at or after nFrom.
    bool WaitLog(const std::string& strText, size_t nFrom = 0, int nTimeoutMs = LUMORAD_WAIT_MS) const
    {
        return WaitForNode(
            [&] {
                const std::string strLog = Log();
                return strLog.size() > nFrom && strLog.find(strText, nFrom) != std::string::npos;
            },
            nTimeoutMs);
    }
    // Waits until the log since the last Start or Mark holds strText.
    bool WaitNewLog(const std::string& strText, int nTimeoutMs = LUMORAD_WAIT_MS) const
    {
        return WaitLog(strText, m_nLogMark, nTimeoutMs);
    }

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
    CRPCReply Rpc(const std::string& strMethod, const std::string& strParams = "[]", int nTimeoutMs = 30000) const
    {
        return ReadReply(Call(strMethod, strParams, nTimeoutMs));
    }
    // The result of a call that must succeed (null after a failure, which
    // the test sees as a failed expectation).
    json::Value Result(const std::string& strMethod, const std::string& strParams = "[]") const
    {
        const CRPCReply reply = Rpc(strMethod, strParams);
        EXPECT_TRUE(reply.fAnswered && !reply.fError) << strMethod << " " << strParams << ": " << reply.nCode << " "
                                                      << reply.strMessage;
        return reply.result;
    }
    int64_t IntResult(const std::string& strMethod, const std::string& strParams = "[]") const
    {
        const json::Value result = Result(strMethod, strParams);
        return result.type() == json::int_type ? result.get_int64() : -1;
    }

    // Polls getblockcount until the node answers 200 (true) or process ends
    // (false).
    bool WaitReady(CLumoradProcess& process) const
    {
        bool fEnded = false;
        const bool fReady = WaitForNode([&] {
            fEnded = process.Poll().has_value();
            if (fEnded) return true;
            std::optional<CHTTPResponse> response = Call("getblockcount", "[]", 2000);
            return response && response->nStatus == 200;
        });
        return fReady && !fEnded;
    }
    // Waits until getblockcount answers nHeight (the import of -loadblock
    // runs beside the server).
    bool WaitHeight(int nHeight) const
    {
        return WaitForNode([&] {
            const CRPCReply reply = Rpc("getblockcount", "[]", 2000);
            return reply.fAnswered && reply.result.type() == json::int_type && reply.result.get_int() == nHeight;
        });
    }

    // Runs lumora-cli on this node's data directory.
    CProgramResult RunCli(const std::vector<std::string>& vArgs, bool fTestNet) const
    {
        std::vector<std::string> vAll{"-datadir=" + m_dataDir.string()};
        if (fTestNet) vAll.push_back("-testnet");
        vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
        return RunProgram(LUMORA_CLI, vAll);
    }
    CProgramResult Cli(const std::vector<std::string>& vArgs) const { return RunCli(vArgs, m_fTestNet); }

protected:
    std::string LogFrom(size_t nFrom) const
    {
        const std::string strLog = Log();
        return strLog.substr(std::min(nFrom, strLog.size()));
    }

    bool m_fTestNet;
    std::string m_strHost;
    std::filesystem::path m_dataDir;
    uint16_t m_nRPCPort = 0;
    uint16_t m_nPort = 0;
    std::string m_strPassword;
    std::optional<CLumoradProcess> m_process;
    size_t m_nLogMark = 0;
    size_t m_nRunStart = 0;
};

// The fixture of the single-node tests: one node on the main network (its
// runs choose their network), on 127.0.0.1.
class CLumoradTest : public ::testing::Test, public CLumoradNode
{
protected:
    CLumoradTest() : CLumoradNode(false) {}
    void SetUp() override { ASSERT_TRUE(Ready()); }

    std::string DebugLog(bool fTestNet = false) const { return CLumoradNode::DebugLog(fTestNet); }
    std::filesystem::path NetDir(bool fTestNet = false) const { return CLumoradNode::NetDir(fTestNet); }
    CProgramResult RunCli(const std::vector<std::string>& vArgs, bool fTestNet = false) const
    {
        return CLumoradNode::RunCli(vArgs, fTestNet);
    }
};

#endif // LUMORA_TESTS_LUMORAD_PROCESS_H
