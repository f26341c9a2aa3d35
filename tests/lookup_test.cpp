// Name lookup and the proxy table: splitting host and port, numeric and
// resolver lookups (through a scripted resolver, never DNS), onion names,
// the text constructors, and the proxy entries with their lock.
#include "netbase/lookup.h"
#include "netbase/proxy.h"
#include "util/log.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// The sixteen base32 characters before the suffix make exactly ten bytes, so the name can be
// turned into an address without asking a resolver.
const char* const ONION_NAME = "aebagbafaydqqcik.onion";

// A resolver that answers from a table and records every question.
struct ScriptedResolver {
    // One question as the resolver received it. The name is copied, so the record stays valid
    // after the caller's buffer is gone.
    struct Call {
        std::string strName;
        int nFlags;
        int nFamily;
    };
    // Static because a Resolver holds plain function pointers, which leave no room for an object.
    // The record therefore outlives a test, and the fixture has to clear it.
    static std::vector<Call> vCalls;
    // Name -> entries: IPv4 dotted text, or "v6" for an IPv6 entry.
    static std::vector<std::pair<std::string, std::vector<std::string>>> vAnswers;

    // Has the shape of getaddrinfo so that it can stand in for it. The service argument is
    // ignored, so ports in the results have to come from the code under test. A list handed out
    // here must go back to FreeAddrInfo.
    static int GetAddrInfo(const char* pszNode, const char*, const struct addrinfo* pHints, struct addrinfo** ppRes)
    {
        // Recorded before any return, so refused and unknown names count as questions too.
        vCalls.push_back({pszNode, pHints->ai_flags, pHints->ai_family});
        if (pHints->ai_flags & AI_NUMERICHOST)
            return EAI_NONAME; // the table holds host names only
        for (const auto& [strName, vEntries] : vAnswers) {
            if (strName != pszNode)
                continue;
            struct addrinfo* pHead = nullptr;
            // Points at the link to fill next: first pHead, then the ai_next of the newest node.
            // This keeps the table's order and needs no special case for the first entry.
            struct addrinfo** ppNext = &pHead;
            for (const std::string& strEntry : vEntries) {
                // The braces zero the node, so the last ai_next is null and ends the list.
                auto* pInfo = new addrinfo{};
                if (strEntry == "v6") {
                    // The address itself stays all zero; only its family matters, because the
                    // lookups are expected to drop it.
                    auto* pAddr = new sockaddr_in6{};
                    pAddr->sin6_family = AF_INET6;
                    pInfo->ai_family = AF_INET6;
                    pInfo->ai_addrlen = sizeof(*pAddr);
                    pInfo->ai_addr = reinterpret_cast<struct sockaddr*>(pAddr);
                } else {
                    auto* pAddr = new sockaddr_in{};
                    pAddr->sin_family = AF_INET;
                    // The result is not checked, so a table entry other than "v6" must be valid
                    // dotted IPv4 text.
                    inet_pton(AF_INET, strEntry.c_str(), &pAddr->sin_addr);
                    pInfo->ai_family = AF_INET;
                    pInfo->ai_addrlen = sizeof(*pAddr);
                    pInfo->ai_addr = reinterpret_cast<struct sockaddr*>(pAddr);
                }
                *ppNext = pInfo;
                ppNext = &pInfo->ai_next;
            }
            *ppRes = pHead;
            return 0;
        }
        return EAI_NONAME;
    }

    // Undoes GetAddrInfo node by node. Each address is deleted as the type it was created with,
    // chosen by ai_family, since deleting it through a plain sockaddr pointer would be undefined.
    // A null list is accepted.
    static void FreeAddrInfo(struct addrinfo* pList)
    {
        while (pList) {
            // Read before the node is deleted, as the link is gone afterwards.
            struct addrinfo* pNext = pList->ai_next;
            if (pList->ai_family == AF_INET6)
                delete reinterpret_cast<sockaddr_in6*>(pList->ai_addr);
            else
                delete reinterpret_cast<sockaddr_in*>(pList->ai_addr);
            delete pList;
            pList = pNext;
        }
    }
};
std::vector<ScriptedResolver::Call> ScriptedResolver::vCalls;
std::vector<std::pair<std::string, std::vector<std::string>>> ScriptedResolver::vAnswers;
// The two functions belong together: these nodes come from new, so the system's freeaddrinfo must
// not release them.
const Resolver SCRIPTED_RESOLVER = {&ScriptedResolver::GetAddrInfo, &ScriptedResolver::FreeAddrInfo};

