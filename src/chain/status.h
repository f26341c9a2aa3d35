// Read-only questions about the chain state: initial block download, the
// network's believed height, and the warning to show.
//
// Locking: the queries read the chain globals, so the caller holds cs_main
// (IsInitialBlockDownload keeps its memory under it); only
// IsInitialBlockDownloadNoWait is for threads without it. The desktop's status
// timer must never wait for cs_main (a node thread may hold it while it
// waits for a modal message box on the desktop thread): it takes the lock
// with TRY_LOCK and keeps its previous answers while the lock is busy.
#ifndef LUMORA_CHAIN_STATUS_H
#define LUMORA_CHAIN_STATUS_H

#include "chain/chainstate.h"

#include <cstdint>
#include <string>

// Seconds a best block keeps the node in initial download after it changed,
// and the age (seconds) of a tip that counts as behind.
static constexpr int64_t IBD_TIP_CHANGE_SECONDS = 10;
static constexpr int64_t IBD_TIP_AGE_SECONDS = 24 * 60 * 60;

// True with no best block or below the checkpoint estimate; otherwise true
// only while the best block changed less than 10 seconds ago (as this
// function last saw it) and is older than 24 hours.
bool IsInitialBlockDownload() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// For threads that do not hold cs_main and must not wait for it (the
// database layer's checkpoint hook, from whatever thread closes a handle):
// IsInitialBlockDownload's answer when cs_main is free, else the answer it
// gave last (true before its first call). Never blocks.
bool IsInitialBlockDownloadNoWait();

// The larger of the median of the peers' announced heights and the
// checkpoint estimate.
int GetNumBlocksOfPeers() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Text for the status bar ("statusbar") or the JSON-RPC safe mode ("rpc"):
// -testsafemode makes the RPC text "test"; the misc warning shows in the
// status bar only; an invalid chain with more than six blocks' work above
// the best chain replaces both. Any other strFor is a programming error:
// the process aborts, also in builds without assertions.
std::string GetWarnings(const std::string& strFor) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Test hook: forgets the best block IsInitialBlockDownload saw last (entries
// of a test may reuse the address of an earlier test's entry).
void ResetInitialBlockDownloadForTest() EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_CHAIN_STATUS_H
