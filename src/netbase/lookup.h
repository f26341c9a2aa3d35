// Name lookup: texts ("host", "host:port", "[host]:port", onion and garlic
// names) to CNetAddr and CService values.
//
// Lookups are IPv4 only: the resolver is asked for AF_INET results alone.
// Onion (".onion") and garlic (".oc.b32.i2p") names are decoded in place and
// never reach the resolver. Without fAllowLookup the resolver is asked with
// AI_NUMERICHOST, which parses numeric text and never queries DNS. Every
// function may be called from any thread and blocks it for as long as the
// resolver takes. Resolver errors and empty names give false without a log
// line; callers decide what to report.
#ifndef LUMORA_NETBASE_LOOKUP_H
#define LUMORA_NETBASE_LOOKUP_H

#include "netbase/netbase.h"

#include <atomic>
#include <string>
#include <vector>

struct addrinfo;

// Whether connections by host name may ask DNS (-dns). False until start-up
// sets it.
extern std::atomic<bool> fNameLookup;

// Splits a port off the text and strips brackets:
//   "1.2.3.4:17020" -> "1.2.3.4", 17020     "[::1]:80" -> "::1", 80
//   "::1" -> "::1", port unchanged          ":80" -> "", 80
//   "host:" and "host:0" and "host:70000" -> "host", port unchanged
//   "host:abc" and "host:-1" -> the whole text, port unchanged
// A text with one colon, a colon first, or "[...]:" before the last colon has
// its tail after the last colon read as a decimal number (strtol rules); when
// that takes the whole tail and is not negative, the tail is cut off, and a
// value of 1..65535 becomes portOut. Out-of-range values never wrap into a
// port. The host is the remaining text, without one pair of enclosing brackets.
void SplitHostPort(std::string in, int& portOut, std::string& hostOut);

// Up to nMaxSolutions addresses (0: all) for pszName, in resolver order; the
// name is cut to 255 characters and one pair of enclosing brackets removed.
// False for an empty name, a resolver error or no IPv4 result.
bool LookupHost(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions = 0,
                bool fAllowLookup = true);
// LookupHost without DNS.
bool LookupHostNumeric(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions = 0);
// The resolver step shared by every lookup; vIP is cleared first.
bool LookupIntern(const char* pszName, std::vector<CNetAddr>& vIP, unsigned int nMaxSolutions,
                  bool fAllowLookup);

// Services for "host", "host:port" or "[host]:port": every address found
// (at most nMaxSolutions, 0: all) with the text's port, or portDefault when
// the text has none. False for an empty text or when no address is found.
bool Lookup(const char* pszName, std::vector<CService>& vAddr, int portDefault = 0, bool fAllowLookup = true,
            unsigned int nMaxSolutions = 0);
// The first service found; addr is unchanged on failure.
bool Lookup(const char* pszName, CService& addr, int portDefault = 0, bool fAllowLookup = true);
// Lookup without DNS.
bool LookupNumeric(const char* pszName, CService& addr, int portDefault = 0);

// The resolver LookupIntern calls: getaddrinfo's contract, and the function
// that releases the list it returns.
struct Resolver {
    int (*pfnGetAddrInfo)(const char* pszNode, const char* pszService, const struct addrinfo* pHints,
                          struct addrinfo** ppResult);
    void (*pfnFreeAddrInfo)(struct addrinfo* pList);
};

// Test seam: makes lookups call *pResolver (which must outlive its use;
// nullptr restores the system's getaddrinfo). Returns the previous one
// (nullptr for the system's).
const Resolver* SetResolver(const Resolver* pResolver);

#endif // LUMORA_NETBASE_LOOKUP_H
