// Pay-to-key-hash inputs verified per second with a signature-cache hit
// against a miss. Verification runs the input's script and then the output's
// script on the resulting stack and tests the top, as a transaction check
// does; the miss case disables storing (-maxsigcachesize 0) so that every
// iteration does the elliptic-curve check.
#include "crypto/key.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "util/args.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct Spend {
    CTransaction tx;
    CScript scriptSig;
    CScript scriptPubKey;

    Spend()
    {
        CKey key;
        key.MakeNewKey(true);
        const CKeyID id = key.GetPubKey().GetKeyID();
        scriptPubKey = CScript() << OP_DUP << OP_HASH160 << std::vector<unsigned char>(id.begin(), id.end())
                                 << OP_EQUALVERIFY << OP_CHECKSIG;
        tx.vin.push_back(CTxIn(uint256(0xbeef), 0));
        tx.vout.push_back(CTxOut(100000, scriptPubKey));
        std::vector<unsigned char> vchSig;
        key.Sign(SignatureHash(scriptPubKey, tx, 0, HASHTYPE_ALL), vchSig);
        vchSig.push_back(HASHTYPE_ALL);
        scriptSig = CScript() << vchSig << key.GetPubKey();
    }

    bool Verify() const
    {
        std::vector<valtype> stack;
        return EvalScript(stack, scriptSig, tx, 0, 0) && EvalScript(stack, scriptPubKey, tx, 0, 0) &&
               !stack.empty() && CastToBool(stack.back());
    }
};

void Report(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["inputs_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_VerifyP2PKH_CacheHit(benchmark::State& state)
{
    mapArgs.erase("-maxsigcachesize");
    static const Spend spend;
    if (!spend.Verify()) // fills the cache
        state.SkipWithError("verify failed");
    for (auto _ : state)
        if (!spend.Verify())
            state.SkipWithError("verify failed");
    Report(state);
}

void BM_VerifyP2PKH_CacheMiss(benchmark::State& state)
{
    mapArgs.insert_or_assign("-maxsigcachesize", std::string("0"));
    static const Spend spend; // its own key: never cached
    for (auto _ : state)
        if (!spend.Verify())
            state.SkipWithError("verify failed");
    Report(state);
    mapArgs.erase("-maxsigcachesize");
}

} // namespace

BENCHMARK(BM_VerifyP2PKH_CacheHit);
BENCHMARK(BM_VerifyP2PKH_CacheMiss);
