// Name lookup and the text constructors of CNetAddr and CService.
#include "netbase/lookup.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::atomic<bool> fNameLookup{false};

namespace {

// Longest name LookupHost passes on; longer names are cut.
constexpr size_t MAX_LOOKUP_NAME_LENGTH = 255;

const Resolver SYSTEM_RESOLVER = {&getaddrinfo, &freeaddrinfo};
// Null stands for SYSTEM_RESOLVER.
std::atomic<const Resolver*> g_pResolver{nullptr};

const Resolver& CurrentResolver()
{
    const Resolver* pResolver = g_pResolver.load();
    return pResolver ? *pResolver : SYSTEM_RESOLVER;
}

} // namespace

// Returns the previous pointer so that the caller can put it back; null selects the system
// resolver. Only the pointer is stored, so the object must outlive every lookup that may use it.
const Resolver* SetResolver(const Resolver* pResolver)
{
    return g_pResolver.exchange(pResolver);
}

// Treats the last colon as a port separator when it is the first character, follows a bracketed
// host or is the sole colon. "[::1]:80" gives "::1" and 80, while "::1" has several colons and
// stays whole. portOut is written only for a port from 1 to 65535, so callers preset it with their
// default.
void SplitHostPort(std::string in, int& portOut, std::string& hostOut)
{
    const size_t colon = in.find_last_of(':');
    if (colon != std::string::npos) {
        const bool fBracketed = colon > 0 && in[0] == '[' && in[colon - 1] == ']';
        const bool fMultiColon = colon > 0 && in.find_last_of(':', colon - 1) != std::string::npos;
        if (colon == 0 || fBracketed || !fMultiColon) {
            const char* pszTail = in.c_str() + colon + 1;
            char* pszEnd = nullptr;
            // Range-checked as a long, before any narrowing.
            const long n = std::strtol(pszTail, &pszEnd, 10);
            // The tail must be a number to its very end. "host:12ab" keeps its colon as part of
            // the host, whereas "host:", "host:0" and "host:70000" lose the tail and leave portOut
            // as it was.
            if (pszEnd == in.c_str() + in.size() && n >= 0) {
                in.resize(colon);
                if (n > 0 && n < 0x10000)
                    portOut = static_cast<int>(n);
            }
        }
    }
    if (in.size() >= 2 && in.front() == '[' && in.back() == ']')
        hostOut = in.substr(1, in.size() - 2);
    else
        hostOut = in;
}

// Text that SetSpecial accepts gives exactly one address without asking the resolver. Everything
// else goes to the resolver, limited to IPv4. True means that vIP holds at least one address; on
// failure it is empty.
bool LookupIntern(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup)
{
    vIP.clear();

    {
        CNetAddr addr;
        if (addr.SetSpecial(std::string(pszName))) {
            vIP.push_back(addr);
            return true;
        }
    }

    struct addrinfo aiHint;
    std::memset(&aiHint, 0, sizeof(aiHint));
    aiHint.ai_socktype = SOCK_STREAM;
    aiHint.ai_protocol = IPPROTO_TCP;
    aiHint.ai_family = AF_INET;
    // AI_NUMERICHOST makes getaddrinfo accept numeric addresses only, so no DNS query is sent when
    // lookups are not allowed.
    aiHint.ai_flags = fAllowLookup ? AI_ADDRCONFIG : AI_NUMERICHOST;

    // Fetched once per call, so the list is freed by the resolver that allocated it even if
    // SetResolver swaps in another one meanwhile.
    const Resolver& resolver = CurrentResolver();
    struct addrinfo* aiRes = nullptr;
    if (resolver.pfnGetAddrInfo(pszName, nullptr, &aiHint, &aiRes) != 0)
        return false;

    // A limit of 0 means no limit. Skipped entries do not count towards it, since the test uses
    // the size of vIP.
    for (struct addrinfo* aiTrav = aiRes; aiTrav != nullptr && (nMaxSolutions == 0 || vIP.size() < nMaxSolutions);
         aiTrav = aiTrav->ai_next) {
        if (aiTrav->ai_family != AF_INET)
            continue;
        if (aiTrav->ai_addrlen < sizeof(struct sockaddr_in)) {
            std::fprintf(stderr, "%s:%d: %s: Assertion `aiTrav->ai_addrlen >= sizeof(sockaddr_in)' failed.\n",
                         __FILE__, __LINE__, __func__);
            std::abort();
        }
        struct sockaddr_in sin;
        // Copied into a local structure, which avoids reading the address through a pointer of
        // another type.
        std::memcpy(&sin, aiTrav->ai_addr, sizeof(sin));
        vIP.push_back(CNetAddr(sin.sin_addr));
    }

    resolver.pfnFreeAddrInfo(aiRes);
    return !vIP.empty();
}

