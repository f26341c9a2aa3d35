// Network addresses: range classification, validity and routability, groups,
// text forms, Tor and I2P names, reachability, ordering, keys, hashes,
// serialization and socket-address conversion.
#include "netbase/netbase.h"

#include "debug_log_fixture.h"
#include "hex.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <arpa/inet.h>

#include <gtest/gtest.h>

#include "failure_of.h"

#include <algorithm>
#include <cstring>
#include <ios>
#include <string>
#include <vector>

namespace {

// Sixteen base32 characters carry 80 bits, exactly 10 bytes, which with a 6-byte prefix fill a
// 16-byte address. Both names hold the same 10 bytes, so they differ as addresses only in the
// prefix: fd87d87eeb43 for Tor and fd60db4dddb5 for I2P.
const char* const ONION_NAME = "aebagbafaydqqcik.onion"; // bytes 01 02 .. 0a
const char* const GARLIC_NAME = "aebagbafaydqqcik.oc.b32.i2p";

// The address of numeric text (IPv4 dotted, IPv6 colon form; never a host
// name) or of a Tor/I2P name. Fails the test on anything else.
CNetAddr Addr(const std::string& text)
{
    CNetAddr addr;
    struct in_addr ipv4;
    unsigned char ipv6[16];
    if (inet_pton(AF_INET, text.c_str(), &ipv4) == 1)
        return CNetAddr(ipv4);
    if (inet_pton(AF_INET6, text.c_str(), ipv6) == 1) {
        CDataStream ss(ipv6, ipv6 + 16, SERIAL_NETWORK, PROTOCOL_VERSION);
        ss >> addr;
        return addr;
    }
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns one. The caller therefore carries on with whatever address
    // is left.
    EXPECT_TRUE(addr.SetSpecial(text)) << text;
    return addr;
}

// Every range test, by name, for the classification table.
struct NamedTest {
    const char* name;
    // A pointer to a const member function, so that one loop can run all the tests on an address.
    bool (CNetAddr::*test)() const;
};
// A range word in the classification cases takes effect only through an entry here. A new range
// test needs its entry before a case can check it.
const NamedTest RANGE_TESTS[] = {
    {"IPv4", &CNetAddr::IsIPv4},       {"IPv6", &CNetAddr::IsIPv6},       {"Tor", &CNetAddr::IsTor},
    {"I2P", &CNetAddr::IsI2P},         {"RFC1918", &CNetAddr::IsRFC1918}, {"RFC3927", &CNetAddr::IsRFC3927},
    {"RFC3849", &CNetAddr::IsRFC3849}, {"RFC3964", &CNetAddr::IsRFC3964}, {"RFC6052", &CNetAddr::IsRFC6052},
    {"RFC4380", &CNetAddr::IsRFC4380}, {"RFC4862", &CNetAddr::IsRFC4862}, {"RFC4193", &CNetAddr::IsRFC4193},
    {"RFC6145", &CNetAddr::IsRFC6145}, {"RFC4843", &CNetAddr::IsRFC4843}, {"Local", &CNetAddr::IsLocal},
    {"Multicast", &CNetAddr::IsMulticast}, {"Valid", &CNetAddr::IsValid}, {"Routable", &CNetAddr::IsRoutable},
};

TEST(NetAddressTest, RangeClassification)
{
    // Each address with the exact set of range tests that hold for it.
    const struct {
        const char* addr;
        // Words separated by single spaces, in any order. A word left out is a claim too: that
        // test must return false. Tor and I2P addresses carry RFC4193 because their prefixes begin
        // with fd, yet they are Routable where fc00::1 is not.
        const char* tests;
    } cases[] = {
        {"::", "IPv6"},
        {"0.0.0.0", "IPv4 Local"},
        {"255.255.255.255", "IPv4"},
        {"2001:db8::1", "IPv6 RFC3849"},
        {"0:0:0:ff:ff01:203:400:0", "IPv6"}, // IPv4-mapped shifted by three bytes
        {"10.1.2.3", "IPv4 RFC1918 Valid"},
        {"172.16.0.1", "IPv4 RFC1918 Valid"},
        {"172.31.255.255", "IPv4 RFC1918 Valid"},
        {"172.15.0.1", "IPv4 Valid Routable"},
        {"172.32.0.1", "IPv4 Valid Routable"},
        {"192.168.1.1", "IPv4 RFC1918 Valid"},
        {"192.167.1.1", "IPv4 Valid Routable"},
        {"169.254.1.1", "IPv4 RFC3927 Valid"},
        {"169.253.1.1", "IPv4 Valid Routable"},
        {"127.0.0.1", "IPv4 Local Valid"},
        {"0.1.2.3", "IPv4 Local Valid"},
        {"1.2.3.4", "IPv4 Valid Routable"},
        {"224.0.0.1", "IPv4 Multicast Valid Routable"},
        {"239.255.255.255", "IPv4 Multicast Valid Routable"},
        {"::1", "IPv6 Local Valid"},
        {"::2", "IPv6 Valid Routable"},
        {"fe80::1", "IPv6 RFC4862 Valid"},
        {"fe80:0:0:1::1", "IPv6 Valid Routable"}, // outside fe80::/64
        {"fc00::1", "IPv6 RFC4193 Valid"},
        {"fdff::1", "IPv6 RFC4193 Valid"},
        {"2001:10::1", "IPv6 RFC4843 Valid"},
        {"2001:1f::1", "IPv6 RFC4843 Valid"},
        {"2001:20::1", "IPv6 Valid Routable"},
        {"2002:102:304::1", "IPv6 RFC3964 Valid Routable"},
        {"2001::fefd:fcfb", "IPv6 RFC4380 Valid Routable"},
        {"64:ff9b::102:304", "IPv6 RFC6052 Valid Routable"},
        {"::ffff:0:102:304", "IPv6 RFC6145 Valid Routable"},
        {"ff02::1", "IPv6 Multicast Valid Routable"},
        {"2001:470::1", "IPv6 Valid Routable"},
        {ONION_NAME, "Tor RFC4193 Valid Routable"},
        {GARLIC_NAME, "I2P RFC4193 Valid Routable"},
    };
    for (const auto& c : cases) {
        const CNetAddr addr = Addr(c.addr);
        // The spaces at both ends let the first and last words match like the others, and only as
        // whole words: "IPv4 Local" becomes " IPv4 Local ", which contains " Local ".
        const std::string strExpected = std::string(" ") + c.tests + " ";
        for (const NamedTest& t : RANGE_TESTS) {
            const bool fExpected = strExpected.find(std::string(" ") + t.name + " ") != std::string::npos;
            // The parentheses around addr.*t.test are required, since a call binds tighter than
            // the member-pointer operator.
            EXPECT_EQ((addr.*t.test)(), fExpected) << c.addr << " Is" << t.name;
        }
    }
    // A default-constructed address counts as unset: it is not valid, and its group is the single
    // byte of the unrouted class.
    EXPECT_FALSE(CNetAddr().IsValid());
    EXPECT_EQ(CNetAddr().GetGroup(), std::vector<unsigned char>{0});
}

TEST(NetAddressTest, NetworkGroupAndText)
{
    const struct {
        const char* addr;
        Network net;
        const char* groupHex;
        // IPv6 is printed with all eight groups, in lower case, without leading zeros and never
        // shortened to "::". An IPv4-mapped address prints in dotted form.
        const char* text;
    } cases[] = {
        {"::", NET_UNROUTED, "00", "0:0:0:0:0:0:0:0"},
        {"10.1.2.3", NET_UNROUTED, "00", "10.1.2.3"},
        {"127.0.0.1", NET_UNROUTED, "00", "127.0.0.1"},
        {"fc00::1", NET_UNROUTED, "00", "fc00:0:0:0:0:0:0:1"},
        {"2001:db8::1", NET_UNROUTED, "00", "2001:db8:0:0:0:0:0:1"},
        {"1.2.3.4", NET_IP4, "010102", "1.2.3.4"},
        {"172.32.0.1", NET_IP4, "01ac20", "172.32.0.1"},
        {"255.254.253.252", NET_IP4, "01fffe", "255.254.253.252"},
        {"::ffff:1.2.3.4", NET_IP4, "010102", "1.2.3.4"},
        {"2002:102:304::1", NET_IP6, "010102", "2002:102:304:0:0:0:0:1"},
        {"2001::fefd:fcfb", NET_IP6, "010102", "2001:0:0:0:0:0:fefd:fcfb"},
        {"64:ff9b::102:304", NET_IP6, "010102", "64:ff9b:0:0:0:0:102:304"},
        {"::ffff:0:102:304", NET_IP6, "010102", "0:0:0:0:ffff:0:102:304"},
        {"2001:470::1", NET_IP6, "0220010470", "2001:470:0:0:0:0:0:1"},
        {"2011:470:abcd::1", NET_IP6, "0220110470af", "2011:470:abcd:0:0:0:0:1"},
        {"2a00:1450:4001::1", NET_IP6, "022a001450", "2a00:1450:4001:0:0:0:0:1"},
        {"ABCD:EF01:0:0:FFFF::", NET_IP6, "02abcdef01", "abcd:ef01:0:0:ffff:0:0:0"},
        {ONION_NAME, NET_ONION, "030f", ONION_NAME},
        {GARLIC_NAME, NET_GARLIC, "040f", GARLIC_NAME},
        {"fd87:d87e:eb43:f000::", NET_ONION, "03ff", "6aaaaaaaaaaaaaaa.onion"},
    };
    for (const auto& c : cases) {
        const CNetAddr addr = Addr(c.addr);
        EXPECT_EQ(addr.GetNetwork(), c.net) << c.addr;
        EXPECT_EQ(HexStr(addr.GetGroup()), c.groupHex) << c.addr;
        EXPECT_EQ(addr.ToStringIP(), c.text) << c.addr;
        EXPECT_EQ(addr.ToString(), c.text) << c.addr;
    }
}

TEST(NetAddressTest, SpecialNames)
{
    const struct {
        const char* name;
        // The 6-byte prefix followed by the 10 decoded bytes. Letter case is ignored in the
        // encoded part but not in the suffix, so .ONION is refused. The length must decode to
        // exactly 10 bytes: 15 characters are 75 bits and give 9 whole bytes, 18 are 90 bits and
        // give 11.
        const char* bytesHex; // "" when refused
    } cases[] = {
        {"aebagbafaydqqcik.onion", "fd87d87eeb430102030405060708090a"},
        {"AEBAGBAFAYDQQCIK.onion", "fd87d87eeb430102030405060708090a"},
        {"aebagbafaydqqcik.oc.b32.i2p", "fd60db4dddb50102030405060708090a"},
        {"AebagbafaydqqciK.oc.b32.i2p", "fd60db4dddb50102030405060708090a"},
        {".onion", ""},
        {"a.onion", ""},
        {".oc.b32.i2p", ""},
        {"aebagbafaydqqci.onion", ""},    // 9 bytes
        {"aebagbafaydqqcikaa.onion", ""}, // 11 bytes
        {"aebagbafaydqqcik.ONION", ""},
        {"aebagbafaydqqcik.onion.", ""},
        {"aebagbafaydqqcik.i2p", ""},
        {"aebagbafaydqqcik", ""},
        // These decode to the 10 bytes of another name when characters the
        // decoder skips or drops are not refused.
        {"aebagbafaydqqcikq.onion", ""},
        {"aebagbafaydqqcik=.onion", ""},
        {"aebagbafaydqqcik!junk.onion", ""},
        {"aebagbafaydqqcik.oc.b32.i2p.onion", ""},
    };
    for (const auto& c : cases) {
        // Starting from a known address shows that a refused name leaves the object as it was: the
        // bytes expected below are then still those of 1.2.3.4.
        CNetAddr addr = Addr("1.2.3.4");
        const bool fExpected = *c.bytesHex != '\0';
        EXPECT_EQ(addr.SetSpecial(c.name), fExpected) << c.name;
        EXPECT_EQ(SerializedHex(addr), fExpected ? c.bytesHex : "00000000000000000000ffff01020304") << c.name;
    }
    // Names print back identically (lower case).
    for (const char* name : {"zzzzzzzzzzzzzzzz.onion", "234567abcdefghij.oc.b32.i2p"}) {
        // Between them the two names use the digits 2 to 7 and the last letter of the alphabet.
        // Sixteen characters need no padding, so each name has just one encoding to print back.
        CNetAddr addr;
        ASSERT_TRUE(addr.SetSpecial(name));
        EXPECT_EQ(addr.ToStringIP(), name);
    }
}

TEST(NetAddressTest, ReachabilityFromPartners)
{
    const char* const ours[] = {"1.2.3.4", "2a00::1", "2002:102:304::1", ONION_NAME, GARLIC_NAME, "2001::fefd:fcfb"};
    // Partners: none, unroutable, IPv4, IPv6, Tor, I2P, Teredo.
    const char* const partners[] = {nullptr, "10.0.0.1", "5.6.7.8", "2a01::2",
                                    "zzzzzzzzzzzzzzzz.onion", "zzzzzzzzzzzzzzzz.oc.b32.i2p", "2001::1:2"};
    // Rows follow ours and columns follow partners, so a change to either list must be made here
    // and in the loop bounds too. An unroutable partner gives the same score as none. A native
    // IPv6 address scores 5 from a native IPv6 partner, 3 from a Teredo one and 1 from an IPv4
    // one.
    const int expected[6][7] = {
        {4, 4, 4, 4, 4, 1, 4}, // IPv4
        {3, 3, 1, 5, 1, 1, 3}, // native IPv6
        {3, 3, 1, 3, 1, 1, 3}, // tunnelled IPv6 (6to4)
        {6, 6, 1, 1, 6, 1, 1}, // Tor
        {6, 6, 1, 1, 1, 6, 1}, // I2P
        {2, 2, 1, 2, 1, 1, 2}, // Teredo
    };
    for (size_t i = 0; i < 6; ++i) {
        const CNetAddr addr = Addr(ours[i]);
        for (size_t j = 0; j < 7; ++j) {
            // The missing partner is passed as a null pointer. It must be handled before Addr,
            // which takes a std::string and cannot be given null.
            if (partners[j] == nullptr) {
                EXPECT_EQ(addr.GetReachabilityFrom(nullptr), expected[i][j]) << ours[i] << " from none";
                continue;
            }
            const CNetAddr partner = Addr(partners[j]);
            EXPECT_EQ(addr.GetReachabilityFrom(&partner), expected[i][j]) << ours[i] << " from " << partners[j];
        }
    }
    // An address that cannot be routed has no reachability, whether a good partner is given or the
    // argument is left out.
    for (const char* unroutable : {"10.1.2.3", "::", "fe80::1", "127.0.0.1"}) {
        const CNetAddr partner = Addr("1.2.3.4");
        EXPECT_EQ(Addr(unroutable).GetReachabilityFrom(&partner), REACHABILITY_NONE) << unroutable;
        EXPECT_EQ(Addr(unroutable).GetReachabilityFrom(), REACHABILITY_NONE) << unroutable;
    }
}

TEST(NetAddressTest, ParseNetworkNames)
{
    const struct {
        // The whole text must match, in any letter case: a trailing space or a shortened name is
        // refused. The Tor network is called "tor" here, and "onion" is not accepted.
        const char* text;
        Network net;
    } cases[] = {
        {"ipv4", NET_IP4}, {"IPv4", NET_IP4},   {"IPV6", NET_IP6},        {"ipv6", NET_IP6},
        {"tor", NET_ONION}, {"ToR", NET_ONION}, {"i2p", NET_GARLIC},      {"I2P", NET_GARLIC},
        {"onion", NET_UNROUTED}, {"", NET_UNROUTED}, {"ipv4 ", NET_UNROUTED}, {"ip", NET_UNROUTED},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseNetwork(c.text), c.net) << '"' << c.text << '"';
}

TEST(NetAddressTest, BytesHashAndInAddr)
{
    const CNetAddr addr = Addr("1.2.3.4");
    // GetByte counts from the end of the 16 bytes, so byte 0 is the last part of the dotted
    // address and byte 3 the first. Byte 5 is one of the two ff bytes of the IPv4-mapped prefix.
    EXPECT_EQ(addr.GetByte(3), 1u);
    EXPECT_EQ(addr.GetByte(0), 4u);
    EXPECT_EQ(addr.GetByte(15), 0u);
    EXPECT_EQ(addr.GetByte(5), 0xffu);

    // First 8 bytes of SHA-256(SHA-256(16 bytes)), little-endian.
    EXPECT_EQ(addr.GetHash(), 0x3a1dde7d472d5dcfULL);
    EXPECT_NE(Addr("1.2.3.5").GetHash(), addr.GetHash());

    struct in_addr ipv4;
    ASSERT_TRUE(addr.GetInAddr(&ipv4));
    EXPECT_EQ(ntohl(ipv4.s_addr), 0x01020304u);
    // A marker value, to prove below that refused conversions do not touch the caller's structure.
    ipv4.s_addr = 0x12345678;
    EXPECT_FALSE(Addr("2a00::1").GetInAddr(&ipv4));
    EXPECT_FALSE(Addr(ONION_NAME).GetInAddr(&ipv4));
    EXPECT_EQ(ipv4.s_addr, 0x12345678u);

    CService service(Addr("2a00::1"), 80);
    // SetIP replaces only the address, so port 80 stays. Init then clears only the port and keeps
    // the address.
    service.SetIP(addr);
    EXPECT_EQ(service.ToStringIPPort(), "1.2.3.4:80");
    service.Init();
    EXPECT_EQ(service.ToStringIPPort(), "1.2.3.4:0");
}

TEST(NetAddressTest, ServiceTextKeyAndSerialization)
{
    const struct {
        const char* addr;
        uint16_t port;
        const char* text;
        // Sixteen address bytes, then the port in big-endian order: 17020 is 0x427c and ends as 42
        // 7c. Port 256 gives 01 00, which would show swapped bytes.
        const char* bytesHex; // serialized form = GetKey
    } cases[] = {
        {"1.2.3.4", 17020, "1.2.3.4:17020", "00000000000000000000ffff01020304427c"},
        {"2001:470::1", 17020, "[2001:470:0:0:0:0:0:1]:17020", "2001047000000000000000000000000142" "7c"},
        {"::", 0, "[0:0:0:0:0:0:0:0]:0", "000000000000000000000000000000000000"},
        {"::1", 65535, "[0:0:0:0:0:0:0:1]:65535", "00000000000000000000000000000001ffff"},
        {"10.0.0.1", 256, "10.0.0.1:256", "00000000000000000000ffff0a0000010100"},
        {ONION_NAME, 9050, "aebagbafaydqqcik.onion:9050", "fd87d87eeb430102030405060708090a235a"},
        {GARLIC_NAME, 1, "aebagbafaydqqcik.oc.b32.i2p:1", "fd60db4dddb50102030405060708090a0001"},
    };
    for (const auto& c : cases) {
        const CService service(Addr(c.addr), c.port);
        EXPECT_EQ(service.ToStringIPPort(), c.text) << c.addr;
        EXPECT_EQ(service.ToString(), c.text) << c.addr;
        EXPECT_EQ(HexStr(service.GetKey()), c.bytesHex) << c.addr;
        EXPECT_EQ(SerializedHex(service), c.bytesHex) << c.addr;
        // The cast selects the base class serialization, which has no port: 16 bytes, or the first
        // 32 hex digits.
        EXPECT_EQ(SerializedHex(static_cast<const CNetAddr&>(service)), std::string(c.bytesHex).substr(0, 32));
        EXPECT_EQ(GetSerializeSize(service, SERIAL_DISK, CLIENT_VERSION_NUMBER), 18u);

        CDataStream ss(ParseHex(c.bytesHex), SERIAL_DISK, CLIENT_VERSION_NUMBER);
        CService read;
        ss >> read;
        EXPECT_EQ(read, service) << c.addr;
        EXPECT_EQ(read.GetPort(), c.port) << c.addr;
        EXPECT_TRUE(ss.empty());
    }

    // A record cut short is a stream failure, not a half-read service.
    CDataStream ss(ParseHex("00000000000000000000ffff01020304427c"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    // Seventeen of the 18 bytes leave the address whole and the port with only its first byte.
    ss.resize(17);
    CService read;
    EXPECT_NE(FailureOf([&] { ss >> read; }), "");
}

TEST(NetAddressTest, Ordering)
{
    // Ascending: unsigned byte order of the address, then the port.
    const std::vector<CService> ordered = {
        CService(Addr("::"), 0),
        CService(Addr("::"), 1),
        CService(Addr("::1"), 0),
        CService(Addr("1.2.3.4"), 0x7fff),
        CService(Addr("1.2.3.4"), 0x8000),
        CService(Addr("1.2.3.4"), 0xffff),
        CService(Addr("1.2.3.5"), 1),
        CService(Addr("128.0.0.1"), 1),
        CService(Addr("7f00::"), 1),
        CService(Addr("8000::"), 1),
        CService(Addr(ONION_NAME), 1),
        CService(Addr("ff02::1"), 1),
    };
    for (size_t i = 0; i < ordered.size(); ++i) {
        for (size_t j = 0; j < ordered.size(); ++j) {
            const CService& a = ordered[i];
            const CService& b = ordered[j];
            EXPECT_EQ(a < b, i < j) << a.ToString() << " < " << b.ToString();
            EXPECT_EQ(a == b, i == j) << a.ToString() << " == " << b.ToString();
            EXPECT_EQ(a != b, i != j) << a.ToString() << " != " << b.ToString();
            // References to the base class select its operators, which ignore the port.
            const CNetAddr& ipA = a;
            const CNetAddr& ipB = b;
            // The first 16 bytes of the key are the address, so this compares addresses without
            // using the operators under test.
            const bool fSameIP = std::memcmp(a.GetKey().data(), b.GetKey().data(), 16) == 0;
            EXPECT_EQ(ipA == ipB, fSameIP);
            EXPECT_EQ(ipA < ipB, !fSameIP && i < j);
        }
    }
}

TEST(NetAddressTest, SocketAddresses)
{
    const CService service(Addr("1.2.3.4"), 17020);
    struct sockaddr_storage storage;
    // An in-out value: the buffer size going in, the size of the structure written coming out.
    socklen_t len = sizeof(storage);
    // The fill pattern makes sure that the fields checked below were really written and were not
    // zero by chance.
    std::memset(&storage, 0xaa, sizeof(storage));
    ASSERT_TRUE(service.GetSockAddr(reinterpret_cast<struct sockaddr*>(&storage), &len));
    EXPECT_EQ(len, sizeof(struct sockaddr_in));
    const auto* psin = reinterpret_cast<const struct sockaddr_in*>(&storage);
    EXPECT_EQ(psin->sin_family, AF_INET);
    EXPECT_EQ(ntohs(psin->sin_port), 17020);
    EXPECT_EQ(ntohl(psin->sin_addr.s_addr), 0x01020304u);
    EXPECT_EQ(CService(*psin), service);

    CService back;
    ASSERT_TRUE(back.SetSockAddr(reinterpret_cast<const struct sockaddr*>(&storage)));
    EXPECT_EQ(back, service);

    // Too small a buffer, IPv6, Tor and I2P: refused, nothing written.
    for (const auto& [text, nLen] : std::vector<std::pair<std::string, socklen_t>>{
             {"1.2.3.4", sizeof(struct sockaddr_in) - 1}, {"2a00::1", sizeof(storage)},
             {ONION_NAME, sizeof(storage)}, {GARLIC_NAME, sizeof(storage)}}) {
        std::memset(&storage, 0xaa, sizeof(storage));
        // A copy, because the call may change it; the check below needs the original length to
        // show that a refusal leaves it alone.
        socklen_t nLenInOut = nLen;
        EXPECT_FALSE(CService(Addr(text), 1).GetSockAddr(reinterpret_cast<struct sockaddr*>(&storage), &nLenInOut))
            << text;
        EXPECT_EQ(nLenInOut, nLen) << text;
        EXPECT_EQ(reinterpret_cast<const unsigned char*>(&storage)[0], 0xaa) << text;
    }

    // Another family leaves the service unchanged.
    struct sockaddr_in6 sin6;
    std::memset(&sin6, 0, sizeof(sin6));
    sin6.sin6_family = AF_INET6;
    // Port 80 differs from the 17020 held in back, so even a partial update would show in the
    // comparison below.
    sin6.sin6_port = htons(80);
    EXPECT_FALSE(back.SetSockAddr(reinterpret_cast<const struct sockaddr*>(&sin6)));
    EXPECT_EQ(back, service);
}

// GoogleTest runs suites whose names end in DeathTest before the others, which is why this case is
// not in NetAddressTest.
TEST(NetAddressDeathTest, ServiceFromNonIPv4SocketAddressAborts)
{
    struct sockaddr_in sin;
    std::memset(&sin, 0, sizeof(sin));
    sin.sin_family = AF_INET6;
    // The constructor has no way to return failure, so it aborts where SetSockAddr returns false.
    // The second argument is a regular expression matched against the standard error of the dying
    // process, so it must follow the wording of the check.
    EXPECT_DEATH(CService{sin}, "addr.sin_family == AF_INET");
}

// Gives the log test its own suite name on top of the debug log fixture.
class NetAddressLogTest : public DebugLogTest
{
};

TEST_F(NetAddressLogTest, PrintWritesToDebugLog)
{
    Addr("1.2.3.4").print();
    CService(Addr("2001:470::1"), 17020).print();
    // The log is closed before it is read, so that both lines are in the file. The comparison
    // covers the whole file, so any other line logged during the test would fail it.
    CloseDebugLog();
    EXPECT_EQ(ReadFile(LogPath()), "CNetAddr(1.2.3.4)\nCService([2001:470:0:0:0:0:0:1]:17020)\n");
}

} // namespace
