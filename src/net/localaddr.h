// Our own addresses: the table of addresses under which peers may reach this
// node, each with a score (how much weight it carries) and the port to
// advertise, the choice of the one to tell each peer, and the per-network
// reachable and limited flags (-onlynet).
//
// Locking: cs_mapLocalHost (file-static) guards the table and the flags; it
// is taken after cs_vNodes (AdvertizeLocal asks GetLocal while it holds
// cs_vNodes) and never held while AdvertizeLocal runs.
#ifndef LUMORA_NET_LOCALADDR_H
#define LUMORA_NET_LOCALADDR_H

#include "net/protocol.h"
#include "netbase/netbase.h"

#include <atomic>
#include <cstdint>

// Scores of the sources of a local address.
enum
{
    LOCAL_SCORE_INTERFACE = 1, // an up, non-loopback IPv4 interface
    LOCAL_SCORE_BIND = 2,      // a routable address a listening socket is bound to
    LOCAL_SCORE_UPNP = 3,      // the UPnP gateway's external address
    LOCAL_SCORE_IRC = 4,       // learned through IRC seeding
    LOCAL_SCORE_HTTP = 5,      // reported by an external HTTP service
    LOCAL_SCORE_MANUAL = 6,    // -externalip
};

struct LocalServiceInfo {
    int nLocalScore;
    int nLocalPort;
};

// Discover and advertise our own addresses (-discover, default on).
extern std::atomic<bool> fDiscover;

// 17020, or 27020 on the test network.
unsigned short GetDefaultPeerPort();
// -port (default GetDefaultPeerPort) cut to 16 bits.
unsigned short GetListenPort();

// 0.0.0.0 port 0.
CService AnyIPv4Service();

// Adds a routable address or raises its score (to score + 1 when already
// known with at most that score; the port follows), marks its network
// reachable and re-advertises. False for an unroutable address, a limited
// network, or (with fDiscover off) a score below LOCAL_SCORE_MANUAL.
bool AddLocal(const CService& addr, int nScore);
// AddLocal of the address at GetListenPort().
bool AddLocal(const CNetAddr& addr, int nScore);
// The best local address for a peer at *paddrPeer (null: unknown): the most
// reachable from it, then the highest score, then the first by its 16 bytes.
// False with fNoListen or an empty table.
bool GetLocal(CService& addr, const CNetAddr* paddrPeer = nullptr);
// GetLocal's address with nLocalServices and the adjusted time, or 0.0.0.0
// port 0 with services 0.
CAddress GetLocalAddress(const CNetAddr* paddrPeer = nullptr);
// A peer reported our address: when it is in the table (port ignored) its
// score grows by 1, then AdvertizeLocal; false otherwise.
bool SeenLocal(const CService& addr);
// Whether the address (port ignored) is one of ours.
bool IsLocal(const CService& addr);
// Queues GetLocalAddress for every handshaken peer whose addrLocalSeen it
// differs from, when routable, and remembers it there. Takes cs_vNodes.
void AdvertizeLocal();

// Setting NET_IP6 reachable also makes NET_IP4 reachable.
void SetReachable(enum Network net, bool fFlag = true);
// Ignored for NET_UNROUTED.
void SetLimited(enum Network net, bool fLimited = true);
bool IsLimited(enum Network net);
bool IsLimited(const CNetAddr& addr);
// The address's network is reachable and not limited.
bool IsReachable(const CNetAddr& addr);
// CAddrMan::Connected on addrman with the adjusted time.
void AddressCurrentlyConnected(const CService& addr);

// Test hook: an empty table and every flag false.
void ClearLocalAddressesForTest();
// Test hook: the entry of addr (port ignored); false when absent.
bool GetLocalInfoForTest(const CNetAddr& addr, LocalServiceInfo& info);

#endif // LUMORA_NET_LOCALADDR_H
