// The HTTP JSON-RPC server: one listener thread ("dravel-rpclist") accepts
// connections on -rpcport, refuses peers that are neither loopback nor on
// -rpcallowip, and gives every accepted connection a detached thread
// ("dravel-rpchand") that serves its requests one after another through the
// dispatcher (rpc/table.h), with Basic authentication and optional TLS.
//
// Counters (util/threads.h): TK_RPC_LISTENER counts the listener while it
// works (0 while it only waits for events), TK_RPC_HANDLER the connection
// threads. Shutdown waits for both.
//
// Bounds against hostile peers: before a connection's first good login only
// a bounded head is read (lines up to MAX_HTTP_HEAD_LINE, at most
// MAX_HTTP_HEADERS headers, else 400 and close), within the head deadline
// (RPC_HEAD_TIMEOUT_MS; a connection past it is closed without an answer);
// at most MAX_RPC_AWAITING_LOGIN connections may await a first good login.
// A connection beyond them waits for a place (accepted and held, further
// ones in the listening socket's backlog) instead of being closed; while
// one waits, the connection that has awaited its login longest is dropped,
// with a log line, once it had half a second. So idle connections cannot
// keep authenticated clients out. The body is read only after
// authentication, up to MAX_HTTP_BODY bytes.
#ifndef LUMORA_RPC_SERVER_H
#define LUMORA_RPC_SERVER_H

#include "jsonrpc/protocol.h"

#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <string>

// "<-rpcuser>:<-rpcpassword>", set by the listener before it accepts.
extern std::string strRPCUserColonPass;

constexpr int MAX_RPC_AWAITING_LOGIN = 16;
// The time a connection has for its head before its first good login.
constexpr int64_t RPC_HEAD_TIMEOUT_MS = 5000;

// Who shows the message of a listener that cannot set up (a missing
// -rpcpassword, a port that cannot be opened, a refused TLS set-up): SHOW,
// the listener itself, as a modal box (BOX_OK | BOX_MODAL, caption "Error")
// from its own thread; HAND_OVER, the caller of WaitForRPCListener, which
// receives the text. A front end whose user-interface thread waits in
// WaitForRPCListener takes HAND_OVER: a box from the listener's thread would
// wait for that thread. Either way the listener calls StartShutdown.
enum class RPCSetUpReport
{
    SHOW,
    HAND_OVER,
};

// Starts the listener thread (ThreadRPCServer), detached. Returns false,
// after logging "Error: pthread_create() returned %d", when the thread cannot
// be created. Reads the options in the listener thread; call once per
// StopRPCThreads.
bool StartRPCThreads(RPCSetUpReport report = RPCSetUpReport::SHOW);

// Waits until the listener that StartRPCThreads started either accepts
// connections (true) or has ended without getting there (false: a missing
// -rpcpassword, a port that cannot be opened, a refused TLS set-up; the
// listener has called StartShutdown). With HAND_OVER, *pstrSetUpError (when
// given) receives the message for the user, which nobody has shown; it is
// empty after a true result and after an end without a message. Returns
// false at once when no listener was started.
bool WaitForRPCListener(std::string* pstrSetUpError = nullptr);

// Stops the server without waiting on any client: the listener leaves its
// loop and closes its acceptors, and every open connection's read side is
// shut down, so a reply being written still goes out and each connection
// thread ends after it. Returns once the listener thread has ended and the
// connection threads have ended or had a grace of 5 s; a connection still
// writing then (to a client that does not read) is cut in both directions,
// and its thread ends at once (watch TK_RPC_HANDLER). Returns at once when
// nothing runs. Call from any thread but a connection thread, also when the
// listener stopped on its own.
void StopRPCThreads();

// The listener thread's entry (the argument is ignored). Without
// -rpcpassword it shows the configuration message (with a suggested random
// password, never logged) and calls StartShutdown; a failure to listen does
// the same with its own message. An exception that escapes it is reported
// and calls StartShutdown too.
void ThreadRPCServer(void* parg);

// Whether a peer may use the server: 127.0.0.0/8 and ::1 always, an
// IPv4-mapped IPv6 address as its IPv4 address, else the first
// -rpcallowip mask (WildcardMatch) that matches the address text. Reads
// mapMultiArgs as start-up left it.
bool ClientAllowed(const boost::asio::ip::address& address);

// Whether the "authorization" header holds "Basic " and the base64 of
// strRPCUserColonPass. The comparison takes the same time wherever the first
// difference lies and whatever the lengths.
bool HTTPAuthorized(const HTTPHeaders& mapHeaders);

// Test seam: the time a connection awaiting its first good login has for
// its head (default RPC_HEAD_TIMEOUT_MS); a later value applies to
// connections accepted later. Returns the previous value.
std::chrono::milliseconds SetRPCHeadTimeoutForTest(std::chrono::milliseconds timeout);

// Test seam: the grace StopRPCThreads gives connections still writing
// (default 5 s). Returns the previous value.
std::chrono::milliseconds SetRPCStopGraceForTest(std::chrono::milliseconds grace);

// Test seam: the address filter the listener applies to each accepted peer
// in place of ClientAllowed (null restores it), so that a refused peer can
// be seen on loopback. Set it only while no listener runs.
using RPCClientFilter = bool (*)(const boost::asio::ip::address& address);
void SetRPCClientFilterForTest(RPCClientFilter filter);

#endif // LUMORA_RPC_SERVER_H
