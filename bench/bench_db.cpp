// Database handles: committed one-record transactions, plain writes and
// reads of small records in a temporary data directory.
#include "db.h"
#include "util/args.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// A fresh data directory for one benchmark; removed with the environment.
class TempDataDir
{
public:
    TempDataDir()
    {
        char szTemplate[] = "/tmp/lumora-dbbench-XXXXXX";
        if (mkdtemp(szTemplate) != nullptr)
            m_dir = szTemplate;
        mapArgs["-datadir"] = m_dir.string();
        ClearDatadirCache();
    }
    ~TempDataDir()
    {
        drvdb.Flush(true);
        drvdb.Close();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    TempDataDir(const TempDataDir&) = delete;
    TempDataDir& operator=(const TempDataDir&) = delete;

private:
    std::filesystem::path m_dir;
};

const std::vector<unsigned char> VALUE(100, 0x5a);

void BM_DbCommittedWrite(benchmark::State& state)
{
    TempDataDir dir;
    CDB db("bench.dat", "cr+");
    int n = 0;
    for (auto _ : state) {
        bool fOk = db.TxnBegin() && db.Write(std::make_pair(std::string("k"), n++), VALUE) && db.TxnCommit();
        if (!fOk)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbCommittedWrite);

void BM_DbWrite(benchmark::State& state)
{
    TempDataDir dir;
    CDB db("bench.dat", "cr+");
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(db.Write(std::make_pair(std::string("k"), n++), VALUE));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbWrite);

void BM_DbRead(benchmark::State& state)
{
    TempDataDir dir;
    CDB db("bench.dat", "cr+");
    for (int i = 0; i < 10000; i++)
        db.Write(std::make_pair(std::string("k"), i), VALUE);
    int n = 0;
    std::vector<unsigned char> vch;
    for (auto _ : state)
        benchmark::DoNotOptimize(db.Read(std::make_pair(std::string("k"), n++ % 10000), vch));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DbRead);

} // namespace
