// Orphan transactions: transactions whose inputs are not known yet, kept as
// the message streams that carried them (mapOrphanTransactions and
// mapOrphanTransactionsByPrev, chain/chainstate.h) until the message
// handler retries them.
//
// Ownership: mapOrphanTransactions owns each stream (a heap copy);
// mapOrphanTransactionsByPrev holds the same pointers and never frees them.
// An outer entry of mapOrphanTransactionsByPrev exists only while its inner
// map is not empty. Locking: every function here runs with cs_main held.
#ifndef LUMORA_VALIDATION_ORPHANS_H
#define LUMORA_VALIDATION_ORPHANS_H

#include "chain/chainstate.h"
#include "serialize/uint256.h"
#include "util/sync.h"

class CDataStream;

// Largest orphan kept, in unread stream bytes (5,000 is still kept).
static constexpr unsigned int MAX_ORPHAN_TX_SIZE = 5000;
// Most orphans the message handler keeps (LimitOrphanTxSize).
static constexpr unsigned int MAX_ORPHAN_TRANSACTIONS = 10000;

// Stores a copy of vMsg (read position included) under the id of the
// transaction it carries, indexed by every transaction it spends from.
// False when that id is already stored, when the stream is over
// MAX_ORPHAN_TX_SIZE unread bytes (logged) or when it does not hold a
// readable transaction (logged).
bool AddOrphanTx(const CDataStream& vMsg) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Forgets orphan hash and frees its stream; nothing for an unknown id.
void EraseOrphanTx(uint256 hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Erases random orphans (the first id at or above a random hash, wrapping
// to the smallest) until at most nMaxOrphans remain; returns how many.
unsigned int LimitOrphanTxSize(unsigned int nMaxOrphans) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_VALIDATION_ORPHANS_H
