// Connecting a fixture block (main 33: five spends, six inputs) against the
// cost of one signature check, in one run. The signature cache is off
// (-maxsigcachesize=0), so every connection verifies every signature; each
// connection is rolled back, so every iteration connects the same block
// onto the same chain state.
//
//   BM_ConnectFixtureBlock  per iteration one ConnectBlock; the counter
//                           time_per_input is its time divided by the inputs
//   BM_SignatureVerify      one ECDSA verification (CKey::Verify)
//   BM_CheckSig             one script signature check (signature hash and
//                           verification) of the same block's first input
// The ratio asked for is time_per_input / BM_SignatureVerify.
#include "fixture_chain.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "db/db.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "util/args.h"
#include "validation/chain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

namespace {

// The chain state main 0..32 in a temporary data directory, and main 33
// indexed on top of it (not best). Built once, torn down at exit.
class CConnectSetup
{
public:
    CConnectSetup()
    {
        char szTemplate[] = "/tmp/lumora-bench-connect-XXXXXX";
        if (mkdtemp(szTemplate) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_dir = szTemplate;
        mapArgs["-datadir"] = m_dir.string();
        mapArgs.insert_or_assign("-maxsigcachesize", std::string("0"));
        ClearDatadirCache();
        LOCK(cs_main);
        SetTestNetwork(true);
        ResetChainStateForTest();
        m_ptxdb = std::make_unique<CTxDB>("cr+");
        m_main = ReadFixtureBlocks("main");
        for (int h = 0; h <= 32; h++)
            if (!ImportFixtureBlock(*m_ptxdb, m_main[h]))
                throw std::runtime_error("fixture import failed");
        m_pindex33 = IndexFixtureBlock(*m_ptxdb, m_main[33]);
        if (m_pindex33 == nullptr)
            throw std::runtime_error("fixture index failed");
    }
    ~CConnectSetup()
    {
        m_ptxdb.reset();
        drvdb.Close();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    CConnectSetup(const CConnectSetup&) = delete;
    CConnectSetup& operator=(const CConnectSetup&) = delete;

    std::filesystem::path m_dir;
    std::unique_ptr<CTxDB> m_ptxdb;
    std::vector<CBlock> m_main;
    CBlockIndex* m_pindex33 = nullptr;
};

CConnectSetup& Setup()
{
    static CConnectSetup setup;
    return setup;
}

void BM_ConnectFixtureBlock(benchmark::State& state)
{
    CConnectSetup& s = Setup();
    const CBlock& block = s.m_main[33];
    int nInputs = 0;
    for (const CTransaction& tx : block.vtx)
        if (!tx.IsCoinbase())
            nInputs += static_cast<int>(tx.vin.size());
    LOCK(cs_main);
    for (auto _ : state) {
        if (!s.m_ptxdb->TxnBegin())
            state.SkipWithError("TxnBegin failed");
        const bool fOk = ConnectBlock(block, *s.m_ptxdb, s.m_pindex33);
        s.m_ptxdb->TxnRollback();
        if (!fOk) {
            state.SkipWithError("ConnectBlock failed");
            break;
        }
    }
    state.counters["inputs"] = nInputs;
    state.counters["time_per_input"] = benchmark::Counter(static_cast<double>(state.iterations()) * nInputs,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConnectFixtureBlock)->Unit(benchmark::kMicrosecond);

void BM_SignatureVerify(benchmark::State& state)
{
    const CKey key = FixtureKey(1);
    const uint256 hash = Setup().m_main[33].vtx[1].GetHash();
    std::vector<unsigned char> vchSig;
    key.Sign(hash, vchSig);
    for (auto _ : state)
        benchmark::DoNotOptimize(key.Verify(hash, vchSig));
}
BENCHMARK(BM_SignatureVerify)->Unit(benchmark::kMicrosecond);

void BM_CheckSig(benchmark::State& state)
{
    CConnectSetup& s = Setup();
    const CTransaction& tx = s.m_main[33].vtx[1]; // spends coinbase 3 (pay-to-key-hash)
    const CScript& scriptPubKey = s.m_main[3].vtx[0].vout[0].scriptPubKey;
    // The pay-to-key-hash scriptSig pushes the signature, then the key.
    CScript::const_iterator pc = tx.vin[0].scriptSig.begin();
    opcodetype opcode;
    std::vector<unsigned char> vchSig, vchPubKey;
    tx.vin[0].scriptSig.GetOp(pc, opcode, vchSig);
    tx.vin[0].scriptSig.GetOp(pc, opcode, vchPubKey);
    for (auto _ : state)
        benchmark::DoNotOptimize(CheckSig(vchSig, vchPubKey, scriptPubKey, tx, 0, 0));
}
BENCHMARK(BM_CheckSig)->Unit(benchmark::kMicrosecond);

} // namespace
