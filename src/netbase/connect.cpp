// Direct connections with a time-out, and connections through the proxy of
// the destination's network or by name through the name proxy.
#include "netbase/connect.h"

#include "netbase/lookup.h"
#include "netbase/proxy.h"
#include "port/socket.h"
#include "util/log.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>

std::atomic<int> nConnectTimeout{5000};

namespace {

using Clock = std::chrono::steady_clock;

// Waits until hSocket is writable or nTimeout ms have passed. Interrupted
// waits resume for the time left. Returns poll's result: 1 ready, 0 time-out,
// -1 failure (errno set).
int WaitWritable(int hSocket, int nTimeout)
{
    // A fixed deadline keeps interruptions from stretching the wait: with nTimeout 5000 and a
    // signal after 2000 ms, the next poll gets about 3000 ms. A zero or negative nTimeout checks
    // the socket once without waiting.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(nTimeout > 0 ? nTimeout : 0);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        struct pollfd pfd;
        pfd.fd = hSocket;
        pfd.events = POLLOUT;
        pfd.revents = 0;
        const int nRet = poll(&pfd, 1, left > 0 ? static_cast<int>(left) : 0);
        if (nRet >= 0 || errno != EINTR)
            return nRet;
    }
}

// Closes hSocket and returns false.
bool CloseAndFail(int& hSocket)
{
    // Takes the caller's variable by reference, so it holds INVALID_SOCKET afterwards and cannot
    // be closed a second time by mistake.
    CloseSocket(hSocket);
    return false;
}

} // namespace

bool CloseSocket(int& hSocket)
{
    if (hSocket == INVALID_SOCKET)
        return false;
    const int nRet = close(hSocket);
    // Forgotten even when close() fails: the number may soon belong to another file or socket,
    // which a repeated close would hit.
    hSocket = INVALID_SOCKET;
    return nRet == 0;
}

// Connects in non-blocking mode so that the wait can be bounded, then puts the socket back into
// blocking mode. The descriptor stays in a local variable until everything has succeeded, and each
// failure after its creation goes through CloseAndFail.
bool ConnectSocketDirectly(const CService& addrConnect, int& hSocketRet, int nTimeout)
{
    hSocketRet = INVALID_SOCKET;

    struct sockaddr_storage sockaddr;
    socklen_t len = sizeof(sockaddr);
    if (!addrConnect.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len)) {
        OutputDebugStringF("Cannot connect to %s: unsupported network\n", addrConnect.ToStringIPPort().c_str());
        return false;
    }

    int hSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (hSocket == INVALID_SOCKET)
        return false;
    port::SetNoSigPipe(hSocket);

    if (!port::SetNonBlocking(hSocket))
        return CloseAndFail(hSocket);

    // A connection that completes at once skips the wait and the error check below.
    if (connect(hSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) == -1) {
        // Saved at once, because later calls, logging included, may overwrite errno.
        const int nErr = errno;
        if (nErr != EINPROGRESS && nErr != EAGAIN && nErr != EWOULDBLOCK && nErr != EINVAL) {
            OutputDebugStringF("connect() failed: %i\n", nErr);
            return CloseAndFail(hSocket);
        }
        // poll, not select: any descriptor number is safe. The log texts keep
        // the wording that readers of the log know.
        const int nRet = WaitWritable(hSocket, nTimeout);
        if (nRet == 0) {
            OutputDebugStringF("connection timeout\n");
            return CloseAndFail(hSocket);
        }
        if (nRet < 0) {
            OutputDebugStringF("select() for connection failed: %i\n", errno);
            return CloseAndFail(hSocket);
        }
        // poll also reports a socket as writable when the connection attempt failed, for example
        // when it was refused. SO_ERROR holds the outcome, and 0 means connected.
        int nSocketError = 0;
        socklen_t nErrLen = sizeof(nSocketError);
        if (getsockopt(hSocket, SOL_SOCKET, SO_ERROR, &nSocketError, &nErrLen) == -1) {
            OutputDebugStringF("getsockopt() for connection failed: %i\n", errno);
            return CloseAndFail(hSocket);
        }
        if (nSocketError != 0) {
            OutputDebugStringF("connect() failed after select(): %s\n",
                               std::generic_category().message(nSocketError).c_str());
            return CloseAndFail(hSocket);
        }
    }

    // Clears O_NONBLOCK alone and keeps the other status flags. ConnectSocket and
    // ConnectSocketByName run the SOCKS exchange on this socket next.
    const int fBlocking = fcntl(hSocket, F_GETFL, 0);
    if (fBlocking == -1 || fcntl(hSocket, F_SETFL, fBlocking & ~O_NONBLOCK) == -1)
        return CloseAndFail(hSocket);

    hSocketRet = hSocket;
    return true;
}

bool ConnectSocket(const CService& addrDest, int& hSocketRet, int nTimeout)
{
    proxyType proxy;
    GetProxyEntry(addrDest.GetNetwork(), proxy);

    // Version 0 means that no proxy is set for this network.
    if (proxy.nSocksVersion == 0)
        return ConnectSocketDirectly(addrDest, hSocketRet, nTimeout);

    // The proxy connection is kept in a local variable, so the caller's hSocketRet is not written
    // if the connection or the SOCKS exchange fails.
    int hSocket = INVALID_SOCKET;
    if (!ConnectSocketDirectly(proxy.addrProxy, hSocket, nTimeout))
        return false;

    // Any version other than 0 and 4 is handled as SOCKS 5. On failure Socks4 and Socks5 close the
    // socket themselves, so the plain returns leak nothing.
    switch (proxy.nSocksVersion) {
    case 4:
        if (!Socks4(addrDest, hSocket))
            return false;
        break;
    case 5:
    default:
        if (!Socks5(addrDest.ToStringIP(), addrDest.GetPort(), hSocket))
            return false;
        break;
    }

    hSocketRet = hSocket;
    return true;
}

// For "host:1234" with portDefault 80, the split gives "host" and 1234. If the host becomes a
// valid address, ConnectSocket chooses the route by its network; otherwise the name itself goes to
// the name proxy, if there is one.
bool ConnectSocketByName(CService& addr, int& hSocketRet, const char* pszDest, int portDefault, int nTimeout)
{
    int port = portDefault;
    std::string strDest;
    SplitHostPort(std::string(pszDest), port, strDest);

    proxyType nameproxy;
    const bool fNameProxy = GetNameProxyEntry(nameproxy);

    // With a name proxy set, DNS is not asked here, so the name is resolved at the proxy and not
    // by the local resolver. Numeric addresses are still recognized and take the ConnectSocket
    // path.
    const CService addrResolved(CNetAddr(strDest, fNameLookup && !fNameProxy), static_cast<uint16_t>(port));
    if (addrResolved.IsValid()) {
        addr = addrResolved;
        return ConnectSocket(addr, hSocketRet, nTimeout);
    }

    struct in_addr any;
    any.s_addr = htonl(INADDR_ANY);
    addr = CService(any, 0); // 0.0.0.0:0
    if (!fNameProxy)
        return false;

    int hSocket = INVALID_SOCKET;
    if (!ConnectSocketDirectly(nameproxy.addrProxy, hSocket, nTimeout))
        return false;
    if (!Socks5(strDest, port, hSocket))
        return false;

    hSocketRet = hSocket;
    return true;
}
