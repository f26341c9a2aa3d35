// Block connection with its input scripts checked on the pool of
// script-check threads: at 0, 1, 4 and 15 workers the result, the log lines,
// the scores and the records written are those of checking every input in
// block order; a worker's std::bad_alloc is no verdict; stopping the pool in
// the middle of a connection leaves the connection to finish on its own
// thread; the fixture chain and a reorganisation end in the same state with
// the pool on as with it off.
#include "built_block_fixture.h"
#include "connect_fixture.h"

#include "chain/blockindex.h"
#include "crypto/hash.h"
#include "script/interpreter.h"
#include "script/standard.h"
#include "validation/scriptcheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t COIN = UNITS_PER_COIN;
const std::vector<int> WORKER_COUNTS = {0, 1, 4, 15};

// Runs the process-wide pool with n workers for the scope, none after.
class ScopedScriptCheckThreads
{
public:
    explicit ScopedScriptCheckThreads(int n) { EXPECT_EQ(ScriptCheckPool().Start(n), n); }
    ~ScopedScriptCheckThreads() { ScriptCheckPool().Stop(); }
    ScopedScriptCheckThreads(const ScopedScriptCheckThreads&) = delete;
    ScopedScriptCheckThreads& operator=(const ScopedScriptCheckThreads&) = delete;
};

// Makes the signature of input nIn fail: one bit of its R value flipped.
void BreakSignature(CTransaction& tx, unsigned int nIn)
{
    CScript& scriptSig = tx.vin[nIn].scriptSig;
    ASSERT_GT(scriptSig.size(), 6u);
    scriptSig[6] ^= 0x01;
}

class ParallelConnectTest : public BuiltBlockTest
{
protected:
    void SetUp() override
    {
        BuiltBlockTest::SetUp();
        // Every connection verifies every signature.
        mapArgs["-maxsigcachesize"] = "0";
        m_txFund = Funding(std::vector<int64_t>(40, 10 * COIN), 1);
        // Ten coins to a script hash of the redeem script OP_0: spendable
        // only without the strict pay-to-script-hash rule.
        const CScript redeem = CScript() << OP_0;
        const std::vector<unsigned char> vchRedeem(redeem.begin(), redeem.end());
        const uint160 hashRedeem = Hash160(vchRedeem);
        m_txFundP2SH.vin.emplace_back(COutPoint(uint256(0xE000), 0));
        m_txFundP2SH.vout.emplace_back(
            10 * COIN, CScript() << OP_HASH160 << std::vector<unsigned char>(hashRedeem.begin(), hashRedeem.end())
                                 << OP_EQUAL);
        m_scriptSigP2SH = CScript() << vchRedeem;
        Confirm({m_txFund, m_txFundP2SH});
    }

    // The block layout the cases change: nine spends, three inputs each
    // (funding outputs 3i..3i+2), except that tx 4 spends tx 1's output
    // first (a spend inside the block). fnChange may change each spend (i,
    // tx) before it is signed.
    std::vector<CTransaction> Layout(const std::function<void(int, CTransaction&)>& fnChange = nullptr) const
    {
        std::vector<CTransaction> vtx;
        for (int i = 0; i < 9; i++) {
            std::vector<std::pair<CTransaction, uint32_t>> vFrom;
            for (uint32_t k = 0; k < 3; k++)
                vFrom.emplace_back(m_txFund, static_cast<uint32_t>(3 * i) + k);
            if (i == 4)
                vFrom[0] = {vtx[1], 0};
            std::function<void(CTransaction&)> fnModify;
            if (fnChange)
                fnModify = [&](CTransaction& tx) { fnChange(i, tx); };
            vtx.push_back(Spend(vFrom, {29 * COIN}, 1, fnModify));
        }
        return vtx;
    }

