// Test helpers for outgoing connections: a scripted SOCKS server in the test
// process, plain loopback listeners, and a count of open descriptors.
//
// FakeSocksProxy listens on 127.0.0.1 at a free port and serves one
// connection on its own thread: it follows its script step by step (receive
// a number of bytes, send bytes whole or one byte at a time, stay silent,
// close) and records every byte it received. Every wait of the server is
// bounded, so a test that goes wrong fails instead of hanging.
#ifndef LUMORA_TESTS_FAKE_SOCKS_PROXY_H
#define LUMORA_TESTS_FAKE_SOCKS_PROXY_H

#include "netbase/netbase.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// Open descriptors of this process (entries of /proc/self/fd, less the one
// the listing itself uses).
inline int CountOpenDescriptors()
{
    DIR* pDir = opendir("/proc/self/fd");
    if (pDir == nullptr)
        return -1;
    int nCount = 0;
    while (readdir(pDir) != nullptr)
        nCount++;
    closedir(pDir);
    return nCount - 3; // ".", ".." and the listing's own descriptor
}

// A TCP socket listening on 127.0.0.1 at a free port, with the given backlog.
class LoopbackListener
{
public:
    explicit LoopbackListener(int nBacklog = 8)
    {
        m_hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        EXPECT_GE(m_hSocket, 0);
        struct sockaddr_in addr = LoopbackAddress(0);
        EXPECT_EQ(bind(m_hSocket, reinterpret_cast<struct sockaddr*>(&addr), sizeof(addr)), 0);
        socklen_t len = sizeof(addr);
        EXPECT_EQ(getsockname(m_hSocket, reinterpret_cast<struct sockaddr*>(&addr), &len), 0);
        m_nPort = ntohs(addr.sin_port);
        EXPECT_EQ(listen(m_hSocket, nBacklog), 0);
    }
    ~LoopbackListener() { Close(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Socket() const { return m_hSocket; }
    uint16_t Port() const { return m_nPort; }
    CService Address() const { return CService(LoopbackAddress(m_nPort)); }
    void Close()
    {
        if (m_hSocket >= 0)
            close(m_hSocket);
        m_hSocket = -1;
    }

    static struct sockaddr_in LoopbackAddress(uint16_t nPort)
    {
        struct sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(nPort);
        return addr;
    }

private:
    int m_hSocket = -1;
    uint16_t m_nPort = 0;
};

class FakeSocksProxy
{
public:
    struct Step {
        enum Kind {
            RECV,                // receive exactly nBytes
            RECV_SOCKS5_REQUEST, // receive a SOCKS 5 request: 5 bytes, the name, 2 port bytes
            SEND,                // send vchBytes in one call
            SEND_SPLIT,          // send vchBytes one byte at a time, a few ms apart
            SEND_AFTER,          // wait nBytes ms, then send vchBytes
            HOLD,                // stay silent until the client closes
        } kind;
        size_t nBytes = 0;
        std::vector<unsigned char> vchBytes;
    };
    static Step Recv(size_t n) { return {Step::RECV, n, {}}; }
    static Step RecvSocks5Request() { return {Step::RECV_SOCKS5_REQUEST, 0, {}}; }
    static Step Send(std::vector<unsigned char> v) { return {Step::SEND, 0, std::move(v)}; }
    static Step SendSplit(std::vector<unsigned char> v) { return {Step::SEND_SPLIT, 0, std::move(v)}; }
    static Step SendAfter(size_t nMillis, std::vector<unsigned char> v) { return {Step::SEND_AFTER, nMillis, std::move(v)}; }
    static Step Hold() { return {Step::HOLD, 0, {}}; }

    // Starts serving at once. After the last step the server closes the
    // connection (a script that ends early is a proxy that closes early).
    explicit FakeSocksProxy(std::vector<Step> vScript) : m_vScript(std::move(vScript))
    {
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeSocksProxy()
    {
        m_fStop = true;
        m_thread.join();
    }
    FakeSocksProxy(const FakeSocksProxy&) = delete;
    FakeSocksProxy& operator=(const FakeSocksProxy&) = delete;

    CService Address() const { return m_listener.Address(); }

    // Waits (bounded) for the script to end, then returns what was received.
    std::vector<unsigned char> Received()
    {
        for (int i = 0; i < 500 && !m_fDone; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vchReceived;
    }
    bool Accepted() const { return m_fAccepted; }

private:
    // Up to 5 s for each wait of the server.
    static constexpr int WAIT_LIMIT_MS = 5000;

    bool WaitFor(int hSocket, short events, int nLimitMs)
    {
        for (int nWaited = 0; nWaited < nLimitMs && !m_fStop; nWaited += 20) {
            struct pollfd pfd = {hSocket, events, 0};
            if (poll(&pfd, 1, 20) > 0)
                return true;
        }
        return false;
    }

    bool RecvExactly(int hSocket, size_t nBytes)
    {
        while (nBytes > 0) {
            if (!WaitFor(hSocket, POLLIN, WAIT_LIMIT_MS))
                return false;
            unsigned char buf[512];
            const ssize_t n = recv(hSocket, buf, std::min(nBytes, sizeof(buf)), 0);
            if (n <= 0)
                return false;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_vchReceived.insert(m_vchReceived.end(), buf, buf + n);
            nBytes -= static_cast<size_t>(n);
        }
        return true;
    }

    bool RunStep(int hSocket, const Step& step)
    {
        switch (step.kind) {
        case Step::RECV:
            return RecvExactly(hSocket, step.nBytes);
        case Step::RECV_SOCKS5_REQUEST: {
            size_t nBefore;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                nBefore = m_vchReceived.size();
            }
            if (!RecvExactly(hSocket, 5))
                return false;
            size_t nName;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                nName = m_vchReceived[nBefore + 4];
            }
            return RecvExactly(hSocket, nName + 2);
        }
        case Step::SEND_AFTER:
            std::this_thread::sleep_for(std::chrono::milliseconds(step.nBytes));
            [[fallthrough]];
        case Step::SEND:
            return step.vchBytes.empty() ||
                   send(hSocket, step.vchBytes.data(), step.vchBytes.size(), MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(step.vchBytes.size());
        case Step::SEND_SPLIT:
            for (const unsigned char ch : step.vchBytes) {
                if (send(hSocket, &ch, 1, MSG_NOSIGNAL) != 1)
                    return false;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            return true;
        case Step::HOLD:
            // Until the client closes (readable with nothing to read) or the test ends.
            while (!m_fStop) {
                if (WaitFor(hSocket, POLLIN, 20)) {
                    unsigned char ch;
                    if (recv(hSocket, &ch, 1, 0) <= 0)
                        return true;
                }
            }
            return true;
        }
        return false;
    }

    void Serve()
    {
        if (WaitFor(m_listener.Socket(), POLLIN, WAIT_LIMIT_MS)) {
            const int hSocket = accept(m_listener.Socket(), nullptr, nullptr);
            if (hSocket >= 0) {
                m_fAccepted = true;
                for (const Step& step : m_vScript) {
                    if (!RunStep(hSocket, step))
                        break;
                }
                close(hSocket);
            }
        }
        m_listener.Close();
        m_fDone = true;
    }

    LoopbackListener m_listener;
    std::vector<Step> m_vScript;
    std::mutex m_mutex;
    std::vector<unsigned char> m_vchReceived;
    std::atomic<bool> m_fStop{false};
    std::atomic<bool> m_fDone{false};
    std::atomic<bool> m_fAccepted{false};
    std::thread m_thread;
};

#endif // LUMORA_TESTS_FAKE_SOCKS_PROXY_H
