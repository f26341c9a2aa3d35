// The address manager at 10,000 entries: Add of fresh addresses (in batches
// of 100, as an "addr" message brings them) against plain std::unordered_map
// inserts of the same 16-byte address keys, and Select, whose counter
// "draws" is the mean number of candidates drawn per Select. One run.
//
//   BM_AddrManAddFresh / BM_UnorderedMapInsert   per address (items/s)
//   BM_AddrManSelect                             per Select, with "draws"
// The ratio asked for is AddrManAddFresh / UnorderedMapInsert per item. Each
// repetition of the Add pair starts again from 10,000 entries and adds 2,000,
// so the manager stays near that size (its new table is not yet full).
#include "bench_datadir.h"
#include "net/addrman.h"
#include "netbase/timedata.h"
#include "util/time.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

const int ENTRIES = 10000;
const int BATCH = 100;
// Batches added per repetition.
const int ADD_BATCHES = 20;

// The n-th address of a sequence spread over many groups (never 10/8, 127/8
// or other unroutable ranges: the first byte stays in 20..219).
CNetAddr NthAddress(uint32_t n)
{
    const uint32_t nMixed = n * 2654435761u;
    struct in_addr ip;
    ip.s_addr = htonl(((20 + n % 200) << 24) | (nMixed & 0x00ffffff));
    return CNetAddr(ip);
}

CAddress NthPeer(uint32_t n, int64_t nNow)
{
    CAddress addr(CService(NthAddress(n), 17020), SERVICE_FULL_NODE);
    addr.nSeenTime = static_cast<uint32_t>(nNow - (n % 720) * 3600); // up to 30 days old
    return addr;
}

CNetAddr NthSource(uint32_t n)
{
    return NthAddress(n * 31 + 7);
}

// A manager of ENTRIES addresses from many sources, a fifth of them tried and
// some with failed attempts.
void Fill(CAddrMan& addrman, int64_t nNow)
{
    for (uint32_t n = 0; n < ENTRIES; n += BATCH) {
        std::vector<CAddress> vAddr;
        for (uint32_t i = n; i < n + BATCH; i++)
            vAddr.push_back(NthPeer(i, nNow));
        addrman.Add(vAddr, NthSource(n / BATCH));
        for (uint32_t i = n; i < n + BATCH; i++) {
            if (i % 5 == 0)
                addrman.Good(vAddr[i - n], nNow - 60);
            else if (i % 7 == 0)
                addrman.Attempt(vAddr[i - n], nNow - 7200);
        }
    }
}

std::string_view Key(const CNetAddr& addr, std::vector<unsigned char>& vchBuf)
{
    CDataStream ss(SERIAL_NETWORK, 0);
    ss << addr;
    vchBuf.assign(ss.begin(), ss.end());
    return std::string_view(reinterpret_cast<const char*>(vchBuf.data()), vchBuf.size());
}

void BM_AddrManAddFresh(benchmark::State& state)
{
    BenchDataDir dir; // the "Added" lines go to its debug log
    const int64_t nNow = GetAdjustedTime();
    CAddrMan addrman;
    Fill(addrman, nNow);
    uint32_t n = ENTRIES;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CAddress> vAddr;
        for (int i = 0; i < BATCH; i++)
            vAddr.push_back(NthPeer(n++, nNow));
        state.ResumeTiming();
        benchmark::DoNotOptimize(addrman.Add(vAddr, NthSource(n / BATCH)));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * BATCH);
    state.counters["entries"] = addrman.size();
}
BENCHMARK(BM_AddrManAddFresh)->Iterations(ADD_BATCHES)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_UnorderedMapInsert(benchmark::State& state)
{
    std::unordered_map<std::string, int> map;
    std::vector<unsigned char> vchBuf;
    for (uint32_t n = 0; n < ENTRIES; n++)
        map.emplace(std::string(Key(NthAddress(n), vchBuf)), static_cast<int>(n));
    uint32_t n = ENTRIES;
    std::vector<std::string> vKeys(BATCH);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < BATCH; i++)
            vKeys[i] = std::string(Key(NthAddress(n++), vchBuf));
        state.ResumeTiming();
        for (int i = 0; i < BATCH; i++)
            benchmark::DoNotOptimize(map.emplace(vKeys[i], i));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * BATCH);
}
BENCHMARK(BM_UnorderedMapInsert)->Iterations(ADD_BATCHES)->Repetitions(10)->ReportAggregatesOnly(true);

void BM_AddrManSelect(benchmark::State& state)
{
    BenchDataDir dir;
    const int64_t nNow = GetAdjustedTime();
    CAddrMan addrman;
    Fill(addrman, nNow);
    int64_t nDrawsTotal = 0;
    for (auto _ : state) {
        int nDraws = 0;
        benchmark::DoNotOptimize(addrman.Select(50, &nDraws));
        nDrawsTotal += nDraws;
    }
    state.counters["draws"] = static_cast<double>(nDrawsTotal) / static_cast<double>(state.iterations());
    state.counters["entries"] = addrman.size();
}
BENCHMARK(BM_AddrManSelect);

} // namespace