// Puts the scripted resolver in place for one test and restores the previous one afterwards, so
// that later tests are not answered from this table.
class ScriptedLookupTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptedResolver::vCalls.clear();
        // The IPv6 entry sits before the last IPv4 one, so a lookup that stopped at it instead of
        // skipping it would lose a result.
        ScriptedResolver::vAnswers = {{"seeds.example", {"3.3.3.3", "1.1.1.1", "v6", "2.2.2.2"}}};
        m_pPrevious = SetResolver(&SCRIPTED_RESOLVER);
    }
    void TearDown() override { SetResolver(m_pPrevious); }

    const Resolver* m_pPrevious = nullptr;
};

// Keeps the order, so one comparison checks addresses, ports and sequence together.
std::vector<std::string> Texts(const std::vector<CService>& vService)
{
    std::vector<std::string> v;
    for (const CService& s : vService)
        v.push_back(s.ToString());
    return v;
}

} // namespace

TEST(SplitHostPortTest, SplitsPortsAndStripsBrackets)
{
    struct Case {
        const char* pszIn;
        const char* pszHost;
        int nPort; // the port afterwards, starting from 5
    };
    // Digits after a lone colon, or after a closing bracket, are cut off even when out of range,
    // but only 1 to 65535 changes the port: "host:70000" gives "host" and leaves 5. Text that is
    // not a number stays in the host, as in "host:abc".
    const Case cases[] = {
        {"1.2.3.4:17020", "1.2.3.4", 17020},
        {"[::1]:80", "::1", 80},
        {"::1", "::1", 5},
        {"[::1]", "::1", 5},
        {"[1.2.3.4]:8333", "1.2.3.4", 8333},
        {"host:0", "host", 5},
        {"host:70000", "host", 5},
        {"host:65535", "host", 65535},
        {"host:65536", "host", 5},
        {"host:", "host", 5},
        {"host:abc", "host:abc", 5},
        {"host:-1", "host:-1", 5},
        {":80", "", 80},
        {"a:b:80", "a:b:80", 5},
        // A number that narrowed to 32 bits would be port 17020.
        {"h:4294984316", "h", 5},
        {"h:99999999999999999999", "h", 5},
        {"", "", 5},
    };
    for (const Case& c : cases) {
        // No input names port 5, so a 5 afterwards means the port was left alone. Likewise "unset"
        // shows that the host is written even when it is empty, as for ":80".
        int nPort = 5;
        std::string strHost = "unset";
        SplitHostPort(c.pszIn, nPort, strHost);
        EXPECT_EQ(strHost, c.pszHost) << c.pszIn;
        EXPECT_EQ(nPort, c.nPort) << c.pszIn;
    }
}

TEST(LookupTest, NumericLookups)
{
    struct Case {
        const char* pszName;
        int nDefaultPort;
        const char* pszResult; // nullptr: the lookup fails
    };
    const Case cases[] = {
        {"1.2.3.4", 17020, "1.2.3.4:17020"},
        {"1.2.3.4:80", 17020, "1.2.3.4:80"},
        {"[1.2.3.4]:80", 17020, "1.2.3.4:80"},
        {"::1", 17020, nullptr},          // IPv4 results only
        {"[2001:470::1]:80", 17020, nullptr},
        {"", 17020, nullptr},
        {"example.test", 17020, nullptr}, // a host name, and no lookups allowed
        {"1.2.3.4:junk", 17020, nullptr},
    };
    for (const Case& c : cases) {
        CService service;
        const bool fFound = LookupNumeric(c.pszName, service, c.nDefaultPort);
        EXPECT_EQ(fFound, c.pszResult != nullptr) << c.pszName;
        if (c.pszResult) {
            EXPECT_EQ(service.ToString(), c.pszResult) << c.pszName;
        }
    }

    std::vector<CNetAddr> vIP;
    ASSERT_TRUE(LookupHost("[1.2.3.4]", vIP, 0, false));
    ASSERT_EQ(vIP.size(), 1u);
    EXPECT_EQ(vIP[0].ToString(), "1.2.3.4");
    EXPECT_FALSE(LookupHost("::1", vIP, 0, false));
    // The list still held the address from the successful call above, so this shows that a failed
    // lookup empties it.
    EXPECT_TRUE(vIP.empty());
    EXPECT_FALSE(LookupHostNumeric("", vIP));

    // The text constructors: the first result, or the empty address.
    EXPECT_EQ(CNetAddr("1.2.3.4").ToString(), "1.2.3.4");
    // A failed lookup in a constructor shows only in the value, which equals a default-constructed
    // address.
    EXPECT_EQ(CNetAddr(std::string("nothing here")), CNetAddr());
    EXPECT_EQ(CService("1.2.3.4:80").ToString(), "1.2.3.4:80");
    EXPECT_EQ(CService("1.2.3.4", 17020).ToString(), "1.2.3.4:17020");
    EXPECT_EQ(CService(std::string("junk:80")), CService());
}

