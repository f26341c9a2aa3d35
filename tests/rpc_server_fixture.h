// Test fixture: the JSON-RPC server running in this process on a free
// loopback port with its own data directory, set up through the options as
// lumorad sets them. Records the message boxes and shutdown requests the
// server raises; stops the server and waits for its connection threads
// afterwards.
#ifndef LUMORA_TESTS_RPC_SERVER_FIXTURE_H
#define LUMORA_TESTS_RPC_SERVER_FIXTURE_H

#include "hub/ui_interface.h"
#include "rpc/server.h"
#include "util/args.h"
#include "util/log.h"
#include "util/threads.h"
#include "util/time.h"

#include "rpc_http_client.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <boost/signals2/connection.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CRecordedBox
{
    std::string strMessage;
    std::string strCaption;
    int nStyle;
};

class RPCServerTest : public ::testing::Test
{
protected:
    static constexpr const char* USER = "lumorauser";
    // 20 characters or more: a failed login is answered without delay.
    static constexpr const char* PASSWORD = "correct-horse-battery-staple";

    void SetUp() override
    {
        char szTemplate[] = "/tmp/lumora-rpctest-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
        m_savedArgs = mapArgs;
        m_savedMultiArgs = mapMultiArgs;
        mapArgs.clear();
        mapMultiArgs.clear();
        SetArg("-datadir", m_dir.string());
        SetArg("-rpcuser", USER);
        SetArg("-rpcpassword", PASSWORD);
        ClearDatadirCache();
        CloseDebugLog();
        m_connBox = uiInterface.ThreadSafeMessageBox.connect(
            [this](const std::string& strMessage, const std::string& strCaption, int nStyle) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_vBoxes.push_back({strMessage, strCaption, nStyle});
            });
        m_connShutdown = uiInterface.QueueShutdown.connect([this] { m_nShutdownRequests++; });
    }

    void TearDown() override
    {
        StopServer();
        m_connBox.disconnect();
        m_connShutdown.disconnect();
        SetRPCHeadTimeoutForTest(std::chrono::milliseconds(RPC_HEAD_TIMEOUT_MS));
        SetRPCStopGraceForTest(std::chrono::milliseconds(5000));
        SetRPCClientFilterForTest(nullptr);
        CloseDebugLog();
        mapArgs = m_savedArgs;
        mapMultiArgs = m_savedMultiArgs;
        ClearDatadirCache();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }

    // Sets an option as the command line would (value and multi-value).
    static void SetArg(const std::string& strName, const std::string& strValue)
    {
        mapArgs[strName] = strValue;
        mapMultiArgs[strName].push_back(strValue);
    }

    // Starts the server on a fresh free port (-rpcport unless fKeepPort) and
    // waits until it accepts; retries with another port when the one chosen
    // was taken meanwhile. False when it does not come up.
    bool StartServer(bool fKeepPort = false)
    {
        for (int nTry = 0; nTry < 5; nTry++) {
            if (!fKeepPort) {
                m_nPort = FindFreePort();
                mapArgs["-rpcport"] = std::to_string(m_nPort);
            }
            const size_t nBoxes = Boxes().size();
            if (!StartRPCThreads()) return false;
            m_fStarted = true;
            for (int i = 0; i < 1000; i++) {
                if (Boxes().size() > nBoxes) break;
                // The probe's own connection thread ends before the test
                // begins, so it takes no place among those awaiting login.
                if (AcceptsConnections())
                    return WaitUntil([] { return vnThreadsRunning[TK_RPC_HANDLER] == 0; });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            StopServer();
            if (fKeepPort) return false;
        }
        return false;
    }

    // Stops the server and waits (bounded) for its connection threads.
    void StopServer()
    {
        if (!m_fStarted) return;
        StopRPCThreads();
        m_fStarted = false;
        EXPECT_TRUE(WaitUntil([] { return vnThreadsRunning[TK_RPC_HANDLER] == 0; }))
            << "connection threads still running";
        EXPECT_EQ(vnThreadsRunning[TK_RPC_LISTENER], 0);
    }

    // Whether a connection on 127.0.0.1 is taken; the probe closes at once.
    bool AcceptsConnections() const
    {
        CRawHTTPClient probe(m_nPort);
        return probe.Connected();
    }

    static std::string Credentials() { return std::string(USER) + ":" + PASSWORD; }

    // One request with the right credentials on a new connection.
    std::optional<CHTTPResponse> Post(const std::string& strBody)
    {
        CRawHTTPClient client(m_nPort);
        if (!client.Send(MakeHTTPRequest(strBody, Credentials()))) return std::nullopt;
        return client.ReadResponse();
    }

    std::vector<CRecordedBox> Boxes() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vBoxes;
    }

    std::string DebugLog() const
    {
        std::ifstream file(m_dir / "debug.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_dir;
    uint16_t m_nPort = 0;
    std::atomic<int> m_nShutdownRequests{0};

private:
    ArgsMap m_savedArgs;
    MultiArgsMap m_savedMultiArgs;
    boost::signals2::connection m_connBox;
    boost::signals2::connection m_connShutdown;
    mutable std::mutex m_mutex;
    std::vector<CRecordedBox> m_vBoxes;
    bool m_fStarted = false;
};

#endif // LUMORA_TESTS_RPC_SERVER_FIXTURE_H
