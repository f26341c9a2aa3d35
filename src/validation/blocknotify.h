// The -blocknotify commands: each runs on a thread of its own, counted until
// it ends, so that shutdown can wait for them.
#ifndef LUMORA_VALIDATION_BLOCKNOTIFY_H
#define LUMORA_VALIDATION_BLOCKNOTIFY_H

#include <cstdint>
#include <string>

// Every occurrence of "%s" in strCommand replaced by strHash.
std::string SubstituteBlockHash(std::string strCommand, const std::string& strHash);

// Runs strCommand through the shell (runCommand) on a new thread named
// "lumora-blknotif" and returns at once. A thread that cannot be started is
// logged and the command dropped. Any thread may call it.
void StartBlockNotify(const std::string& strCommand);

// Waits until every command started so far has finished, at most
// nTimeoutMillis; true when none is still running. Shutdown calls it after
// the threads that connect blocks have stopped and before the data directory
// and the log close. A command still running after the timeout keeps its
// thread (the state it uses is never destroyed), so the wait is bounded
// whatever the command does.
bool WaitForBlockNotify(int64_t nTimeoutMillis);

// The number of commands still running.
int BlockNotifyRunning();

#endif // LUMORA_VALIDATION_BLOCKNOTIFY_H