TEST_F(ScriptedLookupTest, ResolverOrderLimitsAndFlags)
{
    std::vector<CService> vService;
    // A limit of 0 means no limit: all three IPv4 entries come back, in the resolver's order
    // rather than sorted.
    ASSERT_TRUE(Lookup("seeds.example", vService, 17020, true, 0));
    EXPECT_EQ(Texts(vService), (std::vector<std::string>{"3.3.3.3:17020", "1.1.1.1:17020", "2.2.2.2:17020"}));
    // The port in the name wins over the default 17020, and the limit of 2 drops the third IPv4
    // entry.
    ASSERT_TRUE(Lookup("seeds.example:80", vService, 17020, true, 2));
    EXPECT_EQ(Texts(vService), (std::vector<std::string>{"3.3.3.3:80", "1.1.1.1:80"}));
    // One question for each lookup, with the port already removed from the name.
    ASSERT_EQ(ScriptedResolver::vCalls.size(), 2u);
    for (const auto& call : ScriptedResolver::vCalls) {
        EXPECT_EQ(call.strName, "seeds.example");
        // IPv4 is requested, yet the script also returns its IPv6 entry, so the lookup has to
        // filter the answers itself.
        EXPECT_EQ(call.nFamily, AF_INET);
        EXPECT_EQ(call.nFlags, AI_ADDRCONFIG);
    }

    // Not found, and asked without DNS when lookups are off.
    ScriptedResolver::vCalls.clear();
    EXPECT_FALSE(Lookup("missing.example", vService, 17020, true));
    // This name is in the table, so the failure comes from the numeric-only flag and not from a
    // missing entry.
    EXPECT_FALSE(Lookup("seeds.example", vService, 17020, false));
    ASSERT_EQ(ScriptedResolver::vCalls.size(), 2u);
    EXPECT_EQ(ScriptedResolver::vCalls[1].nFlags, AI_NUMERICHOST);

    // Onion names never reach the resolver, whatever the flag.
    ScriptedResolver::vCalls.clear();
    CService onion;
    ASSERT_TRUE(LookupNumeric((std::string(ONION_NAME) + ":9050").c_str(), onion, 17020));
    EXPECT_TRUE(onion.IsTor());
    EXPECT_EQ(onion.ToString(), std::string(ONION_NAME) + ":9050");
    std::vector<CNetAddr> vIP;
    ASSERT_TRUE(LookupHost(ONION_NAME, vIP, 0, true));
    EXPECT_TRUE(vIP[0].IsTor());
    EXPECT_TRUE(ScriptedResolver::vCalls.empty());

    // LookupHost cuts names at 255 characters.
    ScriptedResolver::vCalls.clear();
    // The lookup fails because the table has no such name; what counts is the length that reached
    // the resolver.
    EXPECT_FALSE(LookupHost(std::string(300, 'a').c_str(), vIP, 0, true));
    ASSERT_EQ(ScriptedResolver::vCalls.size(), 1u);
    EXPECT_EQ(ScriptedResolver::vCalls[0].strName.size(), 255u);
}

TEST_F(ScriptedLookupTest, AnyTextWithoutLookupsNeverAsksDns)
{
    // Broken brackets, stray colons, odd number forms, format directives and bytes outside ASCII,
    // each given to every entry point below.
    const char* const texts[] = {"", ":", "::", "[", "]", "[]", "[]:", "[[::1]]:80", "a:b:c:d", "1.2.3.4:",
                                 "1.2.3.4::", "999.1.1.1", "0x7f.1", "1", "-1", " 1.2.3.4", "1.2.3.4 ",
                                 "host name:80", "%s%s%n", ".onion", "x.onion", "x.oc.b32.i2p", "\xff\xfe:1"};
    for (const char* pszText : texts) {
        std::vector<CService> vService;
        std::vector<CNetAddr> vIP;
        CService service;
        // Return values are ignored; the test is about the questions asked, and about getting
        // through all the texts.
        Lookup(pszText, vService, 17020, false);
        LookupHost(pszText, vIP, 0, false);
        LookupNumeric(pszText, service, 17020);
        (void)CService(pszText, 17020);
        (void)CNetAddr(pszText);
    }
    // Texts that were settled without the resolver leave no record and pass as well.
    for (const auto& call : ScriptedResolver::vCalls)
        EXPECT_EQ(call.nFlags, AI_NUMERICHOST) << call.strName;
}

