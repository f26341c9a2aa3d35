// Test helper: a node (lumorad) as a child process with its own temporary
// data directory, on the test network, listening on 127.0.0.N at a free port
// (-bind=127.0.0.N:P -port=P), with IRC, DNS seeds, UPnP and discovery off,
// without the JSON-RPC server and with a small key pool. Nodes of one test
// take different N, so a node never takes another for itself by address
// bytes; their outbound connections come from 127.0.0.1. The test reads the
// node's debug log, waits for lines under a deadline and stops the node with
// SIGTERM. The destructor kills a node still running and removes the data
// directory.
#ifndef LUMORA_TESTS_NODE_PROCESS_H
#define LUMORA_TESTS_NODE_PROCESS_H

#include "file_text.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

// A port on strHost that nothing listens on now (the system's choice for a
// socket bound to port 0); 0 when none can be had.
inline uint16_t FreePort(const std::string& strHost)
{
    const int hSocket = socket(AF_INET, SOCK_STREAM, 0);
    if (hSocket < 0)
        return 0;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    inet_pton(AF_INET, strHost.c_str(), &addr.sin_addr);
    socklen_t len = sizeof(addr);
    uint16_t nPort = 0;
    if (bind(hSocket, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        getsockname(hSocket, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        nPort = ntohs(addr.sin_port);
    close(hSocket);
    return nPort;
}

// Polls fn every 20 ms until it is true or nMillis passed; its last answer.
template <typename Fn>
bool WaitUntil(Fn&& fn, int64_t nMillis = 30000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(nMillis);
    while (!fn()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return fn();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class NodeProcess
{
public:
    // nHost: the last byte of the listening address, 2 to 254.
    explicit NodeProcess(int nHost) : m_strHost("127.0.0." + std::to_string(nHost))
    {
        char szTemplate[] = "/tmp/lumora-node-XXXXXX";
        if (mkdtemp(szTemplate) != nullptr)
            m_dir = szTemplate;
        m_nPort = FreePort(m_strHost);
    }
    ~NodeProcess()
    {
        Kill();
        std::error_code ec;
        if (!m_dir.empty())
            std::filesystem::remove_all(m_dir, ec);
    }
    NodeProcess(const NodeProcess&) = delete;
    NodeProcess& operator=(const NodeProcess&) = delete;

    const std::string& Host() const { return m_strHost; }
    uint16_t Port() const { return m_nPort; }
    // "127.0.0.N:P", the text -connect and -addnode take.
    std::string Address() const { return m_strHost + ":" + std::to_string(m_nPort); }
    const std::filesystem::path& DataDir() const { return m_dir; }
    // The test network's folder, where the debug log and peers.dat are.
    std::filesystem::path NetDir() const { return m_dir / "testnet3"; }

    // What every node gets first: its data directory, the test network, no
    // JSON-RPC server, a small key pool.
    std::vector<std::string> FirstArgs() const
    {
        return {"-datadir=" + m_dir.string(), "-testnet", "-server=0", "-keypool=2"};
    }

    // The arguments every node gets; vExtra follows them (a later value of
    // the same option wins).
    std::vector<std::string> BaseArgs() const
    {
        std::vector<std::string> vArgs = FirstArgs();
        for (const std::string& strArg : {"-bind=" + Address(), "-port=" + std::to_string(m_nPort), std::string("-irc=0"),
                                          std::string("-dnsseed=0"), std::string("-upnp=0"), std::string("-discover=0")})
            vArgs.push_back(strArg);
        return vArgs;
    }

    // Starts the node with BaseArgs() and vExtra (or, with fBase false,
    // vExtra alone after FirstArgs()). Standard output and error
    // go to files in the data directory. The log read position starts at
    // what the log already holds (a restart waits only for new lines).
    bool Start(const std::vector<std::string>& vExtra = {}, bool fBase = true)
    {
        if (m_pid > 0 || m_dir.empty() || m_nPort == 0)
            return false;
        std::vector<std::string> vArgs = fBase ? BaseArgs() : FirstArgs();
        vArgs.insert(vArgs.end(), vExtra.begin(), vExtra.end());
        m_nLogMark = Log().size();
        m_nRunStart = m_nLogMark;

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (m_dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, (m_dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0600);
        const std::string strProgram = LUMORA_LUMORAD;
        std::vector<char*> argv{const_cast<char*>(strProgram.c_str())};
        for (const std::string& s : vArgs)
            argv.push_back(const_cast<char*>(s.c_str()));
        argv.push_back(nullptr);
        const bool fSpawned = posix_spawn(&m_pid, strProgram.c_str(), &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        if (!fSpawned)
            m_pid = -1;
        return fSpawned;
    }

    bool Running() const { return m_pid > 0; }

    // The whole debug log.
    std::string Log() const { return ReadWholeFile(NetDir() / "debug.log"); }
    std::string Stderr() const { return ReadWholeFile(m_dir / "stderr.txt"); }
    // The log written since the last Start or Mark.
    std::string NewLog() const { return Log().substr(std::min(m_nLogMark, Log().size())); }
    void Mark() { m_nLogMark = Log().size(); }
    // The log written since the last Start.
    std::string RunLog() const { return Log().substr(std::min(m_nRunStart, Log().size())); }

    // Waits until the log since the last Start or Mark holds strText.
    bool WaitForLog(const std::string& strText, int64_t nMillis = 30000) const
    {
        return WaitUntil([&] { return NewLog().find(strText) != std::string::npos; }, nMillis);
    }
    // Waits until strText stands nTimes in the log since the last mark.
    bool WaitForLogCount(const std::string& strText, size_t nTimes, int64_t nMillis = 30000) const
    {
        return WaitUntil([&] { return Count(NewLog(), strText) >= nTimes; }, nMillis);
    }

    // SIGTERM, then waits for the exit: its status, or -1 when the node did
    // not exit normally within nMillis (it is killed then).
    int Stop(int64_t nMillis = 60000)
    {
        if (m_pid <= 0)
            return -1;
        kill(m_pid, SIGTERM);
        return Wait(nMillis);
    }

    // Waits for the node to end by itself; as Stop otherwise.
    int Wait(int64_t nMillis = 60000)
    {
        if (m_pid <= 0)
            return -1;
        int nStatus = 0;
        const bool fExited = WaitUntil([&] { return waitpid(m_pid, &nStatus, WNOHANG) == m_pid; }, nMillis);
        if (!fExited) {
            Kill();
            return -1;
        }
        m_pid = -1;
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : -1;
    }

    static size_t Count(const std::string& str, const std::string& strPart)
    {
        size_t n = 0;
        for (size_t nPos = str.find(strPart); nPos != std::string::npos; nPos = str.find(strPart, nPos + 1))
            n++;
        return n;
    }

private:
    void Kill()
    {
        if (m_pid <= 0)
            return;
        kill(m_pid, SIGKILL);
        int nStatus = 0;
        waitpid(m_pid, &nStatus, 0);
        m_pid = -1;
    }

    std::string m_strHost;
    uint16_t m_nPort = 0;
    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    size_t m_nLogMark = 0;
    size_t m_nRunStart = 0;
};

#endif // LUMORA_TESTS_NODE_PROCESS_H
