// StartNode and StopNode.
#include "net/start.h"

#include "chain/chainstate.h"
#include "net/addrdb.h"
#include "net/discover.h"
#include "net/irc.h"
#include "net/localaddr.h"
#include "net/msghandler.h"
#include "net/outbound.h"
#include "net/peer.h"
#include "net/relay.h"
#include "net/sockethandler.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/system.h"
#include "util/time.h"
#include "validation/blockaccept.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

// Stays null until StartNode creates the pseudo-peer, so code that can run earlier must expect
// null.
CNode* pnodeLocalHost = nullptr;

namespace {

// Guards fnMinerSwitch alone; it is held just long enough to store or copy the function.
std::mutex mutexMinerSwitch;
std::function<void(bool)> fnMinerSwitch;

// Read afresh on each pass of StopNode's first loop, so a change takes effect even during a wait
// that has begun.
std::atomic<int64_t> nStopNodeWaitMillis{20 * 1000};
// How long StopNode lets the stopped threads finish before the last dump.
constexpr int64_t THREAD_END_WAIT_MS = 1000;

// The "still running" line of each counted kind, in the order StopNode
// reports them.
struct CThreadLine {
    ThreadKind kind;
    const char* pszLine;
};
constexpr CThreadLine THREAD_LINES[] = {
    {TK_SOCKET_HANDLER, "ThreadSocketHandler still running\n"},
    {TK_OPEN_CONNECTIONS, "ThreadOpenConnections still running\n"},
    {TK_MESSAGE_HANDLER, "ThreadMessageHandler still running\n"},
    {TK_MINER, "ThreadDravelMiner still running\n"},
    {TK_RPC_LISTENER, "ThreadRPCListener still running\n"},
    {TK_RPC_HANDLER, "ThreadsRPCServer still running\n"},
    {TK_UPNP, "ThreadMapPort still running\n"},
    {TK_DNS_SEED, "ThreadDNSAddressSeed still running\n"},
    {TK_ADDED_CONNECTIONS, "ThreadOpenAddedConnections still running\n"},
    {TK_DUMP_ADDRESSES, "ThreadDumpAddresses still running\n"},
    {TK_IRC_SEED, "ThreadIRCSeed still running\n"},
    {TK_EXTERNAL_IP, "ThreadGetMyExternalIP still running\n"},
};
static_assert(std::size(THREAD_LINES) == THREAD_KIND_COUNT);

// Offers the address of each running IPv4 interface to AddLocal and logs those it accepts. When
// the interface list cannot be read it returns quietly and start-up goes on without these
// addresses.
void DiscoverInterfaces()
{
    struct ifaddrs* myaddrs = nullptr;
    if (getifaddrs(&myaddrs) != 0)
        return;
    for (struct ifaddrs* ifa = myaddrs; ifa != nullptr; ifa = ifa->ifa_next) {
        // An interface without an address has a null ifa_addr, so this test must come before
        // sa_family is read below.
        if (ifa->ifa_addr == nullptr || (ifa->ifa_flags & IFF_UP) == 0)
            continue;
        if (std::strcmp(ifa->ifa_name, "lo") == 0 || std::strcmp(ifa->ifa_name, "lo0") == 0)
            continue;
        if (ifa->ifa_addr->sa_family != AF_INET)
            continue;
        const struct sockaddr_in* s4 = reinterpret_cast<const struct sockaddr_in*>(ifa->ifa_addr);
        const CNetAddr addr(s4->sin_addr);
        if (AddLocal(addr, LOCAL_SCORE_INTERFACE))
            OutputDebugStringF("IPv4 %s: %s\n", ifa->ifa_name, addr.ToString().c_str());
    }
    // Releases the whole list at once. ifa_name and ifa_addr point into it, so nothing taken from
    // it by pointer may be used after this.
    freeifaddrs(myaddrs);
}

} // namespace

// StartNode reads the switch once, near its end, so a function set after that is not called by
// that start. An empty function removes the switch.
void SetMinerSwitch(std::function<void(bool fGenerate)> fn)
{
    std::lock_guard<std::mutex> lock(mutexMinerSwitch);
    fnMinerSwitch = std::move(fn);
}

