// Arbitrary bytes as a message: a 24-byte header (read, checked, written back
// unchanged) and a payload decoded as the message of a command (the first
// byte picks one, at the handshake version or the current one). A payload
// fails only with the stream failures "end of data" or "size too large";
// what decodes writes back to bytes that decode to the same bytes.
#include "fuzz_datadir.h"
#include "chain/locator.h"
#include "net/protocol.h"
#include "primitives/block.h"
#include "primitives/script.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

const char* const COMMANDS[] = {"version",    "verack", "addr",  "inv",  "getdata", "getblocks", "getheaders",
                                "headers",    "tx",     "block", "getaddr", "checkorder", "reply", "ping",
                                "pong"};

// Reads a T, writes it back at the same version and checks that the bytes
// read again to the same bytes.
template <typename T>
T ReadBack(CDataStream& ss)
{
    T obj;
    ss >> obj;
    CDataStream ssOut(ss.GetType(), ss.GetVersion());
    ssOut << obj;
    const std::string strFirst = ssOut.str();
    T again;
    ssOut >> again;
    CDataStream ssAgain(ss.GetType(), ss.GetVersion());
    ssAgain << again;
    Require(ssAgain.str() == strFirst);
    return obj;
}

void DecodePayload(const std::string& strCommand, CDataStream& ss)
{
    if (strCommand == "version") {
        ReadBack<int32_t>(ss);
        ReadBack<uint64_t>(ss);
        ReadBack<int64_t>(ss);
        ReadBack<CAddress>(ss);
        if (!ss.empty()) {
            ReadBack<CAddress>(ss);
            ReadBack<uint64_t>(ss);
        }
        if (!ss.empty())
            ReadBack<std::string>(ss);
        if (!ss.empty())
            ReadBack<int32_t>(ss);
    } else if (strCommand == "addr") {
        for (const CAddress& addr : ReadBack<std::vector<CAddress>>(ss))
            (void)addr.ToString();
    } else if (strCommand == "inv" || strCommand == "getdata") {
        for (const CInv& inv : ReadBack<std::vector<CInv>>(ss))
            if (inv.IsKnownType())
                (void)inv.ToString();
    } else if (strCommand == "getblocks" || strCommand == "getheaders") {
        ReadBack<CBlockLocator>(ss);
        ReadBack<uint256>(ss);
    } else if (strCommand == "headers") {
        ReadBack<std::vector<CBlock>>(ss);
    } else if (strCommand == "tx") {
        ReadBack<CTransaction>(ss);
    } else if (strCommand == "block") {
        ReadBack<CBlock>(ss);
    } else if (strCommand == "checkorder") {
        ReadBack<uint256>(ss);
        ReadBack<CMerkleTx>(ss);
    } else if (strCommand == "reply") {
        ReadBack<uint256>(ss);
        const int32_t nStatus = ReadBack<int32_t>(ss);
        if (nStatus == 0)
            ReadBack<CScript>(ss);
        else if (nStatus == 2)
            ReadBack<std::string>(ss);
    } else if (strCommand == "ping" || strCommand == "pong") {
        if (!ss.empty())
            ReadBack<uint64_t>(ss);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir(); // IsValid logs oversized headers
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + CMessageHeader::HEADER_SIZE)
        return 0;
    const std::string strCommand = COMMANDS[data[0] % (sizeof(COMMANDS) / sizeof(COMMANDS[0]))];
    const int nVersion = (data[0] & 0x80) ? MIN_PEER_VERSION : PROTOCOL_VERSION;
    const uint8_t* pHeader = data + 1;
    const uint8_t* pPayload = pHeader + CMessageHeader::HEADER_SIZE;

    CDataStream ssHeader(pHeader, pPayload, SERIAL_NETWORK, nVersion);
    CMessageHeader hdr;
    ssHeader >> hdr;
    const bool fValid = hdr.IsValid();
    const std::string strHeaderCommand = hdr.GetCommand();
    Require(strHeaderCommand.size() <= CMessageHeader::COMMAND_SIZE);
    if (fValid)
        for (char ch : strHeaderCommand)
            Require(ch >= 0x20 && ch <= 0x7e);
    CDataStream ssBack(SERIAL_NETWORK, nVersion);
    ssBack << hdr;
    Require(ssBack.size() == CMessageHeader::HEADER_SIZE &&
            std::memcmp(&ssBack[0], pHeader, CMessageHeader::HEADER_SIZE) == 0);

    (void)GetMessageChecksum(reinterpret_cast<const char*>(pPayload), data + size - pPayload);
    CDataStream ss(pPayload, data + size, SERIAL_NETWORK, nVersion);
    try {
        DecodePayload(strCommand, ss);
    } catch (const std::ios_base::failure& e) {
        const std::string strWhat = e.what();
        Require(strWhat.find("end of data") != std::string::npos || strWhat.find("size too large") != std::string::npos);
    }
    return 0;
}
