// The network options of start-up, applied in one call before any network
// thread starts: which options imply others, the connect time-out, the
// proxies, the networks to use, the listening sockets, our own addresses
// given by the user and the one-shot destinations.
#ifndef LUMORA_NET_NETOPTIONS_H
#define LUMORA_NET_NETOPTIONS_H

#include <functional>
#include <string>

// Shows an error to the user (start-up's ShowInitError: a modal box with
// the caption "Lumora").
using InitErrorFn = std::function<void(const std::string& strError)>;

// Start-up calls this once, on its own thread, after taking the data
// directory lock and before loading the block index. In order:
//   - soft settings: -bind sets -listen; -connect (given at all, even
//     negated) unsets -dnsseed, then -listen; -proxy unsets -listen; no
//     -listen unsets -upnp and -discover; -externalip unsets -discover;
//   - -timeout (1..599999 ms, else ignored) as the connect time-out;
//   - -socks (4 or 5, default 5), -onlynet (the networks not named become
//     limited), -proxy (default port 9050: the IPv4 proxy unless IPv4 is
//     limited, and with SOCKS 5 the name proxy), -tor (default: the -proxy
//     address; "0" turns it off) as the onion proxy, making Tor reachable;
//   - fNoListen, fDiscover, fNameLookup (-dns) and fUseUPnP (-upnp), each
//     default true (listening on);
//   - while listening: every -bind address, or 0.0.0.0 at -port unless IPv4
//     is limited; a socket that fails to bind is reported through fnError
//     and the others go on;
//   - every -externalip as a local address (LOCAL_SCORE_MANUAL), every
//     -seednode as a one-shot destination.
// An error that stops start-up is reported through fnError and the result is
// false; the texts are translated before their values are filled in.
bool InitNetworkOptions(const InitErrorFn& fnError);

#endif // LUMORA_NET_NETOPTIONS_H
