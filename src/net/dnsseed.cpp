// Peer addresses from the DNS seed hosts.
#include "net/discover.h"

#include "net/addrman.h"
#include "net/localaddr.h"
#include "net/outbound.h"
#include "net/seeds.h"
#include "netbase/lookup.h"
#include "netbase/proxy.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"

#include <vector>

namespace {

// Seen times of seeded addresses: between 3 and 7 days ago.
constexpr int64_t SEED_AGE_MIN_SECONDS = 3 * 24 * 60 * 60;
// GetRand draws a value below this spread, so a draw of 0 gives an age of exactly 3 days and the
// largest draw one second less than 7 days.
constexpr int64_t SEED_AGE_SPREAD_SECONDS = 4 * 24 * 60 * 60;

} // namespace

void ThreadDNSAddressSeed2()
{
    OutputDebugStringF("ThreadDNSAddressSeed started\n");
    int nFound = 0;
    // The test network skips the whole lookup, so the closing log line then reports 0.
    if (!fTestNet) {
        OutputDebugStringF("Loading addresses from DNS seeds (could take a while)\n");
        const std::vector<std::string> vSeeds = DNSSeeds();
        if (vSeeds.empty())
            OutputDebugStringF("No DNS seed known\n");
        for (const std::string& strSeed : vSeeds) {
            // With a name proxy set, no lookup is made here: the host name itself is queued as a
            // one-shot destination, and nFound does not count it.
            if (GetNameProxy()) {
                AddOneShot(strSeed);
                continue;
            }
            std::vector<CNetAddr> vIPs;
            std::vector<CAddress> vAdd;
            if (LookupHost(strSeed.c_str(), vIPs, 0, true)) {
                for (const CNetAddr& ip : vIPs) {
                    CAddress addr(CService(ip, GetDefaultPeerPort()), SERVICE_FULL_NODE);
                    addr.nSeenTime = static_cast<uint32_t>(GetTime() - SEED_AGE_MIN_SECONDS -
                                                           static_cast<int64_t>(GetRand(SEED_AGE_SPREAD_SECONDS)));
                    vAdd.push_back(addr);
                    nFound++;
                }
            }
            // Each seed's addresses go in as one batch with the seed's own resolved address as
            // their source. After a failed lookup vAdd is empty and the call adds nothing.
            addrman.Add(vAdd, CNetAddr(strSeed, true));
        }
    }
    OutputDebugStringF("%d addresses found from DNS seeds\n", nFound);
}

void ThreadDNSAddressSeed(void*)
{
    RenameThread("dravel-dnsseed");
    RunCountedThread(TK_DNS_SEED, "ThreadDNSAddressSeed()", UnknownException::RETHROW,
                     "ThreadDNSAddressSeed exited\n", [] { ThreadDNSAddressSeed2(); });
}
