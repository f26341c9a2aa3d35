// Outgoing TCP connections: direct with a time-out, through the SOCKS 4 or 5
// proxy of the destination's network (netbase/proxy.h), or by host name
// through the name proxy.
//
// Connections are IPv4 only (CService::GetSockAddr). Every call blocks its
// thread: a direct connection for at most its time-out, and each SOCKS
// exchange for at most nConnectTimeout on top. A failed call closes every
// socket it opened (the proxy connection included), so it never leaves a
// descriptor behind; the out socket is written only on success, except that
// ConnectSocketDirectly sets it to INVALID_SOCKET first. Failures reported
// with a text are logged through error() ("ERROR: <text>"). Sends never raise
// SIGPIPE (port/socket.h).
//
// Implemented by connect.cpp and socks.cpp (the SOCKS exchanges).
#ifndef LUMORA_NETBASE_CONNECT_H
#define LUMORA_NETBASE_CONNECT_H

#include "netbase/netbase.h"

#include <atomic>
#include <string>

// The invalid socket descriptor.
constexpr int INVALID_SOCKET = -1;

// Milliseconds a connection attempt may take, and the bound of each SOCKS
// exchange; 5000 until start-up applies -timeout.
extern std::atomic<int> nConnectTimeout;

// Closes hSocket unless it is INVALID_SOCKET and sets it to INVALID_SOCKET.
// False when there was nothing to close or close() reported an error.
bool CloseSocket(int& hSocket);

// Connects to addrConnect without a proxy, waiting at most nTimeout ms. The
// socket handed out is blocking. IPv6, Tor and I2P destinations fail with
// "Cannot connect to <addr>: unsupported network" in the log.
bool ConnectSocketDirectly(const CService& addrConnect, int& hSocketRet, int nTimeout = nConnectTimeout);

// Connects to addrDest through the proxy of its network when one is set
// (SOCKS 5 is given the destination's ToStringIP text as a domain name), else
// directly.
bool ConnectSocket(const CService& addrDest, int& hSocketRet, int nTimeout = nConnectTimeout);

// The SOCKS 4 CONNECT exchange to the IPv4 addrDest on hSocket, a connection
// to the proxy. On failure hSocket is closed and set to INVALID_SOCKET.
bool Socks4(const CService& addrDest, int& hSocket);

// The SOCKS 5 CONNECT exchange (no authentication) to the domain name strDest
// and port on hSocket, a connection to the proxy. On success the socket stays
// open, ready for the destination's traffic; on failure it is closed and set
// to INVALID_SOCKET.
bool Socks5(std::string strDest, int port, int& hSocket);

// Connects to pszDest ("host", "host:port" or "[host]:port"; portDefault when
// it has no port). A text that resolves (DNS only with fNameLookup and no name
// proxy set) connects through ConnectSocket and addr becomes the resolved
// service. Otherwise addr becomes 0.0.0.0:0 and, when a name proxy is set, the
// host text is handed to it through SOCKS 5.
bool ConnectSocketByName(CService& addr, int& hSocketRet, const char* pszDest, int portDefault,
                         int nTimeout = nConnectTimeout);

#endif // LUMORA_NETBASE_CONNECT_H