void StartNode(void*)
{
    RenameThread("lumora-start");

    // The relay, the semaphore and the pseudo-peer are set up before the first thread starts, so
    // no thread started below can run ahead of them.
    SetBlockRelay(RelayNewBestBlock);
    // Objects that exist are kept: a second StartNode in the same process must not replace a
    // semaphore that threads may be waiting on. The slot count is therefore the one computed by
    // the first call.
    if (semOutbound == nullptr)
        semOutbound = new CSemaphore(OutboundSlots());
    if (pnodeLocalHost == nullptr)
        pnodeLocalHost = new CNode(INVALID_SOCKET, CAddress(CService("127.0.0.1", 0), nLocalServices));

    if (fDiscover) {
        DiscoverInterfaces();
        StartDetachedThread([] { ThreadGetMyExternalIP(nullptr); }, nullptr);
    }

    if (GetBoolArg("-dnsseed", true))
        StartDetachedThread([] { ThreadDNSAddressSeed(nullptr); },
                            "Error: CreateThread(ThreadDNSAddressSeed) failed\n");
    else
        OutputDebugStringF("DNS seeding disabled\n");

    // Starts nothing when fUseUPnP is off or a mapping thread already exists. The slow gateway
    // discovery runs on that thread, so it does not hold up the starts below.
    MapPort();

    StartDetachedThread([] { ThreadIRCSeed(nullptr); }, "Error: CreateThread(ThreadIRCSeed) failed\n");
    StartDetachedThread([] { ThreadSocketHandler(nullptr); }, "Error: CreateThread(ThreadSocketHandler) failed\n");
    StartDetachedThread([] { ThreadOpenAddedConnections(nullptr); },
                        "Error: CreateThread(ThreadOpenAddedConnections) failed\n");
    StartDetachedThread([] { ThreadOpenConnections(nullptr); },
                        "Error: CreateThread(ThreadOpenConnections) failed\n");
    StartDetachedThread([] { ThreadMessageHandler(nullptr); },
                        "Error: CreateThread(ThreadMessageHandler) failed\n");
    StartDetachedThread([] { ThreadDumpAddress(nullptr); }, "Error; CreateThread(ThreadDumpAddress) failed\n");

    const bool fGenerate = GetBoolArg("-gen", false);
    std::function<void(bool)> fn;
    {
        // The function is copied out and called after the lock is released, so a slow switch
        // blocks no one and one that calls SetMinerSwitch does not deadlock.
        std::lock_guard<std::mutex> lock(mutexMinerSwitch);
        fn = fnMinerSwitch;
    }
    if (fn)
        fn(fGenerate);
    else if (fGenerate)
        OutputDebugStringF("Mining is not built into this node: -gen is ignored\n");
}

bool StopNode()
{
    OutputDebugStringF("StopNode()\n");
    // Set before the wake-ups, so that a woken thread finds the flag already set when it tests its
    // loop condition; in the other order it could go back to sleep.
    fShutdown = true;
    WakeSleepingThreads();
    nTransactionsUpdated++;
    const int64_t nStart = GetTimeMillis();

    if (semOutbound)
        for (int i = 0; i < MAX_OUTBOUND_PEERS; i++)
            semOutbound->release();

    // The lines name the kinds counted when the wait ended, read in the same
    // pass that ended it: a thread that was uncounted for a blocking call
    // (a connection attempt, the outbound slot) counts itself again on its
    // way out and is not still running.
    int vnCounted[THREAD_KIND_COUNT];
    // Polls every 20 ms. nThreadsStarting is part of the sum, so the wait goes on while it is
    // above 0 even if every counter reads 0. With the default limit the loop gives up on the first
    // pass more than 20000 ms after nStart.
    for (;;) {
        int nSum = nThreadsStarting;
        // Each counter is loaded once and the same value goes into the sum and into vnCounted; a
        // second load for the log could disagree with the sum that ended the wait.
        for (int i = 0; i < THREAD_KIND_COUNT; i++)
            nSum += vnCounted[i] = vnThreadsRunning[i];
        if (nSum == 0 || GetTimeMillis() - nStart > nStopNodeWaitMillis)
            break;
        MilliSleep(20);
    }
    for (const CThreadLine& line : THREAD_LINES)
        if (vnCounted[line.kind] > 0)
            OutputDebugStringF("%s", line.pszLine);

    // Also reached when the first wait timed out, so these two kinds can hold shutdown beyond the
    // 20 seconds.
    while (vnThreadsRunning[TK_MESSAGE_HANDLER] > 0 || vnThreadsRunning[TK_RPC_HANDLER] > 0)
        MilliSleep(20);
    MilliSleep(50);
    // Threads that left their loops are let finish (their exit lines), for
    // a bounded time, so that the process does not end under them.
    const int64_t nEndsBy = GetTimeMillis() + THREAD_END_WAIT_MS;
    while (nThreadsAlive > 0 && GetTimeMillis() < nEndsBy)
        MilliSleep(10);
    // Comes after the waits so that addresses changed by threads that were still finishing can get
    // into the last file.
    DumpAddresses();
    return true;
}

// A negative value such as -1 ends the wait on its first pass, because an elapsed time of 0 is
// already greater.
int64_t SetStopNodeWaitForTest(int64_t nMilliseconds) { return nStopNodeWaitMillis.exchange(nMilliseconds); }
