// Test helper: an HTTP server on a free 127.0.0.1 port that answers the one
// connection it accepts with a canned reply and records the request, so a
// client can be shown every kind of answer.
#ifndef LUMORA_TESTS_RPC_STUB_SERVER_H
#define LUMORA_TESTS_RPC_STUB_SERVER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

class CStubHTTPServer
{
public:
    explicit CStubHTTPServer(std::string strReply) : m_strReply(std::move(strReply))
    {
        m_fdListen = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t nLen = sizeof(addr);
        if (bind(m_fdListen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(m_fdListen, 4) != 0 ||
            getsockname(m_fdListen, reinterpret_cast<sockaddr*>(&addr), &nLen) != 0)
            return;
        m_nPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CStubHTTPServer()
    {
        m_fStop = true;
        if (m_thread.joinable()) m_thread.join();
        close(m_fdListen);
    }
    CStubHTTPServer(const CStubHTTPServer&) = delete;
    CStubHTTPServer& operator=(const CStubHTTPServer&) = delete;

    uint16_t Port() const { return m_nPort; }

    // The bytes received (head and body); waits until the exchange is over.
    std::string Request()
    {
        m_fStop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_strRequest;
    }

private:
    // Waits in short steps, so that a stop request ends the wait soon.
    bool WaitReadable(int fd, int nTimeoutMs)
    {
        for (int nWaited = 0; nWaited < nTimeoutMs; nWaited += 20) {
            pollfd pfd{fd, POLLIN, 0};
            if (poll(&pfd, 1, 20) > 0) return true;
            if (m_fStop && fd == m_fdListen) return false;
        }
        return false;
    }

    void Serve()
    {
        if (!WaitReadable(m_fdListen, 10000)) return;
        const int fd = accept(m_fdListen, nullptr, nullptr);
        if (fd < 0) return;
        size_t nWanted = std::string::npos;
        while (m_strRequest.size() < nWanted && WaitReadable(fd, 10000)) {
            char buf[4096];
            const ssize_t n = recv(fd, buf, sizeof(buf), 0);
            if (n <= 0) break;
            m_strRequest.append(buf, static_cast<size_t>(n));
            const size_t nHeadEnd = m_strRequest.find("\r\n\r\n");
            if (nHeadEnd != std::string::npos && nWanted == std::string::npos) {
                const size_t nLenPos = m_strRequest.find("Content-Length: ");
                const size_t nLen = nLenPos < nHeadEnd ? strtoul(m_strRequest.c_str() + nLenPos + 16, nullptr, 10) : 0;
                nWanted = nHeadEnd + 4 + nLen;
            }
        }
        send(fd, m_strReply.data(), m_strReply.size(), MSG_NOSIGNAL);
        close(fd);
    }

    std::string m_strReply;
    int m_fdListen = -1;
    uint16_t m_nPort = 0;
    std::atomic<bool> m_fStop{false};
    std::string m_strRequest;
    std::thread m_thread;
};

#endif // LUMORA_TESTS_RPC_STUB_SERVER_H
