// Test fixture for block connection on blocks the test builds: the
// validation fixture (a temporary data directory, a synthetic best chain of
// one entry, keys to sign with) plus blocks on its tip that are written to
// the block files and indexed without being mined, and their connection
// inside a database transaction that is rolled back afterwards, so one block
// can be connected again and again from the same state.
#ifndef LUMORA_TESTS_BUILT_BLOCK_FIXTURE_H
#define LUMORA_TESTS_BUILT_BLOCK_FIXTURE_H

#include "validation_fixture.h"

#include "chain/pow.h"
#include "serialize/streams.h"
#include "util/time.h"
#include "validation/chain.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class BuiltBlockTest : public ValidationTest
{
protected:
    static constexpr int64_t BLOCK_TIME = 1600000000; // after the pay-to-script-hash switch

    void SetUp() override
    {
        ValidationTest::SetUp();
        SetMockTime(BLOCK_TIME);
        m_pindexTip = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(1)).back();
    }
    void TearDown() override
    {
        SetMockTime(0);
        ValidationTest::TearDown();
    }

    // A block on the tip holding vtx behind a coinbase that pays
    // nCoinbaseValue to key 0, stored and indexed unmined; nHeight, when not
    // negative, replaces the entry's height. The index entry, or null.
    CBlockIndex* BuildBlock(CBlock& block, const std::vector<CTransaction>& vtx, int64_t nCoinbaseValue,
                            int nHeight = -1)
    {
        block.SetNull();
        block.hashPrevBlock = m_pindexTip->GetBlockHash();
        block.nTime = static_cast<uint32_t>(BLOCK_TIME);
        block.nBits = bnProofOfWorkLimit.GetCompact();
        CTransaction coinbase;
        coinbase.vin.emplace_back(COutPoint());
        coinbase.vin[0].scriptSig << std::vector<unsigned char>{0x07, static_cast<unsigned char>(m_nBuilt++)};
        coinbase.vout.emplace_back(nCoinbaseValue, PayTo(0));
        block.vtx.push_back(coinbase);
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.BuildMerkleTree();

        CTxDB txdb("cr+");
        CBlockIndex* pindex = IndexFixtureBlock(txdb, block, false);
        if (pindex != nullptr && nHeight >= 0) {
            LOCK(cs_main);
            pindex->nBlockHeight = nHeight;
        }
        return pindex;
    }

    // What one connection left: its result, the debug-log lines it wrote,
    // the block's and every transaction's score (each reset to 0 before),
    // and the ("tx", id) records of the ids asked for as they stood before
    // the rollback (serialized; "" for none).
    struct Outcome {
        bool fConnected = false;
        std::string strLog;
        int nBlockScore = 0;
        std::vector<int> vTxScore;
        std::vector<std::string> vRecords;

        bool operator==(const Outcome&) const = default;
    };

    // ConnectBlock of block at pindex inside a database transaction that is
    // then rolled back. The debug log is read from where it stood before.
    Outcome ConnectOnce(const CBlock& block, CBlockIndex* pindex, const std::vector<uint256>& vRecordIds = {})
    {
        block.nDoSScore = 0;
        for (const CTransaction& tx : block.vtx)
            tx.nDoSScore = 0;
        NewLog();
        Outcome outcome;
        {
            LOCK(cs_main);
            CTxDB txdb("r+");
            EXPECT_TRUE(txdb.TxnBegin());
            outcome.fConnected = ConnectBlock(block, txdb, pindex, false);
            for (const uint256& hash : vRecordIds) {
                CTxIndex txindex;
                CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
                if (txdb.ReadTxIndex(hash, txindex))
                    ss << txindex;
                outcome.vRecords.emplace_back(ss.begin(), ss.end());
            }
            txdb.TxnRollback();
        }
        outcome.strLog = NewLog();
        outcome.nBlockScore = block.nDoSScore;
        for (const CTransaction& tx : block.vtx)
            outcome.vTxScore.push_back(tx.nDoSScore);
        return outcome;
    }

    CBlockIndex* m_pindexTip = nullptr;
    unsigned int m_nBuilt = 0;
};

#endif // LUMORA_TESTS_BUILT_BLOCK_FIXTURE_H
