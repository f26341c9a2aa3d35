// Message header, inventory items and peer address records.
#include "net/protocol.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "util/log.h"

#include <cstring>
#include <stdexcept>

namespace {

// Indexed by inventory type.
const char* const ppszTypeName[] = {"ERROR", "tx", "block"};

} // namespace

uint32_t GetMessageChecksum(const char* pch, size_t nSize)
{
    const uint256 hash = Hash256Bytes(reinterpret_cast<const unsigned char*>(pch), nSize);
    uint32_t nChecksum;
    // Copies the first four hash bytes in memory order, which gives the little-endian number on a
    // little-endian host. An empty payload hashes to 5d f6 e0 e2 ..., giving 0xE2E0F65D.
    std::memcpy(&nChecksum, hash.begin(), sizeof(nChecksum));
    return nChecksum;
}

//
// CMessageHeader
//

CMessageHeader::CMessageHeader()
{
    std::memcpy(pchMagic, pchMessageStart, sizeof(pchMagic));
    std::memset(pchCommandName, 0, sizeof(pchCommandName));
    // A non-NUL byte after a NUL breaks the padding rule, so IsValid rejects the header until a
    // real command overwrites it.
    pchCommandName[1] = 1;
    nMessageSize = 0xFFFFFFFF;
    nChecksum = 0;
}

CMessageHeader::CMessageHeader(const char* pszCommand, unsigned int nMessageSizeIn)
{
    std::memcpy(pchMagic, pchMessageStart, sizeof(pchMagic));
    std::memset(pchCommandName, 0, sizeof(pchCommandName));
    // The bytes were zeroed first, so a short name is already padded: "getheaders" fills 10 bytes
    // and leaves 2 NULs. The checksum stays 0 until the caller sets it.
    for (size_t i = 0; i < COMMAND_SIZE && pszCommand[i] != 0; i++)
        pchCommandName[i] = pszCommand[i];
    nMessageSize = nMessageSizeIn;
    nChecksum = 0;
}

std::string CMessageHeader::GetCommand() const
{
    // A full 12-character name has no terminator, so strlen would run on past the array.
    if (pchCommandName[COMMAND_SIZE - 1] != 0)
        return std::string(pchCommandName, pchCommandName + COMMAND_SIZE);
    return std::string(pchCommandName, std::strlen(pchCommandName));
}

bool CMessageHeader::IsValid() const
{
    if (std::memcmp(pchMagic, pchMessageStart, sizeof(pchMagic)) != 0)
        return false;

    // Printable characters, then only NULs.
    bool fPadding = false;
    // Once a NUL is seen, only NULs may follow: "tx" and ten NULs pass, while 't', NUL, 'x' fails
    // at the third byte.
    for (size_t i = 0; i < COMMAND_SIZE; i++) {
        const unsigned char ch = static_cast<unsigned char>(pchCommandName[i]);
        if (ch == 0)
            fPadding = true;
        else if (fPadding || ch < 0x20 || ch > 0x7E)
            return false;
    }

    // Checked last, so the command written to the log is already known to be printable.
    if (nMessageSize > MAX_SIZE) {
        OutputDebugStringF("CMessageHeader::IsValid() : (%s, %u bytes) nMessageSize > MAX_SIZE\n",
                           GetCommand().c_str(), nMessageSize);
        return false;
    }
    return true;
}

//
// CInv
//

CInv::CInv() : nInvType(0) {}

CInv::CInv(int nInvTypeIn, const uint256& hashIn) : nInvType(nInvTypeIn), hashItem(hashIn) {}

CInv::CInv(const std::string& strType, const uint256& hashIn) : hashItem(hashIn)
{
    if (strType == ppszTypeName[INV_TX])
        nInvType = INV_TX;
    else if (strType == ppszTypeName[INV_BLOCK])
        nInvType = INV_BLOCK;
    else
        throw std::out_of_range(strprintf("CInv::CInv(string, uint256) : unknown type '%s'", strType.c_str()));
}

bool CInv::IsKnownType() const
{
    return nInvType == INV_TX || nInvType == INV_BLOCK;
}

const char* CInv::GetCommand() const
{
    // This test also guards the table index: type 3 or -1 would read outside ppszTypeName, and
    // type 0 would yield "ERROR".
    if (!IsKnownType())
        throw std::out_of_range(strprintf("CInv::GetCommand() : type=%d unknown type", nInvType));
    return ppszTypeName[nInvType];
}

std::string CInv::ToString() const
{
    return strprintf("%s %s", GetCommand(), hashItem.ToShortString(20).c_str());
}

void CInv::print() const
{
    OutputDebugStringF("CInv(%s)\n", ToString().c_str());
}

bool operator<(const CInv& a, const CInv& b)
{
    // The hash decides only between equal types, so every transaction sorts before every block
    // whatever their hashes.
    return a.nInvType < b.nInvType || (a.nInvType == b.nInvType && a.hashItem < b.hashItem);
}

//
// CAddress
//

CAddress::CAddress()
{
    Init();
}

CAddress::CAddress(const CService& ipIn, uint64_t nServicesIn) : CService(ipIn)
{
    nServiceFlags = nServicesIn;
    nSeenTime = ADDRESS_TIME_UNKNOWN;
    nLastTryTime = 0;
}

void CAddress::Init()
{
    // SerializationOp calls this before each read, so a record reused for a form without a time
    // cannot keep its earlier nSeenTime. nLastTryTime is not serialized and is therefore lost on
    // every read.
    CNetAddr::Init();
    CService::Init();
    nServiceFlags = SERVICE_FULL_NODE;
    nSeenTime = ADDRESS_TIME_UNKNOWN;
    nLastTryTime = 0;
}
