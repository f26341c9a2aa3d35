// Decoding an "inv" and an "addr" payload of 1000 items (the largest "addr" a
// peer may send), each against a plain memcpy of the same bytes, in one run.
//
//   BM_DecodeInv1000 / BM_MemcpyInv1000     36,003 bytes
//   BM_DecodeAddr1000 / BM_MemcpyAddr1000   30,003 bytes (timed addresses)
// The ratios asked for are Decode / Memcpy of each pair.
#include "net/protocol.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

const int ITEMS = 1000;

std::string InvPayload()
{
    std::vector<CInv> vInv;
    for (int i = 0; i < ITEMS; i++) {
        uint256 hash;
        for (int n = 0; n < 8; n++)
            std::memcpy(hash.begin() + 4 * n, &i, 4);
        vInv.push_back(CInv(i % 2 ? INV_TX : INV_BLOCK, hash));
    }
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << vInv;
    return ss.str();
}

std::string AddrPayload()
{
    std::vector<CAddress> vAddr;
    for (int i = 0; i < ITEMS; i++) {
        struct in_addr ip;
        ip.s_addr = htonl(0x14000000u + static_cast<uint32_t>(i) * 7919u);
        CAddress addr(CService(CNetAddr(ip), 17020), SERVICE_FULL_NODE);
        addr.nSeenTime = 1700000000u + static_cast<uint32_t>(i);
        vAddr.push_back(addr);
    }
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << vAddr;
    return ss.str();
}

template <typename T>
void Decode(benchmark::State& state, const std::string& strPayload)
{
    for (auto _ : state) {
        CDataStream ss(strPayload.data(), strPayload.data() + strPayload.size(), SERIAL_NETWORK, PROTOCOL_VERSION);
        std::vector<T> v;
        ss >> v;
        benchmark::DoNotOptimize(v.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(strPayload.size()));
}

// The same bytes copied into a fresh buffer, as a receive stream would hold them.
void Copy(benchmark::State& state, const std::string& strPayload)
{
    for (auto _ : state) {
        std::vector<char> v(strPayload.size());
        std::memcpy(v.data(), strPayload.data(), strPayload.size());
        benchmark::DoNotOptimize(v.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(strPayload.size()));
}

void BM_DecodeInv1000(benchmark::State& state)
{
    Decode<CInv>(state, InvPayload());
}
void BM_MemcpyInv1000(benchmark::State& state)
{
    Copy(state, InvPayload());
}
void BM_DecodeAddr1000(benchmark::State& state)
{
    Decode<CAddress>(state, AddrPayload());
}
void BM_MemcpyAddr1000(benchmark::State& state)
{
    Copy(state, AddrPayload());
}

BENCHMARK(BM_DecodeInv1000);
BENCHMARK(BM_MemcpyInv1000);
BENCHMARK(BM_DecodeAddr1000);
BENCHMARK(BM_MemcpyAddr1000);

} // namespace
