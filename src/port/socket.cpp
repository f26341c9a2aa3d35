/*
 * Adjusts single sockets through fcntl and setsockopt: non-blocking mode, and no SIGPIPE where the
 * platform offers that option.
 */
#include "port/socket.h"

#include <fcntl.h>

namespace port {

bool SetNonBlocking(int hSocket)
{
    // F_SETFL replaces the whole flag set, so the current flags are read first.
    const int fFlags = fcntl(hSocket, F_GETFL, 0);
    return fFlags != -1 && fcntl(hSocket, F_SETFL, fFlags | O_NONBLOCK) != -1;
}

void SetNoSigPipe(int hSocket)
{
#ifdef SO_NOSIGPIPE
    int nOne = 1;
    setsockopt(hSocket, SOL_SOCKET, SO_NOSIGPIPE, &nOne, sizeof(nOne));
#else
    (void)hSocket;
#endif
}

} // namespace port
