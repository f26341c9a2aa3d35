// Incoming messages: ProcessMessages splits a peer's receive stream into
// checked messages (the layout is net/protocol.h) and hands each to
// ProcessMessage, the node's reaction to every command: the version
// handshake, address gossip, inventory and requests, the download of blocks
// and transactions, pings and the payment-key exchange.
//
// Misbehaviour charged to the sender (CNode::Misbehaving): 1 for a second
// "version" or any other command before "version"; 20 for an "addr" of more
// than MAX_ADDR_ITEMS entries or an "inv"/"getdata" of more than
// MAX_INV_ITEMS; a refused transaction's or block's own score. Framing
// faults cost nothing: the stream is resynchronised at the next magic.
//
// Locking: ProcessMessages runs on the message handler thread with the
// peer's cs_dsRecv held and takes cs_main around each ProcessMessage call.
//
// Implemented by receive.cpp (ProcessMessages, ProcessGetData), process.cpp
// (ProcessMessage with its table of commands, AlreadyHave) and the command
// handlers of net/msg_handlers.h.
#ifndef LUMORA_NET_MESSAGES_H
#define LUMORA_NET_MESSAGES_H

#include "chain/chainstate.h"
#include "net/protocol.h"
#include "serialize/streams.h"

#include <cstddef>
#include <functional>
#include <string>

class CNode;
class CPubKey;
class CTxDB;

// Handshakes on which the first "getblocks" goes to one peer only.
static constexpr int INITIAL_GETBLOCKS_PEERS = 1;
// Items announced in answer to one "getblocks"; headers in one "headers".
static constexpr int GETBLOCKS_ANNOUNCE_LIMIT = 500;
static constexpr int GETHEADERS_LIMIT = 2000;
// Addresses seen longer ago than this are not relayed, and a time further
// in the future is not believed.
static constexpr int64_t ADDR_FRESH_SECONDS = 10 * 60;
// Replacement seen time for an unknown or future one: now minus 5 days.
static constexpr int64_t ADDR_UNKNOWN_TIME_AGE = 5 * 24 * 60 * 60;
// The time penalty of gossiped addresses in the address manager.
static constexpr int64_t ADDR_GOSSIP_PENALTY = 2 * 60 * 60;
// Most "addr" entries for which each address is relayed.
static constexpr size_t ADDR_RELAY_MAX_ENTRIES = 10;
// Most peer addresses "checkorder" hands a key to.
static constexpr size_t MAX_REUSE_KEYS = 1000;

// Whether an announced item is known: a transaction in the pool, among the
// orphans or in the block index database; a block indexed or parked as an
// orphan; any item of an unknown type. Takes the pool's lock.
bool AlreadyHave(CTxDB& txdb, const CInv& inv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Handles one message from pfrom. False when it was refused (the caller logs
// it). Stream failures of a short or oversized payload propagate.
bool ProcessMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vRecv)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Answers the peer's pending "getdata" items in order while its send
// stream is below SendBufferLimit(). True when none is left pending.
bool ProcessGetData(CNode* pfrom) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Processes the complete messages in pfrom->dsRecv (pending "getdata" items
// first) while the send stream is below SendBufferLimit(); the caller holds
// pfrom->cs_dsRecv. Bytes before the next magic are skipped, an invalid
// header or a wrong checksum is skipped, an unfinished message waits for more
// bytes; exceptions of a handler are logged. Always true.
bool ProcessMessages(CNode* pfrom);

// Where "checkorder" takes the key it hands to a peer: the main wallet's key
// pool, set by start-up once the wallet is loaded (none: status 2). The
// source answers false when it has no key to give.
using KeySource = std::function<bool(CPubKey& key)>;
void SetCheckOrderKeySource(KeySource fnSource);

// Test hook: forgets the handed-out keys, the handshakes counted for the
// first "getblocks" and the address relay salt.
void ResetMessageStateForTest();

#endif // LUMORA_NET_MESSAGES_H
