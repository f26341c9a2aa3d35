// Network addresses: CNetAddr (16 bytes) and CService (address and port),
// their classification by address range, the Network enumeration, text forms,
// groups, keys and hashes, and the reachability score used to choose which of
// our addresses to advertise to a peer.
//
// Every address is held as an IPv6 address, most significant byte first:
//   IPv4 a.b.c.d        00 00 00 00 00 00 00 00 00 00 ff ff a b c d
//   Tor hidden service  fd 87 d8 7e eb 43, then the 10 bytes of the onion name
//   I2P destination     fd 60 db 4d dd b5, then the 10 bytes of the b32 name
// Serialized forms (wire and disk; the one big-endian field of the protocol):
//   CNetAddr            the 16 bytes as they stand, no length
//   CService            the 16 bytes, then the port as 2 bytes big-endian
//
// Both types are plain values without locks, safe to copy between threads.
// Beside them in this layer: name lookup and the text constructors
// (netbase/lookup.h), the proxy table (netbase/proxy.h) and outgoing
// connections, direct or through SOCKS 4 and 5 (netbase/connect.h).
#ifndef LUMORA_NETBASE_NETBASE_H
#define LUMORA_NETBASE_NETBASE_H

#include "serialize/serialize.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

// The networks an address can belong to; NET_MAX bounds every table indexed by
// it (proxies, reachable and limited flags, -onlynet).
enum Network
{
    NET_UNROUTED = 0, // not routable, or not known
    NET_IP4 = 1,
    NET_IP6 = 2,
    NET_ONION = 3,    // Tor
    NET_GARLIC = 4,   // I2P
    NET_MAX = 5,
};

// "ipv4", "ipv6", "tor" and "i2p", in any case (lower-cased with the current
// C locale), give NET_IP4..NET_GARLIC; any other text gives NET_UNROUTED,
// which callers treat as an unknown network.
Network ParseNetwork(std::string net);

// Scores of CNetAddr::GetReachabilityFrom; higher is better.
enum Reachability
{
    REACHABILITY_NONE = 0,
    REACHABILITY_FALLBACK = 1,
    REACHABILITY_TEREDO = 2,
    REACHABILITY_IP6_TUNNELLED = 3,
    REACHABILITY_IP4 = 4,
    REACHABILITY_IP6_NATIVE = 5,
    REACHABILITY_PRIVATE = 6,
};

// A 16-byte network address (see the layout above).
class CNetAddr
{
protected:
    unsigned char ipBytes[16]; // network byte order

public:
    // The all-zero address: not valid, not routable.
    CNetAddr();
    // The IPv4-mapped form of ipv4Addr (its bytes as stored, network order).
    explicit CNetAddr(const struct in_addr& ipv4Addr);
    // The first address LookupHost (netbase/lookup.h) finds for the text, or
    // the all-zero address when it finds none. DNS is asked only with
    // fAllowLookup; numeric addresses and onion or garlic names never need it.
    explicit CNetAddr(const char* pszIp, bool fAllowLookup = false);
    explicit CNetAddr(const std::string& strIp, bool fAllowLookup = false);

    // Clears all 16 bytes.
    void Init();
    // Copies the 16 bytes of ipIn; in a CService the port is left as it is.
    void SetIP(const CNetAddr& ipIn);
    // Parses "<16 base32 characters>.onion" or "<16 base32 characters>.oc.b32.i2p"
    // (letters of either case) into a Tor or I2P address. Returns false and
    // leaves the address unchanged for any other text.
    bool SetSpecial(const std::string& strName);

    bool IsIPv4() const;    // ::ffff:0:0/96 (IPv4-mapped)
    bool IsIPv6() const;    // neither IPv4 nor Tor nor I2P
    bool IsTor() const;     // fd87:d87e:eb43::/48
    bool IsI2P() const;     // fd60:db4d:ddb5::/48
    bool IsRFC1918() const; // IPv4 private: 10/8, 172.16/12, 192.168/16
    bool IsRFC3927() const; // IPv4 link-local: 169.254/16
    bool IsRFC3849() const; // IPv6 documentation: 2001:db8::/32
    bool IsRFC3964() const; // 6to4: 2002::/16
    bool IsRFC6052() const; // IPv4-embedded: 64:ff9b::/96
    bool IsRFC4380() const; // Teredo: 2001::/32
    bool IsRFC4862() const; // IPv6 link-local: fe80::/64
    bool IsRFC4193() const; // IPv6 unique local: fc00::/7 (Tor and I2P lie inside)
    bool IsRFC6145() const; // IPv4-translated: ::ffff:0:0:0/96
    bool IsRFC4843() const; // ORCHID: 2001:10::/28
    bool IsLocal() const;   // 0/8, 127/8, ::1
    bool IsMulticast() const;
    // False for the all-zero address, the documentation range, 0.0.0.0,
    // 255.255.255.255 and IPv4-mapped addresses misaligned by three bytes.
    bool IsValid() const;
    // Valid and not private, link-local, unique-local (Tor and I2P excepted),
    // ORCHID or local.
    bool IsRoutable() const;
    // NET_UNROUTED for an address that is not routable.
    enum Network GetNetwork() const;

