// Test helper: a raw-socket HTTP client for the JSON-RPC server, independent
// of the server's own HTTP code, plus request builders (and the free-port
// finder of free_port.h). Every wait has a time-out, so a broken server fails a test instead
// of hanging it. Only loopback addresses are used.
#ifndef LUMORA_TESTS_RPC_HTTP_CLIENT_H
#define LUMORA_TESTS_RPC_HTTP_CLIENT_H

#include "free_port.h"

#include "util/strencodings.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>

struct CHTTPResponse
{
    int nStatus = 0;
    std::string strHead;                         // status line and headers, "\r\n\r\n" included
    std::map<std::string, std::string> headers;  // lower-case names
    std::string strBody;
};

class CRawHTTPClient
{
public:
    // Connects to 127.0.0.1 (or ::1) at nPort, with a receive buffer of
    // nReceiveBuffer bytes when it is not 0; Connected() tells whether it
    // worked.
    explicit CRawHTTPClient(uint16_t nPort, bool fIPv6 = false, int nReceiveBuffer = 0)
    {
        m_fd = socket(fIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0) return;
        if (nReceiveBuffer > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &nReceiveBuffer, sizeof(nReceiveBuffer));
        int nResult;
        if (fIPv6) {
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_port = htons(nPort);
            addr.sin6_addr = in6addr_loopback;
            nResult = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        } else {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(nPort);
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            nResult = connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        }
        if (nResult != 0) Close();
    }
    ~CRawHTTPClient() { Close(); }
    CRawHTTPClient(const CRawHTTPClient&) = delete;
    CRawHTTPClient& operator=(const CRawHTTPClient&) = delete;

    bool Connected() const { return m_fd >= 0; }
    int Fd() const { return m_fd; }

    bool Send(const std::string& str)
    {
        size_t nSent = 0;
        while (m_fd >= 0 && nSent < str.size()) {
            const ssize_t n = send(m_fd, str.data() + nSent, str.size() - nSent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            nSent += static_cast<size_t>(n);
        }
        return nSent == str.size();
    }

    // One whole response (head and Content-Length body); nullopt when the
    // connection closes or the time runs out first.
    std::optional<CHTTPResponse> ReadResponse(int nTimeoutMs = 10000)
    {
        const auto deadline = Deadline(nTimeoutMs);
        size_t nHeadEnd;
        while ((nHeadEnd = m_strBuffer.find("\r\n\r\n")) == std::string::npos) {
            if (!Fill(deadline)) return std::nullopt;
        }
        CHTTPResponse response;
        response.strHead = m_strBuffer.substr(0, nHeadEnd + 4);
        m_strBuffer.erase(0, nHeadEnd + 4);
        const size_t nFirstSpace = response.strHead.find(' ');
        if (nFirstSpace != std::string::npos) response.nStatus = atoi(response.strHead.c_str() + nFirstSpace + 1);
        size_t nPos = response.strHead.find("\r\n") + 2;
        while (nPos < nHeadEnd) {
            const size_t nEnd = response.strHead.find("\r\n", nPos);
            const std::string strLine = response.strHead.substr(nPos, nEnd - nPos);
            const size_t nColon = strLine.find(':');
            if (nColon != std::string::npos) {
                std::string strName = strLine.substr(0, nColon);
                for (char& c : strName) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
                size_t nValue = nColon + 1;
                while (nValue < strLine.size() && strLine[nValue] == ' ') nValue++;
                response.headers[strName] = strLine.substr(nValue);
            }
            nPos = nEnd + 2;
        }
        const size_t nLen = response.headers.count("content-length")
                                ? static_cast<size_t>(atol(response.headers["content-length"].c_str()))
                                : 0;
        while (m_strBuffer.size() < nLen) {
            if (!Fill(deadline)) return std::nullopt;
        }
        response.strBody = m_strBuffer.substr(0, nLen);
        m_strBuffer.erase(0, nLen);
        return response;
    }

    // Whether the server closes the connection (end of stream or reset)
    // within the time, sending nothing more than what is already buffered.
    bool WaitClosed(int nTimeoutMs = 10000)
    {
        const auto deadline = Deadline(nTimeoutMs);
        for (;;) {
            const size_t nBefore = m_strBuffer.size();
            if (!Fill(deadline)) return m_fClosed;
            if (m_strBuffer.size() != nBefore) return false;
        }
    }

    // Everything received and not yet consumed by ReadResponse.
    const std::string& Buffered() const { return m_strBuffer; }

    void Close()
    {
        if (m_fd >= 0) close(m_fd);
        m_fd = -1;
    }

private:
    static std::chrono::steady_clock::time_point Deadline(int nTimeoutMs)
    {
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(nTimeoutMs);
    }

    // Reads what arrives before the deadline; false on close, error or time-out.
    bool Fill(std::chrono::steady_clock::time_point deadline)
    {
        if (m_fd < 0 || m_fClosed) return false;
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (remaining.count() <= 0) return false;
        pollfd pfd{m_fd, POLLIN, 0};
        if (poll(&pfd, 1, static_cast<int>(remaining.count())) <= 0) return false;
        char buf[65536];
        const ssize_t n = recv(m_fd, buf, sizeof(buf), 0);
        if (n <= 0) {
            m_fClosed = true;
            return false;
        }
        m_strBuffer.append(buf, static_cast<size_t>(n));
        return true;
    }

    int m_fd = -1;
    bool m_fClosed = false;
    std::string m_strBuffer;
};

// A request text: strMethod line "<verb> / <proto>", the Authorization header
// when strUserPass is set ("Basic " and its base64), strExtraHeaders as
// given (each line ending in "\r\n"), a Content-Length of the body, and the
// body.
inline std::string MakeHTTPRequest(const std::string& strBody, const std::string& strUserPass,
                                   const std::string& strExtraHeaders = "", const std::string& strProto = "HTTP/1.1",
                                   const std::string& strVerb = "POST")
{
    std::string str = strVerb + " / " + strProto + "\r\nHost: 127.0.0.1\r\n";
    if (!strUserPass.empty()) str += "Authorization: Basic " + EncodeBase64(strUserPass) + "\r\n";
    str += strExtraHeaders;
    str += "Content-Length: " + std::to_string(strBody.size()) + "\r\n\r\n" + strBody;
    return str;
}

#endif // LUMORA_TESTS_RPC_HTTP_CLIENT_H
