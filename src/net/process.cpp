// ProcessMessage: the prologue every message passes (version gate, test
// drops), the table of commands and their handlers, the epilogue; the
// handshake, "ping", "reply" and "checkorder" handlers; AlreadyHave.
#include "net/messages.h"

#include "chain/blockindex.h"
#include "chain/locator.h"
#include "chain/status.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "crypto/key.h"
#include "net/addrman.h"
#include "net/localaddr.h"
#include "net/msg_handlers.h"
#include "net/peer.h"
#include "netbase/timedata.h"
#include "primitives/script.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/version.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace {

// Handshakes on which the first "getblocks" was sent.
int nAskedForBlocks GUARDED_BY(cs_main) = 0;
// The key handed to each peer address by "checkorder"; never shrinks.
std::map<CService, CPubKey> mapReuseKey GUARDED_BY(cs_main);
// Empty until SetCheckOrderKeySource installs a source. While it is empty, ProcessCheckOrder can
// still answer addresses already in mapReuseKey but gives every new one status 2.
KeySource fnCheckOrderKeySource GUARDED_BY(cs_main);

// The order of "checkorder": a wallet transaction record, read to consume
// it and otherwise not examined. Its layout is the wallet's ("tx" records
// of the wallet file): the transaction with its Merkle branch, the carried
// previous transactions, the text values, the order form, the received-time
// flag and time, the sent-by-me and the any-spent bytes.
struct COrderRecord {
    CMerkleTx tx;
    std::vector<CMerkleTx> vPrevTxs;
    std::map<std::string, std::string> mapValues;
    std::vector<std::pair<std::string, std::string>> vOrderForm;
    uint32_t fTimeReceivedIsTxTime = 0;
    uint32_t nTimeReceived = 0;
    uint8_t fFromMe = 0;
    uint8_t fSpent = 0;

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        // The order of these reads is the layout of the record on the wire. Moving one would make
        // every later field parse from the wrong bytes.
        READWRITE(tx);
        READWRITE(vPrevTxs);
        READWRITE(mapValues);
        READWRITE(vOrderForm);
        READWRITE(fTimeReceivedIsTxTime);
        READWRITE(nTimeReceived);
        READWRITE(fFromMe);
        READWRITE(fSpent);
    }
    IMPLEMENT_SERIALIZE_METHODS
};

HandlerEnd ProcessVerack(CNode* pfrom, CDataStream&)
{
    // The receive stream changes version only here, so everything up to and including "verack" is
    // read at the starting version. The lower of the two versions wins: a peer stored as 300 keeps
    // being read at 300, with untimed addresses.
    pfrom->dsRecv.SetVersion(std::min<int>(pfrom->nPeerVersion, PROTOCOL_VERSION));
    return HandlerEnd::kDone;
}

HandlerEnd ProcessPing(CNode* pfrom, CDataStream& vRecv)
{
    // The comparison is strict: a peer at exactly 60000 gets no "pong" and its payload is not
    // read, while one at 60001 has its nonce echoed.
    if (pfrom->nPeerVersion > NONCE_PING_VERSION) {
        uint64_t nNonce = 0;
        vRecv >> nNonce;
        pfrom->PushMessage("pong", nNonce);
    }
    return HandlerEnd::kDone;
}

HandlerEnd ProcessReply(CNode* pfrom, CDataStream& vRecv)
{
    uint256 hashReply;
    vRecv >> hashReply;
    // The handler is copied and erased under cs_replyHandlers but called after the lock is
    // released, so it runs without that lock and at most once per entry. A hash with no entry
    // leaves the tracker null and the reply is ignored. The handler receives the stream positioned
    // just after the hash.
    CRequestTracker tracker;
    {
        LOCK(pfrom->cs_replyHandlers);
        const auto it = pfrom->mapReplyHandlers.find(hashReply);
        if (it != pfrom->mapReplyHandlers.end()) {
            tracker = it->second;
            pfrom->mapReplyHandlers.erase(it);
        }
    }
    if (!tracker.IsNull())
        tracker.fn(tracker.param1, vRecv);
    return HandlerEnd::kDone;
}

} // namespace

