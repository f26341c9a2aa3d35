// Accepting the fixture main chain's blocks 1..42 through ProcessBlock into a
// fresh data directory, against the checks and the connection alone
// (CheckBlock plus ConnectBlock, rolled back) of the same blocks on the same
// chain states, in one run. The other benchmarks take the acceptance apart.
//
//   BM_ProcessBlock        per block: ProcessBlock of main h onto main 0..h-1
//   BM_CheckAndConnect     per block: CheckBlock, then ConnectBlock of main h
//                          in a database transaction that is rolled back
//   BM_ContextChecks       per block: the retarget and the median time past
//                          (GetNextWorkRequired and the ancestors' times)
//   BM_CheckDiskSpace      one free-space query of the data directory
//   BM_WriteToDisk         per block: appending it to a block file
//   BM_IndexRecord         per block: one index record in its own committed
//                          database transaction
// The ratio asked for is BM_ProcessBlock / BM_CheckAndConnect; the gap is
// roughly the sum of the last four plus the commit of the connection itself
// (the chain state and the best block in blkindex.dat).
#include "bench_datadir.h"
#include "fixture_chain.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/pow.h"
#include "chain/txdb.h"
#include "validation/block_check.h"
#include "validation/blockaccept.h"
#include "validation/chain.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

const std::vector<CBlock>& MainBlocks()
{
    static const std::vector<CBlock> vBlocks = [] {
        SetTestNetwork(true);
        return ReadFixtureBlocks("main");
    }();
    return vBlocks;
}

// A fresh data directory holding the genesis block only.
class CFreshChain
{
public:
    CFreshChain()
    {
        LOCK(cs_main);
        ResetChainStateForTest();
        m_ptxdb = std::make_unique<CTxDB>("cr+");
        CBlock genesis = MainBlocks()[0];
        if (!ImportFixtureBlock(*m_ptxdb, genesis))
            throw std::runtime_error("genesis import failed");
    }
    ~CFreshChain()
    {
        m_ptxdb.reset();
        LOCK(cs_main);
        ResetChainStateForTest();
    }
    CFreshChain(const CFreshChain&) = delete;
    CFreshChain& operator=(const CFreshChain&) = delete;

    CTxDB& txdb() { return *m_ptxdb; }

private:
    BenchDataDir m_datadir;
    std::unique_ptr<CTxDB> m_ptxdb;
};

constexpr int TIP = 42;

void SetPerBlock(benchmark::State& state)
{
    state.counters["per_block"] = benchmark::Counter(static_cast<double>(state.iterations()) * TIP,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ProcessBlock(benchmark::State& state)
{
    std::vector<CBlock> vBlocks = MainBlocks();
    for (auto _ : state) {
        state.PauseTiming();
        auto pchain = std::make_unique<CFreshChain>();
        state.ResumeTiming();
        LOCK(cs_main);
        for (int h = 1; h <= TIP; h++) {
            CBlock block = vBlocks[h];
            if (!ProcessBlock(&block)) {
                state.SkipWithError("ProcessBlock refused a fixture block");
                break;
            }
        }
        state.PauseTiming();
        pchain.reset();
        state.ResumeTiming();
    }
    SetPerBlock(state);
}
BENCHMARK(BM_ProcessBlock)->Unit(benchmark::kMillisecond);

void BM_CheckAndConnect(benchmark::State& state)
{
    std::vector<CBlock> vBlocks = MainBlocks();
    for (auto _ : state) {
        state.PauseTiming();
        auto pchain = std::make_unique<CFreshChain>();
        CTxDB& txdb = pchain->txdb();
        LOCK(cs_main);
        // The index entries, without acceptance; each block is made best
        // (untimed) after its connection was timed.
        std::vector<CBlockIndex*> vpindex(TIP + 1, nullptr);
        for (int h = 1; h <= TIP; h++)
            vpindex[h] = IndexFixtureBlock(txdb, vBlocks[h]);
        state.ResumeTiming();
        for (int h = 1; h <= TIP; h++) {
            const bool fChecked = CheckBlock(vBlocks[h]);
            txdb.TxnBegin();
            const bool fConnected = ConnectBlock(vBlocks[h], txdb, vpindex[h]);
            txdb.TxnRollback();
            state.PauseTiming();
            if (!fChecked || !fConnected || !SetBestChain(vBlocks[h], txdb, vpindex[h])) {
                state.SkipWithError("a fixture block did not connect");
                break;
            }
            state.ResumeTiming();
        }
        state.PauseTiming();
        pchain.reset();
        state.ResumeTiming();
    }
    SetPerBlock(state);
}
BENCHMARK(BM_CheckAndConnect)->Unit(benchmark::kMillisecond);

// The chain main 0..42, indexed and best, for the component benchmarks.
class CFullChain
{
public:
    CFullChain()
    {
        std::vector<CBlock> vBlocks = MainBlocks();
        LOCK(cs_main);
        for (int h = 1; h <= TIP; h++)
            if (!ProcessBlock(&vBlocks[h]))
                throw std::runtime_error("fixture import failed");
    }
    CFreshChain m_chain;
};

CFullChain& FullChain()
{
    static CFullChain chain;
    return chain;
}

void BM_ContextChecks(benchmark::State& state)
{
    FullChain();
    LOCK(cs_main);
    for (auto _ : state) {
        for (int h = 1; h <= TIP; h++) {
            const CBlockIndex* pindexPrev = LookupIndex(MainBlocks()[h].hashPrevBlock);
            benchmark::DoNotOptimize(GetNextWorkRequired(pindexPrev, &MainBlocks()[h]));
            std::vector<int64_t> vTimes;
            for (const CBlockIndex* p = pindexPrev; p && vTimes.size() < 11; p = p->pprev)
                vTimes.push_back(p->GetBlockTime());
            std::sort(vTimes.begin(), vTimes.end());
            benchmark::DoNotOptimize(vTimes[vTimes.size() / 2]);
        }
    }
    SetPerBlock(state);
}
BENCHMARK(BM_ContextChecks)->Unit(benchmark::kMillisecond);

void BM_CheckDiskSpace(benchmark::State& state)
{
    FullChain();
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckDiskSpace(1000));
}
BENCHMARK(BM_CheckDiskSpace)->Unit(benchmark::kMicrosecond);

void BM_WriteToDisk(benchmark::State& state)
{
    FullChain();
    LOCK(cs_main);
    for (auto _ : state) {
        for (int h = 1; h <= TIP; h++) {
            unsigned int nFile = 0, nBlockPos = 0;
            benchmark::DoNotOptimize(WriteToDisk(MainBlocks()[h], nFile, nBlockPos));
        }
    }
    SetPerBlock(state);
}
BENCHMARK(BM_WriteToDisk)->Unit(benchmark::kMillisecond);

void BM_IndexRecord(benchmark::State& state)
{
    CFullChain& chain = FullChain();
    CTxDB& txdb = chain.m_chain.txdb();
    LOCK(cs_main);
    for (auto _ : state) {
        for (int h = 1; h <= TIP; h++) {
            txdb.TxnBegin();
            txdb.WriteBlockIndex(CDiskBlockIndex(LookupIndex(MainBlocks()[h].GetHash())));
            benchmark::DoNotOptimize(txdb.TxnCommit());
        }
    }
    SetPerBlock(state);
}
BENCHMARK(BM_IndexRecord)->Unit(benchmark::kMillisecond);

} // namespace
