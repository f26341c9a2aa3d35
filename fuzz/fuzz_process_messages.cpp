// Arbitrary input as what a handshaken peer sends: a sequence of messages
// (command chosen by a byte, payload from the input, framed with the right
// checksum) and raw byte runs, each followed by ProcessMessages and, on
// alternating steps, SendMessages and the draining of the send stream. The
// chain (test network, the fixture chain's 42 blocks) lives in a temporary data
// directory. Checked on every step: what one message adds to the send
// stream is bounded while the stream is below its limit, the peer's queues
// and the shared maps stay within their bounds, and a bystander peer that
// never reads keeps bounded queues too.
#include "fuzz_datadir.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "net/messages.h"
#include "net/peer.h"
#include "net/relay.h"
#include "serialize/streams.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/version.h"
#include "validation/blockaccept.h"
#include "validation/chainload.h"
#include "validation/orphans.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

const char* const COMMANDS[] = {"version", "verack", "addr",    "inv",        "getdata", "getblocks", "getheaders",
                                "tx",      "block",  "getaddr", "checkorder", "reply",   "ping",      "pong",
                                "headers", "other"};
constexpr size_t COMMAND_COUNT = sizeof(COMMANDS) / sizeof(COMMANDS[0]);

// Most bytes one message may add to the send stream below its limit: a
// block of the largest size, with room for the small answers around it.
constexpr size_t MAX_ANSWER_BYTES = 2 * BLOCK_SIZE_LIMIT;

CNode* pnodeBystander = nullptr;

std::string Framed(const char* pszCommand, const std::string& strPayload)
{
    CMessageHeader hdr(pszCommand, static_cast<unsigned int>(strPayload.size()));
    hdr.nChecksum = GetMessageChecksum(strPayload.data(), strPayload.size());
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << hdr;
    return ss.str() + strPayload;
}

CNode* NewPeer(const char* pszIP, bool fInbound)
{
    int sv[2];
    Require(socketpair(AF_UNIX, SOCK_STREAM, 0, sv) == 0);
    close(sv[1]);
    CNode* pnode = new CNode(sv[0], CAddress(CService(pszIP, 17020)), "", fInbound);
    LOCK(cs_vNodes);
    vNodes.push_back(pnode);
    return pnode;
}

void Handshake(CNode* pnode)
{
    CDataStream ss(SERIAL_NETWORK, MIN_PEER_VERSION);
    ss << static_cast<int32_t>(PROTOCOL_VERSION) << SERVICE_FULL_NODE << static_cast<int64_t>(1700000000) << CAddress()
       << pnode->addrPeer << static_cast<uint64_t>(7) << std::string("/fuzz/") << static_cast<int32_t>(10);
    LOCK(pnode->cs_dsRecv);
    const std::string strBytes = Framed("version", ss.str()) + Framed("verack", "");
    pnode->dsRecv.write(strBytes.data(), strBytes.size());
    ProcessMessages(pnode);
}

void CheckBounds(CNode* pnode)
{
    {
        LOCK(pnode->cs_addrQueue);
        Require(pnode->vAddrQueue.size() <= MAX_ADDR_QUEUE);
        Require(pnode->setAddrSeen.size() <= MAX_ADDR_SEEN);
    }
    {
        LOCK(pnode->cs_invQueue);
        Require(pnode->vInvQueue.size() <= MAX_INV_QUEUE);
    }
    LOCK(cs_main);
    Require(pnode->mapAskSchedule.size() <= MAX_ASK_SCHEDULE);
    Require(pnode->mapAskSchedule.size() == pnode->setAskScheduled.size());
    Require(pnode->vRecvGetData.size() <= MAX_INV_ITEMS);
}

void CheckShared()
{
    LOCK(cs_main);
    Require(mapAlreadyAskedFor.size() <= MAX_ALREADY_ASKED_FOR);
    Require(mapOrphanBlocks.size() <= MAX_ORPHAN_BLOCKS);
    Require(OrphanBlockBytes() <= MAX_ORPHAN_BLOCK_BYTES);
    Require(mapOrphanBlocks.size() == mapOrphanBlocksByPrev.size());
    Require(mapOrphanTransactions.size() <= MAX_ORPHAN_TRANSACTIONS);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir();
    mapArgs["-maxsendbuffer"] = "20";
    fTestNet = true;
    {
        LOCK(cs_main);
        Require(LoadBlockIndex(true));
    }
    const std::filesystem::path pathFixture =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "main" / "blk0001.dat";
    FILE* file = fopen(pathFixture.c_str(), "rb");
    Require(file != nullptr);
    LoadExternalBlockFile(file);
    // New best blocks reach the peers, as once the network has started.
    SetBlockRelay(RelayNewBestBlock);
    pnodeBystander = NewPeer("198.51.100.9", true);
    Handshake(pnodeBystander);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CNode* pnode = NewPeer("203.0.113.1", (size & 1) != 0);
    Handshake(pnode);
    const uint64_t nLimit = SendBufferLimit();

    size_t nPos = 0;
    for (int nStep = 0; nPos < size; nStep++) {
        const uint8_t nSelector = data[nPos++];
        std::string strBytes;
        if (nSelector < 0xF0) {
            size_t nLen = 0;
            if (nPos < size)
                nLen = data[nPos++];
            if (nPos < size && (nSelector & 0x80))
                nLen = nLen * 256 + data[nPos++];
            nLen = std::min(nLen, size - nPos);
            strBytes = Framed(COMMANDS[nSelector % COMMAND_COUNT],
                              std::string(reinterpret_cast<const char*>(data + nPos), nLen));
            nPos += nLen;
        } else {
            const size_t nLen = std::min<size_t>(nSelector - 0xEF, size - nPos);
            strBytes.assign(reinterpret_cast<const char*>(data + nPos), nLen);
            nPos += nLen;
        }

        {
            LOCK(pnode->cs_dsRecv);
            const size_t nBefore = pnode->SendQueueSize();
            pnode->dsRecv.write(strBytes.data(), strBytes.size());
            ProcessMessages(pnode);
            if (nBefore < nLimit)
                Require(pnode->SendQueueSize() <= nBefore + nLimit + MAX_ANSWER_BYTES);
            else
                Require(pnode->SendQueueSize() == nBefore);
        }
        if (nStep % 2 == 1) {
            LOCK(pnode->cs_dsSend);
            SendMessages(pnode, (nSelector & 1) != 0);
            if (nSelector & 2)
                pnode->dsSend.clear();
        }
        CheckBounds(pnode);
        CheckBounds(pnodeBystander);
        CheckShared();
    }

    {
        LOCK(cs_vNodes);
        vNodes.erase(std::find(vNodes.begin(), vNodes.end(), pnode));
    }
    delete pnode;
    return 0;
}
