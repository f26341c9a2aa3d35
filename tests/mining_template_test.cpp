// Candidate blocks on the fixture chain: transaction choice and order, the
// coinbase and header, UpdateTime and IncrementExtraNonce.
#include "wallet_chain_fixture.h"

#include "chain/blockindex.h"
#include "chain/pow.h"
#include "chain/reward.h"
#include "crypto/hash.h"
#include "mining/blocktemplate.h"
#include "netbase/timedata.h"
#include "node/coinbase_flags.h"
#include "script/sign.h"
#include "util/amount.h"
#include "util/strencodings.h"
#include "validation/mempool_accept.h"
#include "validation/tx_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

namespace {

// A confirmed fixture output and the key it pays.
struct Coin {
    const CTransaction* ptx;
    uint32_t n;
    int nKey;
};

// OP_0 OP_IF <nMultisig x OP_CHECKMULTISIG> OP_ENDIF OP_1: always true,
// nMultisig x 20 signature operations when counted as a redeem script.
CScript SigOpHeavyRedeemScript(int nMultisig)
{
    CScript script;
    script << OP_0 << OP_IF;
    for (int i = 0; i < nMultisig; i++)
        script << OP_CHECKMULTISIG;
    script << OP_ENDIF << OP_1;
    return script;
}

} // namespace

class BlockTemplateTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        ImportMainTo(42);
        SetMockTime(m_main[42].nTime + 60);
    }

    void TearDown() override
    {
        ClearPool();
        WalletChainTest::TearDown();
    }

    static void ClearPool()
    {
        std::vector<uint256> vtxid;
        mempool.queryHashes(vtxid);
        for (const uint256& hash : vtxid)
            mempool.remove(mempool.lookup(hash));
        ResetFreeRelayLimiterForTest();
    }

    Coin MainCoin(int nHeight, int nIndex, int nKey) const { return {&m_main[nHeight].vtx[nIndex], 0, nKey}; }

    // A signed spend of coin to the outputs. With nSize, the signature
    // script is led by pushes (which the signature does not cover) until the
    // transaction has exactly nSize bytes.
    static CTransaction Spend(const Coin& coin, const std::vector<CTxOut>& vout, unsigned int nSize = 0)
    {
        CBasicKeyStore keystore;
        keystore.AddKey(FixtureKey(coin.nKey));
        CTransaction tx;
        tx.vin.emplace_back(COutPoint(coin.ptx->GetHash(), coin.n));
        tx.vout = vout;
        EXPECT_TRUE(SignSignature(keystore, *coin.ptx, tx, 0));
        if (nSize == 0)
            return tx;
        const CScript scriptSigned = tx.vin[0].scriptSig;
        for (int nPad = 0, nTries = 0; nTries < 10; nTries++) {
            CScript scriptSig;
            for (int n = nPad; n > 0;) {
                if (n >= 76) {
                    scriptSig << std::vector<unsigned char>(75, 0x55); // 76 bytes
                    n -= 76;
                } else {
                    scriptSig << OP_0;
                    n -= 1;
                }
            }
            scriptSig.insert(scriptSig.end(), scriptSigned.begin(), scriptSigned.end());
            tx.vin[0].scriptSig = scriptSig;
            const int nActual = static_cast<int>(GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION));
            if (nActual == static_cast<int>(nSize))
                return tx;
            nPad = std::max(0, nPad + static_cast<int>(nSize) - nActual);
        }
        ADD_FAILURE() << "no spend of " << nSize << " bytes";
        return tx;
    }

    // coin's value less nFee to fixture key nToKey, in nOutputs equal parts
    // (the last takes the remainder).
    static std::vector<CTxOut> Pay(const Coin& coin, int64_t nFee, int nToKey, int nOutputs = 1)
    {
        const int64_t nTotal = coin.ptx->vout[coin.n].nValue - nFee;
        std::vector<CTxOut> vout;
        for (int i = 0; i < nOutputs; i++)
            vout.emplace_back(i + 1 < nOutputs ? nTotal / nOutputs : nTotal - nTotal / nOutputs * (nOutputs - 1),
                              PayToFixtureKey(nToKey + i));
        return vout;
    }

    // Output n of a pool transaction as a coin (paying fixture key nKey).
    static Coin Out(const CTransaction& tx, uint32_t n, int nKey) { return {&tx, n, nKey}; }

    // A parent (kept by keep) spending coin 134 to five pay-to-script-hash
    // outputs whose redeem scripts count 199, 199, 199, 199 and 198 multisig
    // operations (19880 in all), and a child spending them whose own
    // outputs carry 1 + nExtraSigOps legacy operations; it pays 3 coins.
    std::vector<CTransaction> SigOpCase(const std::function<const CTransaction&(CTransaction)>& keep,
                                        int nExtraSigOps) const
    {
        const Coin coin = MainCoin(34, 1, 134);
        const int pnMultisig[5] = {199, 199, 199, 199, 198};
        CTransaction txParent;
        txParent.vin.emplace_back(COutPoint(coin.ptx->GetHash(), coin.n));
        const int64_t nEach = (coin.ptx->vout[coin.n].nValue - UNITS_PER_CENT) / 5;
        for (int nMultisig : pnMultisig) {
            CScript scriptOut;
            SetDestination(scriptOut, GetScriptID(SigOpHeavyRedeemScript(nMultisig)));
            txParent.vout.emplace_back(nEach, scriptOut);
        }
        CBasicKeyStore keystore;
        keystore.AddKey(FixtureKey(coin.nKey));
        EXPECT_TRUE(SignSignature(keystore, *coin.ptx, txParent, 0));
        const CTransaction& txKept = keep(txParent);

        CTransaction txChild;
        for (uint32_t n = 0; n < 5; n++) {
            const CScript redeem = SigOpHeavyRedeemScript(pnMultisig[n]);
            txChild.vin.emplace_back(COutPoint(txKept.GetHash(), n));
            txChild.vin.back().scriptSig << std::vector<unsigned char>(redeem.begin(), redeem.end());
        }
        CScript scriptSigOps;
        for (int i = 0; i < nExtraSigOps; i++)
            scriptSigOps << OP_CHECKSIG;
        txChild.vout.emplace_back(nEach * 5 - 4 * UNITS_PER_COIN, PayToFixtureKey(480));
        txChild.vout.emplace_back(UNITS_PER_COIN, scriptSigOps);
        return {txKept, txChild};
    }
};

