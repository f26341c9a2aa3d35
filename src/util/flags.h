// Process-wide flags of the utility layer.
//
// The option flags are set by start-up from the options before any other
// thread starts and only read afterwards. The shutdown and reopen flags are
// written asynchronously (signal handlers, the shutdown sequence) and polled by
// every thread loop, so they are atomic.
#ifndef LUMORA_UTIL_FLAGS_H
#define LUMORA_UTIL_FLAGS_H

#include <atomic>

extern bool fTestNet;          // -testnet
extern bool fDebug;            // -debug
extern bool fDebugNet;         // true with -debug, else -debugnet
extern bool fPrintToConsole;   // -printtoconsole: log to standard output
extern bool fLogTimestamps;    // -logtimestamps
extern bool fNoListen;         // -listen=0: no incoming connections
extern bool fServer;           // -server: run the JSON-RPC server
extern bool fDaemon;           // the front end has no user (the headless node)

extern std::atomic<bool> fShutdown;         // set by Shutdown: every loop ends
extern std::atomic<bool> fRequestShutdown;  // set by SIGTERM/SIGINT
extern std::atomic<bool> fReopenDebugLog;   // set by SIGHUP: reopen debug.log

#endif
