// The command handlers behind ProcessMessage (net/messages.h), one per
// command, shared by the files that implement them (process.cpp, which
// holds the table of commands, msg_addr.cpp, msg_inv.cpp and msg_data.cpp).
// Not for other callers.
#ifndef LUMORA_NET_MSG_HANDLERS_H
#define LUMORA_NET_MSG_HANDLERS_H

#include "chain/chainstate.h"
#include "serialize/streams.h"

class CNode;

// How a handler ended. Only kDone lets ProcessMessage refresh a network
// connection's address in the address manager.
enum class HandlerEnd
{
    kRefused,   // the message was refused: ProcessMessage returns false
    kStopped,   // handled, but left early: true, nothing more
    kDone,      // handled to its end: true
};

// Every handler has this form: the sender and the message's payload.
using MessageHandler = HandlerEnd (*)(CNode* pfrom, CDataStream& vRecv);

HandlerEnd ProcessVersion(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessAddr(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessGetAddr(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessInv(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessGetDataMessage(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessGetBlocks(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessGetHeaders(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessTx(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessBlockMessage(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
HandlerEnd ProcessCheckOrder(CNode* pfrom, CDataStream& vRecv) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The address relay salt (msg_addr.cpp) and the test hook's share of it.
void ResetAddrRelayForTest();

#endif // LUMORA_NET_MSG_HANDLERS_H
