// The proxy table and the name proxy, under one innermost lock.
#include "netbase/proxy.h"

#include "util/sync.h"

#include <cstdio>
#include <cstdlib>

namespace {

CCriticalSection cs_proxyInfos;
proxyType proxyInfo[NET_MAX] GUARDED_BY(cs_proxyInfos);
proxyType nameproxyInfo GUARDED_BY(cs_proxyInfos);

// Runs before the lock and the array index in its callers; as a plain test and not an assert, it
// also holds in builds with NDEBUG.
void CheckNetwork(enum Network net)
{
    if (!(static_cast<int>(net) >= 0 && static_cast<int>(net) < NET_MAX)) {
        std::fprintf(stderr, "%s:%d: %s: Assertion `net >= 0 && net < NET_MAX' failed.\n", __FILE__, __LINE__,
                     __func__);
        std::abort();
    }
}

} // namespace

bool SetProxy(enum Network net, CService addrProxy, int nSocksVersion)
{
    CheckNetwork(net);
    if (nSocksVersion != 0 && nSocksVersion != 4 && nSocksVersion != 5)
        return false;
    if (nSocksVersion != 0 && !addrProxy.IsValid())
        return false;
    // Both fields change under one hold of the lock, so a reader cannot see the new address with
    // the old version.
    LOCK(cs_proxyInfos);
    proxyInfo[net].addrProxy = addrProxy;
    proxyInfo[net].nSocksVersion = nSocksVersion;
    return true;
}

bool GetProxyEntry(enum Network net, proxyType& proxy)
{
    CheckNetwork(net);
    LOCK(cs_proxyInfos);
    // The copy is made even for a cleared entry, and the caller reads it without the lock.
    proxy = proxyInfo[net];
    return proxy.nSocksVersion != 0;
}

bool GetProxy(enum Network net, CService& addrProxy)
{
    // The local copy leaves addrProxy untouched when no proxy is set.
    proxyType proxy;
    if (!GetProxyEntry(net, proxy))
        return false;
    addrProxy = proxy.addrProxy;
    return true;
}

bool SetNameProxy(CService addrProxy, int nSocksVersion)
{
    // Version 4 is refused even with a valid address: the request Socks4 sends carries four
    // address bytes and no host name.
    if (nSocksVersion != 0 && !(nSocksVersion == 5 && addrProxy.IsValid()))
        return false;
    LOCK(cs_proxyInfos);
    nameproxyInfo.addrProxy = addrProxy;
    nameproxyInfo.nSocksVersion = nSocksVersion;
    return true;
}

bool GetNameProxyEntry(proxyType& proxy)
{
    LOCK(cs_proxyInfos);
    proxy = nameproxyInfo;
    return proxy.nSocksVersion != 0;
}

bool GetNameProxy()
{
    proxyType proxy;
    return GetNameProxyEntry(proxy);
}

bool IsProxy(const CNetAddr& addr)
{
    LOCK(cs_proxyInfos);
    for (int i = 0; i < NET_MAX; i++) {
        // The version is tested because clearing with version 0 still stores the address passed,
        // which must not match.
        if (proxyInfo[i].nSocksVersion != 0 && addr == static_cast<const CNetAddr&>(proxyInfo[i].addrProxy))
            return true;
    }
    return false;
}
