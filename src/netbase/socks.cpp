// The SOCKS 4 and SOCKS 5 CONNECT exchanges on an open connection to a proxy.
//
// Each exchange is bounded as a whole by nConnectTimeout, read once when it
// starts; a reply may arrive in any number of TCP segments and is read until
// all its bytes are in. A silent, slow or early-closing proxy fails with the
// text of the step it stopped at, and the socket is closed.
#include "netbase/connect.h"

#include "port/socket.h"
#include "util/log.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Largest name a SOCKS 5 domain request can carry (one length byte).
constexpr size_t MAX_SOCKS5_NAME = 255;

Clock::time_point ExchangeDeadline()
{
    const int nTimeout = nConnectTimeout;
    return Clock::now() + std::chrono::milliseconds(nTimeout > 0 ? nTimeout : 0);
}

// Waits for events on hSocket until the deadline; interrupted waits resume.
// True when the socket is ready (or in an error state the next call reports).
bool WaitFor(int hSocket, short events, Clock::time_point deadline)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd pfd;
        pfd.fd = hSocket;
        pfd.events = events;
        pfd.revents = 0;
        const int nRet = poll(&pfd, 1, static_cast<int>(left));
        if (nRet > 0)
            return true;
        if (nRet < 0 && errno != EINTR)
            return false;
    }
}

// Receives exactly nLen bytes before the deadline. False when the proxy
// closes the connection first, an error occurs, or time runs out.
bool RecvAll(int hSocket, unsigned char* pch, size_t nLen, Clock::time_point deadline)
{
    size_t nGot = 0;
    while (nGot < nLen) {
        const ssize_t nRet = recv(hSocket, pch + nGot, nLen - nGot, MSG_DONTWAIT);
        if (nRet > 0) {
            nGot += static_cast<size_t>(nRet);
            continue;
        }
        if (nRet == 0)
            return false;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!WaitFor(hSocket, POLLIN, deadline))
            return false;
    }
    return true;
}

// Sends all nLen bytes before the deadline.
bool SendAll(int hSocket, const unsigned char* pch, size_t nLen, Clock::time_point deadline)
{
    size_t nSent = 0;
    while (nSent < nLen) {
        const ssize_t nRet = send(hSocket, pch + nSent, nLen - nSent, MSG_DONTWAIT | port::SEND_FLAGS);
        if (nRet > 0) {
            nSent += static_cast<size_t>(nRet);
            continue;
        }
        if (nRet < 0 && errno == EINTR)
            continue;
        if (nRet < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (!WaitFor(hSocket, POLLOUT, deadline))
            return false;
    }
    return true;
}

// Closes the socket and logs the failure text; returns false.
bool Fail(int& hSocket, const char* pszText)
{
    CloseSocket(hSocket);
    return error("%s", pszText);
}

const char* Socks5ReplyText(unsigned char nCode)
{
    switch (nCode) {
    case 0x01: return "Proxy error: general failure";
    case 0x02: return "Proxy error: connection not allowed";
    case 0x03: return "Proxy error: network unreachable";
    case 0x04: return "Proxy error: host unreachable";
    case 0x05: return "Proxy error: connection refused";
    case 0x06: return "Proxy error: TTL expired";
    case 0x07: return "Proxy error: protocol error";
    case 0x08: return "Proxy error: address type not supported";
    default: return "Proxy error: unknown";
    }
}

} // namespace

