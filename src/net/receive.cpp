// ProcessMessages: splitting a peer's receive stream into checked messages,
// resynchronising on damaged or foreign bytes, and dispatching each message
// under cs_main with its handler's failures logged.
#include "net/messages.h"

#include "chain/chainparams.h"
#include "crypto/hash.h"
#include "net/peer.h"
#include "util/flags.h"
#include "util/log.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <ios>
#include <string>
#include <vector>

namespace {

// Runs one message's handler; its failures are logged, never passed on.
bool DispatchMessage(CNode* pfrom, const std::string& strCommand, CDataStream& vMsg, unsigned int nMessageSize)
{
    try {
        LOCK(cs_main);
        return ProcessMessage(pfrom, strCommand, vMsg);
    } catch (const std::ios_base::failure& e) {
        if (std::strstr(e.what(), "end of data"))
            OutputDebugStringF("ProcessMessages(%s, %u bytes) : Exception '%s' caught, normally caused by a message "
                               "being shorter than its stated length\n",
                               strCommand.c_str(), nMessageSize, e.what());
        else if (std::strstr(e.what(), "size too large"))
            OutputDebugStringF("ProcessMessages(%s, %u bytes) : Exception '%s' caught\n", strCommand.c_str(),
                               nMessageSize, e.what());
        else
            PrintExceptionContinue(&e, "ProcessMessages()");
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "ProcessMessages()");
    } catch (...) {
        PrintExceptionContinue(nullptr, "ProcessMessages()");
    }
    return false;
}

} // namespace

bool ProcessMessages(CNode* pfrom)
{
    CDataStream& vRecv = pfrom->dsRecv;
    if (vRecv.empty() && pfrom->vRecvGetData.empty())
        return true;

    const uint64_t nSendLimit = SendBufferLimit();
    const size_t nHeaderSize = CMessageHeader::HEADER_SIZE;
    char pchMagic[CMessageHeader::MESSAGE_START_SIZE];
    std::memcpy(pchMagic, pchMessageStart, sizeof(pchMagic));

    for (;;) {
        // The rest of an earlier "getdata" comes before the next message.
        if (!pfrom->vRecvGetData.empty()) {
            LOCK(cs_main);
            if (!ProcessGetData(pfrom))
                break;
        }
        // Nothing more while the peer does not read what it was sent.
        if (pfrom->SendQueueSize() >= nSendLimit)
            break;

        auto itStart = std::search(vRecv.begin(), vRecv.end(), pchMagic, pchMagic + sizeof(pchMagic));
        if (static_cast<size_t>(vRecv.end() - itStart) < nHeaderSize) {
            if (vRecv.size() > nHeaderSize) {
                OutputDebugStringF("\n\nPROCESSMESSAGE MESSAGESTART NOT FOUND\n\n");
                vRecv.erase(vRecv.begin(), vRecv.end() - nHeaderSize);
            }
            break;
        }
        if (itStart != vRecv.begin()) {
            OutputDebugStringF("\n\nPROCESSMESSAGE SKIPPED %d BYTES\n\n", static_cast<int>(itStart - vRecv.begin()));
            vRecv.erase(vRecv.begin(), itStart);
        }

        const std::vector<char> vHeaderSave(vRecv.begin(), vRecv.begin() + nHeaderSize);
        CMessageHeader hdr;
        vRecv >> hdr;
        if (!hdr.IsValid()) {
            // Its 24 bytes stay consumed: the search resumes after them.
            OutputDebugStringF("\n\nPROCESSMESSAGE: ERRORS IN HEADER %s\n\n\n", hdr.GetCommand().c_str());
            continue;
        }
        const std::string strCommand = hdr.GetCommand();
        const unsigned int nMessageSize = hdr.nMessageSize;
        if (nMessageSize > vRecv.size()) {
            // Completed when more bytes arrive.
            vRecv.insert(vRecv.begin(), vHeaderSave.data(), vHeaderSave.data() + vHeaderSave.size());
            break;
        }

        const uint256 hash = Hash(vRecv.begin(), vRecv.begin() + nMessageSize);
        uint32_t nChecksum;
        std::memcpy(&nChecksum, hash.begin(), sizeof(nChecksum));
        if (nChecksum != hdr.nChecksum) {
            // The payload stays: the search resumes at its first byte.
            OutputDebugStringF("ProcessMessages(%s, %u bytes) : CHECKSUM ERROR nChecksum=%08x hdr.nChecksum=%08x\n",
                               strCommand.c_str(), nMessageSize, nChecksum, hdr.nChecksum);
            continue;
        }

        CDataStream vMsg(vRecv.begin(), vRecv.begin() + nMessageSize, vRecv.GetType(), vRecv.GetVersion());
        vRecv.ignore(nMessageSize);

        const bool fRet = DispatchMessage(pfrom, strCommand, vMsg, nMessageSize);
        if (fShutdown)
            return true;
        if (!fRet)
            OutputDebugStringF("ProcessMessage(%s, %u bytes) FAILED\n", strCommand.c_str(), nMessageSize);
    }

    vRecv.Compact();
    return true;
}
