// The one-time teardown of the node, and the record of what start-up has
// brought up that it tears down.
//
// Shutdown runs once per process. The first caller performs the teardown
// and returns; any later caller (concurrent or not) waits until the
// teardown has finished and then parks its thread until the process ends:
// it never returns. The front end calls Shutdown after its event loop has
// ended; a failed start-up calls it itself once the data directory is
// locked (node/init.h).
//
// The teardown, in order: sets fShutdown and bumps nTransactionsUpdated;
// stops the JSON-RPC server (its listener and every connection thread, a
// reply in progress still goes out); flushes the database environment;
// stops the network (StopNode, which waits for the network and miner
// threads and writes "peers.dat") when start-up had started it, which it
// does only after loading "peers.dat": a start-up that failed before leaves
// the file as it was; unhooks the main wallet from the network and the
// miner and stops its threads (the flush thread, and every thread an unlock
// started, node/wiring.h); flushes the environment again and closes it;
// unregisters and deletes pwalletMain and sets it to null; starts the
// ExitTimeout thread; logs "Lumora exited". The JSON-RPC listener, the
// network threads, the miners and the flush thread log their exits. No pid
// file is removed: the node writes none, and a file at the -pid path
// belongs to someone else.
#ifndef LUMORA_NODE_SHUTDOWN_H
#define LUMORA_NODE_SHUTDOWN_H

#include <atomic>
#include <thread>

// What start-up has brought up; set by AppInit2 as each part starts, read
// by the teardown. Start-up and the first Shutdown caller run one after the
// other on the front end's main thread, or the teardown follows a start-up
// that has returned.
struct CStartedParts
{
    std::atomic<bool> fDataDirLocked{false}; // the ".lock" of the data directory is ours
    // The thread that runs StartNode; joinable once the network start began.
    // Joined before StopNode, so that no network or miner thread is started
    // after StopNode has waited for them.
    std::thread threadStartNode;
};

extern CStartedParts startedParts;

// The teardown; the argument is ignored (callers pass null). Names the
// calling thread "dravel-shutoff".
void Shutdown(void* parg);

#endif // LUMORA_NODE_SHUTDOWN_H
