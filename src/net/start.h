// The start and stop of the whole peer network.
//
// Start-up, in this order, before any network thread runs:
//   1. sets fTestNet (-testnet) and soft-sets -irc to 1, sets the log flags;
//   2. InitNetworkOptions (net/netoptions.h): the connect time-out, proxies,
//      -onlynet, fNoListen, fDiscover, fNameLookup, fUseUPnP, the listening
//      sockets, -externalip, -seednode;
//   3. loads the block index and imports -loadblock files;
//   4. LoadPeersFile (net/addrdb.h) into addrman;
//   5. SetMinerSwitch with the miner's switch (GenerateDravels, with the
//      main wallet);
//   6. runs StartNode on a detached thread of its own, preferably through
//      StartDetachedThread (util/threads.h), which reports a failed creation
//      and lets StopNode wait for the thread: StartNode discovers the local
//      interfaces and starts every network thread in a fixed order, then
//      calls the miner switch with -gen.
// Shutdown sets fShutdown, flushes the database environment and calls
// StopNode, which wakes the threads that sleep or wait for an outbound slot,
// waits for them to leave their loops and writes the peers file a last time;
// then it flushes and closes the environment.
#ifndef LUMORA_NET_START_H
#define LUMORA_NET_START_H

#include "util/threads.h"

#include <cstdint>
#include <functional>

class CNode;

// The pseudo-peer StartNode creates (socket -1, 127.0.0.1 port 0); never
// listed in vNodes and never freed.
extern CNode* pnodeLocalHost;

// Sets the function StartNode calls last with -gen (default false): the
// miner's switch, which lives above the network. Without one, -gen only logs
// that mining is not built.
void SetMinerSwitch(std::function<void(bool fGenerate)> fn);

// Thread body "lumora-start"; the argument is ignored. In order: the block
// relay (SetBlockRelay with RelayNewBestBlock), the outbound slots
// (min(-maxconnections, 8), at least 0), the local pseudo-peer, with
// fDiscover the up IPv4 interfaces other than loopback as local addresses
// ("IPv4 %s: %s") and the external-address thread, the DNS seed thread
// (-dnsseed, default true; else "DNS seeding disabled"), UPnP with fUseUPnP,
// then the IRC, socket, added-node, outbound, message and address-dump
// threads, and last the miner switch. A thread that cannot be created is
// logged and left out.
void StartNode(void* parg);

// Logs "StopNode()", sets fShutdown, wakes the sleeping threads and gives the
// outbound slot waiters 8 slots; waits up to 20 s for every counter to reach
// 0 and logs "<thread> still running" for each kind still counted; then waits
// without a limit for the message handler and the JSON-RPC handlers (the
// databases must not close under them); 50 ms later (and once the threads
// StartNode started have returned, or a second has passed) writes the peers
// file.
// Always true.
bool StopNode();

// The first wait of StopNode (20 s); returns the previous value. Test seam.
int64_t SetStopNodeWaitForTest(int64_t nMilliseconds);

#endif // LUMORA_NET_START_H