bool Socks4(const CService& addrDest, int& hSocket)
{
    OutputDebugStringF("SOCKS4 connecting %s\n", addrDest.ToStringIPPort().c_str());
    struct in_addr ipv4;
    if (!addrDest.GetInAddr(&ipv4))
        return Fail(hSocket, "Proxy destination is not IPv4");

    const Clock::time_point deadline = ExchangeDeadline();
    const unsigned char* pchIP = reinterpret_cast<const unsigned char*>(&ipv4);
    const uint16_t nPort = addrDest.GetPort();
    // Version 4, CONNECT, port (big-endian), address, user id "user" and its terminator.
    const unsigned char pchRequest[13] = {0x04, 0x01, static_cast<unsigned char>(nPort >> 8),
                                          static_cast<unsigned char>(nPort & 0xff), pchIP[0], pchIP[1], pchIP[2],
                                          pchIP[3], 'u', 's', 'e', 'r', 0x00};
    if (!SendAll(hSocket, pchRequest, sizeof(pchRequest), deadline))
        return Fail(hSocket, "Error sending to proxy");

    unsigned char pchReply[8];
    if (!RecvAll(hSocket, pchReply, sizeof(pchReply), deadline))
        return Fail(hSocket, "Error reading proxy response");
    if (pchReply[1] != 0x5a) {
        CloseSocket(hSocket);
        if (pchReply[1] != 0x5b) // 0x5b (rejected or failed) is not logged
            OutputDebugStringF("ERROR: Proxy returned error %d\n", static_cast<int>(static_cast<signed char>(pchReply[1])));
        return false;
    }
    OutputDebugStringF("SOCKS4 connected %s\n", addrDest.ToStringIPPort().c_str());
    return true;
}

bool Socks5(std::string strDest, int port, int& hSocket)
{
    OutputDebugStringF("SOCKS5 connecting %s\n", strDest.c_str());
    if (strDest.size() > MAX_SOCKS5_NAME)
        return Fail(hSocket, "Hostname too long");

    const Clock::time_point deadline = ExchangeDeadline();
    // Version 5, one method: no authentication.
    const unsigned char pchGreeting[3] = {0x05, 0x01, 0x00};
    if (!SendAll(hSocket, pchGreeting, sizeof(pchGreeting), deadline))
        return Fail(hSocket, "Error sending to proxy");
    unsigned char pchChoice[2];
    if (!RecvAll(hSocket, pchChoice, sizeof(pchChoice), deadline))
        return Fail(hSocket, "Error reading proxy response");
    if (pchChoice[0] != 0x05 || pchChoice[1] != 0x00)
        return Fail(hSocket, "Proxy failed to initialize");

    // Version 5, CONNECT, reserved, domain name (length, bytes), port (big-endian).
    std::vector<unsigned char> vRequest = {0x05, 0x01, 0x00, 0x03, static_cast<unsigned char>(strDest.size())};
    vRequest.insert(vRequest.end(), strDest.begin(), strDest.end());
    vRequest.push_back(static_cast<unsigned char>((port >> 8) & 0xff));
    vRequest.push_back(static_cast<unsigned char>(port & 0xff));
    if (!SendAll(hSocket, vRequest.data(), vRequest.size(), deadline))
        return Fail(hSocket, "Error sending to proxy");

    // Version, reply code, reserved, address type.
    unsigned char pchReply[4];
    if (!RecvAll(hSocket, pchReply, sizeof(pchReply), deadline))
        return Fail(hSocket, "Error reading proxy response");
    if (pchReply[0] != 0x05)
        return Fail(hSocket, "Proxy failed to accept request");
    if (pchReply[1] != 0x00)
        return Fail(hSocket, Socks5ReplyText(pchReply[1]));
    if (pchReply[2] != 0x00)
        return Fail(hSocket, "Error: malformed proxy response");

    // The bound address, by its type, then the bound port.
    unsigned char pchBound[256];
    bool fRead = false;
    switch (pchReply[3]) {
    case 0x01:
        fRead = RecvAll(hSocket, pchBound, 4, deadline);
        break;
    case 0x04:
        fRead = RecvAll(hSocket, pchBound, 16, deadline);
        break;
    case 0x03: {
        unsigned char nNameLength = 0;
        fRead = RecvAll(hSocket, &nNameLength, 1, deadline) && RecvAll(hSocket, pchBound, nNameLength, deadline);
        break;
    }
    default:
        return Fail(hSocket, "Error: malformed proxy response");
    }
    if (!fRead)
        return Fail(hSocket, "Error reading from proxy");
    if (!RecvAll(hSocket, pchBound, 2, deadline))
        return Fail(hSocket, "Error reading from proxy");

    OutputDebugStringF("SOCKS5 connected %s\n", strDest.c_str());
    return true;
}
