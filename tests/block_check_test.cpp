// The context-free block checks: each step's text and score, in order, on
// blocks built from a genesis header (its proof of work holds for any
// transaction list, since the Merkle root is only compared in the last step).
#include "debug_log_fixture.h"

#include "chain/chainparams.h"
#include "primitives/block.h"
#include "primitives/script.h"
#include "serialize/serialize.h"
#include "util/amount.h"
#include "util/time.h"
#include "util/version.h"
#include "validation/block_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

class BlockCheckTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        m_genesis = CreateGenesisBlock(false);
        // The adjusted time at which the genesis time is exactly the
        // greatest time allowed.
        SetMockTime(static_cast<int64_t>(m_genesis.nTime) - 7200);
    }

    // The genesis header with the coinbase and the given transactions.
    CBlock With(const std::vector<CTransaction>& vtxMore) const
    {
        CBlock block = m_genesis;
        block.vtx.insert(block.vtx.end(), vtxMore.begin(), vtxMore.end());
        return block;
    }

    static CTransaction Plain(unsigned int nUnique, size_t nScriptSize = 1)
    {
        CTransaction tx;
        tx.vin.emplace_back(COutPoint(uint256(nUnique), 0));
        tx.vout.emplace_back(UNITS_PER_COIN, CScript());
        tx.vout[0].scriptPubKey.resize(nScriptSize, OP_TRUE);
        return tx;
    }

    // A transaction padding the genesis block to nSize serialized bytes.
    CTransaction PadBlockTo(size_t nSize) const
    {
        CTransaction tx = Plain(1);
        for (int i = 0; i < 3; i++) {
            const size_t nNow = GetSerializeSize(With({tx}), SERIAL_NETWORK, PROTOCOL_VERSION);
            tx.vout[0].scriptPubKey.resize(tx.vout[0].scriptPubKey.size() + nSize - nNow, OP_TRUE);
        }
        EXPECT_EQ(GetSerializeSize(With({tx}), SERIAL_NETWORK, PROTOCOL_VERSION), nSize);
        return tx;
    }

    CBlock m_genesis;
};

TEST_F(BlockCheckTest, GenesisPasses)
{
    EXPECT_TRUE(CheckBlock(m_genesis)) << ReadFile(LogPath());
    EXPECT_EQ(m_genesis.nDoSScore, 0);
    EXPECT_EQ(ReadFile(LogPath()), "");
}

TEST_F(BlockCheckTest, EveryStepInOrder)
{
    struct Case {
        const char* name;
        std::function<CBlock()> make;
        const char* text; // the last ERROR line
        int nScore;
    };
    // Legacy signature operations: the genesis coinbase holds one.
    auto sigops = [](unsigned int n) {
        CTransaction tx = Plain(3);
        tx.vout[0].scriptPubKey = CScript();
        tx.vout[0].scriptPubKey.resize(n, OP_CHECKSIG);
        return tx;
    };
    const std::vector<Case> cases = {
        {"no transactions", [&] { CBlock b = m_genesis; b.vtx.clear(); return b; }, "size limits failed", 100},
        {"1,000,001 bytes", [&] { return With({PadBlockTo(1000001)}); }, "size limits failed", 100},
        // Exactly 1,000,000 bytes passes the size step and stops only at the
        // Merkle root.
        {"1,000,000 bytes", [&] { return With({PadBlockTo(1000000)}); }, "hashMerkleRoot mismatch", 100},
        {"proof of work", [&] { CBlock b = m_genesis; b.nNonce += 1; return b; }, "proof of work failed", 50},
        {"first not coinbase", [&] { CBlock b = With({Plain(1)}); b.vtx.erase(b.vtx.begin()); return b; },
         "first tx is not coinbase", 100},
        {"second coinbase", [&] { return With({m_genesis.vtx[0]}); }, "more than one coinbase", 100},
        {"bad transaction carries its score",
         [&] { CTransaction tx = Plain(1); tx.vout.clear(); return With({tx}); }, "CheckTransaction failed", 10},
        {"bad transaction score 100",
         [&] { CTransaction tx = Plain(1); tx.vout[0].nValue = -1; return With({tx}); }, "CheckTransaction failed", 100},
        {"duplicate transaction", [&] { return With({Plain(1), Plain(1)}); }, "duplicate transaction", 100},
        {"20,000 sigops", [&] { return With({sigops(19999)}); }, "hashMerkleRoot mismatch", 100},
        {"20,001 sigops", [&] { return With({sigops(20000)}); }, "out-of-bounds SigOpCount", 100},
        {"merkle root", [&] { return With({Plain(1)}); }, "hashMerkleRoot mismatch", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloseDebugLog();
        std::filesystem::remove(LogPath());
        const CBlock block = c.make();
        EXPECT_FALSE(CheckBlock(block));
        EXPECT_EQ(block.nDoSScore, c.nScore);
        const std::string strLog = ReadFile(LogPath());
        const std::string strExpected = std::string("ERROR: CheckBlock() : ") + c.text + "\n";
        ASSERT_GE(strLog.size(), strExpected.size());
        EXPECT_EQ(strLog.substr(strLog.size() - strExpected.size()), strExpected) << strLog;
    }
}

TEST_F(BlockCheckTest, TimestampLimitWithoutScore)
{
    // Exactly adjusted time + 7200 passes (SetUp); one second later fails.
    SetMockTime(static_cast<int64_t>(m_genesis.nTime) - 7201);
    EXPECT_FALSE(CheckBlock(m_genesis));
    EXPECT_EQ(m_genesis.nDoSScore, 0);
    EXPECT_EQ(ReadFile(LogPath()), "ERROR: CheckBlock() : block timestamp too far in the future\n");
}

} // namespace
