// The network options of start-up (InitNetworkOptions) in this process:
// which options imply others, -timeout, the proxies and -onlynet, the
// errors that stop start-up, binding (a port in use, several -bind values,
// nothing to bind), -externalip and -seednode. Listening sockets are only
// ever bound on 127.0.0.1.
#include "fake_socks_proxy.h"
#include "free_port.h"
#include "net_fixture.h"

#include "net/discover.h"
#include "net/netoptions.h"
#include "net/outbound.h"
#include "net/sockethandler.h"
#include "netbase/connect.h"
#include "netbase/lookup.h"
#include "netbase/proxy.h"

#include <map>
#include <string>
#include <vector>

// Runs InitNetworkOptions on chosen option maps and compares the process-wide state it leaves: the
// argument map, proxy table, network limits, listening sockets, local addresses and queued
// one-shot destinations. A test goes through Init, which fills the argument maps and gathers the
// reported errors, then reads the results through Arg and the query functions. ResetOptions runs
// before and after each test, and again wherever one test calls Init a second time. It leaves
// mapArgs alone, so the table tests with differing options save and restore that map themselves.
class NetOptionsTest : public PeerTest
{
protected:
    void SetUp() override
    {
        PeerTest::SetUp();
        ResetOptions();
    }
    void TearDown() override
    {
        // The reverse of SetUp: the network state is reset while the base fixture is still
        // standing.
        ResetOptions();
        PeerTest::TearDown();
    }

    static void ResetOptions()
    {
        CloseListenSocketsForTest();
        ResetOutboundStateForTest();
        // Proxies and limits outlive a call of Init. In ProxiesAndNetworks, "tor alone" expects no
        // IPv4 proxy right after cases that set one, so it depends on this loop.
        for (int n = NET_IP4; n < NET_MAX; n++) {
            SetProxy(static_cast<Network>(n), CService(), 0);
            SetLimited(static_cast<Network>(n), false);
        }
        SetNameProxy(CService(), 0);
        ClearLocalAddressesForTest();
        // 5000 is also what TimeoutAndNameLookup expects after a refused -timeout. Without this
        // line "-3" would find the 599999 left by the case before it.
        nConnectTimeout = 5000;
        fNameLookup = false;
        fUseUPnP = false;
        fDiscover = true;
        fNoListen = false;
    }

    // Sets the options (name -> value) and runs InitNetworkOptions; the
    // errors it reported go to m_vErrors.
    bool Init(const std::map<std::string, std::vector<std::string>>& mapOptions)
    {
        // An option read as a single value gets the last one given, while mapMultiArgs gets the
        // whole list. back() needs at least one value, so an option must not be passed with an
        // empty list.
        for (const auto& [strName, vValues] : mapOptions) {
            mapArgs[strName] = vValues.back();
            mapMultiArgs[strName] = vValues;
        }
        // Callers compare the whole error list, so messages from an earlier run must not remain.
        m_vErrors.clear();
        const bool fOk = InitNetworkOptions([this](const std::string& strError) { m_vErrors.push_back(strError); });
        // The lists go, so that -bind or -seednode values do not reach the next run. mapArgs keeps
        // its entries, including those set by implication, because Arg reads them after Init
        // returns. An earlier list under the same name is erased too, not put back.
        for (const auto& entry : mapOptions)
            mapMultiArgs.erase(entry.first);
        return fOk;
    }

    // The marker tells an option that was never set from one set to "0".
    static std::string Arg(const char* pszName) { return GetArg(pszName, "(absent)"); }

    std::vector<std::string> m_vErrors;
};

