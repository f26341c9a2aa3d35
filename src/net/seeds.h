// The network's own contact points: the DNS seed hosts, the IRC server, the
// external-address services and the fixed seed addresses. The network's
// operators supply them; this build knows none, so every table is empty and
// each thread that would use one logs that it has nothing to contact.
//
// Tests point IRC seeding and the external-address services at servers of
// their own on 127.0.0.1 through the seams below (functions, not options:
// nothing a user sets can redirect them). Set them before the thread that
// reads them starts.
#ifndef LUMORA_NET_SEEDS_H
#define LUMORA_NET_SEEDS_H

#include "netbase/netbase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// An IRC server: its fixed address (port 6667 unless a test says otherwise)
// and a host name which, when it resolves, is used instead.
struct CIRCServer {
    CService addrFixed;
    std::string strHostName;
};

// An HTTP service that answers with the address it sees: its fixed address
// (port 80), the host name sent in the request (and resolved for the second
// try), the path asked for and the keyword that precedes the address in the
// body (empty: the body's first line is the address).
struct CExternalIPService {
    CService addrFixed;
    std::string strHostName;
    std::string strPath;
    std::string strKeyword;
};

// The DNS seed hosts of the main network.
std::vector<std::string> DNSSeeds();
// The IRC server, none when unknown.
std::optional<CIRCServer> IRCServer();
// The external-address services, in the order they are asked.
std::vector<CExternalIPService> ExternalIPServices();
// The fixed seed peers: IPv4 addresses as 32-bit values whose bytes in
// memory are the address in network order.
std::vector<uint32_t> FixedSeeds();

// Test seams: replace the IRC server (nullopt: none) and the external-address
// services for the rest of the process.
void SetIRCServerForTest(const std::optional<CIRCServer>& server);
void SetExternalIPServicesForTest(const std::vector<CExternalIPService>& vServices);

#endif // LUMORA_NET_SEEDS_H
