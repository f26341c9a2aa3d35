// The relay queues of a peer, the request schedule, the relay store and the
// relay of items to every peer.
#include "net/relay.h"

#include "chain/checkpoints.h"
#include "chain/status.h"
#include "chain/txdb.h"
#include "chain/wallet_hooks.h"
#include "crypto/hash.h"
#include "net/localaddr.h"
#include "net/messages.h"
#include "net/peer.h"
#include "primitives/transaction.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/time.h"
#include "util/version.h"

#include <algorithm>
#include <optional>
#include <vector>

CAskedForMap mapAlreadyAskedFor(MAX_ALREADY_ASKED_FOR);

CCriticalSection cs_mapRelay;
std::map<CInv, CDataStream> mapRelay;
std::deque<std::pair<int64_t, CInv>> vRelayExpiration;

namespace {

// The last request time AskFor handed out (microseconds).
int64_t nLastAskTime GUARDED_BY(cs_main) = 0;
// The salt of the transaction trickle, drawn on first use.
uint256 hashTrickleSalt GUARDED_BY(cs_main);
// When our own address was last announced to every peer (seconds).
int64_t nLastRebroadcast GUARDED_BY(cs_main) = 0;

// Pushes vItems as messages of at most SEND_BATCH_ITEMS entries each.
template <typename T>
void PushInBatches(CNode* pto, const char* pszCommand, const std::vector<T>& vItems)
{
    for (size_t i = 0; i < vItems.size(); i += SEND_BATCH_ITEMS) {
        const size_t nEnd = std::min(vItems.size(), i + SEND_BATCH_ITEMS);
        pto->PushMessage(pszCommand, std::vector<T>(vItems.begin() + i, vItems.begin() + nEnd));
    }
}

// Whether a transaction announcement to a peer that is not the trickle peer
// of this pass waits: three in four by a salted hash, and the wallets' own.
bool TrickleWaits(const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (hashTrickleSalt == 0)
        hashTrickleSalt = GetRandHash();
    uint256 hashRand = inv.hashItem ^ hashTrickleSalt;
    hashRand = Hash(hashRand.begin(), hashRand.end());
    if ((hashRand.begin()[0] & 3) != 0)
        return true;
    return IsSentByMeOnWallets(inv.hashItem);
}

// Once a day (outside the initial download): every peer may hear every
// address again and is told our own.
void RebroadcastOwnAddress() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (IsInitialBlockDownload() || GetTime() - nLastRebroadcast <= REBROADCAST_SECONDS)
        return;
    {
        LOCK(cs_vNodes);
        for (CNode* pnode : vNodes) {
            if (nLastRebroadcast != 0) {
                LOCK(pnode->cs_addrQueue);
                pnode->setAddrSeen.clear();
            }
            if (!fNoListen) {
                const CAddress addr = GetLocalAddress(&pnode->addrPeer);
                if (addr.IsRoutable())
                    pnode->PushAddress(addr);
            }
        }
    }
    nLastRebroadcast = GetTime();
}

void SendAddresses(CNode* pto)
{
    std::vector<CAddress> vAddrSend;
    {
        LOCK(pto->cs_addrQueue);
        vAddrSend.reserve(pto->vAddrQueue.size());
        for (const CAddress& addr : pto->vAddrQueue)
            if (pto->setAddrSeen.insert(addr).second)
                vAddrSend.push_back(addr);
        pto->vAddrQueue.clear();
    }
    PushInBatches(pto, "addr", vAddrSend);
}

void SendInventory(CNode* pto, bool fSendTrickle) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    std::vector<CInv> vInvSend;
    {
        LOCK(pto->cs_invQueue);
        std::vector<CInv> vInvWait;
        for (const CInv& inv : pto->vInvQueue) {
            if (pto->setInvSeen.count(inv))
                continue;
            if (inv.nInvType == INV_TX && !fSendTrickle && TrickleWaits(inv)) {
                vInvWait.push_back(inv);
                continue;
            }
            if (pto->setInvSeen.insert(inv).second)
                vInvSend.push_back(inv);
        }
        pto->vInvQueue = std::move(vInvWait);
    }
    PushInBatches(pto, "inv", vInvSend);
}

void SendDueRequests(CNode* pto) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    const int64_t nNow = GetTime() * 1000000;
    std::vector<CInv> vGetData;
    std::optional<CTxDB> txdb;
    while (!pto->mapAskSchedule.empty() && pto->mapAskSchedule.begin()->first <= nNow) {
        const CInv inv = pto->mapAskSchedule.begin()->second;
        if (!txdb)
            txdb.emplace("r");
        if (!AlreadyHave(*txdb, inv)) {
            if (fDebugNet)
                OutputDebugStringF("sending getdata: %s\n", inv.ToString().c_str());
            vGetData.push_back(inv);
            mapAlreadyAskedFor.Set(inv, nNow);
        }
        pto->mapAskSchedule.erase(pto->mapAskSchedule.begin());
        pto->setAskScheduled.erase(inv);
    }
    PushInBatches(pto, "getdata", vGetData);
}

} // namespace

//
// CAskedForMap
//

int64_t CAskedForMap::Get(const CInv& inv) const
{
    const auto it = mapTime.find(inv);
    return it == mapTime.end() ? 0 : it->second->first;
}

