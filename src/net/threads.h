// The running-thread counters by which shutdown waits for the node's threads.
//
// Each counter says how many threads of its kind are inside their work loop
// and not merely sleeping or waiting; a loop gives its count back around its
// long sleeps and blocking waits so that shutdown can finish meanwhile. The
// counters are atomic, so any thread may change or read them without a lock;
// a kind's own rules (for example the JSON-RPC connection lock) say who
// changes it.
#ifndef LUMORA_NET_THREADS_H
#define LUMORA_NET_THREADS_H

#include <atomic>

// The index into vnThreadsRunning.
enum ThreadKind
{
    TK_SOCKET_HANDLER = 0,     // socket handler
    TK_OPEN_CONNECTIONS = 1,   // outbound connections
    TK_MESSAGE_HANDLER = 2,    // message handler
    TK_MINER = 3,              // miner threads
    TK_RPC_LISTENER = 4,       // JSON-RPC listener
    TK_UPNP = 5,               // UPnP mapping
    TK_DNS_SEED = 6,           // DNS seed
    TK_ADDED_CONNECTIONS = 7,  // added-node connections
    TK_DUMP_ADDRESSES = 8,     // address dump
    TK_RPC_HANDLER = 9,        // JSON-RPC connection handlers
};

constexpr int THREAD_KIND_COUNT = 10;

// Running threads per ThreadKind; all 0 before main runs.
extern std::atomic<int> vnThreadsRunning[THREAD_KIND_COUNT];

#endif // LUMORA_NET_THREADS_H