TEST_F(BlockTemplateTest, SelectionTable)
{
    // Each case returns the pool transactions in admission order (parents
    // first) and the indexes of those the block must hold, in block order.
    struct Case {
        const char* pszName;
        std::function<std::vector<CTransaction>(std::vector<size_t>& vExpected)> fnBuild;
    };
    // Pool transactions live here so that spends can point at them.
    std::vector<std::unique_ptr<CTransaction>> vKeep;
    auto keep = [&](CTransaction tx) -> const CTransaction& {
        vKeep.push_back(std::make_unique<CTransaction>(std::move(tx)));
        return *vKeep.back();
    };

    const Case cases[] = {
        {"empty pool: the coinbase alone", [&](std::vector<size_t>&) { return std::vector<CTransaction>(); }},
        {"highest priority first (value x confirmations per byte)",
         [&](std::vector<size_t>& vExpected) {
             // 142: 1 confirmation; 136: 7; 134: 9 (and the most value).
             vExpected = {2, 1, 0};
             return std::vector<CTransaction>{Spend(MainCoin(42, 1, 142), Pay(MainCoin(42, 1, 142), UNITS_PER_CENT, 400)),
                                              Spend(MainCoin(36, 1, 136), Pay(MainCoin(36, 1, 136), UNITS_PER_CENT, 401)),
                                              Spend(MainCoin(34, 1, 134), Pay(MainCoin(34, 1, 134), UNITS_PER_CENT, 402))};
         }},
        {"children after their pool parents, equals by id, a later release behind them",
         [&](std::vector<size_t>& vExpected) {
             const Coin c134 = MainCoin(34, 1, 134), c142 = MainCoin(42, 1, 142);
             const CTransaction& txP = keep(Spend(c134, Pay(c134, UNITS_PER_CENT, 410, 2)));
             const CTransaction& txQ = keep(Spend(c142, Pay(c142, UNITS_PER_CENT, 420)));
             // Priority 0 (every input in the pool); not free, so each pays
             // (at least) the minimum fee of one coin. The child of Q is
             // released after those of P, so it goes behind them even with
             // the smallest id: C3 is drawn (the signatures differ each
             // time) until its id lies in the lower half, then C1 and C2
             // until theirs lie above it.
             const uint256 hashHalf = ~uint256() >> 1;
             auto spendUntil = [](const Coin& coin, int nToKey, const std::function<bool(const uint256&)>& fnWanted) {
                 CTransaction tx;
                 for (int64_t nExtra = 0; nExtra < 64; nExtra++) {
                     tx = Spend(coin, Pay(coin, UNITS_PER_COIN + nExtra, nToKey));
                     if (fnWanted(tx.GetHash()))
                         break;
                 }
                 EXPECT_TRUE(fnWanted(tx.GetHash())) << tx.GetHash().ToString();
                 return tx;
             };
             const CTransaction txC3 =
                 spendUntil(Out(txQ, 0, 420), 432, [&](const uint256& hash) { return hash <= hashHalf; });
             auto aboveC3 = [&](const uint256& hash) { return txC3.GetHash() < hash; };
             const CTransaction txC1 = spendUntil(Out(txP, 0, 410), 430, aboveC3);
             const CTransaction txC2 = spendUntil(Out(txP, 1, 411), 431, aboveC3);
             const bool fC1First = txC1.GetHash() < txC2.GetHash();
             vExpected = {0, 1, fC1First ? 2u : 3u, fC1First ? 3u : 2u, 4};
             return std::vector<CTransaction>{txP, txQ, txC1, txC2, txC3};
         }},
        {"fee one unit short left out, with the children of a parent skipped for its fee",
         [&](std::vector<size_t>& vExpected) {
             // A fills the free area (1000 + 400 bytes); B (16485.99 coins,
             // 8 confirmations, below the free priority) then needs one
             // coin and pays 0.01; its child never gets a chance.
             const Coin c134 = MainCoin(34, 1, 134), c135 = MainCoin(35, 1, 135);
             const CTransaction& txA = keep(Spend(c134, Pay(c134, UNITS_PER_CENT, 440, 2), 400));
             const CTransaction& txB = keep(Spend(c135, Pay(c135, UNITS_PER_CENT, 450)));
             const CTransaction txBChild = Spend(Out(txB, 0, 450), Pay(Out(txB, 0, 450), 2 * UNITS_PER_COIN, 451));
             const CTransaction txShort = Spend(Out(txA, 0, 440), Pay(Out(txA, 0, 440), UNITS_PER_COIN - 1, 460));
             const CTransaction txEnough = Spend(Out(txA, 1, 441), Pay(Out(txA, 1, 441), UNITS_PER_COIN, 461));
             vExpected = {0, 4};
             return std::vector<CTransaction>{txA, txB, txBChild, txShort, txEnough};
         }},
        {"499 bytes: inside the free area",
         [&](std::vector<size_t>& vExpected) {
             const Coin c242 = MainCoin(42, 2, 242); // 434883.98 coins x 1 / 499: not free by priority
             vExpected = {0};
             return std::vector<CTransaction>{Spend(c242, Pay(c242, UNITS_PER_CENT, 470), 499)};
         }},
        {"500 bytes: outside the free area, 0.01 short of one coin",
         [&](std::vector<size_t>&) {
             const Coin c242 = MainCoin(42, 2, 242);
             return std::vector<CTransaction>{Spend(c242, Pay(c242, UNITS_PER_CENT, 470), 500)};
         }},
        {"redeem scripts' operations count: 100 + 19899 fits",
         [&](std::vector<size_t>& vExpected) {
             vExpected = {0, 1};
             return SigOpCase(keep, 18);
         }},
        {"redeem scripts' operations count: 100 + 19900 does not",
         [&](std::vector<size_t>& vExpected) {
             vExpected = {0};
             return SigOpCase(keep, 19);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        ClearPool();
        std::vector<size_t> vExpected;
        std::vector<CTransaction> vPool = c.fnBuild(vExpected);
        {
            LOCK(cs_main);
            for (CTransaction& tx : vPool)
                ASSERT_TRUE(AcceptToMemoryPool(mempool, txdb(), tx, true, nullptr)) << tx.ToString() << Log();
        }
        int64_t nFees = 0;
        std::vector<uint256> vExpectedIds;
        {
            LOCK(cs_main);
            for (size_t i : vExpected) {
                vExpectedIds.push_back(vPool[i].GetHash());
                PrevTxMap mapInputs;
                bool fInvalid = false;
                ASSERT_TRUE(FetchInputs(vPool[i], txdb(), PendingTxIndexMap(), false, false, mapInputs, fInvalid));
                nFees += GetValueIn(vPool[i], mapInputs) - GetValueOut(vPool[i]);
            }
        }
        NewLog();

        CReserveKey reservekey(&Wallet());
        const std::unique_ptr<CBlock> pblock = CreateNewBlock(reservekey);
        ASSERT_TRUE(pblock);

        std::vector<uint256> vIds;
        for (size_t i = 1; i < pblock->vtx.size(); i++)
            vIds.push_back(pblock->vtx[i].GetHash());
        EXPECT_EQ(vIds, vExpectedIds);

        uint64_t nSize = TEMPLATE_START_SIZE;
        for (size_t i = 1; i < pblock->vtx.size(); i++)
            nSize += GetSerializeSize(pblock->vtx[i], SERIAL_NETWORK, PROTOCOL_VERSION);
        EXPECT_EQ(nLastBlockTx, vExpected.size());
        EXPECT_EQ(nLastBlockSize, nSize);
        EXPECT_TRUE(Contains(NewLog(), "CreateNewBlock(): total size " + std::to_string(nSize) + "\n"));

        // The coinbase: the reward of height 43 plus the fees, to the
        // reserved key; its script is left to IncrementExtraNonce.
        const CTransaction& txCoinbase = pblock->vtx[0];
        ASSERT_TRUE(txCoinbase.IsCoinbase());
        EXPECT_TRUE(txCoinbase.vin[0].scriptSig.empty());
        ASSERT_EQ(txCoinbase.vout.size(), 1u);
        EXPECT_EQ(txCoinbase.vout[0].nValue, GetBlockValue(43, nFees, m_main[42].GetHash()));
        EXPECT_EQ(txCoinbase.vout[0].scriptPubKey, CScript() << reservekey.GetReservedKey() << OP_CHECKSIG);
        EXPECT_EQ(txCoinbase.nLockTime, 0u);
    }
}

TEST_F(BlockTemplateTest, PriorityLinesWithDebugAndPrintPriority)
{
    const Coin c134 = MainCoin(34, 1, 134);
    const CTransaction txParent = Spend(c134, Pay(c134, UNITS_PER_CENT, 490));
    const CTransaction txChild = Spend(Out(txParent, 0, 490), Pay(Out(txParent, 0, 490), UNITS_PER_COIN, 491));
    {
        LOCK(cs_main);
        CTransaction tx = txParent;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, txdb(), tx, true, nullptr)) << Log();
        tx = txChild;
        ASSERT_TRUE(AcceptToMemoryPool(mempool, txdb(), tx, true, nullptr)) << Log();
    }
    CReserveKey reservekey(&Wallet());
    struct Case {
        bool fDebugOn;
        const char* pszPrintPriority;
        bool fLines;
    } cases[] = {{true, "1", true}, {true, "0", false}, {false, "1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fDebugOn) + " " + c.pszPrintPriority);
        fDebug = c.fDebugOn;
        ForceSetArg("-printpriority", c.pszPrintPriority);
        NewLog();
        ASSERT_TRUE(CreateNewBlock(reservekey));
        fDebug = false;
        const std::string strLog = NewLog();
        // Coin 134 has 9 confirmations (main 34, tip 42).
        const std::string strInput = "priority     nValueIn=" +
                                     strprintf("%-12lld", static_cast<long long>(c134.ptx->vout[0].nValue)) +
                                     " nConf=9    ";
        const std::string strOrphan = "COrphan(hash=" + txChild.GetHash().ToShortString(10) +
                                      ", dPriority=0.0)\n   setDependsOn " +
                                      txParent.GetHash().ToShortString(10) + "\n";
        EXPECT_EQ(Contains(strLog, strInput), c.fLines) << strLog;
        EXPECT_EQ(Contains(strLog, strOrphan), c.fLines) << strLog;
        const std::string strChild =
            strprintf("priority %-20.1f %s\n", 0.0, txChild.GetHash().ToShortString(10).c_str());
        EXPECT_EQ(Contains(strLog, strChild), c.fLines) << strLog;
    }
}

TEST(BlockTemplateRulesTest, LimitsAtTheirEdges)
{
    // Size estimate + size must stay below 500000 bytes, operations below
    // 20000 (the unobservable edges: a candidate that fails here fails the
    // fee rule too).
    EXPECT_TRUE(TemplateHasRoomFor(1000, 498999));
    EXPECT_FALSE(TemplateHasRoomFor(1000, 499000));
    EXPECT_TRUE(TemplateHasSigOpRoomFor(100, 19899));
    EXPECT_FALSE(TemplateHasSigOpRoomFor(100, 19900));

    // Free below 1500 bytes, or above the free priority (equal is not).
    struct Case {
        uint64_t nBlock, nTx;
        double dPriority;
        bool fFree;
    } cases[] = {
        {1000, 499, 0, true},
        {1000, 500, 0, false},
        {1000, 500, 115200000000.0, false},
        {1000, 500, 115200000001.0, true},
        {400000, 90000, 115200000001.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.nBlock) + " + " + std::to_string(c.nTx) + ", " + std::to_string(c.dPriority));
        EXPECT_EQ(TemplateAllowsFree(c.nBlock, c.nTx, c.dPriority), c.fFree);
    }
}