HandlerEnd ProcessVersion(CNode* pfrom, CDataStream& vRecv)
{
    int32_t nVersion = 0;
    vRecv >> nVersion;
    // Stored before the rest is parsed, because a nonzero value is what makes ProcessMessage
    // refuse a second "version" and admit the other commands.
    pfrom->nPeerVersion = nVersion;
    uint64_t nServices = 0;
    vRecv >> nServices;
    pfrom->nPeerServices = nServices;
    int64_t nTime = 0;
    CAddress addrMe;
    vRecv >> nTime >> addrMe;

    if (nVersion < MIN_PEER_VERSION) {
        OutputDebugStringF("partner %s using obsolete version %i; disconnecting\n", pfrom->addrPeer.ToString().c_str(),
                           nVersion);
        pfrom->fDisconnectRequested = true;
        return HandlerEnd::kRefused;
    }
    // Only the stored version is mapped, after the minimum check. From here on such a peer counts
    // as 300, below ADDR_TIME_VERSION, so the tests and stream versions below must use
    // nPeerVersion and not the local nVersion.
    if (nVersion == 10300)
        pfrom->nPeerVersion = 300;

    CAddress addrFrom;
    // The trailing fields are optional and keep these defaults when the payload ends early. A
    // nonce of 1 means none was sent, which is why the self-connection test below requires more
    // than 1.
    uint64_t nNonce = 1;
    if (!vRecv.empty())
        vRecv >> addrFrom >> nNonce;
    std::string strSubVer;
    if (!vRecv.empty())
        vRecv >> strSubVer;
    int32_t nStartingHeight = -1;
    if (!vRecv.empty())
        vRecv >> nStartingHeight;
    {
        LOCK(cs_vNodes);
        pfrom->strPeerSubVersion = strSubVer;
    }
    pfrom->nPeerStartHeight = nStartingHeight;

    if (pfrom->fInboundConn && addrMe.IsRoutable()) {
        {
            LOCK(pfrom->cs_addrQueue);
            pfrom->addrLocalSeen = addrMe;
        }
        SeenLocal(addrMe);
    }

    // Our own nonce coming back means that both ends are this node. kStopped still makes
    // ProcessMessage return true, but without the address refresh that kDone would bring.
    if (nNonce > 1 && nNonce == nLocalHostNonce) {
        OutputDebugStringF("connected to self at %s, disconnecting\n", pfrom->addrPeer.ToString().c_str());
        pfrom->fDisconnectRequested = true;
        return HandlerEnd::kStopped;
    }

    // An inbound peer gets our "version" only now, after the obsolete-version and self-connection
    // checks, and ahead of the "verack" below.
    if (pfrom->fInboundConn)
        pfrom->PushVersion();
    pfrom->fClientPeer = !(nServices & SERVICE_FULL_NODE);
    AddTimeData(pfrom->addrPeer, nTime);

    // "verack" has to be queued before the send stream changes version. The peer switches its
    // reading side when it handles "verack", so that message must still be in the starting version
    // and everything after it in the negotiated one.
    pfrom->PushMessage("verack");
    {
        LOCK(pfrom->cs_dsSend);
        pfrom->dsSend.SetVersion(std::min<int>(pfrom->nPeerVersion, PROTOCOL_VERSION));
    }

    if (!pfrom->fInboundConn) {
        if (!fNoListen && !IsInitialBlockDownload()) {
            const CAddress addr = GetLocalAddress(&pfrom->addrPeer);
            if (addr.IsRoutable())
                pfrom->PushAddress(addr);
        }
        // Any one condition is enough. A peer at 300 is asked while addrman holds 999 addresses
        // but not at 1000, unless the connection is one-shot.
        if (pfrom->fOneShotConn || pfrom->nPeerVersion >= ADDR_TIME_VERSION || addrman.size() < 1000) {
            pfrom->PushMessage("getaddr");
            pfrom->fAwaitingAddr = true;
        }
        addrman.Good(pfrom->addrPeer, GetAdjustedTime());
    } else if (static_cast<const CNetAddr&>(addrFrom) == static_cast<const CNetAddr&>(pfrom->addrPeer)) {
        // The match is made on CNetAddr, so ports are ignored: the source port of an inbound
        // connection normally differs from the port the peer listens on. The address added is the
        // one the peer stated, with its port.
        addrman.Add(addrFrom, addrFrom);
        addrman.Good(addrFrom, GetAdjustedTime());
    }

    size_t nNodes;
    {
        LOCK(cs_vNodes);
        nNodes = vNodes.size();
    }
    const int nPeerVersion = pfrom->nPeerVersion;
    // Full nodes on lasting connections are asked until nAskedForBlocks reaches
    // INITIAL_GETBLOCKS_PEERS. After that a peer is asked only when vNodes holds at most one
    // entry, so a node left with a single connection still requests blocks. Versions 60000 and
    // 60001 are skipped in either case.
    if (!pfrom->fClientPeer && !pfrom->fOneShotConn && nPeerVersion != 60000 && nPeerVersion != 60001 &&
        (nAskedForBlocks < INITIAL_GETBLOCKS_PEERS || nNodes <= 1)) {
        nAskedForBlocks++;
        pfrom->PushGetBlocks(pindexBest, uint256(0));
    }

    // Set only at the end, so a refused peer, a self connection or a payload that fails to parse
    // never counts as a finished handshake.
    pfrom->fHandshakeDone = true;
    OutputDebugStringF("receive version message: version %d, blocks=%d, us=%s, them=%s, peer=%s\n", nPeerVersion,
                       nStartingHeight, addrMe.ToString().c_str(), addrFrom.ToString().c_str(),
                       pfrom->addrPeer.ToString().c_str());
    cPeerBlockCounts.input(nStartingHeight);
    return HandlerEnd::kDone;
}

