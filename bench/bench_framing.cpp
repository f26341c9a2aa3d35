// Framing a 1 MB "block" message into a peer's send stream and splitting the
// same bytes out of a receive stream (under a command the handler ignores,
// so only the framing is measured), against a memcpy of the bytes and two
// double SHA-256 passes over the payload (the checksum each side computes),
// in one run.
//
//   BM_PushBlock          PushMessage("block", block): serialize + checksum
//   BM_ProcessFramed      ProcessMessages of the framed bytes: search,
//                         header, checksum, payload copy, dispatch
//   BM_PushAndProcess     both, one after the other
//   BM_Memcpy             memcpy of the framed bytes
//   BM_TwoHashes          two double SHA-256 passes over the payload
// The ratios asked for are BM_PushAndProcess / BM_TwoHashes (aim: under
// 1.5) and BM_PushAndProcess / BM_Memcpy.
#include "crypto/hash.h"
#include "net/messages.h"
#include "net/peer.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A block of about 1 MB: a coinbase and transactions with 10 kB scripts.
CBlock BigBlock()
{
    CBlock block;
    for (int i = 0; i < 100; i++) {
        CTransaction tx;
        tx.vin.emplace_back(COutPoint(uint256(static_cast<uint64_t>(i + 1)), 0));
        const std::vector<unsigned char> vchScript(10000, static_cast<unsigned char>(i));
        tx.vout.emplace_back(i, CScript(vchScript.data(), vchScript.data() + vchScript.size()));
        block.vtx.push_back(tx);
    }
    block.hashMerkleRoot = block.BuildMerkleTree();
    return block;
}

struct CFramingSetup {
    CBlock block = BigBlock();
    std::unique_ptr<CNode> pnode;
    std::string strFramed;   // the "block" message as pushed
    std::string strIgnored;  // the same payload under an ignored command

    CFramingSetup()
    {
        pnode = std::make_unique<CNode>(INVALID_SOCKET, CAddress(CService("203.0.113.1", 17020)), "", true);
        pnode->nPeerVersion = PROTOCOL_VERSION;
        pnode->PushMessage("block", block);
        LOCK(pnode->cs_dsSend);
        strFramed = pnode->dsSend.str();
        pnode->dsSend.clear();
        strIgnored = strFramed;
        std::memcpy(&strIgnored[4], "benchignore\0", 12);
    }
};

CFramingSetup& Setup()
{
    static CFramingSetup setup;
    return setup;
}

void Push(CFramingSetup& s)
{
    s.pnode->PushMessage("block", s.block);
    LOCK(s.pnode->cs_dsSend);
    benchmark::DoNotOptimize(s.pnode->dsSend.size());
    s.pnode->dsSend.clear();
}

void Process(CFramingSetup& s)
{
    LOCK(s.pnode->cs_dsRecv);
    s.pnode->dsRecv.write(s.strIgnored.data(), s.strIgnored.size());
    ProcessMessages(s.pnode.get());
    benchmark::DoNotOptimize(s.pnode->dsRecv.size());
}

void SetBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Setup().strFramed.size()));
}

void BM_PushBlock(benchmark::State& state)
{
    CFramingSetup& s = Setup();
    for (auto _ : state)
        Push(s);
    SetBytes(state);
}
BENCHMARK(BM_PushBlock)->Unit(benchmark::kMicrosecond);

void BM_ProcessFramed(benchmark::State& state)
{
    CFramingSetup& s = Setup();
    for (auto _ : state)
        Process(s);
    SetBytes(state);
}
BENCHMARK(BM_ProcessFramed)->Unit(benchmark::kMicrosecond);

void BM_PushAndProcess(benchmark::State& state)
{
    CFramingSetup& s = Setup();
    for (auto _ : state) {
        Push(s);
        Process(s);
    }
    SetBytes(state);
}
BENCHMARK(BM_PushAndProcess)->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& state)
{
    const std::string& strFramed = Setup().strFramed;
    std::vector<char> vBuf(strFramed.size());
    for (auto _ : state) {
        std::memcpy(vBuf.data(), strFramed.data(), strFramed.size());
        benchmark::ClobberMemory();
    }
    SetBytes(state);
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

void BM_TwoHashes(benchmark::State& state)
{
    const std::string& strFramed = Setup().strFramed;
    const unsigned char* pPayload = reinterpret_cast<const unsigned char*>(strFramed.data()) + 24;
    const size_t nPayload = strFramed.size() - 24;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Hash256Bytes(pPayload, nPayload));
        benchmark::DoNotOptimize(Hash256Bytes(pPayload, nPayload));
    }
    SetBytes(state);
}
BENCHMARK(BM_TwoHashes)->Unit(benchmark::kMicrosecond);

} // namespace
