// The UPnP port mapping, through miniupnpc.
#include "net/discover.h"

#include "net/localaddr.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/version.h"

#include <miniupnpc/miniupnpc.h>
#include <miniupnpc/upnpcommands.h>
#include <miniupnpc/upnperrors.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

std::atomic<bool> fUseUPnP{false};

namespace {

// Passes of 2 s between two mappings: about 20 minutes.
constexpr int REMAP_PASSES = 600;
constexpr int64_t UPNP_PASS_MS = 2000;

// Set while a UPnP thread exists (it is not counted while it discovers).
std::atomic<bool> fMapPortThread{false};
std::mutex mutexDiscoverSeam;
std::function<void()> fnDiscoverSeam;

// Clears fMapPortThread when the thread's body ends, however it ends.
class CMapPortThreadEnd
{
public:
    CMapPortThreadEnd() = default;
    ~CMapPortThreadEnd() { fMapPortThread = false; }
    CMapPortThreadEnd(const CMapPortThreadEnd&) = delete;
    CMapPortThreadEnd& operator=(const CMapPortThreadEnd&) = delete;
};

// The gateways on the local network: the test seam when one is set (it finds
// none), else miniupnpc's discovery (2 s per probe).
UPNPDev* DiscoverGateways(int& nError)
{
    std::function<void()> fnSeam;
    {
        std::lock_guard<std::mutex> lock(mutexDiscoverSeam);
        fnSeam = fnDiscoverSeam;
    }
    if (fnSeam) {
        fnSeam();
        return nullptr;
    }
    return upnpDiscover(2000, nullptr, nullptr, 0, 0, 2, &nError);
}

// Sleeps in 2-second steps while the mapping is wanted.
void WaitWhileWanted()
{
    while (!fShutdown && fUseUPnP)
        SleepUnlessShutdown(UPNP_PASS_MS);
}

void AddMapping(const UPNPUrls& urls, const IGDdatas& data, const std::string& strPort, const char* pszLanAddr)
{
    const std::string strDesc = "Lumora " + FormatFullVersion();
    const int nRet = UPNP_AddPortMapping(urls.controlURL, data.first.servicetype, strPort.c_str(), strPort.c_str(),
                                         pszLanAddr, strDesc.c_str(), "TCP", nullptr, "0");
    if (nRet != UPNPCOMMAND_SUCCESS)
        OutputDebugStringF("AddPortMapping(%s, %s, %s) failed with code %d (%s)\n", strPort.c_str(), strPort.c_str(),
                           pszLanAddr, nRet, strupnperror(nRet));
    else
        OutputDebugStringF("UPnP Port Mapping successful.\n");
}

} // namespace

void MapPort()
{
    if (!fUseUPnP || fMapPortThread.exchange(true))
        return;
    if (!StartDetachedThread([] { ThreadMapPort(nullptr); }, "Error: ThreadMapPort(ThreadMapPort) failed\n"))
        fMapPortThread = false;
}

void SetUPnPDiscoverForTest(std::function<void()> fn)
{
    std::lock_guard<std::mutex> lock(mutexDiscoverSeam);
    fnDiscoverSeam = std::move(fn);
}

void ThreadMapPort2()
{
    OutputDebugStringF("ThreadMapPort started\n");
    const std::string strPort = strprintf("%d", static_cast<unsigned short>(GetListenPort()));

    int nError = 0;
    UPNPDev* devlist = nullptr;
    UPNPUrls urls{};
    IGDdatas data{};
    char lanaddr[64] = {};
    int nIGD = 0;
    {
        // Discovery and the gateway's description wait on the network for
        // seconds; shutdown does not wait for them (StopNode lets uncounted
        // threads end for a bounded time only).
        CThreadCount uncounted(TK_UPNP, CThreadCount::GIVE_BACK);
        devlist = DiscoverGateways(nError);
#if MINIUPNPC_API_VERSION >= 18
        nIGD = UPNP_GetValidIGD(devlist, &urls, &data, lanaddr, sizeof(lanaddr), nullptr, 0);
#else
        nIGD = UPNP_GetValidIGD(devlist, &urls, &data, lanaddr, sizeof(lanaddr));
#endif
    }
    if (fShutdown) {
        // Stopped while discovering: nothing was mapped.
        freeUPNPDevlist(devlist);
        if (nIGD != 0)
            FreeUPNPUrls(&urls);
        return;
    }

    if (nIGD != 1) {
        OutputDebugStringF("No valid UPnP IGDs found\n");
        freeUPNPDevlist(devlist);
        if (nIGD != 0)
            FreeUPNPUrls(&urls);
        WaitWhileWanted();
        return;
    }

    if (fDiscover) {
        char externalIPAddress[40] = {};
        const int nRet = UPNP_GetExternalIPAddress(urls.controlURL, data.first.servicetype, externalIPAddress);
        if (nRet != UPNPCOMMAND_SUCCESS) {
            OutputDebugStringF("UPnP: GetExternalIPAddress() returned %d\n", nRet);
        } else if (externalIPAddress[0] != '\0') {
            OutputDebugStringF("UPnP: ExternalIPAddress = %s\n", externalIPAddress);
            AddLocal(CNetAddr(externalIPAddress), LOCAL_SCORE_UPNP);
        } else {
            OutputDebugStringF("UPnP: GetExternalIPAddress failed.\n");
        }
    }

    AddMapping(urls, data, strPort, lanaddr);
    for (int nPass = 1; !fShutdown && fUseUPnP; nPass++) {
        if (nPass % REMAP_PASSES == 0)
            AddMapping(urls, data, strPort, lanaddr);
        SleepUnlessShutdown(UPNP_PASS_MS);
    }

    const int nRet = UPNP_DeletePortMapping(urls.controlURL, data.first.servicetype, strPort.c_str(), "TCP", nullptr);
    OutputDebugStringF("UPNP_DeletePortMapping() returned : %d\n", nRet);
    freeUPNPDevlist(devlist);
    FreeUPNPUrls(&urls);
}

void ThreadMapPort(void*)
{
    RenameThread("dravel-UPnP");
    CMapPortThreadEnd threadEnd;
    RunCountedThread(TK_UPNP, "ThreadMapPort()", UnknownException::REPORT, "ThreadMapPort exited\n",
                     [] { ThreadMapPort2(); });
}
