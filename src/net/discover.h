// Address discovery without other peers: our public address as external
// HTTP services see it, a UPnP port mapping (which also reports the
// gateway's external address), and peer addresses from the DNS seeds. Each
// runs on a thread of its own started by StartNode; what it learns goes to
// the local address table (net/localaddr.h) or the address manager.
//
// The services, the seeds and the IRC server are in net/seeds.h.
// Implemented by discover.cpp (the external address), upnp.cpp and
// dnsseed.cpp.
#ifndef LUMORA_NET_DISCOVER_H
#define LUMORA_NET_DISCOVER_H

#include "netbase/netbase.h"

#include <atomic>
#include <functional>
#include <string>

// Keep a UPnP mapping of the listening port (-upnp; the desktop options
// change it while the UPnP thread polls it).
extern std::atomic<bool> fUseUPnP;

// Seconds a read of the HTTP and IRC sockets waits before it looks at
// fShutdown again.
static constexpr int DISCOVERY_RECV_TIMEOUT_SECONDS = 1;

// Gives a blocking socket the discovery receive time-out, so that RecvLine
// sees fShutdown within about a second.
void SetDiscoveryRecvTimeout(int hSocket);

// Reads one line from a blocking socket: LF is skipped, CR ends the line, and
// 9000 bytes without a line end are returned as a line (the next call goes
// on with the following bytes). When the connection closes or fails, a line
// begun is returned; with nothing read it logs "socket closed" or "recv
// failed: %d" and returns false. False at once when fShutdown is set while
// nothing arrives.
bool RecvLine(int hSocket, std::string& strLine);

// Asks addrConnect with the HTTP request strRequest and reads the address
// from the body: the first line, or with pszKeyword the text after it on
// the first line holding it; cut before any "<" and trimmed. True with a
// routable address in ipRet.
bool GetMyExternalIP2(const CService& addrConnect, const char* pszGet, const char* pszKeyword, CNetAddr& ipRet);
// Asks each external-address service at its fixed address, then each at the
// address its host name resolves to, until one answers. False when none
// does or none is known ("GetMyExternalIP() : no external-address service
// known").
bool GetMyExternalIP(CNetAddr& ipRet);
// The request GetMyExternalIP sends for a path and host name.
std::string ExternalIPRequest(const std::string& strPath, const std::string& strHostName);

// Thread body "dravel-ext-ip" (counted as TK_EXTERNAL_IP for its whole run):
// GetMyExternalIP, then "GetMyExternalIP() returned %s" and AddLocal with
// LOCAL_SCORE_HTTP on success. The argument is ignored.
void ThreadGetMyExternalIP(void* parg);

// Starts the UPnP thread when fUseUPnP is set and none exists.
void MapPort();
// Thread entry "dravel-UPnP" (TK_UPNP) and its body: maps -port on the
// gateway, maps it again about every 20 minutes and removes the mapping once
// fUseUPnP is cleared or at shutdown. The gateway discovery (seconds on a
// network without one) is not counted: a stop never waits for it, and a
// thread whose discovery returns after a stop ends without mapping.
void ThreadMapPort(void* parg);
void ThreadMapPort2();
// Test seam: fn runs in place of the gateway discovery, which then finds no
// gateway; null restores the discovery.
void SetUPnPDiscoverForTest(std::function<void()> fn);

// Thread entry "dravel-dnsseed" (TK_DNS_SEED) and its body: on the main
// network the addresses the seed hosts resolve to (default port, seen 3 to 7
// days ago) go to the address manager, or each seed becomes a one-shot
// destination behind a name proxy; logs "%d addresses found from DNS seeds".
void ThreadDNSAddressSeed(void* parg);
void ThreadDNSAddressSeed2();

#endif // LUMORA_NET_DISCOVER_H
