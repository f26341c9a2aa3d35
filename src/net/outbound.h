// Outbound connections: the outbound thread (either only the -connect
// destinations, or the outbound slots kept filled from the address manager
// and, while it stays empty, from the fixed seeds), the added-node thread
// (a connection to every -addnode destination), the one-shot destinations
// (-seednode, and the DNS seed behind a name proxy) and OpenNetworkConnection,
// through which both threads connect.
//
// Outbound slots are the semaphore semOutbound (min(-maxconnections, 8)
// slots, none for a value of 0 or less), created by StartNode: a peer opened
// with a slot holds it in grantOutboundSlot until the socket thread drops it.
//
// Locking: cs_vOneShots and cs_setservAddNodeAddresses are each taken alone;
// cs_vNodes is held only to collect groups or filter added-node entries,
// never across a connect.
#ifndef LUMORA_NET_OUTBOUND_H
#define LUMORA_NET_OUTBOUND_H

#include "net/protocol.h"
#include "netbase/netbase.h"
#include "util/sync.h"

#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

class CSemaphore;
class CSemaphoreGrant;

// The outbound slots; null until StartNode creates them with OutboundSlots().
extern CSemaphore* semOutbound;
// min(-maxconnections (default 125), MAX_OUTBOUND_PEERS), 0 for a value of 0
// or less.
int OutboundSlots();

// The addresses (port dropped) the -addnode entries resolved to.
extern CCriticalSection cs_setservAddNodeAddresses;
extern std::set<CNetAddr> setservAddNodeAddresses GUARDED_BY(cs_setservAddNodeAddresses);
// Whether addr (port ignored) is one of them.
bool IsAddedNodeAddress(const CNetAddr& addr);

// Queues a destination text ("host", "host:port") at the back of the
// one-shot queue.
void AddOneShot(const std::string& strDest);
// Connects to the front one-shot destination when an outbound slot is free
// (without waiting): a failed connection queues it again at the back; with
// no free slot it is dropped.
void ProcessOneShot();

// Connects to addrConnect, or with pszDest to that destination text, unless
// shutting down, unless (without pszDest) it is one of our addresses, a
// connected address, banned, or a peer's name, and unless (with pszDest) a
// peer has that exact name. On success the peer takes over the grant's slot
// (when a grant is given) and is marked as a network connection (and a
// one-shot with fOneShot); true. Counts TK_OPEN_CONNECTIONS down while it
// connects, whichever thread calls.
bool OpenNetworkConnection(const CAddress& addrConnect, CSemaphoreGrant* pgrantOutbound = nullptr,
                           const char* pszDest = nullptr, bool fOneShot = false);

// Draws the address manager skips before a pass of the outbound thread ends
// without a choice.
static constexpr int OUTBOUND_SELECT_MAX_DRAWS = 100;

// The outbound thread's choice for one pass: draws from addrman with the
// new-versus-tried bias 10 + 10 x min(nOutbound, 8) and
//   - ends without a choice on an invalid address, one in a group of
//     setConnectedGroups, or one of our own;
//   - draws again for a limited network, for one tried less than 600 s
//     before nNow (until the 30th draw), and for one off the default port
//     (until the 50th draw);
//   - ends without a choice after OUTBOUND_SELECT_MAX_DRAWS draws.
// The invalid default CAddress when nothing was chosen.
CAddress SelectOutboundAddress(const std::set<std::vector<unsigned char>>& setConnectedGroups, int nOutbound,
                               int64_t nNow);

// The fixed seeds as addresses on the default port, seen one to two weeks
// ago (drawn per address).
std::vector<CAddress> FixedSeedAddresses();

// Thread entries "dravel-opencon" (TK_OPEN_CONNECTIONS) and "lumora-opencon"
// (TK_ADDED_CONNECTIONS); the arguments are ignored. The functions with the
// suffix 2 are their loops; they return when fShutdown is set.
void ThreadOpenConnections(void* parg);
void ThreadOpenConnections2();
void ThreadOpenAddedConnections(void* parg);
void ThreadOpenAddedConnections2();

// Test hooks: the one-shot queue as it stands; forgets it and the added-node
// addresses.
std::deque<std::string> GetOneShotsForTest();
void ResetOutboundStateForTest();

#endif // LUMORA_NET_OUTBOUND_H