bool LookupHost(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions, bool fAllowLookup)
{
    std::string strHost(pszName);
    // An empty name fails before LookupIntern runs, so vIP keeps its former contents in this case.
    if (strHost.empty())
        return false;
    if (strHost.size() > MAX_LOOKUP_NAME_LENGTH)
        strHost.resize(MAX_LOOKUP_NAME_LENGTH);
    // Brackets are removed because the resolver expects a bare address: "[::1]" becomes "::1".
    if (strHost.size() >= 2 && strHost.front() == '[' && strHost.back() == ']')
        strHost = strHost.substr(1, strHost.size() - 2);
    return LookupIntern(strHost.c_str(), vIP, nMaxSolutions, fAllowLookup);
}

bool LookupHostNumeric(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions)
{
    return LookupHost(pszName, vIP, nMaxSolutions, false);
}

// Splits off the port, resolves the host and gives every address found the same port. vAddr is
// replaced only after a successful lookup; a failure leaves it unchanged.
bool Lookup(const char* pszName, std::vector<CService>& vAddr, int portDefault, bool fAllowLookup,
            unsigned int nMaxSolutions)
{
    if (pszName[0] == 0)
        return false;
    int port = portDefault;
    std::string strHost;
    SplitHostPort(std::string(pszName), port, strHost);

    std::vector<CNetAddr> vIP;
    if (!LookupIntern(strHost.c_str(), vIP, nMaxSolutions, fAllowLookup))
        return false;
    vAddr.clear();
    vAddr.reserve(vIP.size());
    for (const CNetAddr& ip : vIP)
        vAddr.push_back(CService(ip, static_cast<uint16_t>(port)));
    return true;
}

bool Lookup(const char* pszName, CService& addr, int portDefault, bool fAllowLookup)
{
    std::vector<CService> vService;
    if (!Lookup(pszName, vService, portDefault, fAllowLookup, 1))
        return false;
    // Index 0 exists because a successful lookup yields at least one address. On failure addr is
    // left alone.
    addr = vService[0];
    return true;
}

bool LookupNumeric(const char* pszName, CService& addr, int portDefault)
{
    return Lookup(pszName, addr, portDefault, false);
}

//
// Text constructors of the address types
//

CNetAddr::CNetAddr(const char* pszIp, bool fAllowLookup)
{
    // Puts the address into its initial state first, which is what remains when the lookup fails;
    // a constructor has no result to report that with.
    Init();
    std::vector<CNetAddr> vIP;
    if (LookupHost(pszIp, vIP, 1, fAllowLookup))
        *this = vIP[0];
}

CNetAddr::CNetAddr(const std::string& strIp, bool fAllowLookup) : CNetAddr(strIp.c_str(), fAllowLookup) {}

// Without a port in the text the service gets port 0.
CService::CService(const char* pszIpPort, bool fAllowLookup) : CService(pszIpPort, 0, fAllowLookup) {}

CService::CService(const char* pszIpPort, int portDefault, bool fAllowLookup) : CService()
{
    // The lookup fills a separate object, so on failure this one stays as the default constructor
    // left it.
    CService service;
    if (Lookup(pszIpPort, service, portDefault, fAllowLookup))
        *this = service;
}

CService::CService(const std::string& strIpPort, bool fAllowLookup) : CService(strIpPort.c_str(), 0, fAllowLookup)
{
}

CService::CService(const std::string& strIpPort, int portDefault, bool fAllowLookup)
    : CService(strIpPort.c_str(), portDefault, fAllowLookup)
{
}
