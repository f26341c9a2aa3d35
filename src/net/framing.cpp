// Framing of messages into a peer's send stream.
//
// A message under construction holds cs_dsSend from BeginMessage to
// EndMessage or AbortMessage; its header sits at nHeaderStart with size and
// checksum 0 until EndMessage fills them in. The lock is taken in one
// function and released in another, which the lock analysis cannot follow.
#include "net/peer.h"

#include "crypto/hash.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"

#include <cstdlib>
#include <cstring>

bool DropMessageForTest()
{
    // Option values come from C strings, so they never hold a NUL.
    static const std::string strAbsent(1, '\0');
    const std::string strValue = GetArg("-dropmessagestest", strAbsent);
    if (strValue == strAbsent)
        return false;
    return GetRand(static_cast<uint64_t>(std::atoi(strValue.c_str()))) == 0;
}

void CNode::BeginMessage(const char* pszCommand) NO_THREAD_SAFETY_ANALYSIS
{
    cs_dsSend.lock();
    if (nHeaderStart != -1)
        AbortMessage();
    nHeaderStart = static_cast<int64_t>(dsSend.size());
    dsSend << CMessageHeader(pszCommand, 0);
    nMessageStart = static_cast<int64_t>(dsSend.size());
    if (fDebug)
        OutputDebugStringF("sending: %s ", pszCommand);
}

void CNode::EndMessage() NO_THREAD_SAFETY_ANALYSIS
{
    if (DropMessageForTest()) {
        OutputDebugStringF("dropmessages DROPPING SEND MESSAGE\n");
        AbortMessage();
        return;
    }
    if (nHeaderStart < 0)
        return;

    const uint32_t nSize = static_cast<uint32_t>(dsSend.size() - static_cast<size_t>(nMessageStart));
    std::memcpy(&dsSend[static_cast<size_t>(nHeaderStart) + CMessageHeader::MESSAGE_SIZE_OFFSET], &nSize,
                sizeof(nSize));
    const uint256 hash = Hash(dsSend.begin() + nMessageStart, dsSend.end());
    std::memcpy(&dsSend[static_cast<size_t>(nHeaderStart) + CMessageHeader::CHECKSUM_OFFSET], hash.begin(),
                sizeof(uint32_t));
    if (fDebug)
        OutputDebugStringF("(%d bytes)\n", static_cast<int>(nSize));

    nHeaderStart = -1;
    nMessageStart = -1;
    cs_dsSend.unlock();
}

void CNode::AbortMessage() NO_THREAD_SAFETY_ANALYSIS
{
    if (nHeaderStart < 0)
        return;
    dsSend.resize(static_cast<size_t>(nHeaderStart));
    nHeaderStart = -1;
    nMessageStart = -1;
    cs_dsSend.unlock();
    if (fDebug)
        OutputDebugStringF("(aborted)\n");
}