TEST_F(BlockTemplateTest, UpdateTimeTakesTheLaterOfMedianAndClock)
{
    // main[h].nTime = genesis + 60 h. With the tip at 4 there are 5 times
    // (median main[2]); at 42, the 11 from 32 (median main[37]).
    const int64_t nGenesis = m_main[0].nTime;
    struct Case {
        int nTip;
        int64_t nClock;
        int64_t nExpected;
    } cases[] = {
        {4, nGenesis + 100, nGenesis + 121},       // clock behind the median
        {4, nGenesis + 120, nGenesis + 121},       // clock at the median
        {4, nGenesis + 5000, nGenesis + 5000},     // clock ahead
        {42, nGenesis + 60 * 37, nGenesis + 60 * 37 + 1},
        {42, nGenesis + 60 * 50, nGenesis + 60 * 50},
    };
    LOCK(cs_main);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTip);
        const CBlockIndex* pindexPrev = LookupIndex(m_main[c.nTip].GetHash());
        ASSERT_NE(pindexPrev, nullptr);
        SetMockTime(c.nClock - GetTimeOffset());
        CBlock block;
        block.nBits = 0;
        UpdateTime(block, pindexPrev);
        EXPECT_EQ(block.nTime, static_cast<uint32_t>(c.nExpected));
        // The test network recomputes the target.
        EXPECT_EQ(block.nBits, GetNextWorkRequired(pindexPrev, &block));
    }
    fTestNet = false;
    CBlock block;
    block.nBits = 0x1d00ffff;
    UpdateTime(block, LookupIndex(m_main[42].GetHash()));
    fTestNet = true;
    EXPECT_EQ(block.nBits, 0x1d00ffffu);
}

class ExtraNonceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedFlags = COINBASE_FLAGS;
        COINBASE_FLAGS.clear();
        AppendCoinbaseFlags();
    }
    void TearDown() override { COINBASE_FLAGS = m_savedFlags; }

    // A block with a bare coinbase on a previous hash of its own.
    static CBlock BlockOn(const char* pszPrev, uint32_t nTime = 0x52a1b2c3)
    {
        CBlock block;
        block.hashPrevBlock = Hash(pszPrev, pszPrev + std::strlen(pszPrev));
        block.nTime = nTime;
        CTransaction tx;
        tx.vin.resize(1);
        tx.vout.resize(1);
        block.vtx.push_back(tx);
        return block;
    }

    static std::string Script(const CBlock& block)
    {
        const CScript& script = block.vtx[0].vin[0].scriptSig;
        return HexStr(script.begin(), script.end());
    }

    CScript m_savedFlags;
};

TEST_F(ExtraNonceTest, WritesTimeCounterAndFlags)
{
    CBlock block = BlockOn("extra nonce: the example");
    unsigned int nExtraNonce = 41; // restarts: the first call to see this parent
    IncrementExtraNonce(&block, nullptr, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 1u);
    EXPECT_EQ(Script(block), "04c3b2a152010106" "2f503253482f");
    EXPECT_EQ(block.vtx[0].vin[0].scriptSig.size(), 14u);
    EXPECT_EQ(block.hashMerkleRoot, block.vtx[0].GetHash());

    IncrementExtraNonce(&block, nullptr, nExtraNonce);
    EXPECT_EQ(nExtraNonce, 2u);
    EXPECT_EQ(Script(block), "04c3b2a152010206" "2f503253482f");
    EXPECT_EQ(block.hashMerkleRoot, block.vtx[0].GetHash());

    // Times 1..16 take the one-byte opcodes, a counter above 127 a sign byte.
    CBlock blockSmall = BlockOn("extra nonce: the example", 16);
    unsigned int nLarge = 127;
    IncrementExtraNonce(&blockSmall, nullptr, nLarge);
    EXPECT_EQ(Script(blockSmall), "60028000" "06" "2f503253482f");
}

TEST_F(ExtraNonceTest, CountersRestartOnANewParentOnlyForItsFirstCaller)
{
    CBlock blockA = BlockOn("extra nonce: parent A");
    unsigned int nFirst = 7, nSecond = 7;
    IncrementExtraNonce(&blockA, nullptr, nFirst);
    EXPECT_EQ(nFirst, 1u);
    // Another caller on the same parent keeps counting from its own value.
    IncrementExtraNonce(&blockA, nullptr, nSecond);
    EXPECT_EQ(nSecond, 8u);

    CBlock blockB = BlockOn("extra nonce: parent B");
    IncrementExtraNonce(&blockB, nullptr, nSecond);
    EXPECT_EQ(nSecond, 1u);
    IncrementExtraNonce(&blockB, nullptr, nFirst);
    EXPECT_EQ(nFirst, 2u);
}