// -bind keeps listening on; -connect (even negated) turns DNS seeds and
// listening off, -proxy listening; no listening turns UPnP and discovery
// off; -externalip discovery. A value the user gave is never changed.
TEST_F(NetOptionsTest, OptionsImplyOthers)
{
    // Three cases bind this same port in turn, which works because ResetOptions closes the
    // previous case's listener first.
    const std::string strBind = "127.0.0.1:" + std::to_string(FindFreePort());
    struct Case {
        const char* pszName;
        std::map<std::string, std::vector<std::string>> mapOptions;
        std::map<std::string, std::string> mapExpected;
    };
    // In "proxy", -proxy sets -listen to "0", and that in turn sets -upnp and -discover to "0",
    // while -dnsseed stays absent. In "bind and connect", the "1" from -bind stands although
    // -connect is given, so nothing further is switched off except the DNS seeds.
    const Case cases[] = {
        {"bind and connect", {{"-bind", {strBind}}, {"-connect", {"127.0.0.1:1"}}},
         {{"-listen", "1"}, {"-dnsseed", "0"}, {"-upnp", "(absent)"}, {"-discover", "(absent)"}}},
        {"negated connect", {{"-connect", {"0"}}},
         {{"-listen", "0"}, {"-dnsseed", "0"}, {"-upnp", "0"}, {"-discover", "0"}}},
        {"proxy", {{"-proxy", {"127.0.0.1:9"}}},
         {{"-listen", "0"}, {"-dnsseed", "(absent)"}, {"-upnp", "0"}, {"-discover", "0"}}},
        {"externalip", {{"-bind", {strBind}}, {"-externalip", {"203.0.113.5"}}},
         {{"-listen", "1"}, {"-upnp", "(absent)"}, {"-discover", "0"}}},
        {"user's own values stay", {{"-connect", {"127.0.0.1:1"}}, {"-listen", {"1"}}, {"-bind", {strBind}},
                                    {"-dnsseed", {"1"}}},
         {{"-listen", "1"}, {"-dnsseed", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        // Init leaves given and implied values in mapArgs. Without the copy, a "-listen" of "0"
        // implied by one case would look like the user's own value in the next.
        const ArgsMap saved = mapArgs;
        ResetOptions();
        EXPECT_TRUE(Init(c.mapOptions)) << (m_vErrors.empty() ? "" : m_vErrors[0]);
        for (const auto& [strName, strValue] : c.mapExpected)
            EXPECT_EQ(Arg(strName.c_str()), strValue) << strName;
        // The flags must agree with the final option texts. An absent option counts as on: with
        // -upnp "(absent)", fUseUPnP has to be true although ResetOptions set it to false.
        EXPECT_EQ(fNoListen, Arg("-listen") == "0");
        EXPECT_EQ(fDiscover.load(), Arg("-discover") != "0");
        EXPECT_EQ(fUseUPnP.load(), Arg("-upnp") != "0");
        mapArgs = saved;
    }
}

// -timeout is taken only within 1..599999 ms; -dns sets name lookup.
TEST_F(NetOptionsTest, TimeoutAndNameLookup)
{
    // Both edges are tried from each side: 1 and 599999 are taken, 0 and 600000 leave 5000.
    // mapArgs needs no restoring here, as each round overwrites the same two options.
    const std::pair<const char*, int> cases[] = {
        {"0", 5000}, {"600000", 5000}, {"1", 1}, {"599999", 599999}, {"-3", 5000}, {"abc", 5000}};
    for (const auto& [pszValue, nExpected] : cases) {
        ResetOptions();
        ASSERT_TRUE(Init({{"-timeout", {pszValue}}, {"-listen", {"0"}}}));
        EXPECT_EQ(nConnectTimeout, nExpected) << pszValue;
    }
    // The last round gave no -dns and began with fNameLookup false, so it is InitNetworkOptions
    // that turned it on by default.
    EXPECT_TRUE(fNameLookup);
    ResetOptions();
    ASSERT_TRUE(Init({{"-dns", {"0"}}, {"-listen", {"0"}}}));
    EXPECT_FALSE(fNameLookup);
}

// The proxy table after -proxy, -socks, -tor and -onlynet.
TEST_F(NetOptionsTest, ProxiesAndNetworks)
{
    struct Case {
        const char* pszName;
        std::map<std::string, std::vector<std::string>> mapOptions;
        int nIPv4Version; // 0: no IPv4 proxy
        bool fNameProxy;
        const char* pszOnion; // nullptr: no onion proxy
        bool fIPv4Limited;
    };
    // With SOCKS 4 the proxy serves IPv4 and onion addresses but not names. In "tor only" IPv4 is
    // limited and gets no proxy entry, yet the name proxy is still set.
    const Case cases[] = {
        {"SOCKS 5 proxy", {{"-proxy", {"127.0.0.1:9100"}}}, 5, true, "127.0.0.1:9100", false},
        {"default port", {{"-proxy", {"127.0.0.1"}}}, 5, true, "127.0.0.1:9050", false},
        {"SOCKS 4 proxy", {{"-proxy", {"127.0.0.1:9100"}}, {"-socks", {"4"}}}, 4, false, "127.0.0.1:9100", false},
        {"tor off", {{"-proxy", {"127.0.0.1:9100"}}, {"-tor", {"0"}}}, 5, true, nullptr, false},
        {"tor alone", {{"-tor", {"127.0.0.1:9150"}}}, 0, false, "127.0.0.1:9150", false},
        {"tor only", {{"-proxy", {"127.0.0.1:9100"}}, {"-onlynet", {"tor"}}}, 0, true, "127.0.0.1:9100", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        const ArgsMap saved = mapArgs;
        ResetOptions();
        auto mapOptions = c.mapOptions;
        // Added to a copy, as the table is const; with listening off, no case binds a port.
        mapOptions["-listen"] = {"0"};
        ASSERT_TRUE(Init(mapOptions)) << (m_vErrors.empty() ? "" : m_vErrors[0]);
        proxyType proxy;
        EXPECT_EQ(GetProxyEntry(NET_IP4, proxy) ? proxy.nSocksVersion : 0, c.nIPv4Version);
        EXPECT_EQ(GetNameProxy(), c.fNameProxy);
        CService addrOnion;
        // A missing onion proxy becomes an empty string on both sides, so one comparison covers
        // presence and address.
        EXPECT_EQ(GetProxy(NET_ONION, addrOnion) ? addrOnion.ToStringIPPort() : "",
                  c.pszOnion ? c.pszOnion : "");
        if (c.pszOnion) {
            EXPECT_TRUE(IsReachable(CNetAddr("5wyqrzbvrdsumnok.onion")));
        }
        EXPECT_EQ(IsLimited(NET_IP4), c.fIPv4Limited);
        mapArgs = saved;
    }
}

// Each bad value stops start-up with its message, values filled in.
TEST_F(NetOptionsTest, ErrorsThatStopStartUp)
{
    struct Case {
        std::map<std::string, std::vector<std::string>> mapOptions;
        const char* pszError;
    };
    // The -onlynet pair shows that the message names the bad entry, not the first one. The
    // -externalip case turns listening off so that binding plays no part, and name lookup off so
    // that the host name is not looked up.
    const Case cases[] = {
        {{{"-socks", {"6"}}}, "Unknown -socks proxy version requested: 6"},
        {{{"-onlynet", {"ipv4", "carrier-pigeon"}}}, "Unknown network specified in -onlynet: 'carrier-pigeon'"},
        {{{"-proxy", {"not an address"}}}, "Invalid -proxy address: 'not an address'"},
        {{{"-tor", {"nor this"}}}, "Invalid -tor address: 'nor this'"},
        {{{"-bind", {"no.such.name"}}}, "Cannot resolve -bind address: 'no.such.name'"},
        {{{"-externalip", {"nowhere.invalid"}}, {"-listen", {"0"}}, {"-dns", {"0"}}},
         "Cannot resolve -externalip address: 'nowhere.invalid'"},
        {{{"-onlynet", {"ipv6"}}}, "Failed to listen on any port. Use -listen=0 if you want this."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszError);
        const ArgsMap saved = mapArgs;
        ResetOptions();
        EXPECT_FALSE(Init(c.mapOptions));
        // The whole list is compared, so a second message would fail the case as well.
        EXPECT_EQ(m_vErrors, std::vector<std::string>({c.pszError}));
        mapArgs = saved;
    }
    EXPECT_TRUE(vhListenSocket.empty());
}

// A port in use is reported and the other -bind values are still bound;
// with none bound start-up stops.
TEST_F(NetOptionsTest, BindFailures)
{
    // Keeps its port occupied until the test ends, through both calls of Init.
    LoopbackListener taken;
    const std::string strTaken = "127.0.0.1:" + std::to_string(taken.Port());
    const std::string strFree = "127.0.0.1:" + std::to_string(FindFreePort());
    const std::string strInUse = "Unable to bind to " + strTaken + " on this computer. Lumora is probably already running.";

    // Success does not mean an empty error list: the taken port is reported, and the one socket
    // bound for strFree is enough to go on.
    EXPECT_TRUE(Init({{"-bind", {strTaken, strFree}}}));
    EXPECT_EQ(m_vErrors, std::vector<std::string>({strInUse}));
    EXPECT_EQ(vhListenSocket.size(), 1u);

    ResetOptions();
    EXPECT_FALSE(Init({{"-bind", {strTaken}}}));
    // Order matters: the failure of the single address comes first, then the general message that
    // nothing could be bound.
    EXPECT_EQ(m_vErrors, std::vector<std::string>({strInUse, "Failed to listen on any port. Use -listen=0 if you want this."}));
}

// -externalip addresses become local addresses of the manual score;
// -seednode values queue as one-shot destinations.
TEST_F(NetOptionsTest, ExternalIpAndSeedNodes)
{
    // The first address has no port and must get GetListenPort(); the second carries its own,
    // 4000, which must win.
    ASSERT_TRUE(Init({{"-listen", {"0"}},
                      {"-externalip", {"203.0.113.5", "203.0.113.6:4000"}},
                      {"-seednode", {"127.0.0.1:1", "127.0.0.1:2"}}}));
    LocalServiceInfo info;
    ASSERT_TRUE(GetLocalInfoForTest(CNetAddr("203.0.113.5"), info));
    EXPECT_EQ(info.nLocalScore, LOCAL_SCORE_MANUAL);
    EXPECT_EQ(info.nLocalPort, GetListenPort());
    ASSERT_TRUE(GetLocalInfoForTest(CNetAddr("203.0.113.6"), info));
    EXPECT_EQ(info.nLocalPort, 4000);
    // A deque comparison also checks the order, so the seed nodes must queue as they were given.
    EXPECT_EQ(GetOneShotsForTest(), std::deque<std::string>({"127.0.0.1:1", "127.0.0.1:2"}));
}
