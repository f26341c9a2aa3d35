// Outgoing messages and relay: the request schedule shared by all peers
// (mapAlreadyAskedFor), the relay store answering "getdata" for relayed
// transactions (mapRelay), the relay of an item to every peer, and
// SendMessages, which sends what a peer's queues hold; the announcement of a
// new best block.
//
// Locking: mapAlreadyAskedFor and the request schedules are used under
// cs_main. cs_mapRelay guards mapRelay and vRelayExpiration; RelayMessage
// releases it before taking cs_vNodes, and the "getdata" handler sends while
// holding it (cs_mapRelay, then a peer's cs_dsSend).
#ifndef LUMORA_NET_RELAY_H
#define LUMORA_NET_RELAY_H

#include "chain/chainstate.h"
#include "net/protocol.h"
#include "serialize/streams.h"
#include "util/sync.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <utility>
#include <vector>

class CNode;
class CTransaction;

// Seconds a relayed transaction stays answerable.
static constexpr int64_t RELAY_LIFETIME_SECONDS = 15 * 60;
// Microseconds between requests of one item from successive announcers.
static constexpr int64_t ASK_RETRY_MICROS = 2 * 60 * 1000000LL;
// Items mapAlreadyAskedFor remembers; the one with the oldest time goes first.
static constexpr size_t MAX_ALREADY_ASKED_FOR = MAX_INV_ITEMS;
// Idle seconds after which a keep-alive "ping" is sent.
static constexpr int64_t KEEPALIVE_IDLE_SECONDS = 30 * 60;
// Entries per "addr", "inv" and "getdata" sent.
static constexpr size_t SEND_BATCH_ITEMS = 1000;
// Seconds between re-announcements of our own address.
static constexpr int64_t REBROADCAST_SECONDS = 24 * 60 * 60;
// A peer announcing start height h is sent new best blocks only once the
// best height exceeds h minus this.
static constexpr int RELAY_START_HEIGHT_MARGIN = 2000;

// For each item, the time (microseconds) its request was last scheduled or
// sent. Bounded: past nMaxSize entries the one with the smallest time leaves.
class CAskedForMap
{
public:
    explicit CAskedForMap(size_t nMaxSizeIn) : nMaxSize(nMaxSizeIn) {}

    // The entry's time; 0 when absent.
    int64_t Get(const CInv& inv) const;
    void Set(const CInv& inv, int64_t nTime);
    void Erase(const CInv& inv);
    size_t size() const { return mapTime.size(); }
    size_t count(const CInv& inv) const { return mapTime.count(inv); }
    void clear();

private:
    size_t nMaxSize;
    std::map<CInv, std::multimap<int64_t, CInv>::iterator> mapTime;
    std::multimap<int64_t, CInv> mapByTime;
};

extern CAskedForMap mapAlreadyAskedFor GUARDED_BY(cs_main);

extern CCriticalSection cs_mapRelay;
// The serialized transaction of each relayed item, and (expiry second, item)
// pairs in relay order.
extern std::map<CInv, CDataStream> mapRelay GUARDED_BY(cs_mapRelay);
extern std::deque<std::pair<int64_t, CInv>> vRelayExpiration GUARDED_BY(cs_mapRelay);

// Keeps a copy of ss for "getdata" (an item already kept keeps its first
// stream; expired items leave first) and announces inv to every peer.
void RelayMessage(const CInv& inv, const CDataStream& ss);
// The same for the transaction's own wire form (version 60003).
void RelayMessage(const CInv& inv, const CTransaction& tx);
// PushInventory(inv) on every peer. Takes cs_vNodes.
void RelayInventory(const CInv& inv);
// The network's block relay (validation/blockaccept.h, SetBlockRelay, which
// StartNode calls): the new best block hash to every peer whose announced
// start height minus RELAY_START_HEIGHT_MARGIN (the blocks estimate when it
// announced none) lies below the best height. The caller holds cs_main;
// takes cs_vNodes.
void RelayNewBestBlock(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Sends what pnode's queues hold: a keep-alive ping, the daily announcement
// of our address (to every peer), with fSendTrickle the queued addresses,
// the inventory (transactions trickled) and the requests that are due.
// Nothing before the peer's "version"; nothing while cs_main is busy (the
// peer is served in a later pass). The caller (the message handler) holds
// pnode->cs_dsSend. Always true.
bool SendMessages(CNode* pnode, bool fSendTrickle);

// The wallets' rebroadcast (ResendWalletTransactionsOnWallets; each wallet
// keeps its own schedule), once a pass of the message handler, before it
// sends: nothing while cs_main is busy or before a peer of vPeers has sent
// its "version". The caller holds no lock of a peer: a rebroadcast takes
// the wallets' locks and relays (the relay store's and the peers' locks),
// which must never wait under a peer's cs_dsSend.
void ResendWalletTransactionsIfDue(const std::vector<CNode*>& vPeers);

// Test hook: forgets the relay store, mapAlreadyAskedFor and the salts and
// times SendMessages and AskFor keep.
void ResetRelayStateForTest();

#endif // LUMORA_NET_RELAY_H