    // Dotted decimal for IPv4; "<name>.onion" and "<name>.oc.b32.i2p" for Tor
    // and I2P; otherwise eight lower-case hex groups without leading zeros
    // and without shortening runs of zero groups.
    std::string ToStringIP() const;
    std::string ToString() const;

    // The byte at index 15 - n (n = 0 is the last byte); n must be in 0..15.
    unsigned int GetByte(int n) const;
    // For an IPv4 address copies its 4 bytes to *pipv4Addr and returns true;
    // otherwise returns false and leaves *pipv4Addr unchanged.
    bool GetInAddr(struct in_addr* pipv4Addr) const;

    // The unit of diversity of outgoing connections and the input of the
    // address manager's bucket hashes: a class byte (0 unroutable, 1 IPv4 and
    // IPv4 embedded in IPv6, 2 IPv6, 3 Tor, 4 I2P) and leading bits of the
    // address.
    std::vector<unsigned char> GetGroup() const;
    // The first 8 bytes of the double SHA-256 of the 16 bytes, little-endian.
    uint64_t GetHash() const;
    // How well a peer at *paddrPartner (null: no partner known) can reach this
    // address, as a Reachability score.
    int GetReachabilityFrom(const CNetAddr* paddrPartner = nullptr) const;

    // Logs "CNetAddr(<ToStringIP>)\n" to the debug log.
    void print() const;

    // Byte-wise equality; '<' is the unsigned lexicographic order of the 16
    // bytes (the key order of maps and sets of addresses).
    friend bool operator==(const CNetAddr& a, const CNetAddr& b);
    friend bool operator!=(const CNetAddr& a, const CNetAddr& b);
    friend bool operator<(const CNetAddr& a, const CNetAddr& b);

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(FLATDATA(ipBytes));
    }
    IMPLEMENT_SERIALIZE_METHODS
};

// A network address with a port (host byte order in memory).
class CService : public CNetAddr
{
protected:
    uint16_t nPort;

public:
    // The all-zero address, port 0.
    CService();
    CService(const CNetAddr& ip, uint16_t port);
    CService(const struct in_addr& ipv4Addr, uint16_t port);
    // addr.sin_family must be AF_INET; any other family aborts the process
    // (a programming error), also in builds without assertions.
    explicit CService(const struct sockaddr_in& addr);
    // The first service Lookup (netbase/lookup.h) finds for "host", "host:port"
    // or "[host]:port" (portDefault, or 0, when the text has no port), or the
    // empty service (zero address, port 0) when it finds none. DNS is asked
    // only with fAllowLookup.
    explicit CService(const char* pszIpPort, bool fAllowLookup = false);
    explicit CService(const char* pszIpPort, int portDefault, bool fAllowLookup = false);
    explicit CService(const std::string& strIpPort, bool fAllowLookup = false);
    explicit CService(const std::string& strIpPort, int portDefault, bool fAllowLookup = false);

    // Sets the port to 0; the address is left as it is.
    void Init();
    uint16_t GetPort() const { return nPort; }
    void SetPort(uint16_t portIn) { nPort = portIn; }

    // For AF_INET sets the IPv4-mapped address and the port and returns true;
    // any other family returns false and leaves the service unchanged.
    bool SetSockAddr(const struct sockaddr* paddr);
    // Only for an IPv4 address and *addrlen >= sizeof(sockaddr_in): writes a
    // zeroed sockaddr_in with family, port and address (network order), sets
    // *addrlen to its size and returns true. Otherwise (IPv6, Tor, I2P, too
    // small a buffer) returns false and writes nothing.
    bool GetSockAddr(struct sockaddr* paddr, socklen_t* addrlen) const;

    // 18 bytes: the 16 address bytes, then the port's high and low byte.
    std::vector<unsigned char> GetKey() const;

    // The port in decimal.
    std::string ToStringPort() const;
    // "<ip>:<port>" for IPv4, Tor and I2P; "[<ip>]:<port>" for IPv6.
    std::string ToStringIPPort() const;
    std::string ToString() const;

    // Logs "CService(<ToStringIPPort>)\n" to the debug log.
    void print() const;

    // Equal when address and port are equal; '<' orders by address, then port.
    friend bool operator==(const CService& a, const CService& b);
    friend bool operator!=(const CService& a, const CService& b);
    friend bool operator<(const CService& a, const CService& b);

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(FLATDATA(ipBytes));
        unsigned char portBytes[2] = {static_cast<unsigned char>(nPort >> 8),
                                      static_cast<unsigned char>(nPort & 0xff)};
        READWRITE(FLATDATA(portBytes));
        if (ser_action.ForRead())
            nPort = static_cast<uint16_t>((portBytes[0] << 8) | portBytes[1]);
    }
    IMPLEMENT_SERIALIZE_METHODS
};

#endif // LUMORA_NETBASE_NETBASE_H
