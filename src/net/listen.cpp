// Binding the listening sockets at start-up (vhListenSocket and its exit
// cleanup are in peer.cpp).
#include "net/sockethandler.h"

#include "net/localaddr.h"
#include "netbase/connect.h"
#include "port/socket.h"
#include "util/log.h"
#include "util/placeholders.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Opens a non-blocking TCP socket on a given address and puts it into the listening state. The
// steps run in a fixed order: convert the address, create the socket, set its options, bind,
// listen. A failure at any step closes the socket if one was opened, and BindFailure logs the
// reason and hands it to the caller in strError. On success the descriptor joins the shared
// vhListenSocket, and a routable address also enters the local address table when discovery is on.
constexpr int LISTEN_BACKLOG = 128;

bool BindFailure(std::string& strError, const std::string& strText)
{
    strError = strText;
    OutputDebugStringF("%s\n", strError.c_str());
    return false;
}


} // namespace

bool BindListenPort(const CService& addrBind, std::string& strError)
{
    strError.clear();

    struct sockaddr_in sockaddr;
    socklen_t len = sizeof(sockaddr);
    // Refuses addresses that cannot be written as a socket address before any descriptor exists,
    // so there is nothing to close. len carries the resulting size on to bind.
    if (!addrBind.GetSockAddr(reinterpret_cast<struct sockaddr*>(&sockaddr), &len))
        return BindFailure(strError, strprintf("Error: bind address family for %s not supported",
                                               addrBind.ToString().c_str()));

    int hListenSocket = socket(sockaddr.sin_family, SOCK_STREAM, IPPROTO_TCP);
    if (hListenSocket == INVALID_SOCKET)
        return BindFailure(strError, strprintf("Error: Couldn't open socket for incoming connections (socket "
                                               "returned error %d)",
                                               errno));

    port::SetNoSigPipe(hListenSocket);
    int nOne = 1;
    // Lets a restarted node bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(hListenSocket, SOL_SOCKET, SO_REUSEADDR, &nOne, sizeof(nOne));

    if (!port::SetNonBlocking(hListenSocket)) {
        // errno is saved first because close may overwrite it before the message is built.
        const int nErr = errno;
        close(hListenSocket);
        return BindFailure(strError, strprintf("Error: Couldn't set properties on socket for incoming connections "
                                               "(error %d)",
                                               nErr));
    }

    if (bind(hListenSocket, reinterpret_cast<struct sockaddr*>(&sockaddr), len) == -1) {
        const int nErr = errno;
        close(hListenSocket);
        if (nErr == EADDRINUSE)
            return BindFailure(strError,
                               FillPlaceholders(_("Unable to bind to %s on this computer. Lumora is probably already "
                                                  "running."),
                                                {addrBind.ToString()}));
        return BindFailure(strError,
                           FillPlaceholders(_("Unable to bind to %s on this computer (bind returned error %d, %s)"),
                                            {addrBind.ToString(), std::to_string(nErr), std::strerror(nErr)}));
    }
    OutputDebugStringF("Bound to %s\n", addrBind.ToString().c_str());

    if (listen(hListenSocket, LISTEN_BACKLOG) == -1) {
        const int nErr = errno;
        close(hListenSocket);
        return BindFailure(strError, strprintf("Error: Listening for incoming connections failed (listen returned "
                                               "error %d)",
                                               nErr));
    }

    // From here on the vector holds the descriptor, which is why only the earlier failures close
    // it.
    vhListenSocket.push_back(hListenSocket);
    // Records the port actually bound, not the one from -port. The result is ignored: a limited
    // network keeps the address out of the table but does not fail the bind.
    if (addrBind.IsRoutable() && fDiscover)
        AddLocal(addrBind, LOCAL_SCORE_BIND);
    return true;
}

void CloseListenSocketsForTest()
{
    for (int hListen : vhListenSocket)
        if (hListen != INVALID_SOCKET)
            close(hListen);
    vhListenSocket.clear();
}
