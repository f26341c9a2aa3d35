// The network options of start-up.
#include "net/netoptions.h"

#include "net/discover.h"
#include "net/localaddr.h"
#include "net/outbound.h"
#include "net/sockethandler.h"
#include "netbase/connect.h"
#include "netbase/lookup.h"
#include "netbase/proxy.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/placeholders.h"

#include <set>
#include <vector>

namespace {

// Turns the start-up arguments into network settings: implied options first, then network limits
// and proxies, the flags, the listening sockets, and last the local addresses and seed
// destinations. The order matters: the limits from -onlynet decide whether IPv4 gets a proxy and
// what is bound, and -dns must be read before -externalip uses it. A failure is reported through
// fnError and returns false, with the settings already made left in place.
constexpr int DEFAULT_PROXY_PORT = 9050;

// The constant false lets a caller report and leave in one statement.
bool Fail(const InitErrorFn& fnError, const std::string& strError)
{
    fnError(strError);
    return false;
}

// Binds one listening socket; a limited network is skipped silently.
bool Bind(const InitErrorFn& fnError, const CService& addr)
{
    if (IsLimited(addr))
        return false;
    std::string strError;
    if (BindListenPort(addr, strError))
        return true;
    fnError(strError);
    return false;
}

void ApplySoftSettings()
{
    if (IsArgSet("-bind"))
        SoftSetBoolArg("-listen", true);
    if (IsArgSet("-connect")) {
        SoftSetBoolArg("-dnsseed", false);
        SoftSetBoolArg("-listen", false);
    }
    if (IsArgSet("-proxy"))
        SoftSetBoolArg("-listen", false);
    // Read only after the blocks above, because they may just have changed -listen: -proxy alone
    // turns listening off, and -upnp and -discover then follow.
    if (!GetBoolArg("-listen", true)) {
        SoftSetBoolArg("-upnp", false);
        SoftSetBoolArg("-discover", false);
    }
    if (IsArgSet("-externalip"))
        SoftSetBoolArg("-discover", false);
}

bool ApplyProxies(const InitErrorFn& fnError)
{
    const int nSocksVersion = static_cast<int>(GetArg("-socks", 5));
    // Checked even when no proxy is given, so a bad -socks value always stops start-up.
    if (nSocksVersion != 4 && nSocksVersion != 5)
        return Fail(fnError, FillPlaceholders(_("Unknown -socks proxy version requested: %i"), {std::to_string(nSocksVersion)}));

    if (IsArgSet("-onlynet")) {
        std::set<Network> setNets;
        for (const std::string& strNet : GetMultiArgs("-onlynet")) {
            const Network net = ParseNetwork(strNet);
            if (net == NET_UNROUTED)
                return Fail(fnError,
                            FillPlaceholders(_("Unknown network specified in -onlynet: '%s'"), {strNet}));
            setNets.insert(net);
        }
        // Runs after all names have parsed, so an unknown name fails before any limit is set. If
        // only the onion network is named, IPv4 becomes limited: -proxy is then not set for it,
        // and BindListeners has no default socket to bind.
        for (int n = NET_IP4; n < NET_MAX; n++)
            if (!setNets.count(static_cast<Network>(n)))
                SetLimited(static_cast<Network>(n));
    }

    bool fProxy = false;
    CService addrProxy;
    if (IsArgSet("-proxy")) {
        const std::string strProxy = GetArg("-proxy", "");
        addrProxy = CService(strProxy, DEFAULT_PROXY_PORT);
        if (!addrProxy.IsValid())
            return Fail(fnError, FillPlaceholders(_("Invalid -proxy address: '%s'"), {strProxy}));
        if (!IsLimited(NET_IP4))
            SetProxy(NET_IP4, addrProxy, nSocksVersion);
        // Host names are left to the proxy only with SOCKS 5, whose requests can carry them.
        if (nSocksVersion == 5)
            SetNameProxy(addrProxy, nSocksVersion);
        fProxy = true;
    }

    const bool fTorGiven = IsArgSet("-tor");
    // A -tor value of 0 skips the onion proxy even when -proxy is given. Any other -tor value
    // supplies its own address, and -proxy alone lends its address. The onion proxy uses version 5
    // whatever -socks says.
    if (!(fTorGiven && GetArg("-tor", "") == "0") && (fProxy || fTorGiven)) {
        const CService addrOnion = fTorGiven ? CService(GetArg("-tor", ""), DEFAULT_PROXY_PORT) : addrProxy;
        if (!addrOnion.IsValid())
            return Fail(fnError, FillPlaceholders(_("Invalid -tor address: '%s'"), {GetArg("-tor", "")}));
        SetProxy(NET_ONION, addrOnion, 5);
        SetReachable(NET_ONION);
    }
    return true;
}

bool BindListeners(const InitErrorFn& fnError)
{
    bool fBound = false;
    if (IsArgSet("-bind")) {
        for (const std::string& strBind : GetMultiArgs("-bind")) {
            CService addrBind;
            if (!Lookup(strBind.c_str(), addrBind, GetListenPort(), false))
                return Fail(fnError, FillPlaceholders(_("Cannot resolve -bind address: '%s'"), {strBind}));
            // One bound address is enough: a failed one is reported by Bind, and the remaining
            // ones are still tried.
            fBound |= Bind(fnError, addrBind);
        }
    } else if (!IsLimited(NET_IP4)) {
        fBound |= Bind(fnError, CService(AnyIPv4Service(), GetListenPort()));
    }
    // Also reached when every candidate was skipped as limited, in which case this is the only
    // error shown.
    if (!fBound)
        return Fail(fnError, _("Failed to listen on any port. Use -listen=0 if you want this."));
    return true;
}

} // namespace

bool InitNetworkOptions(const InitErrorFn& fnError)
{
    ApplySoftSettings();

    if (IsArgSet("-timeout")) {
        const int64_t nTimeout = GetArg("-timeout", 5000);
        // Accepts 1 to 599999; a value outside that range is ignored without an error and
        // nConnectTimeout keeps its value.
        if (nTimeout > 0 && nTimeout < 600000)
            nConnectTimeout = static_cast<int>(nTimeout);
    }

    if (!ApplyProxies(fnError))
        return false;

    fNoListen = !GetBoolArg("-listen", true);
    fDiscover = GetBoolArg("-discover", true);
    fNameLookup = GetBoolArg("-dns", true);
    fUseUPnP = GetBoolArg("-upnp", true);

    if (!fNoListen && !BindListeners(fnError))
        return false;

    if (IsArgSet("-externalip")) {
        for (const std::string& strAddr : GetMultiArgs("-externalip")) {
            const CService addrLocal(strAddr, GetListenPort(), fNameLookup);
            if (!addrLocal.IsValid())
                return Fail(fnError,
                            FillPlaceholders(_("Cannot resolve -externalip address: '%s'"), {strAddr}));
            AddLocal(addrLocal, LOCAL_SCORE_MANUAL);
        }
    }

    // Destinations are passed on as text without being checked here, so a bad one does not fail
    // this function.
    for (const std::string& strDest : GetMultiArgs("-seednode"))
        AddOneShot(strDest);
    return true;
}
