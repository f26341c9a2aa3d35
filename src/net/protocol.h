// The wire protocol: the 24-byte message header, inventory items, peer
// address records, and the version thresholds and limits of the payloads.
// This header is the one place the wire layout is written down; readers and
// writers of messages share it.
//
// Message: header, then nMessageSize payload bytes. Header (integers
// little-endian):
//   offset 0   4 bytes   pchMagic        pchMessageStart of the network
//   offset 4   12 bytes  pchCommandName  printable ASCII, NUL-padded; a
//                                        12-character name has no NUL
//   offset 16  4 bytes   nMessageSize    payload length, at most MAX_SIZE
//   offset 20  4 bytes   nChecksum       first 4 bytes of the payload's double
//                                        SHA-256, little-endian
//
// Payloads (a string or vector is a compact size and its bytes or elements;
// an address is a CAddress in the form the stream's version selects):
//   "version"    i32 version, u64 services, i64 time, CAddress receiver,
//                then while bytes remain: CAddress sender + u64 nonce,
//                string sub-version, i32 start height
//   "verack", "getaddr"          empty
//   "addr"       vector of CAddress (at most MAX_ADDR_ITEMS)
//   "inv", "getdata"             vector of CInv (at most MAX_INV_ITEMS read)
//   "getblocks", "getheaders"    CBlockLocator, uint256 stop hash (0: none)
//   "headers"    vector of CBlock headers, each with a transaction count 0
//   "tx"         CTransaction        "block"    CBlock
//   "checkorder" uint256 reply hash, wallet transaction record
//   "reply"      uint256 reply hash, i32 status, then a script (status 0)
//                or an empty string (status 2)
//   "ping"       u64 nonce (0) to peers above NONCE_PING_VERSION, else empty
//   "pong"       u64 nonce of the "ping"
// A peer's streams start at MIN_PEER_VERSION, so "version" and "verack" are
// always written and read at 209: their addresses are untimed (26 bytes).
#ifndef LUMORA_NET_PROTOCOL_H
#define LUMORA_NET_PROTOCOL_H

#include "netbase/netbase.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Lowest peer version accepted; the version both streams start at.
static constexpr int MIN_PEER_VERSION = 209;
// From this stream version on, network addresses carry their seen time.
static constexpr int ADDR_TIME_VERSION = 31402;
// Peers above this version get a nonce in "ping" and echo it in "pong".
static constexpr int NONCE_PING_VERSION = 60000;
// Most addresses in one "addr"; most items accepted in one "inv" or "getdata".
static constexpr unsigned int MAX_ADDR_ITEMS = 1000;
static constexpr unsigned int MAX_INV_ITEMS = 50000;

// Service bits: the node keeps and serves the whole block chain.
static constexpr uint64_t SERVICE_FULL_NODE = 1;

// The first 4 bytes of the double SHA-256 of [pch, pch + nSize), read as a
// little-endian number: the header's checksum of that payload.
uint32_t GetMessageChecksum(const char* pch, size_t nSize);

class CMessageHeader
{
public:
    static constexpr size_t MESSAGE_START_SIZE = 4;
    static constexpr size_t COMMAND_SIZE = 12;
    static constexpr size_t MESSAGE_SIZE_OFFSET = MESSAGE_START_SIZE + COMMAND_SIZE;
    static constexpr size_t CHECKSUM_OFFSET = MESSAGE_SIZE_OFFSET + 4;
    static constexpr size_t HEADER_SIZE = CHECKSUM_OFFSET + 4;

    // Magic of the network, a command invalid until a header is read into it
    // (all NUL except the second byte, 1), size 0xFFFFFFFF, checksum 0.
    CMessageHeader();
    // Magic, the command copied as strncpy into 12 bytes (cut to 12
    // characters), the size, checksum 0.
    CMessageHeader(const char* pszCommand, unsigned int nMessageSizeIn);

