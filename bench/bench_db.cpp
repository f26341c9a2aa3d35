// Database handles: committed one-record transactions, plain writes and
// reads of small records in a temporary data directory.
#include "bench_datadir.h"
#include "chain/txdb.h"
#include "db/db.h"
#include "util/args.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// Times one-record transactions, bare writes and keyed reads through a CDB handle, each benchmark
// run starting from its own temporary data directory.
const std::vector<unsigned char> VALUE(100, 0x5a);

void BM_DbCommittedWrite(benchmark::State& state)
{
    // Declared before db so that it is destroyed after it: the handle goes first, then the
    // environment is closed and the directory removed.
    BenchDataDir dir;
    CDB db("bench.dat", "cr+");
    int n = 0;
    for (auto _ : state) {
        // The counter gives each iteration a new key, so records are added, not overwritten.
        bool fOk = db.TxnBegin() && db.Write(std::make_pair(std::string("k"), n++), VALUE) && db.TxnCommit();
        if (!fOk)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbCommittedWrite);

void BM_DbWrite(benchmark::State& state)
{
    BenchDataDir dir;
    CDB db("bench.dat", "cr+");
    int n = 0;
    // Same record as BM_DbCommittedWrite without the explicit begin and commit, so the gap between
    // the two is the transaction's cost.
    for (auto _ : state)
        benchmark::DoNotOptimize(db.Write(std::make_pair(std::string("k"), n++), VALUE));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbWrite);

void BM_DbRead(benchmark::State& state)
{
    BenchDataDir dir;
    CDB db("bench.dat", "cr+");
    // Filled before the timed loop with keys 0 to 9999.
    for (int i = 0; i < 10000; i++)
        db.Write(std::make_pair(std::string("k"), i), VALUE);
    int n = 0;
    std::vector<unsigned char> vch;
    // The modulo keeps lookups on filled keys: read 10000 wraps to key 0.
    for (auto _ : state)
        benchmark::DoNotOptimize(db.Read(std::make_pair(std::string("k"), n++ % 10000), vch));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbRead);

} // namespace