    // Every id whose record a connection of vtx touches.
    std::vector<uint256> RecordIds(const std::vector<CTransaction>& vtx) const
    {
        std::vector<uint256> vIds = {m_txFund.GetHash(), m_txFundP2SH.GetHash()};
        for (const CTransaction& tx : vtx)
            vIds.push_back(tx.GetHash());
        return vIds;
    }

    CTransaction m_txFund;
    CTransaction m_txFundP2SH;
    CScript m_scriptSigP2SH;
};

} // namespace

TEST_F(ParallelConnectTest, VerdictOfTheFirstFailingInputInBlockOrder)
{
    // A layout whose spend iTx has input nIn spend funding output nOutput
    // (already spent by an earlier transaction) instead of its own.
    auto respending = [&](int iTx, uint32_t nIn, uint32_t nOutput) {
        return Layout([=, this](int i, CTransaction& tx) {
            if (i == iTx)
                tx.vin[nIn].prevout = COutPoint(m_txFund.GetHash(), nOutput);
        });
    };
    // Bad signatures at (transaction, input); tx 1 stays as built, since tx
    // 4 spends it.
    auto breaking = [](std::vector<CTransaction> vtx, const std::vector<std::pair<int, unsigned int>>& vBad) {
        for (const auto& [iTx, nIn] : vBad) {
            EXPECT_NE(iTx, 1);
            BreakSignature(vtx[iTx], nIn);
        }
        return vtx;
    };

    // Spend 5 takes the pay-to-script-hash coin as its last input.
    std::vector<CTransaction> vtxP2SH = Layout();
    {
        CTransaction& tx = vtxP2SH[5];
        tx.vin[2] = CTxIn(COutPoint(m_txFundP2SH.GetHash(), 0));
        for (unsigned int n = 0; n < 2; n++)
            ASSERT_TRUE(SignSignature(m_store, m_txFund, tx, n));
        tx.vin[2].scriptSig = m_scriptSigP2SH;
    }
    // Spend 3 pays more than its inputs hold.
    std::vector<CTransaction> vtxOverpaying = Layout([](int i, CTransaction& tx) {
        if (i == 3)
            tx.vout[0].nValue = 31 * COIN;
    });

    struct Case {
        std::string name;
        std::vector<CTransaction> vtx;
        int iFailing;        // the spend refused (index in vtx), -1 for none
        std::string strLine; // its log line after "ERROR: ConnectInputs() : <id> "
        int nScore;          // its score
    };
    const std::vector<Case> cases = {
        {"all inputs good", Layout(), -1, "", 0},
        {"first input bad", breaking(Layout(), {{0, 0}}), 0, "VerifySignature failed\n", 100},
        {"a middle input bad", breaking(Layout(), {{5, 1}}), 5, "VerifySignature failed\n", 100},
        {"last input bad", breaking(Layout(), {{8, 2}}), 8, "VerifySignature failed\n", 100},
        {"a bad input spending an earlier transaction of the block", breaking(Layout(), {{4, 0}}), 4,
         "VerifySignature failed\n", 100},
        {"two bad inputs in different transactions", breaking(Layout(), {{2, 1}, {6, 0}}), 2,
         "VerifySignature failed\n", 100},
        {"a bad signature before a later double spend", breaking(respending(6, 1, 0), {{0, 2}}), 0,
         "VerifySignature failed\n", 100},
        {"a double spend before a later bad signature", breaking(respending(2, 2, 0), {{7, 0}}), 2,
         "prev tx already used at ", 0},
        {"a bad signature before a double spend in the same transaction", breaking(respending(3, 1, 1), {{3, 0}}),
         3, "VerifySignature failed\n", 100},
        {"a bad signature before value in below value out", breaking(vtxOverpaying, {{3, 0}}), 3,
         "VerifySignature failed\n", 100},
        {"strict pay-to-script-hash failing before a bad signature", breaking(vtxP2SH, {{7, 1}}), 5,
         "P2SH VerifySignature failed\n", 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlock block;
        CBlockIndex* pindex = BuildBlock(block, c.vtx, 50 * COIN);
        ASSERT_NE(pindex, nullptr) << NewLog();

        std::vector<Outcome> vOutcome;
        for (int nWorkers : WORKER_COUNTS) {
            ScopedScriptCheckThreads threads(nWorkers);
            vOutcome.push_back(ConnectOnce(block, pindex, RecordIds(c.vtx)));
        }
        const Outcome& outcome = vOutcome[0];
        EXPECT_EQ(outcome.fConnected, c.iFailing < 0);
        std::vector<int> vScore(block.vtx.size(), 0);
        if (c.iFailing >= 0) {
            vScore[c.iFailing + 1] = c.nScore;
            const std::string strStart =
                "ERROR: ConnectInputs() : " + block.vtx[c.iFailing + 1].GetHash().ToShortString(10) + " " + c.strLine;
            EXPECT_EQ(outcome.strLog.rfind(strStart, 0), 0u) << outcome.strLog;
            EXPECT_EQ(std::count(outcome.strLog.begin(), outcome.strLog.end(), '\n'), 1) << outcome.strLog;
        } else {
            EXPECT_EQ(outcome.strLog, "");
        }
        EXPECT_EQ(outcome.vTxScore, vScore);
        EXPECT_EQ(outcome.nBlockScore, 0);
        for (size_t i = 1; i < vOutcome.size(); i++)
            EXPECT_EQ(vOutcome[i], outcome) << WORKER_COUNTS[i] << " workers:\n" << vOutcome[i].strLog;
    }
}

namespace {

// Calls of the CheckSig fault point, and the slowing or failing the tests
// ask of them.
std::atomic<int> g_nCheckSigCalls{0};
std::atomic<int> g_nWorkerFailures{0};
std::atomic<int> g_nSleepMillis{0};
std::atomic<bool> g_fFailOnWorkers{false};
std::thread::id g_idOwner;

void CheckSigFault(ScriptFaultPoint point)
{
    if (point != ScriptFaultPoint::CheckSig)
        return;
    g_nCheckSigCalls++;
    std::this_thread::sleep_for(std::chrono::milliseconds(g_nSleepMillis.load()));
    if (!g_fFailOnWorkers)
        return;
    if (std::this_thread::get_id() == g_idOwner) {
        // The owner's own checks wait until a worker has failed.
        for (int i = 0; i < 2000 && g_nWorkerFailures == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return;
    }
    g_nWorkerFailures++;
    throw std::bad_alloc();
}

class ScopedCheckSigFault
{
public:
    ScopedCheckSigFault(int nSleepMillis, bool fFailOnWorkers)
    {
        g_nCheckSigCalls = 0;
        g_nWorkerFailures = 0;
        g_nSleepMillis = nSleepMillis;
        g_fFailOnWorkers = fFailOnWorkers;
        g_idOwner = std::this_thread::get_id();
        SetScriptFaultHookForTest(CheckSigFault);
    }
    ~ScopedCheckSigFault() { SetScriptFaultHookForTest(nullptr); }
    ScopedCheckSigFault(const ScopedCheckSigFault&) = delete;
    ScopedCheckSigFault& operator=(const ScopedCheckSigFault&) = delete;
};

// The log without the lines of workers that ended.
std::string WithoutWorkerEnds(std::string strLog)
{
    const std::string strEnd = "ThreadScriptCheck exited\n";
    for (size_t nPos; (nPos = strLog.find(strEnd)) != std::string::npos;)
        strLog.erase(nPos, strEnd.size());
    return strLog;
}

} // namespace

// Stopping the pool (as Shutdown does) while a block is being connected
// joins every worker; the connection goes on with its owner checking alone
// and ends with the verdict and records it would have had.
TEST_F(ParallelConnectTest, StoppingThePoolDuringAConnection)
{
    std::vector<CTransaction> vtxBad = Layout();
    BreakSignature(vtxBad[8], 2);
    for (const std::vector<CTransaction>& vtx : {Layout(), vtxBad}) {
        CBlock block;
        CBlockIndex* pindex = BuildBlock(block, vtx, 50 * COIN);
        ASSERT_NE(pindex, nullptr);
        const Outcome expected = ConnectOnce(block, pindex, RecordIds(vtx));

        Outcome outcome;
        {
            ScopedScriptCheckThreads threads(4);
            ScopedCheckSigFault slow(5, false);
            std::thread connecting([&] { outcome = ConnectOnce(block, pindex, RecordIds(vtx)); });
            while (g_nCheckSigCalls < 3)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ScriptCheckPool().Stop();
            EXPECT_EQ(ScriptCheckPool().Workers(), 0);
            const int nCallsAtStop = g_nCheckSigCalls;
            connecting.join();
            EXPECT_LT(nCallsAtStop, 27) << "the connection ended before the pool stopped";
        }
        EXPECT_EQ(outcome.fConnected, expected.fConnected);
        EXPECT_EQ(WithoutWorkerEnds(outcome.strLog), expected.strLog);
        EXPECT_EQ(outcome.vTxScore, expected.vTxScore);
        EXPECT_EQ(outcome.vRecords, expected.vRecords);
    }
}

// A worker that runs out of memory gives no verdict: the failure leaves the
// connection once every worker is idle, nothing is marked invalid, and the
// block connects once memory is back.
TEST_F(FixtureChainTest, WorkerBadAllocIsNoVerdict)
{
    ImportMainTo(32);
    LOCK(cs_main);
    {
        ScopedScriptCheckThreads threads(4);
        ScopedCheckSigFault fault(0, true);
        EXPECT_THROW(ImportFixtureBlock(txdb(), m_main[33]), std::bad_alloc);
        EXPECT_GT(g_nWorkerFailures, 0);
    }
    txdb().TxnRollback();
    EXPECT_EQ(nBestHeight, 32);
    EXPECT_EQ(bnBestInvalidWork, CBigNum(0));
    EXPECT_EQ(m_main[33].nDoSScore, 0);
    for (const CTransaction& tx : m_main[33].vtx)
        EXPECT_EQ(tx.nDoSScore, 0);
    EXPECT_EQ(Log().find("InvalidChainFound"), std::string::npos);

    ScopedScriptCheckThreads threads(4);
    CBlockIndex* pindex = LookupIndex(m_main[33].GetHash());
    ASSERT_NE(pindex, nullptr);
    ASSERT_TRUE(SetBestChain(m_main[33], txdb(), pindex));
    EXPECT_EQ(nBestHeight, 33);
}

// Mined blocks through ConnectBlock at every pool size, each attempt rolled
// back: main 33 (six inputs, a chain of spends inside the block) connects;
// p2sh's spend of main 33's script-hash output connects before the switch
// time and is refused after it, with the same line and score each time.
TEST_F(FixtureChainTest, FixtureBlocksAtEveryPoolSize)
{
    struct Result {
        bool fConnected;
        std::string strLog;
        std::vector<int> vScores;
        bool operator==(const Result&) const = default;
    };
    auto connect = [&](const CBlock& block, CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main) {
        std::vector<Result> vResults;
        for (int nWorkers : WORKER_COUNTS) {
            ScopedScriptCheckThreads threads(nWorkers);
            for (const CTransaction& tx : block.vtx)
                tx.nDoSScore = 0;
            const size_t nLogBefore = Log().size();
            EXPECT_TRUE(txdb().TxnBegin());
            Result result{ConnectBlock(block, txdb(), pindex), "", {}};
            txdb().TxnRollback();
            result.strLog = Log().substr(nLogBefore);
            for (const CTransaction& tx : block.vtx)
                result.vScores.push_back(tx.nDoSScore);
            vResults.push_back(result);
        }
        for (size_t i = 1; i < vResults.size(); i++)
            EXPECT_EQ(vResults[i], vResults[0]) << WORKER_COUNTS[i] << " workers";
        return vResults[0];
    };

    ImportMainTo(32);
    LOCK(cs_main);
    CBlockIndex* pindex33 = IndexFixtureBlock(txdb(), m_main[33]);
    ASSERT_NE(pindex33, nullptr);
    const Result result33 = connect(m_main[33], pindex33);
    EXPECT_TRUE(result33.fConnected);
    EXPECT_EQ(result33.strLog, "");

    ASSERT_TRUE(SetBestChain(m_main[33], txdb(), pindex33));
    for (int h = 34; h <= 42; h++)
        ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[h]));
    CBlock blockP2SH = ReadFixtureBlocks("p2sh").at(0);
    CBlockIndex* pindexP2SH = IndexFixtureBlock(txdb(), blockP2SH);
    ASSERT_NE(pindexP2SH, nullptr);
    CBlockIndex indexBefore = *pindexP2SH;
    indexBefore.nTime = static_cast<uint32_t>(P2SH_SWITCH_TIME - 1);
    EXPECT_TRUE(connect(blockP2SH, &indexBefore).fConnected);
    CBlockIndex indexAfter = *pindexP2SH;
    indexAfter.nTime = static_cast<uint32_t>(P2SH_SWITCH_TIME);
    const Result resultAfter = connect(blockP2SH, &indexAfter);
    EXPECT_FALSE(resultAfter.fConnected);
    EXPECT_EQ(resultAfter.strLog, "ERROR: ConnectInputs() : " + blockP2SH.vtx[1].GetHash().ToShortString(10) +
                                      " P2SH VerifySignature failed\n");
    EXPECT_EQ(resultAfter.vScores, std::vector<int>(blockP2SH.vtx.size(), 0));
}

