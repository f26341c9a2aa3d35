// Test fixture for the best-chain tests: a temporary data directory with a
// fresh block index database on the test network, an empty chain state and
// pool, the committed fixture chains read into memory, and a recording
// wallet.
//
// Fixture chain layout (tests/fixtures/README.md): main[h] is the block at
// height h (0 the test genesis); fork4[0..3] follow main[39] at heights
// 40..43; branch5[0..4] follow main[41] at heights 42..46; immature[0]
// and work[0] follow main[29]; p2sh[0] follows main[42].
#ifndef LUMORA_TESTS_CONNECT_FIXTURE_H
#define LUMORA_TESTS_CONNECT_FIXTURE_H

#include "db_fixture.h"
#include "fixture_chain.h"

#include "chain/chainstate.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "chain/wallet_hooks.h"
#include "primitives/block.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "util/sync.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// A wallet that records what the chain tells it.
class RecordingWallet : public CWalletInterface
{
public:
    std::vector<uint256> vTxSeen;   // AddToWalletIfInvolvingMe, in call order
    std::vector<uint256> vBlockSeen; // the block of each of those calls (0: none)
    int nLocators = 0;              // SetBestChain calls

    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool, bool) override
    {
        vTxSeen.push_back(tx.GetHash());
        vBlockSeen.push_back(pblock ? pblock->GetHash() : uint256(0));
        return false;
    }
    void SetBestChain(const CBlockLocator&) override { nLocators++; }
    void UpdatedTransaction(const uint256&) override {}
    int64_t GetDebit(const CTransaction&) const override { return 0; }
    void Inventory(const uint256&) override {}
    void ResendWalletTransactions() override {}
    bool GetTransaction(const uint256&, CWalletTx&) const override { return false; }
    bool GetSentByMe(const uint256&, bool&) const override { return false; }
    void PrintWallet(const CBlock&) override {}
};

class FixtureChainTest : public DbEnvTest
{
protected:
    void SetUp() override
    {
        DbEnvTest::SetUp();
        LOCK(cs_main);
        SetTestNetwork(true);
        ResetChainStateForTest();
        m_ptxdb = std::make_unique<CTxDB>("cr+");
        m_main = ReadFixtureBlocks("main");
    }

    void TearDown() override
    {
        UnregisterWallet(&m_wallet);
        m_ptxdb.reset();
        {
            LOCK(cs_main);
            ResetChainStateForTest();
            SetTestNetwork(false);
        }
        DbEnvTest::TearDown();
    }

    CTxDB& txdb() { return *m_ptxdb; }

    // Imports main[0..nTip]; asserts that every block becomes best.
    void ImportMainTo(int nTip)
    {
        LOCK(cs_main);
        for (int h = 0; h <= nTip; h++)
            ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[h])) << "main block " << h << "\n" << Log();
        ASSERT_EQ(nBestHeight, nTip);
    }

    // A signed spend of output n of txFrom (paying fixture key nFromKey) to
    // fixture key nToKey, leaving nFee.
    static CTransaction SpendTo(const CTransaction& txFrom, uint32_t n, int nFromKey, int nToKey,
                                int64_t nFee = 1000000)
    {
        CBasicKeyStore keystore;
        keystore.AddKey(FixtureKey(nFromKey));
        CTransaction tx;
        tx.vin.emplace_back(COutPoint(txFrom.GetHash(), n));
        tx.vout.emplace_back(txFrom.vout[n].nValue - nFee, PayToFixtureKey(nToKey));
        EXPECT_TRUE(SignSignature(keystore, txFrom, tx, 0));
        return tx;
    }

    static std::set<uint256> PoolIds()
    {
        std::vector<uint256> vtxid;
        mempool.queryHashes(vtxid);
        return std::set<uint256>(vtxid.begin(), vtxid.end());
    }

    std::string Log() const { return ReadFile(LogPath()); }

    std::unique_ptr<CTxDB> m_ptxdb;
    std::vector<CBlock> m_main;
    RecordingWallet m_wallet;
};

#endif // LUMORA_TESTS_CONNECT_FIXTURE_H
