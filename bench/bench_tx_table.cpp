// Loading the transaction table (decomposition of every wallet transaction
// into display records) of a wallet of 10,000 confirmed receipts, against
// GetBalance on the same wallet. Both start with the wallet's cached sums
// cleared. Compare the two in one run: the ratio of BM_RefreshTransactionTable
// to BM_WalletGetBalance is the figure to watch (aim: under 3).
//
// A search keystroke in the history (the filter proxy over the loaded table
// re-filtered for a new search text) against reading the same five roles of
// every row from the table directly: the ratio of BM_FilterSearchKeystroke to
// BM_ReadFilterRoles is the second figure (aim: under 1.5).
#include "bench_datadir.h"
#include "bench_wallet_block.h"
#include "chain_state_fixture.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "crypto/key.h"
#include "gui/transactionfilterproxy.h"
#include "gui/transactiontablemodel.h"
#include "primitives/block.h"
#include "script/standard.h"
#include "wallet/wallet.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int TX_COUNT = 10000;
constexpr int KEY_COUNT = 100;
constexpr int CHAIN_LENGTH = 7; // the receipts' block at height 1: 6 deep

// A wallet of TX_COUNT receipts to KEY_COUNT own keys, confirmed in one
// block of a synthetic chain (restored when the setup ends).
class TableSetup
{
public:
    TableSetup() : wallet("bench-table.dat")
    {
        wallet.fHasWalletFile = false;
        std::vector<CScript> vScripts;
        for (int i = 0; i < KEY_COUNT; i++) {
            CKey key;
            key.MakeNewKey(true);
            wallet.AddKey(key);
            CScript script;
            SetDestination(script, key.GetPubKey().GetKeyID());
            vScripts.push_back(script);
        }
        CBlock block;
        for (int i = 0; i < TX_COUNT; i++) {
            CTransaction tx;
            tx.vin.emplace_back(COutPoint(uint256(static_cast<uint64_t>(i + 1)), 0));
            tx.vout.emplace_back(1000000 + i, vScripts[i % KEY_COUNT]);
            block.vtx.push_back(tx);
        }
        vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(CHAIN_LENGTH));
        StoreConfirmedInBlock(wallet, block, vChain[1], 1700000000);
    }

    CWallet wallet;

private:
    ChainStateGuard guard;
    std::vector<CBlockIndex*> vChain;
};

void BM_RefreshTransactionTable(benchmark::State& state)
{
    BenchDataDir datadir; // the table's log lines go to a debug log there
    TableSetup setup;
    int nRows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.wallet.MarkDirty();
        state.ResumeTiming();
        TransactionTableModel table(&setup.wallet, nullptr);
        nRows = table.rowCount();
        benchmark::DoNotOptimize(nRows);
    }
    if (nRows != TX_COUNT)
        state.SkipWithError("the table does not hold every transaction");
    state.counters["rows"] = nRows;
}
BENCHMARK(BM_RefreshTransactionTable)->Unit(benchmark::kMillisecond);

void BM_WalletGetBalance(benchmark::State& state)
{
    BenchDataDir datadir;
    TableSetup setup;
    int64_t nBalance = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.wallet.MarkDirty();
        state.ResumeTiming();
        {
            LOCK(cs_main);
            nBalance = setup.wallet.GetBalance();
        }
        benchmark::DoNotOptimize(nBalance);
    }
    if (nBalance <= 0)
        state.SkipWithError("no balance");
    state.counters["transactions"] = TX_COUNT;
}
BENCHMARK(BM_WalletGetBalance)->Unit(benchmark::kMillisecond);

void BM_FilterSearchKeystroke(benchmark::State& state)
{
    BenchDataDir datadir;
    TableSetup setup;
    TransactionTableModel table(&setup.wallet, nullptr);
    TransactionFilterProxy proxy;
    proxy.setSourceModel(&table);
    proxy.setDynamicSortFilter(true);
    proxy.setSortRole(Qt::EditRole);
    proxy.sort(TransactionTableModel::ColumnStatus, Qt::DescendingOrder);
    // Texts that occur in no address, so that every row is read in full.
    const QString texts[] = {QStringLiteral("zz"), QStringLiteral("zzz")};
    int n = 0;
    for (auto _ : state) {
        proxy.setAddressPrefix(texts[n++ % 2]);
        benchmark::DoNotOptimize(proxy.rowCount());
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_FilterSearchKeystroke)->Unit(benchmark::kMillisecond);

void BM_ReadFilterRoles(benchmark::State& state)
{
    BenchDataDir datadir;
    TableSetup setup;
    TransactionTableModel table(&setup.wallet, nullptr);
    for (auto _ : state) {
        qint64 nSum = 0;
        for (int row = 0; row < table.rowCount(); row++) {
            const QModelIndex index = table.index(row, 0);
            nSum += index.data(TransactionTableModel::RoleType).toInt();
            nSum += index.data(TransactionTableModel::RoleDate).toDateTime().isValid();
            nSum += index.data(TransactionTableModel::RoleAddress).toString().size();
            nSum += index.data(TransactionTableModel::RoleLabel).toString().size();
            nSum += index.data(TransactionTableModel::RoleAmount).toLongLong();
        }
        benchmark::DoNotOptimize(nSum);
    }
    state.counters["rows"] = table.rowCount();
}
BENCHMARK(BM_ReadFilterRoles)->Unit(benchmark::kMillisecond);

} // namespace

// The table model's timer wants an application object.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