void CAskedForMap::Set(const CInv& inv, int64_t nTime)
{
    auto it = mapTime.find(inv);
    if (it != mapTime.end()) {
        mapByTime.erase(it->second);
        it->second = mapByTime.emplace(nTime, inv);
        return;
    }
    if (nMaxSize != 0 && mapTime.size() >= nMaxSize) {
        auto itOldest = mapByTime.begin();
        mapTime.erase(itOldest->second);
        mapByTime.erase(itOldest);
    }
    mapTime.emplace(inv, mapByTime.emplace(nTime, inv));
}

void CAskedForMap::Erase(const CInv& inv)
{
    auto it = mapTime.find(inv);
    if (it == mapTime.end())
        return;
    mapByTime.erase(it->second);
    mapTime.erase(it);
}

void CAskedForMap::clear()
{
    mapTime.clear();
    mapByTime.clear();
}

//
// A peer's queues
//

void CNode::PushAddress(const CAddress& addr)
{
    if (!addr.IsValid())
        return;
    LOCK(cs_addrQueue);
    if (setAddrSeen.count(addr))
        return;
    // A full queue gives up a random entry, so newer addresses still go out.
    if (vAddrQueue.size() >= MAX_ADDR_QUEUE)
        vAddrQueue[GetRand(vAddrQueue.size())] = addr;
    else
        vAddrQueue.push_back(addr);
}

void CNode::AddAddressKnown(const CAddress& addr)
{
    LOCK(cs_addrQueue);
    setAddrSeen.insert(addr);
}

void CNode::PushInventory(const CInv& inv)
{
    LOCK(cs_invQueue);
    if (setInvSeen.count(inv) || vInvQueue.size() >= MAX_INV_QUEUE)
        return;
    vInvQueue.push_back(inv);
}

void CNode::AddInventoryKnown(const CInv& inv)
{
    LOCK(cs_invQueue);
    setInvSeen.insert(inv);
}

void CNode::AskFor(const CInv& inv)
{
    if (setAskScheduled.count(inv) || mapAskSchedule.size() >= MAX_ASK_SCHEDULE)
        return;
    int64_t nRequestTime = mapAlreadyAskedFor.Get(inv);
    if (fDebugNet)
        OutputDebugStringF("askfor %s   %lld\n", inv.ToString().c_str(), static_cast<long long>(nRequestTime));

    // Strictly increasing across all peers and items; a new item is asked
    // for at once (one second in the past).
    int64_t nNow = (GetTime() - 1) * 1000000;
    nNow = std::max(nNow, nLastAskTime + 1);
    nLastAskTime = nNow;

    // Each further announcer is asked two minutes after the previous one.
    nRequestTime = std::max(nRequestTime + ASK_RETRY_MICROS, nNow);
    mapAlreadyAskedFor.Set(inv, nRequestTime);
    mapAskSchedule.emplace(nRequestTime, inv);
    setAskScheduled.insert(inv);
}

//
// Relay to every peer
//

void RelayMessage(const CInv& inv, const CDataStream& ss)
{
    {
        LOCK(cs_mapRelay);
        const int64_t nNow = GetTime();
        while (!vRelayExpiration.empty() && vRelayExpiration.front().first < nNow) {
            mapRelay.erase(vRelayExpiration.front().second);
            vRelayExpiration.pop_front();
        }
        mapRelay.emplace(inv, ss);
        vRelayExpiration.emplace_back(nNow + RELAY_LIFETIME_SECONDS, inv);
    }
    RelayInventory(inv);
}

void RelayMessage(const CInv& inv, const CTransaction& tx)
{
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss.reserve(10000);
    ss << tx;
    RelayMessage(inv, ss);
}

void RelayInventory(const CInv& inv)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes)
        pnode->PushInventory(inv);
}

void RelayNewBestBlock(const uint256& hash)
{
    const int64_t nEstimate = Checkpoints::GetTotalBlocksEstimate();
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        // A start height is the peer's word: kept in 64 bits, any value works.
        const int64_t nStart = pnode->nPeerStartHeight;
        const int64_t nLimit = nStart == -1 ? nEstimate : nStart - RELAY_START_HEIGHT_MARGIN;
        if (nBestHeight > nLimit)
            pnode->PushInventory(CInv(INV_BLOCK, hash));
    }
}

bool SendMessages(CNode* pto, bool fSendTrickle)
{
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain)
        return true;
    if (pto->nPeerVersion == 0)
        return true;

    {
        LOCK(pto->cs_dsSend);
        if (pto->nLastSendTime != 0 && GetTime() - pto->nLastSendTime > KEEPALIVE_IDLE_SECONDS &&
            pto->dsSend.empty()) {
            if (pto->nPeerVersion > NONCE_PING_VERSION)
                pto->PushMessage("ping", static_cast<uint64_t>(0));
            else
                pto->PushMessage("ping");
        }
    }

    RebroadcastOwnAddress();
    if (fSendTrickle)
        SendAddresses(pto);
    SendInventory(pto, fSendTrickle);
    SendDueRequests(pto);
    return true;
}

void ResendWalletTransactionsIfDue(const std::vector<CNode*>& vPeers)
{
    TRY_LOCK(cs_main, lockMain);
    if (!lockMain)
        return;
    for (const CNode* pnode : vPeers) {
        if (pnode->nPeerVersion != 0) {
            ResendWalletTransactionsOnWallets();
            return;
        }
    }
}

void ResetRelayStateForTest()
{
    {
        LOCK(cs_mapRelay);
        mapRelay.clear();
        vRelayExpiration.clear();
    }
    LOCK(cs_main);
    mapAlreadyAskedFor.clear();
    nLastAskTime = 0;
    hashTrickleSalt = 0;
    nLastRebroadcast = 0;
}
