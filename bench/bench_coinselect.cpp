// Coin selection over 10,000 small confirmed coins that make the subset
// search run its full course (no exact coin, no exact total), against
// std::sort of the same 10,000 values. Compare the two in one run: the ratio
// of BM_SelectCoins to BM_SortCoinValues is the figure to watch.
#include "bench_datadir.h"
#include "bench_wallet_block.h"
#include "chain_state_fixture.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "crypto/key.h"
#include "primitives/block.h"
#include "script/standard.h"
#include "util/amount.h"
#include "wallet/wallet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

constexpr int COIN_COUNT = 10000;
constexpr int CHAIN_LENGTH = 7; // the coins' block at height 1: 6 deep

// Values between 0.01 and 0.5 coin from a fixed sequence, so every run
// selects from the same coins.
std::vector<int64_t> CoinValues()
{
    std::vector<int64_t> vValues;
    uint64_t n = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < COIN_COUNT; i++) {
        n = n * 6364136223846793005ULL + 1442695040888963407ULL;
        vValues.push_back(UNITS_PER_CENT + static_cast<int64_t>((n >> 16) % (49 * UNITS_PER_CENT)));
    }
    return vValues;
}

// A wallet holding one confirmed coin per value, and the chain that
// confirms them (the test harness's synthetic chain, restored when the setup
// ends).
class CoinSetup
{
public:
    CoinSetup() : wallet("bench-coins.dat")
    {
        wallet.fHasWalletFile = false;
        CKey key;
        key.MakeNewKey(true);
        wallet.AddKey(key);
        CScript script;
        SetDestination(script, key.GetPubKey().GetKeyID());

        CBlock block;
        for (int64_t nValue : CoinValues()) {
            CTransaction tx;
            tx.vin.emplace_back(COutPoint(uint256(static_cast<uint64_t>(block.vtx.size() + 1)), 0));
            tx.vout.emplace_back(nValue, script);
            block.vtx.push_back(tx);
            nTotal += nValue;
        }

        vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(CHAIN_LENGTH));
        StoreConfirmedInBlock(wallet, block, vChain[1]);
    }

    CWallet wallet;
    int64_t nTotal = 0;

private:
    ChainStateGuard guard; // restores the chain globals
    std::vector<CBlockIndex*> vChain;
};

void BM_SelectCoins(benchmark::State& state)
{
    BenchDataDir datadir; // the subset's log line goes to a debug log there
    CoinSetup setup;
    // Two fifths of the total, a little off any round sum.
    const int64_t nTarget = setup.nTotal / 5 * 2 + 12345;
    CoinSet setCoins;
    int64_t nValue = 0;
    for (auto _ : state) {
        if (!setup.wallet.SelectCoins(nTarget, setCoins, nValue)) {
            state.SkipWithError("selection failed");
            return;
        }
        benchmark::DoNotOptimize(nValue);
    }
    state.counters["coins"] = COIN_COUNT;
    state.counters["selected"] = static_cast<double>(setCoins.size());
    state.counters["over_target"] = static_cast<double>(nValue - nTarget);
}
BENCHMARK(BM_SelectCoins)->Unit(benchmark::kMillisecond);

void BM_SortCoinValues(benchmark::State& state)
{
    const std::vector<int64_t> vValues = CoinValues();
    std::vector<int64_t> vSorted(vValues.size());
    for (auto _ : state) {
        std::copy(vValues.begin(), vValues.end(), vSorted.begin());
        std::sort(vSorted.begin(), vSorted.end());
        benchmark::DoNotOptimize(vSorted.data());
    }
    state.counters["coins"] = COIN_COUNT;
}
BENCHMARK(BM_SortCoinValues)->Unit(benchmark::kMillisecond);

} // namespace
