// Platform layer: keeping writes to a closed connection from raising SIGPIPE.
//
// Linux has no per-socket option for it; every send passes SEND_FLAGS
// (MSG_NOSIGNAL). BSD and macOS set SO_NOSIGPIPE on the socket instead.
// SIGPIPE is also ignored process-wide (hub/shutdown.h); these keep a send
// safe in a process that has not done so (tests, tools).
#ifndef LUMORA_PORT_SOCKET_H
#define LUMORA_PORT_SOCKET_H

#include <sys/socket.h>

namespace port {

#ifdef MSG_NOSIGNAL
constexpr int SEND_FLAGS = MSG_NOSIGNAL;
#else
constexpr int SEND_FLAGS = 0;
#endif

// Adds O_NONBLOCK to the socket's file status flags, keeping the others.
// False (errno set) when the flags cannot be read or written.
bool SetNonBlocking(int hSocket);

// Sets SO_NOSIGPIPE to 1 where the platform has it; elsewhere does nothing.
// A refusal is ignored: SEND_FLAGS and the process-wide setting still hold.
void SetNoSigPipe(int hSocket);

} // namespace port

#endif
