// CNetAddr and CService: classification, text forms, groups, hashes,
// reachability, ordering. Name lookup and proxies are not here.
#include "netbase/netbase.h"

#include "crypto/hash.h"
#include "util/log.h"
#include "util/strencodings.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Address-range prefixes, most significant byte first.
const unsigned char pchIPv4[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
const unsigned char pchOnionCat[6] = {0xfd, 0x87, 0xd8, 0x7e, 0xeb, 0x43};
const unsigned char pchGarliCat[6] = {0xfd, 0x60, 0xdb, 0x4d, 0xdd, 0xb5};
const unsigned char pchRFC6052[12] = {0, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
const unsigned char pchRFC4862[8] = {0xfe, 0x80, 0, 0, 0, 0, 0, 0};
// The ff ff pair sits at bytes 8 and 9 here, but at bytes 10 and 11 in pchIPv4, so no address
// matches both prefixes.
const unsigned char pchRFC6145[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0};
const unsigned char pchLocal[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

const char* const ONION_SUFFIX = ".onion";
const char* const GARLIC_SUFFIX = ".oc.b32.i2p";

// Length in bytes of the name part of Tor and I2P addresses (bytes 6..15).
constexpr size_t SPECIAL_NAME_BYTES = 10;

// The size test comes first because the subtraction is unsigned and would wrap for a text shorter
// than the suffix. The comparison is case-sensitive, so "name.ONION" does not match ".onion".
bool EndsWith(const std::string& str, const std::string& suffix)
{
    return str.size() >= suffix.size() && str.compare(str.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Extended networks of GetReachabilityFrom, beyond Network.
enum ExtNetwork
{
    // These values continue Network without a gap, so that a value minus one can index the
    // six-entry tables in GetReachabilityFrom. A network added before NET_MAX moves both values
    // and needs a new column in each table.
    EXTNET_NO_PARTNER = NET_MAX, // 5: no partner address given
    EXTNET_TEREDO = NET_MAX + 1, // 6: Teredo, tested before the ordinary network
};

} // namespace

Network ParseNetwork(std::string net)
{
    // The cast to unsigned char matters because tolower is undefined for negative values other
    // than EOF, which bytes above 0x7f can be where char is signed.
    for (char& c : net)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (net == "ipv4") return NET_IP4;
    if (net == "ipv6") return NET_IP6;
    if (net == "tor") return NET_ONION;
    if (net == "i2p") return NET_GARLIC;
    return NET_UNROUTED;
}

//
// CNetAddr
//

CNetAddr::CNetAddr()
{
    Init();
}

CNetAddr::CNetAddr(const struct in_addr& ipv4Addr)
{
    // The 12 prefix bytes and the 4 address bytes together fill the array, so no Init call is
    // needed first.
    std::memcpy(ipBytes, pchIPv4, sizeof(pchIPv4));
    std::memcpy(ipBytes + 12, &ipv4Addr, 4);
}

void CNetAddr::Init()
{
    std::memset(ipBytes, 0, sizeof(ipBytes));
}

void CNetAddr::SetIP(const CNetAddr& ipIn)
{
    std::memcpy(ipBytes, ipIn.ipBytes, sizeof(ipBytes));
}

bool CNetAddr::SetSpecial(const std::string& strName)
{
    const unsigned char* pchPrefix;
    std::string strEncoded;
    // 6 and 11 are the lengths of the two suffixes and must change with them. The strict
    // comparison demands at least one character before the suffix.
    if (strName.size() > 6 && EndsWith(strName, ONION_SUFFIX)) {
        strEncoded = strName.substr(0, strName.size() - 6);
        pchPrefix = pchOnionCat;
    } else if (strName.size() > 11 && EndsWith(strName, GARLIC_SUFFIX)) {
        strEncoded = strName.substr(0, strName.size() - 11);
        pchPrefix = pchGarliCat;
    } else {
        return false;
    }
    // The decoder stops silently at the first character outside the alphabet
    // and drops a dangling last character, so "name!junk" or a 17-character
    // name would decode to the 10 bytes of some other name. Only the exact
    // encoding of the 10 bytes is accepted (letters of either case).
    const std::vector<unsigned char> vchDecoded = DecodeBase32(strEncoded.c_str());
    if (vchDecoded.size() != SPECIAL_NAME_BYTES)
        return false;
    std::string strLower = strEncoded;
    for (char& c : strLower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Ten bytes are 80 bits, exactly 16 base32 characters of 5 bits, so a full name re-encodes
    // without padding. The encoder's output is compared with the lower-cased text, which is what
    // lets upper-case input through.
    if (EncodeBase32(vchDecoded.data(), vchDecoded.size()) != strLower)
        return false;
    // Nothing is written before this point, which is how a rejected name leaves the address
    // unchanged.
    std::memcpy(ipBytes, pchPrefix, 6);
    std::memcpy(ipBytes + 6, vchDecoded.data(), SPECIAL_NAME_BYTES);
    return true;
}

bool CNetAddr::IsIPv4() const { return std::memcmp(ipBytes, pchIPv4, sizeof(pchIPv4)) == 0; }
bool CNetAddr::IsTor() const { return std::memcmp(ipBytes, pchOnionCat, sizeof(pchOnionCat)) == 0; }
bool CNetAddr::IsI2P() const { return std::memcmp(ipBytes, pchGarliCat, sizeof(pchGarliCat)) == 0; }
// Defined by exclusion, so the all-zero address and ::1 count as IPv6 too. Callers that need a
// usable address must also ask IsValid or IsRoutable.
bool CNetAddr::IsIPv6() const { return !IsIPv4() && !IsTor() && !IsI2P(); }

bool CNetAddr::IsRFC1918() const
{
    // The mask keeps the high four bits of the second byte, so 172.16 to 172.31 match: 31 is 0x1f
    // and gives 0x10, while 32 is 0x20 and does not.
    return IsIPv4() && (ipBytes[12] == 10 || (ipBytes[12] == 172 && (ipBytes[13] & 0xf0) == 0x10) ||
                        (ipBytes[12] == 192 && ipBytes[13] == 168));
}

bool CNetAddr::IsRFC3927() const { return IsIPv4() && ipBytes[12] == 169 && ipBytes[13] == 254; }

bool CNetAddr::IsRFC3849() const
{
    return ipBytes[0] == 0x20 && ipBytes[1] == 0x01 && ipBytes[2] == 0x0d && ipBytes[3] == 0xb8;
}

bool CNetAddr::IsRFC3964() const { return ipBytes[0] == 0x20 && ipBytes[1] == 0x02; }
bool CNetAddr::IsRFC6052() const { return std::memcmp(ipBytes, pchRFC6052, sizeof(pchRFC6052)) == 0; }

bool CNetAddr::IsRFC4380() const
{
    return ipBytes[0] == 0x20 && ipBytes[1] == 0x01 && ipBytes[2] == 0 && ipBytes[3] == 0;
}

bool CNetAddr::IsRFC4862() const { return std::memcmp(ipBytes, pchRFC4862, sizeof(pchRFC4862)) == 0; }
// Masking off the lowest bit accepts both fc and fd as first byte.
bool CNetAddr::IsRFC4193() const { return (ipBytes[0] & 0xfe) == 0xfc; }
bool CNetAddr::IsRFC6145() const { return std::memcmp(ipBytes, pchRFC6145, sizeof(pchRFC6145)) == 0; }

bool CNetAddr::IsRFC4843() const
{
    // The high half of byte 3 must be 1, which covers 2001:10 to 2001:1f. Teredo needs that byte
    // to be 0, so the two ranges never overlap.
    return ipBytes[0] == 0x20 && ipBytes[1] == 0x01 && ipBytes[2] == 0 && (ipBytes[3] & 0xf0) == 0x10;
}

bool CNetAddr::IsLocal() const
{
    if (IsIPv4() && (ipBytes[12] == 0 || ipBytes[12] == 127))
        return true;
    return std::memcmp(ipBytes, pchLocal, sizeof(pchLocal)) == 0;
}

bool CNetAddr::IsMulticast() const
{
    return (IsIPv4() && (ipBytes[12] & 0xf0) == 0xe0) || ipBytes[0] == 0xff;
}

// The first test compares nine bytes: seven zeros, then ff ff at bytes 7 and 8 instead of 10 and
// 11.
bool CNetAddr::IsValid() const
{
    // An IPv4-mapped address shifted by three bytes, as old address records
    // misaligned it.
    if (std::memcmp(ipBytes, pchIPv4 + 3, sizeof(pchIPv4) - 3) == 0)
        return false;

    static const unsigned char pchNone[16] = {};
    // This is the value the default constructor leaves, so an address that was never set reads as
    // invalid.
    if (std::memcmp(ipBytes, pchNone, sizeof(pchNone)) == 0)
        return false;

    if (IsRFC3849())
        return false;

    if (IsIPv4()) {
        static const unsigned char pchAny[4] = {0, 0, 0, 0};
        static const unsigned char pchBroadcast[4] = {0xff, 0xff, 0xff, 0xff};
        if (std::memcmp(ipBytes + 12, pchAny, 4) == 0 || std::memcmp(ipBytes + 12, pchBroadcast, 4) == 0)
            return false;
    }
    return true;
}

bool CNetAddr::IsRoutable() const
{
    // Tor and I2P prefixes begin with fd and therefore pass IsRFC4193. Without the exception every
    // onion and garlic address would be unroutable, and GetNetwork could never return NET_ONION or
    // NET_GARLIC.
    return IsValid() && !(IsRFC1918() || IsRFC3927() || IsRFC4862() || (IsRFC4193() && !IsTor() && !IsI2P()) ||
                          IsRFC4843() || IsLocal());
}

enum Network CNetAddr::GetNetwork() const
{
    if (!IsRoutable()) return NET_UNROUTED;
    if (IsIPv4()) return NET_IP4;
    if (IsTor()) return NET_ONION;
    if (IsI2P()) return NET_GARLIC;
    // Whatever remains is IPv6, including Teredo, 6to4 and the ranges that embed IPv4.
    // GetReachabilityFrom tells those apart itself.
    return NET_IP6;
}

std::string CNetAddr::ToStringIP() const
{
    if (IsTor())
        return EncodeBase32(&ipBytes[6], SPECIAL_NAME_BYTES) + ONION_SUFFIX;
    if (IsI2P())
        return EncodeBase32(&ipBytes[6], SPECIAL_NAME_BYTES) + GARLIC_SUFFIX;
    if (IsIPv4()) {
        struct sockaddr_in sockaddr;
        std::memset(&sockaddr, 0, sizeof(sockaddr));
        sockaddr.sin_family = AF_INET;
        std::memcpy(&sockaddr.sin_addr, ipBytes + 12, 4);
        char name[1025] = "";
        // NI_NUMERICHOST makes this pure formatting, with no DNS query. If it fails, the bytes at
        // indexes 12 to 15 are printed directly, so the caller still gets dotted decimal.
        if (getnameinfo(reinterpret_cast<const struct sockaddr*>(&sockaddr), sizeof(sockaddr), name, sizeof(name),
                        nullptr, 0, NI_NUMERICHOST) == 0)
            return std::string(name);
        return strprintf("%u.%u.%u.%u", GetByte(3), GetByte(2), GetByte(1), GetByte(0));
    }
    // Each group joins two neighbouring bytes, high byte first. For 2001:db8::1 the first group is
    // 0x20 << 8 | 0x01, and the whole text is "2001:db8:0:0:0:0:0:1".
    return strprintf("%x:%x:%x:%x:%x:%x:%x:%x", GetByte(15) << 8 | GetByte(14), GetByte(13) << 8 | GetByte(12),
                     GetByte(11) << 8 | GetByte(10), GetByte(9) << 8 | GetByte(8), GetByte(7) << 8 | GetByte(6),
                     GetByte(5) << 8 | GetByte(4), GetByte(3) << 8 | GetByte(2), GetByte(1) << 8 | GetByte(0));
}

std::string CNetAddr::ToString() const
{
    return ToStringIP();
}

unsigned int CNetAddr::GetByte(int n) const
{
    return ipBytes[15 - n];
}

bool CNetAddr::GetInAddr(struct in_addr* pipv4Addr) const
{
    if (!IsIPv4())
        return false;
    std::memcpy(pipv4Addr, ipBytes + 12, 4);
    return true;
}

// The branches choose a class, a first byte and a number of bits, and the code at the end copies
// those bits behind the class byte. Routability is tested first, so later branches see only
// routable addresses. Changing a class or width regroups existing addresses for everything that
// relies on groups.
std::vector<unsigned char> CNetAddr::GetGroup() const
{
    std::vector<unsigned char> vchRet;
    int nClass = 2;    // IPv6
    int nStartByte = 0;
    int nBits = 16;

    if (!IsRoutable()) {
        // All unroutable addresses (local, private, link-local, invalid) share one group.
        nClass = 0;
        // With no bits to copy the result is the single byte 0.
        nBits = 0;
    } else if (IsIPv4() || IsRFC6145() || IsRFC6052()) {
        // IPv4, also when embedded in IPv6: the /16.
        nClass = 1;
        nStartByte = 12;
    } else if (IsRFC3964()) {
        // 6to4: the /16 of the embedded IPv4 address.
        nClass = 1;
        // 6to4 keeps the IPv4 address right after the 2002 prefix: 2002:102:304:: also gives 01 01
        // 02.
        nStartByte = 2;
    } else if (IsRFC4380()) {
        // Teredo: the /16 of the embedded IPv4 address, stored inverted.
        vchRet.push_back(1);
        vchRet.push_back(static_cast<unsigned char>(GetByte(3) ^ 0xff));
        vchRet.push_back(static_cast<unsigned char>(GetByte(2) ^ 0xff));
        return vchRet;
    } else if (IsTor()) {
        nClass = 3;
        nStartByte = 6;
        // The bits are taken after the fixed 6-byte prefix, which would be the same for every
        // onion name. Four bits allow 16 groups for the network.
        nBits = 4;
    } else if (IsI2P()) {
        nClass = 4;
        nStartByte = 6;
        nBits = 4;
    } else if (GetByte(15) == 0x20 && GetByte(14) == 0x11 && GetByte(13) == 0x04 && GetByte(12) == 0x70) {
        nBits = 36;
    } else {
        nBits = 32;
    }

    vchRet.push_back(static_cast<unsigned char>(nClass));
    while (nBits >= 8) {
        vchRet.push_back(ipBytes[nStartByte]);
        nStartByte++;
        nBits -= 8;
    }
    // The bits left over, 1 to 7, stay at the top of one more byte, and the bits below them are
    // set to 1. With 4 bits, a byte a7 becomes a7 | 0f = af, the same as for any other byte a0 to
    // af.
    if (nBits > 0)
        vchRet.push_back(static_cast<unsigned char>(ipBytes[nStartByte] | ((1 << (8 - nBits)) - 1)));
    return vchRet;
}

uint64_t CNetAddr::GetHash() const
{
    // Only the address is hashed, so services that differ just in port share a hash.
    return Hash(&ipBytes[0], &ipBytes[16]).GetLow64();
}

// The partner's network picks the case, and our own network picks the score within it. Scores only
// rank our addresses for one partner; they are not a measure of distance.
int CNetAddr::GetReachabilityFrom(const CNetAddr* paddrPartner) const
{
    // Indexed by our extended network minus one (NET_IP4 .. EXTNET_TEREDO).
    static const int NO_PARTNER_TABLE[6] = {REACHABILITY_IP4, REACHABILITY_IP6_TUNNELLED, REACHABILITY_PRIVATE,
                                            REACHABILITY_PRIVATE, REACHABILITY_FALLBACK, REACHABILITY_TEREDO};
    static const int TEREDO_PARTNER_TABLE[6] = {REACHABILITY_IP4, REACHABILITY_IP6_TUNNELLED,
                                                REACHABILITY_FALLBACK, REACHABILITY_FALLBACK,
                                                REACHABILITY_FALLBACK, REACHABILITY_TEREDO};

    // This also protects the table lookups: past this point ourNet is 1 to 4 or 6, so ourNet - 1
    // stays within 0 to 5. Index 4 is never read, because ourNet cannot be EXTNET_NO_PARTNER.
    if (!IsRoutable())
        return REACHABILITY_NONE;

    // Teredo has to be tested first, as GetNetwork would report it as plain NET_IP6.
    const int ourNet = IsRFC4380() ? static_cast<int>(EXTNET_TEREDO) : static_cast<int>(GetNetwork());
    int theirNet;
    if (paddrPartner == nullptr)
        theirNet = EXTNET_NO_PARTNER;
    else if (paddrPartner->IsRFC4380())
        theirNet = EXTNET_TEREDO;
    else
        theirNet = paddrPartner->GetNetwork();
    // GetNetwork gives NET_IP6 for these forms, so this flag is what separates them from native
    // IPv6. Only the IPv6 partner case uses it.
    const bool fTunnel = IsRFC3964() || IsRFC6052() || IsRFC6145();

    switch (theirNet) {
    case NET_IP4:
        return ourNet == NET_IP4 ? REACHABILITY_IP4 : REACHABILITY_FALLBACK;
    case NET_IP6:
        // For an IPv6 partner our native IPv6 address (5) beats IPv4 (4), which beats tunnelled
        // IPv6 (3) and then Teredo (2).
        switch (ourNet) {
        case NET_IP4: return REACHABILITY_IP4;
        case NET_IP6: return fTunnel ? REACHABILITY_IP6_TUNNELLED : REACHABILITY_IP6_NATIVE;
        case EXTNET_TEREDO: return REACHABILITY_TEREDO;
        default: return REACHABILITY_FALLBACK;
        }
    case NET_ONION:
        switch (ourNet) {
        case NET_IP4: return REACHABILITY_IP4;
        case NET_ONION: return REACHABILITY_PRIVATE;
        default: return REACHABILITY_FALLBACK;
        }
    case NET_GARLIC:
        return ourNet == NET_GARLIC ? REACHABILITY_PRIVATE : REACHABILITY_FALLBACK;
    case EXTNET_TEREDO:
        // Any IPv6 address of ours other than Teredo scores as tunnelled here, even a native one,
        // so IPv4 is preferred towards a Teredo partner.
        return TEREDO_PARTNER_TABLE[ourNet - 1];
    default: // NET_UNROUTED, EXTNET_NO_PARTNER
        // A partner that is given but not routable ends here as well and is treated like no
        // partner.
        return NO_PARTNER_TABLE[ourNet - 1];
    }
}

void CNetAddr::print() const
{
    OutputDebugStringF("CNetAddr(%s)\n", ToStringIP().c_str());
}

bool operator==(const CNetAddr& a, const CNetAddr& b)
{
    return std::memcmp(a.ipBytes, b.ipBytes, sizeof(a.ipBytes)) == 0;
}

bool operator!=(const CNetAddr& a, const CNetAddr& b)
{
    return !(a == b);
}

bool operator<(const CNetAddr& a, const CNetAddr& b)
{
    // Since the most significant byte is stored first, this is also the numeric order of the
    // addresses.
    return std::memcmp(a.ipBytes, b.ipBytes, sizeof(a.ipBytes)) < 0;
}

//
// CService
//

CService::CService() : nPort(0) {}

CService::CService(const CNetAddr& ip, uint16_t portIn) : CNetAddr(ip), nPort(portIn) {}

CService::CService(const struct in_addr& ipv4Addr, uint16_t portIn) : CNetAddr(ipv4Addr), nPort(portIn) {}

CService::CService(const struct sockaddr_in& addr) : CNetAddr(addr.sin_addr), nPort(ntohs(addr.sin_port))
{
    if (addr.sin_family != AF_INET) {
        std::fprintf(stderr, "%s:%d: %s: Assertion `addr.sin_family == AF_INET' failed.\n", __FILE__, __LINE__,
                     __func__);
        std::abort();
    }
}

// This hides CNetAddr::Init, which is not virtual. Clearing a whole service takes both calls, and
// a call through a CNetAddr reference clears the address but keeps the port.
void CService::Init()
{
    nPort = 0;
}

bool CService::SetSockAddr(const struct sockaddr* paddr)
{
    // The family must be tested before the constructor below runs, because that constructor aborts
    // the process on any other family.
    if (paddr->sa_family != AF_INET)
        return false;
    struct sockaddr_in addr;
    // Copies a full sockaddr_in, so paddr must point to at least that many bytes. Copying also
    // avoids relying on the alignment of the caller's buffer.
    std::memcpy(&addr, paddr, sizeof(addr));
    *this = CService(addr);
    return true;
}

bool CService::GetSockAddr(struct sockaddr* paddr, socklen_t* addrlen) const
{
    // *addrlen is read as the buffer's capacity here and overwritten with the size used on
    // success, so a caller reusing the variable must reset it first.
    if (!IsIPv4() || *addrlen < static_cast<socklen_t>(sizeof(struct sockaddr_in)))
        return false;
    struct sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    addr.sin_port = htons(nPort);
    std::memcpy(&addr.sin_addr, ipBytes + 12, 4);
    std::memcpy(paddr, &addr, sizeof(addr));
    *addrlen = sizeof(addr);
    return true;
}

std::vector<unsigned char> CService::GetKey() const
{
    std::vector<unsigned char> vKey(ipBytes, ipBytes + 16);
    // Shifting fixes the byte order whatever the host's own: port 17020 is 0x427c and adds 42,
    // then 7c.
    vKey.push_back(static_cast<unsigned char>(nPort >> 8));
    vKey.push_back(static_cast<unsigned char>(nPort & 0xff));
    return vKey;
}

std::string CService::ToStringPort() const
{
    return strprintf("%i", static_cast<int>(nPort));
}

std::string CService::ToStringIPPort() const
{
    if (IsIPv4() || IsTor() || IsI2P())
        return ToStringIP() + ":" + ToStringPort();
    // The brackets keep the colons of the address apart from the one before the port, as in
    // "[0:0:0:0:0:0:0:1]:80".
    return "[" + ToStringIP() + "]:" + ToStringPort();
}

// Hides the base version and is not virtual, so a service printed through a CNetAddr reference
// loses its port.
std::string CService::ToString() const
{
    return ToStringIPPort();
}

void CService::print() const
{
    OutputDebugStringF("CService(%s)\n", ToStringIPPort().c_str());
}

bool operator==(const CService& a, const CService& b)
{
    // The casts select the CNetAddr comparison; without them this operator would call itself
    // without end.
    return static_cast<const CNetAddr&>(a) == static_cast<const CNetAddr&>(b) && a.nPort == b.nPort;
}

bool operator!=(const CService& a, const CService& b)
{
    return !(a == b);
}

bool operator<(const CService& a, const CService& b)
{
    const CNetAddr& ipA = a;
    const CNetAddr& ipB = b;
    return ipA < ipB || (ipA == ipB && a.nPort < b.nPort);
}
