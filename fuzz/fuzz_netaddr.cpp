// Network addresses from arbitrary bytes and text: every query is defined on
// every address, the serialized form reads back to the same service, groups
// keep their shape, and Tor/I2P names print back to what they parse from.
// The text also goes through the host/port split and the lookups without
// DNS, which must never ask the resolver for anything but numeric parsing.
#include "netbase/lookup.h"
#include "netbase/netbase.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <netdb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void CheckAddress(const CService& service, const CNetAddr& partner)
{
    (void)service.IsIPv4(), (void)service.IsIPv6(), (void)service.IsRFC1918(), (void)service.IsRFC3927();
    (void)service.IsRFC3849(), (void)service.IsRFC3964(), (void)service.IsRFC6052(), (void)service.IsRFC4380();
    (void)service.IsRFC4862(), (void)service.IsRFC4193(), (void)service.IsRFC6145(), (void)service.IsRFC4843();
    (void)service.IsLocal(), (void)service.IsMulticast(), (void)service.GetHash();

    if (service.IsRoutable() && !service.IsValid())
        std::abort();
    if ((service.GetNetwork() == NET_UNROUTED) == service.IsRoutable())
        std::abort();

    const std::vector<unsigned char> vchGroup = service.GetGroup();
    if (vchGroup.empty() || vchGroup.size() > 6 || (vchGroup[0] == 0) != !service.IsRoutable())
        std::abort();

    const int nReach = service.GetReachabilityFrom(&partner);
    const int nReachNone = service.GetReachabilityFrom(nullptr);
    if (nReach < REACHABILITY_NONE || nReach > REACHABILITY_PRIVATE || nReachNone < REACHABILITY_NONE ||
        nReachNone > REACHABILITY_PRIVATE)
        std::abort();

    const std::string strIP = service.ToStringIP();
    if (service.IsTor() || service.IsI2P()) {
        CNetAddr special;
        if (!special.SetSpecial(strIP) || special != static_cast<const CNetAddr&>(service))
            std::abort();
    }
    if (service.ToStringIPPort().empty() || service.GetKey().size() != 18)
        std::abort();

    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << service;
    CService back;
    ss >> back;
    if (back != service || back < service || service < back)
        std::abort();
}

// The system resolver, refusing any question that could reach DNS.
int NumericOnlyGetAddrInfo(const char* pszNode, const char* pszService, const struct addrinfo* pHints,
                           struct addrinfo** ppResult)
{
    if (pHints == nullptr || !(pHints->ai_flags & AI_NUMERICHOST))
        std::abort();
    return getaddrinfo(pszNode, pszService, pHints, ppResult);
}
const Resolver NUMERIC_ONLY_RESOLVER = {&NumericOnlyGetAddrInfo, &freeaddrinfo};

void CheckLookups(const std::string& text)
{
    int nPort = 17020;
    std::string strHost;
    SplitHostPort(text, nPort, strHost);
    if (nPort < 1 || nPort > 65535 || strHost.size() > text.size())
        std::abort();

    const std::string strC = text.c_str(); // the lookups take C strings
    std::vector<CNetAddr> vIP;
    if (LookupHost(strC.c_str(), vIP, 0, false) && (vIP.empty() || (!vIP[0].IsIPv4() && !vIP[0].IsTor() && !vIP[0].IsI2P())))
        std::abort();
    std::vector<CService> vService;
    if (Lookup(strC.c_str(), vService, 17020, false) && vService.empty())
        std::abort();
    CService service;
    LookupNumeric(strC.c_str(), service, 17020);
    (void)CService(strC, 17020);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetResolver(&NUMERIC_ONLY_RESOLVER);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 36) {
        CDataStream ss(data, data + 36, SERIAL_NETWORK, PROTOCOL_VERSION);
        CService service;
        CService partner;
        ss >> service >> partner;
        CheckAddress(service, partner);
        CheckAddress(partner, service);
    }

    const std::string text(reinterpret_cast<const char*>(data), size);
    CNetAddr addr;
    if (addr.SetSpecial(text)) {
        // Only the exact name (letters of either case) is accepted.
        std::string strLower = text;
        for (char& c : strLower)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        if ((!addr.IsTor() && !addr.IsI2P()) || addr.ToStringIP() != strLower)
            std::abort();
        CheckAddress(CService(addr, 1), CNetAddr());
    } else if (addr != CNetAddr()) {
        std::abort(); // a refused name leaves the address unchanged
    }
    (void)ParseNetwork(text);
    CheckLookups(text);
    return 0;
}