    // The 12 bytes when the last is not NUL, else the bytes before the first NUL.
    std::string GetCommand() const;
    // The network's magic, a command of printable ASCII (0x20..0x7E) followed
    // only by NULs (an all-NUL command is valid), and a size of at most
    // MAX_SIZE; a larger size is logged.
    bool IsValid() const;

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(FLATDATA(pchMagic));
        READWRITE(FLATDATA(pchCommandName));
        READWRITE(nMessageSize);
        READWRITE(nChecksum);
    }
    IMPLEMENT_SERIALIZE_METHODS

    char pchMagic[MESSAGE_START_SIZE];
    char pchCommandName[COMMAND_SIZE];
    uint32_t nMessageSize;
    uint32_t nChecksum;
};

// Inventory item types; any other value is unknown.
enum : int {
    INV_TX = 1,    // a transaction: hash is its id
    INV_BLOCK = 2, // a block: hash is its header's hash
};

// An inventory item: 4-byte type, then the 32 hash bytes (36 bytes).
class CInv
{
public:
    // Type 0, hash 0.
    CInv();
    // Any type is accepted.
    CInv(int nInvTypeIn, const uint256& hashIn);
    // "tx" gives INV_TX and "block" INV_BLOCK; any other text throws
    // std::out_of_range "CInv::CInv(string, uint256) : unknown type '<text>'".
    CInv(const std::string& strType, const uint256& hashIn);

    // Type 1 or 2.
    bool IsKnownType() const;
    // "tx" or "block", also the command of the message carrying the item;
    // other types throw std::out_of_range "CInv::GetCommand() : type=<n> unknown type".
    const char* GetCommand() const;
    // "<command> <first 20 hex characters of the hash>"; throws as GetCommand.
    std::string ToString() const;
    // Logs "CInv(<ToString>)\n".
    void print() const;

    // By type (signed), then by hash as a 256-bit number: the key order of
    // every map and set of items.
    friend bool operator<(const CInv& a, const CInv& b);
    friend bool operator==(const CInv& a, const CInv& b) = default;

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(nInvType);
        READWRITE(hashItem);
    }
    IMPLEMENT_SERIALIZE_METHODS

    int nInvType;
    uint256 hashItem;
};

// A seen time of this value or less means the time is unknown; reading a
// form without a time leaves it at this value.
static constexpr uint32_t ADDRESS_TIME_UNKNOWN = 100000000;

// A peer address record: a service with its service bits and the time it was
// last seen. Serialized forms, chosen by the stream:
//   disk (SERIAL_DISK)     i32 version, u32 nSeenTime, u64 nServiceFlags,
//                          16 address bytes, u16 port big-endian   (34 bytes)
//   network, version >= ADDR_TIME_VERSION and not SERIAL_HASH
//                          u32 nSeenTime, u64, address, port       (30 bytes)
//   network, older version or SERIAL_HASH
//                          u64 nServiceFlags, address, port        (26 bytes)
// Writing the disk form writes the stream's version; reading it makes the
// version read govern the rest of the record. Every read starts from Init().
class CAddress : public CService
{
public:
    // Zero address, port 0, services SERVICE_FULL_NODE, time unknown.
    CAddress();
    // The service with nServicesIn, time unknown, never tried.
    explicit CAddress(const CService& ipIn, uint64_t nServicesIn = SERVICE_FULL_NODE);

    // Back to the defaults of the default constructor.
    void Init();

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        if (ser_action.ForRead())
            Init();
        if (nType & SERIAL_DISK)
            READWRITE(nVersion);
        if ((nType & SERIAL_DISK) || (!(nType & SERIAL_HASH) && nVersion >= ADDR_TIME_VERSION))
            READWRITE(nSeenTime);
        READWRITE(nServiceFlags);
        READWRITE(*static_cast<CService*>(this));
    }
    IMPLEMENT_SERIALIZE_METHODS

    uint64_t nServiceFlags;
    uint32_t nSeenTime;
    // Memory only: time of the last connection attempt (address manager).
    int64_t nLastTryTime;
};

#endif // LUMORA_NET_PROTOCOL_H
