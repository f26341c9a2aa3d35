// Test helper: a text-line server on 127.0.0.1 at a free port (a fake IRC
// server, a fake what-is-my-address web service). It accepts one connection
// on its own thread and runs the test's script on it; the script reads lines
// and writes text through the helpers below. Every wait is bounded, so a
// test that goes wrong fails instead of hanging; the destructor waits for
// the script to end.
#ifndef LUMORA_TESTS_FAKE_LINE_SERVER_H
#define LUMORA_TESTS_FAKE_LINE_SERVER_H

#include "fake_socks_proxy.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

class FakeLineServer
{
public:
    // The script gets the accepted connection; the server closes it after.
    explicit FakeLineServer(std::function<void(FakeLineServer&)> fnScript) : m_fnScript(std::move(fnScript))
    {
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeLineServer()
    {
        m_fStop = true;
        m_thread.join();
    }
    FakeLineServer(const FakeLineServer&) = delete;
    FakeLineServer& operator=(const FakeLineServer&) = delete;

    CService Address() const { return m_listener.Address(); }
    bool Accepted() const { return m_fAccepted; }
    bool Done() const { return m_fDone; }

    // Writes the whole text; false when the client is gone.
    bool Write(const std::string& str)
    {
        return send(m_hSocket, str.data(), str.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(str.size());
    }

    // The next line the client sent (without its "\r" or "\n"; empty lines
    // are passed over); false when the client closed or 5 s passed.
    bool ReadLine(std::string& strLine)
    {
        strLine.clear();
        for (int nWaited = 0; nWaited < 5000 && !m_fStop;) {
            const size_t nEnd = m_strBuffer.find_first_of("\r\n");
            if (nEnd != std::string::npos) {
                strLine = m_strBuffer.substr(0, nEnd);
                m_strBuffer.erase(0, nEnd + 1);
                if (strLine.empty())
                    continue;
                m_strReceived += strLine + "\n";
                return true;
            }
            if (!Fill(nWaited))
                return false;
        }
        return false;
    }
    // Reads lines up to and including the first that starts with strPrefix;
    // that line, or "" when none came.
    std::string ReadLineStarting(const std::string& strPrefix)
    {
        std::string strLine;
        while (ReadLine(strLine))
            if (strLine.starts_with(strPrefix))
                return strLine;
        return "";
    }
    // Reads everything until the client sends an empty line (the end of an
    // HTTP request's head); the raw bytes read.
    std::string ReadHead()
    {
        for (int nWaited = 0; nWaited < 5000 && !m_fStop && m_strBuffer.find("\r\n\r\n") == std::string::npos;)
            if (!Fill(nWaited))
                break;
        std::string strHead;
        strHead.swap(m_strBuffer);
        return strHead;
    }
    // Waits until the client closes (or 5 s, or the test ends).
    void WaitForClose()
    {
        for (int nWaited = 0; nWaited < 5000 && !m_fStop; nWaited += 20) {
            struct pollfd pfd = {m_hSocket, POLLIN, 0};
            if (poll(&pfd, 1, 20) > 0) {
                char ch;
                if (recv(m_hSocket, &ch, 1, 0) <= 0)
                    return;
            }
        }
    }
    // Every line ReadLine returned, each followed by "\n".
    const std::string& Received() const { return m_strReceived; }
    bool Stopping() const { return m_fStop; }

private:
    // Waits up to 20 ms (added to nWaited) for bytes and appends them; false
    // when the client closed.
    bool Fill(int& nWaited)
    {
        struct pollfd pfd = {m_hSocket, POLLIN, 0};
        if (poll(&pfd, 1, 20) <= 0) {
            nWaited += 20;
            return true;
        }
        char buf[4096];
        const ssize_t n = recv(m_hSocket, buf, sizeof(buf), 0);
        if (n <= 0)
            return false;
        m_strBuffer.append(buf, static_cast<size_t>(n));
        return true;
    }

    void Serve()
    {
        for (int nWaited = 0; nWaited < 10000 && !m_fStop; nWaited += 20) {
            struct pollfd pfd = {m_listener.Socket(), POLLIN, 0};
            if (poll(&pfd, 1, 20) > 0) {
                m_hSocket = accept(m_listener.Socket(), nullptr, nullptr);
                break;
            }
        }
        if (m_hSocket >= 0) {
            m_fAccepted = true;
            m_fnScript(*this);
            close(m_hSocket);
        }
        m_listener.Close();
        m_fDone = true;
    }

    LoopbackListener m_listener;
    std::function<void(FakeLineServer&)> m_fnScript;
    int m_hSocket = -1;
    std::string m_strBuffer;
    std::string m_strReceived;
    std::atomic<bool> m_fStop{false};
    std::atomic<bool> m_fAccepted{false};
    std::atomic<bool> m_fDone{false};
    std::thread m_thread;
};

#endif // LUMORA_TESTS_FAKE_LINE_SERVER_H
