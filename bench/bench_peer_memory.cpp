// Memory per peer under a flood, in one run: 20 scripted peers on loopback
// handshake with an in-process node (the socket and message handler threads
// on the fixture main chain) and then send "getdata" for every block without
// end, never reading. The node answers until a peer's send stream reaches
// SendBufferLimit, then stops processing that peer; its receive stream then
// grows until flood control drops it at ReceiveBufferLimit. Both limits are
// 1 MB here (-maxsendbuffer=1000, -maxreceivebuffer=1000).
//
// Reported counters:
//   recv_max_over_limit   the largest dsRecv seen, less ReceiveBufferLimit
//                         (bound: 64 KiB, one read)
//   send_max_over_limit   the largest dsSend seen, less SendBufferLimit
//                         (bound: one message, the largest block message)
//   rss_growth_per_peer   the peak resident size's growth over the run per peer
//   bound_per_peer        ReceiveBufferLimit + 64 KiB + SendBufferLimit + one message
//   ratio                 rss_growth_per_peer / bound_per_peer (aim: under 1.5)
//   peers_dropped         peers dropped by flood control within the run
#include "bench_datadir.h"
#include "fixture_chain.h"
#include "scripted_peer.h"

#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "net/msghandler.h"
#include "net/peer.h"
#include "net/sockethandler.h"
#include "serialize/serialize.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/threads.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int PEERS = 20;
constexpr size_t READ_CHUNK = 64 * 1024;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
int64_t StatusBytes(const std::string& strField)
{
    std::ifstream file("/proc/self/status");
    std::string strLine;
    while (std::getline(file, strLine))
        if (strLine.starts_with(strField + ":"))
            return std::stoll(strLine.substr(strField.size() + 1)) * 1024;
    return 0;
}

// Starts the peak resident size afresh (Linux: clear_refs 5).
void ResetPeakRss()
{
    std::ofstream file("/proc/self/clear_refs");
    file << "5";
}

struct CStreamMaxima {
    size_t nRecv = 0;
    size_t nSend = 0;
};

// The largest receive and send streams of the listed peers now.
void Sample(CStreamMaxima& maxima)
{
    LOCK(cs_vNodes);
    for (CNode* pnode : vNodes) {
        {
            TRY_LOCK(pnode->cs_dsRecv, lockRecv);
            if (lockRecv)
                maxima.nRecv = std::max(maxima.nRecv, pnode->dsRecv.size());
        }
        TRY_LOCK(pnode->cs_dsSend, lockSend);
        if (lockSend)
            maxima.nSend = std::max(maxima.nSend, pnode->dsSend.size());
    }
}

void BM_PeerMemoryUnderFlood(benchmark::State& state)
{
    for (auto _ : state) {
        BenchDataDir datadir;
        SetTestNetwork(true);
        mapArgs["-maxsendbuffer"] = "1000";
        mapArgs["-maxreceivebuffer"] = "1000";
        const std::vector<CBlock> vBlocks = ReadFixtureBlocks("main");
        {
            LOCK(cs_main);
            ResetChainStateForTest();
            CTxDB txdb("cr+");
            if (!ImportFixtureChain(txdb, "main"))
                throw std::runtime_error("fixture import failed");
        }
        size_t nLargestMessage = 0;
        std::vector<CInv> vInv;
        for (const CBlock& block : vBlocks) {
            nLargestMessage = std::max<size_t>(nLargestMessage, CMessageHeader::HEADER_SIZE +
                                                                    GetSerializeSize(block, SERIAL_NETWORK,
                                                                                     PROTOCOL_VERSION));
            vInv.emplace_back(INV_BLOCK, block.GetHash());
        }
        // Many requests per write, so the flood is limited by the node alone.
        std::string strFlood;
        const std::string strGetData = FrameAt(PROTOCOL_VERSION, "getdata", vInv);
        while (strFlood.size() < 256 * 1024)
            strFlood += strGetData;

        // A free port on 127.0.0.1 (another process may take it between the
        // probe and the bind: then probe again).
        for (int nTry = 0; vhListenSocket.empty() && nTry < 10; nTry++) {
            PeerListener* pprobe = new PeerListener();
            const uint16_t nPort = pprobe->Port();
            delete pprobe;
            std::string strError;
            BindListenPort(CService("127.0.0.1", nPort), strError);
        }
        if (vhListenSocket.empty())
            throw std::runtime_error("no listening port");
        const uint16_t nPort = [] {
            sockaddr_in addr{};
            socklen_t len = sizeof(addr);
            getsockname(vhListenSocket[0], reinterpret_cast<sockaddr*>(&addr), &len);
            return ntohs(addr.sin_port);
        }();

        fShutdown = false;
        std::thread socketThread([] { ThreadSocketHandler(nullptr); });
        std::thread messageThread([] { ThreadMessageHandler(nullptr); });

        std::vector<std::unique_ptr<ScriptedPeer>> vPeers;
        for (int i = 0; i < PEERS; i++) {
            auto ppeer = std::make_unique<ScriptedPeer>();
            if (!ppeer->Connect("127.0.0.1", nPort, "", 4096) || !ppeer->Handshake(0, 0x1000 + i))
                throw std::runtime_error("scripted peer could not connect");
            vPeers.push_back(std::move(ppeer));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int64_t nRssBefore = StatusBytes("VmRSS");
        ResetPeakRss();

        // Flood until every peer was dropped or 20 s passed; sample meanwhile.
        CStreamMaxima maxima;
        std::vector<size_t> vOffset(PEERS, 0);
        std::vector<bool> vDropped(PEERS, false);
        int nDropped = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (nDropped < PEERS && std::chrono::steady_clock::now() < deadline) {
            for (int i = 0; i < PEERS; i++) {
                if (vDropped[i])
                    continue;
                const ssize_t n = send(vPeers[i]->Socket(), strFlood.data() + vOffset[i], strFlood.size() - vOffset[i],
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
                if (n > 0) {
                    vOffset[i] = (vOffset[i] + static_cast<size_t>(n)) % strGetData.size();
                } else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    vDropped[i] = true;
                    nDropped++;
                }
            }
            Sample(maxima);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const int64_t nPeak = StatusBytes("VmHWM");

        fShutdown = true;
        WakeSleepingThreads();
        socketThread.join();
        messageThread.join();
        vPeers.clear();
        {
            LOCK(cs_vNodes);
            for (CNode* pnode : vNodes)
                delete pnode;
            vNodes.clear();
        }
        DeleteDisconnectedPeersForTest();
        CloseListenSocketsForTest();
        {
            LOCK(cs_main);
            ResetChainStateForTest();
        }
        fShutdown = false;

        const double dBound = static_cast<double>(ReceiveBufferLimit() + READ_CHUNK + SendBufferLimit() +
                                                  nLargestMessage);
        const double dGrowth = static_cast<double>(nPeak - nRssBefore) / PEERS;
        state.counters["recv_max_over_limit"] =
            static_cast<double>(maxima.nRecv) - static_cast<double>(ReceiveBufferLimit());
        state.counters["send_max_over_limit"] =
            static_cast<double>(maxima.nSend) - static_cast<double>(SendBufferLimit());
        state.counters["largest_message"] = static_cast<double>(nLargestMessage);
        state.counters["rss_growth_per_peer"] = dGrowth;
        state.counters["bound_per_peer"] = dBound;
        state.counters["ratio"] = dGrowth / dBound;
        state.counters["peers_dropped"] = nDropped;
        mapArgs.erase("-maxsendbuffer");
        mapArgs.erase("-maxreceivebuffer");
    }
}

} // namespace

BENCHMARK(BM_PeerMemoryUnderFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