// The proxy table is shared by the whole process, so each test must leave it empty. The first
// test, for one, ends with the NET_ONION entry still set.
class ProxyTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (int n = 0; n < NET_MAX; n++)
            SetProxy(static_cast<Network>(n), CService(), 0);
        SetNameProxy(CService(), 0);
    }
};

TEST_F(ProxyTest, SettingsAreCheckedAndIsProxyIgnoresPorts)
{
    const CService proxy("10.0.0.1:9050");
    const CService nameProxy("10.0.0.2:9050");
    CService out;

    // A version other than 0 needs a valid address, and only 4 and 5 are accepted. The GetProxy
    // check below shows that a refused call stores nothing.
    EXPECT_FALSE(SetProxy(NET_IP4, CService(), 5)); // not valid
    EXPECT_FALSE(SetProxy(NET_IP4, proxy, 3));
    EXPECT_FALSE(GetProxy(NET_IP4, out));
    EXPECT_TRUE(SetProxy(NET_IP4, proxy, 4));
    ASSERT_TRUE(GetProxy(NET_IP4, out));
    EXPECT_EQ(out, proxy);
    proxyType entry;
    ASSERT_TRUE(GetProxyEntry(NET_IP4, entry));
    EXPECT_EQ(entry.nSocksVersion, 4);
    // Entries are kept per network: setting NET_IP4 does not fill NET_ONION.
    EXPECT_FALSE(GetProxy(NET_ONION, out));
    EXPECT_TRUE(SetProxy(NET_IP4, CService(), 0)); // version 0 clears, whatever the address
    EXPECT_FALSE(GetProxy(NET_IP4, out));

    // Only version 5 will do here, since plain SOCKS4 requests carry an IPv4 address and no host
    // name.
    EXPECT_FALSE(SetNameProxy(nameProxy, 4));
    EXPECT_FALSE(SetNameProxy(CService(), 5));
    EXPECT_FALSE(GetNameProxy());
    EXPECT_TRUE(SetNameProxy(nameProxy, 5));
    EXPECT_TRUE(GetNameProxy());

    EXPECT_TRUE(SetProxy(NET_ONION, proxy, 5));
    // The NET_IP4 entry was cleared above, so this match comes from NET_ONION: IsProxy looks
    // across networks and compares the address without the port, here 1 against 9050.
    EXPECT_TRUE(IsProxy(CService("10.0.0.1:1")));
    EXPECT_TRUE(IsProxy(CNetAddr("10.0.0.1")));
    EXPECT_FALSE(IsProxy(CNetAddr("10.0.0.3")));
    EXPECT_FALSE(IsProxy(nameProxy)); // the name proxy is not consulted

    EXPECT_TRUE(SetNameProxy(CService(), 0));
    EXPECT_FALSE(GetNameProxy());
}

TEST_F(ProxyTest, EntriesChangeWhileOtherThreadsReadThem)
{
    // Run under ThreadSanitizer this fails on an unlocked entry.
    std::atomic<bool> fStop{false};
    // What the reader sees depends on timing, so its results are dropped; the calls only have to
    // overlap with the writes below.
    std::thread reader([&] {
        CService out;
        proxyType entry;
        while (!fStop) {
            (void)IsProxy(CNetAddr("10.0.0.1"));
            (void)GetProxy(NET_IP4, out);
            (void)GetNameProxyEntry(entry);
        }
    });
    for (int i = 0; i < 2000; i++) {
        // Gives a different valid address each round: i = 1999 makes the last two numbers 7 and
        // 250.
        const CService proxy(strprintf("10.0.%d.%d:9050", i / 250, i % 250 + 1));
        EXPECT_TRUE(SetProxy(NET_IP4, proxy, i % 2 ? 4 : 5));
        // Odd rounds clear the name proxy and even rounds set it, so the reader can meet both
        // states.
        EXPECT_TRUE(SetNameProxy(proxy, i % 2 ? 0 : 5));
    }
    // Must come before join, or the reader would loop forever. The checks in the loop are EXPECT,
    // not ASSERT, because an early return would destroy a joinable thread and end the program.
    fStop = true;
    reader.join();
}