// The fixture chain's import and the fork4 reorganisation end in the same
// state with the pool at 0 and at 15 workers: best chain, pool, what the
// wallet heard, and every record of the block index database.
TEST_F(FixtureChainTest, ImportAndReorganisationAsWithoutThePool)
{
    struct Summary {
        uint256 hashBest;
        int nHeight = 0;
        std::set<uint256> setPool;
        std::vector<uint256> vTxSeen;
        std::vector<uint256> vBlockSeen;
        int nLocators = 0;
        std::map<std::string, std::string> mapRecords;

        bool operator==(const Summary&) const = default;
    };
    auto run = [&](int nWorkers) {
        ScopedScriptCheckThreads threads(nWorkers);
        RegisterWallet(&m_wallet);
        ImportMainTo(42);
        Summary summary;
        {
            LOCK(cs_main);
            EXPECT_TRUE(ImportFixtureChain(txdb(), "fork4"));
            summary.hashBest = hashBestChain;
            summary.nHeight = nBestHeight;
        }
        summary.setPool = PoolIds();
        summary.vTxSeen = m_wallet.vTxSeen;
        summary.vBlockSeen = m_wallet.vBlockSeen;
        summary.nLocators = m_wallet.nLocators;
        m_ptxdb.reset();
        drvdb.Close();
        summary.mapRecords = VerifiedDump((m_dir / "blkindex.dat").string());
        return summary;
    };

    const Summary without = run(0);
    EXPECT_EQ(without.hashBest, ReadFixtureBlocks("fork4")[3].GetHash());
    EXPECT_EQ(without.nHeight, 43);
    EXPECT_FALSE(without.vTxSeen.empty());

    // Again from an empty data directory.
    TearDown();
    m_wallet.vTxSeen.clear();
    m_wallet.vBlockSeen.clear();
    m_wallet.nLocators = 0;
    SetUp();
    const Summary with = run(15);
    EXPECT_TRUE(with == without);
    EXPECT_EQ(with.mapRecords, without.mapRecords);
    EXPECT_EQ(with.vTxSeen, without.vTxSeen);
}