HandlerEnd ProcessCheckOrder(CNode* pfrom, CDataStream& vRecv)
{
    uint256 hashReply;
    vRecv >> hashReply;
    // Refused before the order is parsed, so with the option off only the reply hash is read from
    // the payload.
    if (!GetBoolArg("-allowreceivebyip")) {
        pfrom->PushMessage("reply", hashReply, static_cast<int32_t>(2), std::string(""));
        return HandlerEnd::kDone;
    }

    COrderRecord order;
    vRecv >> order;

    const CService addrPeer = pfrom->addrPeer;
    // A repeated order from the same address gets the key it was given before, even when the map
    // is full or the source has since been emptied.
    auto it = mapReuseKey.find(addrPeer);
    if (it == mapReuseKey.end()) {
        CPubKey key;
        // The tests run left to right: a full map stops before a key is drawn, and the source is
        // checked for being set before it is called. Nothing is stored unless the key is valid.
        if (mapReuseKey.size() >= MAX_REUSE_KEYS || !fnCheckOrderKeySource || !fnCheckOrderKeySource(key) ||
            !key.IsValid()) {
            pfrom->PushMessage("reply", hashReply, static_cast<int32_t>(2), std::string(""));
            return HandlerEnd::kDone;
        }
        it = mapReuseKey.emplace(addrPeer, key).first;
    }
    CScript scriptPubKey;
    scriptPubKey << it->second << OP_CHECKSIG;
    pfrom->PushMessage("reply", hashReply, static_cast<int32_t>(0), scriptPubKey);
    return HandlerEnd::kDone;
}

