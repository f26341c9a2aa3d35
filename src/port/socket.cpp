#include "port/socket.h"

namespace port {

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
