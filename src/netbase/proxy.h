// The proxy configuration of outgoing connections: one SOCKS proxy per
// Network, and one proxy (SOCKS 5 only) for connections by host name.
//
// Start-up sets the entries before the network threads start and the desktop
// settings may change them later, so every read and write takes the table's
// own lock, which is innermost: nothing else is taken while it is held.
#ifndef LUMORA_NETBASE_PROXY_H
#define LUMORA_NETBASE_PROXY_H

#include "netbase/netbase.h"

// One entry: the proxy's address and port, and its SOCKS version (0 for no
// proxy, 4 or 5).
struct proxyType {
    CService addrProxy;
    int nSocksVersion = 0;
};

// Sets the proxy of net (which must be below NET_MAX; any other value aborts
// the process). Version 0 clears the entry whatever the address; version 4 or
// 5 needs a valid address. False, with the entry unchanged, otherwise.
bool SetProxy(enum Network net, CService addrProxy, int nSocksVersion = 5);
// The address (with port) of net's proxy; false when none is set.
bool GetProxy(enum Network net, CService& addrProxy);
// net's whole entry (version 0 when none is set); false when none is set.
bool GetProxyEntry(enum Network net, proxyType& proxy);

// Sets the name proxy: version 0 clears it, version 5 needs a valid address.
// False, with the entry unchanged, otherwise.
bool SetNameProxy(CService addrProxy, int nSocksVersion = 5);
// Whether a name proxy is set.
bool GetNameProxy();
// The name proxy's entry; false when none is set.
bool GetNameProxyEntry(proxyType& proxy);

// Whether addr is the address (port not compared) of a per-network proxy that
// is set. The name proxy is not consulted.
bool IsProxy(const CNetAddr& addr);

#endif // LUMORA_NETBASE_PROXY_H