namespace {

struct CMessageCommand {
    const char* pszCommand;
    MessageHandler fn;
    // A network connection's address is refreshed in the address manager
    // when the handler ran to its end (HandlerEnd::kDone).
    bool fRefreshesAddress;
};

// Any command not listed ("pong", "headers" among them) is ignored.
const CMessageCommand vMessageCommands[] = {
    // command      handler                 refreshes address
    {"version",     &ProcessVersion,        true},
    {"verack",      &ProcessVerack,         false},
    {"addr",        &ProcessAddr,           true},
    {"inv",         &ProcessInv,            true},
    {"getdata",     &ProcessGetDataMessage, true},
    {"getblocks",   &ProcessGetBlocks,      false},
    {"getheaders",  &ProcessGetHeaders,     false},
    {"tx",          &ProcessTx,             false},
    {"block",       &ProcessBlockMessage,   false},
    {"getaddr",     &ProcessGetAddr,        false},
    {"checkorder",  &ProcessCheckOrder,     false},
    {"reply",       &ProcessReply,          false},
    {"ping",        &ProcessPing,           true},
};

// Exact, case-sensitive match by linear search. The pointer returned refers to the static table
// and stays valid; null means the command is not listed.
const CMessageCommand* FindMessageCommand(const std::string& strCommand)
{
    for (const CMessageCommand& command : vMessageCommands)
        if (strCommand == command.pszCommand)
            return &command;
    return nullptr;
}

} // namespace

bool AlreadyHave(CTxDB& txdb, const CInv& inv)
{
    switch (inv.nInvType) {
    case INV_TX:
        // The in-memory lookups come first, so the transaction database is read only when both
        // miss. Orphans count as held although they are not yet connected.
        return mempool.exists(inv.hashItem) || mapOrphanTransactions.count(inv.hashItem) ||
               txdb.ContainsTx(inv.hashItem);
    case INV_BLOCK:
        return mapBlockIndex.count(inv.hashItem) || mapOrphanBlocks.count(inv.hashItem);
    default:
        // An unknown type is reported as held, so a caller that requests what is missing does not
        // ask for it.
        return true;
    }
}

// Returns false only when the version gate fails or a handler returns kRefused; dropped and
// unlisted messages return true. Exceptions from parsing pass through to the caller. No lock on
// cs_main is taken here, yet handlers use state guarded by it, so the caller must already hold it.
bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
{
    RandAddSeedPerfmon();
    if (fDebug)
        OutputDebugStringF("received: %s (%d bytes)\n", strCommand.c_str(), static_cast<int>(vRecv.size()));
    if (DropMessageForTest()) {
        OutputDebugStringF("dropmessagestest DROPPING RECV MESSAGE\n");
        return true;
    }

    const bool fVersion = strCommand == "version";
    // Refuses when both sides are equal. "ping" before the handshake gives false == false and a
    // second "version" gives true == true; a first "version" gives true == false and passes.
    if (fVersion == (pfrom->nPeerVersion != 0)) {
        pfrom->Misbehaving(1);
        return false;
    }

    const CMessageCommand* pcommand = FindMessageCommand(strCommand);
    if (pcommand == nullptr)
        return true;
    const HandlerEnd end = pcommand->fn(pfrom, vRecv);
    if (end == HandlerEnd::kRefused)
        return false;
    if (end == HandlerEnd::kDone && pfrom->fNetworkConn && pcommand->fRefreshesAddress)
        AddressCurrentlyConnected(pfrom->addrPeer);
    return true;
}

void SetCheckOrderKeySource(KeySource fnSource)
{
    // Replacing the source affects new addresses only; keys already in mapReuseKey remain in use.
    LOCK(cs_main);
    fnCheckOrderKeySource = std::move(fnSource);
}

void ResetMessageStateForTest()
{
    {
        // The inner scope releases cs_main before the address relay state is reset. The installed
        // key source is left in place.
        LOCK(cs_main);
        nAskedForBlocks = 0;
        mapReuseKey.clear();
    }
    ResetAddrRelayForTest();
}
