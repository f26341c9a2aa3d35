// Block connection against the cost of one signature check, in one run. The
// signature cache is off (-maxsigcachesize=0), so every connection verifies
// every signature; each connection is rolled back, so every iteration
// connects the same block onto the same chain state.
//
//   BM_ConnectFixtureBlock  per iteration one ConnectBlock of the fixture
//                           block main 33 (five spends, six inputs), checked
//                           by the calling thread alone
//   BM_ConnectSignedBlock/W per iteration one ConnectBlock of a block the
//                           benchmark builds unmined: 1,000 spends of two
//                           signed pay-to-key-hash inputs each (2,000
//                           inputs), with W script-check workers beside the
//                           calling thread (0 = the calling thread alone)
//   BM_SignatureVerify      one ECDSA verification (CKey::Verify)
//   BM_CheckSig             one script signature check (signature hash and
//                           verification) of main 33's first input
// The counter time_per_input is a connection's time divided by its inputs;
// the ratio asked for is time_per_input / BM_CheckSig at each size.
#include "fixture_chain.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "db/db.h"
#include "chain/pow.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"
#include "validation/scriptcheck.h"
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
        BuildSignedBlock();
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
    CBlock m_signed;
    CBlockIndex* m_pindexSigned = nullptr;

    static constexpr int SIGNED_SPENDS = 1000;
    static constexpr int INPUTS_PER_SPEND = 2;

private:
    // m_signed on main 32: spend i takes both outputs of funding
    // transaction i (stored as confirmed, their own inputs never checked),
    // which pay one coin each to 50 fresh keys in turn.
    void BuildSignedBlock() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        CBasicKeyStore keystore;
        std::vector<CScript> vScript;
        for (int i = 0; i < 50; i++) {
            CKey key;
            key.MakeNewKey(true);
            keystore.AddKey(key);
            CScript script;
            SetDestination(script, key.GetPubKey().GetKeyID());
            vScript.push_back(script);
        }
        auto scriptFor = [&](int n) { return vScript[static_cast<size_t>(n) % vScript.size()]; };
        CBlock blockFund;
        blockFund.vtx.resize(1);
        blockFund.vtx[0].vin.emplace_back(COutPoint());
        blockFund.vtx[0].vin[0].scriptSig = CScript() << std::vector<unsigned char>{0xbe, 0x0c};
        blockFund.vtx[0].vout.emplace_back(0, vScript[0]);
        for (int i = 0; i < SIGNED_SPENDS; i++) {
            CTransaction txFund;
            txFund.vin.emplace_back(COutPoint(uint256(static_cast<uint64_t>(0xbe0c0000 + i)), 0));
            for (int k = 0; k < INPUTS_PER_SPEND; k++)
                txFund.vout.emplace_back(UNITS_PER_COIN, scriptFor(i * INPUTS_PER_SPEND + k));
            blockFund.vtx.push_back(txFund);
        }
        if (StoreAsConfirmed(*m_ptxdb, blockFund).empty())
            throw std::runtime_error("funding store failed");

        const CBlock& blockPrev = m_main[32];
        m_signed.hashPrevBlock = blockPrev.GetHash();
        m_signed.nTime = blockPrev.nTime + 60;
        m_signed.nBits = bnProofOfWorkLimit.GetCompact();
        CTransaction coinbase;
        coinbase.vin.emplace_back(COutPoint());
        coinbase.vin[0].scriptSig = CScript() << std::vector<unsigned char>{0x21, 0x00};
        coinbase.vout.emplace_back(UNITS_PER_COIN, vScript[0]);
        m_signed.vtx.push_back(coinbase);
        for (int i = 0; i < SIGNED_SPENDS; i++) {
            const CTransaction& txFund = blockFund.vtx[static_cast<size_t>(i) + 1];
            CTransaction tx;
            for (int k = 0; k < INPUTS_PER_SPEND; k++)
                tx.vin.emplace_back(COutPoint(txFund.GetHash(), static_cast<uint32_t>(k)));
            tx.vout.emplace_back(INPUTS_PER_SPEND * UNITS_PER_COIN - 1000000, scriptFor(i));
            for (unsigned int k = 0; k < tx.vin.size(); k++)
                if (!SignSignature(keystore, txFund, tx, k))
                    throw std::runtime_error("signing failed");
            m_signed.vtx.push_back(tx);
        }
        m_signed.hashMerkleRoot = m_signed.BuildMerkleTree();
        m_pindexSigned = IndexFixtureBlock(*m_ptxdb, m_signed, false);
        if (m_pindexSigned == nullptr)
            throw std::runtime_error("signed block index failed");
    }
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

void BM_ConnectSignedBlock(benchmark::State& state)
{
    CConnectSetup& s = Setup();
    const int nWorkers = static_cast<int>(state.range(0));
    if (ScriptCheckPool().Start(nWorkers) != nWorkers)
        state.SkipWithError("not every worker started");
    const int nInputs = CConnectSetup::SIGNED_SPENDS * CConnectSetup::INPUTS_PER_SPEND;
    {
        LOCK(cs_main);
        for (auto _ : state) {
            if (!s.m_ptxdb->TxnBegin())
                state.SkipWithError("TxnBegin failed");
            const bool fOk = ConnectBlock(s.m_signed, *s.m_ptxdb, s.m_pindexSigned, false);
            s.m_ptxdb->TxnRollback();
            if (!fOk) {
                state.SkipWithError("ConnectBlock failed");
                break;
            }
        }
    }
    ScriptCheckPool().Stop();
    state.counters["workers"] = nWorkers;
    state.counters["inputs"] = nInputs;
    state.counters["time_per_input"] = benchmark::Counter(static_cast<double>(state.iterations()) * nInputs,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ConnectSignedBlock)
    ->ArgName("workers")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Arg(15)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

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
