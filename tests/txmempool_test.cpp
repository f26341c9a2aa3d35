// The memory pool container: the id map and the outpoint map stay
// consistent through additions and removals, and the queries see whole
// transactions.
#include "chain/chainstate.h"
#include "chain/txmempool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace {

// A transaction spending the given outpoints, made unique by nLockTime.
CTransaction Spend(const std::vector<COutPoint>& vPrevout, uint32_t nUnique)
{
    CTransaction tx;
    for (const COutPoint& prevout : vPrevout)
        tx.vin.emplace_back(prevout);
    tx.vout.emplace_back(1000, CScript());
    tx.nLockTime = nUnique;
    return tx;
}

COutPoint Out(unsigned int nTx, uint32_t n) { return COutPoint(uint256(nTx), n); }

class TxMemPoolTest : public ::testing::Test
{
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }

    static void Clear()
    {
        LOCK(mempool.cs_pool);
        mempool.mapSpentBy.clear();
        mempool.mapPoolTx.clear();
    }

    static void Add(const CTransaction& tx)
    {
        LOCK(cs_main);
        LOCK(mempool.cs_pool);
        EXPECT_TRUE(mempool.addUnchecked(tx.GetHash(), tx));
    }

    // Every input of every pooled transaction points at that pooled copy and
    // input, and mapSpentBy holds nothing else.
    static void ExpectConsistent()
    {
        LOCK(mempool.cs_pool);
        size_t nInputs = 0;
        for (auto& [hash, tx] : mempool.mapPoolTx) {
            EXPECT_EQ(hash, tx.GetHash());
            for (uint32_t i = 0; i < tx.vin.size(); i++) {
                auto it = mempool.mapSpentBy.find(tx.vin[i].prevout);
                ASSERT_NE(it, mempool.mapSpentBy.end()) << tx.vin[i].prevout.ToString();
                EXPECT_EQ(it->second.ptxSpender, &tx);
                EXPECT_EQ(it->second.nInput, i);
            }
            nInputs += tx.vin.size();
        }
        EXPECT_EQ(mempool.mapSpentBy.size(), nInputs);
    }
};

TEST_F(TxMemPoolTest, AddAndRemoveKeepBothMapsConsistent)
{
    const CTransaction txA = Spend({Out(1, 0), Out(1, 1)}, 1);
    const CTransaction txB = Spend({Out(2, 0)}, 2);
    // txC spends an output of txA: it stays when txA goes.
    const CTransaction txC = Spend({COutPoint(txA.GetHash(), 0), Out(3, 5)}, 3);

    const unsigned int nUpdatedBefore = nTransactionsUpdated;
    Add(txA);
    Add(txB);
    Add(txC);
    EXPECT_EQ(nTransactionsUpdated, nUpdatedBefore + 3);
    EXPECT_EQ(mempool.size(), 3u);
    ExpectConsistent();

    EXPECT_TRUE(mempool.remove(txA));
    EXPECT_EQ(nTransactionsUpdated, nUpdatedBefore + 4);
    EXPECT_FALSE(mempool.exists(txA.GetHash()));
    EXPECT_TRUE(mempool.exists(txC.GetHash()));
    ExpectConsistent();
    {
        LOCK(mempool.cs_pool);
        EXPECT_EQ(mempool.mapSpentBy.count(Out(1, 0)), 0u);
        EXPECT_EQ(mempool.mapSpentBy.count(COutPoint(txA.GetHash(), 0)), 1u);
    }

    // Removing what is not pooled succeeds and changes nothing.
    EXPECT_TRUE(mempool.remove(txA));
    EXPECT_TRUE(mempool.remove(Spend({Out(9, 9)}, 9)));
    EXPECT_EQ(nTransactionsUpdated, nUpdatedBefore + 4);
    EXPECT_EQ(mempool.size(), 2u);
    ExpectConsistent();

    EXPECT_TRUE(mempool.remove(txB));
    EXPECT_TRUE(mempool.remove(txC));
    EXPECT_EQ(mempool.size(), 0u);
    LOCK(mempool.cs_pool);
    EXPECT_TRUE(mempool.mapSpentBy.empty());
}

TEST_F(TxMemPoolTest, RemovalNeverDropsAnotherSpendersEntry)
{
    // addUnchecked's caller must refuse conflicts; when one slips through,
    // the later spender owns the outpoint and removing the earlier one must
    // not leave the later one without its entry.
    const CTransaction txFirst = Spend({Out(1, 0), Out(1, 1)}, 1);
    const CTransaction txSecond = Spend({Out(1, 0)}, 2);
    Add(txFirst);
    Add(txSecond);
    EXPECT_TRUE(mempool.remove(txFirst));
    ExpectConsistent();
    LOCK(mempool.cs_pool);
    ASSERT_EQ(mempool.mapSpentBy.count(Out(1, 0)), 1u);
    EXPECT_EQ(mempool.mapSpentBy[Out(1, 0)].ptxSpender->GetHash(), txSecond.GetHash());
}

TEST_F(TxMemPoolTest, QueryHashesListsEveryIdAscending)
{
    std::vector<uint256> vExpected;
    for (uint32_t k = 0; k < 20; k++) {
        const CTransaction tx = Spend({Out(100 + k, k)}, k);
        Add(tx);
        vExpected.push_back(tx.GetHash());
    }
    std::sort(vExpected.begin(), vExpected.end());

    std::vector<uint256> vtxid(5, uint256(7)); // replaced, not appended to
    mempool.queryHashes(vtxid);
    EXPECT_EQ(vtxid, vExpected);

    Clear();
    mempool.queryHashes(vtxid);
    EXPECT_TRUE(vtxid.empty());
}

TEST_F(TxMemPoolTest, LookupReturnsACopyAndNeverInventsAnEntry)
{
    const CTransaction tx = Spend({Out(1, 0)}, 1);
    Add(tx);
    EXPECT_EQ(mempool.lookup(tx.GetHash()), tx);

    const uint256 hashAbsent(12345);
    EXPECT_FALSE(mempool.exists(hashAbsent));
    EXPECT_THROW(mempool.lookup(hashAbsent), std::out_of_range);
    EXPECT_FALSE(mempool.exists(hashAbsent));
    EXPECT_EQ(mempool.size(), 1u);
}

TEST(InPointTest, NullForm)
{
    CInPoint point;
    EXPECT_TRUE(point.IsNull());
    EXPECT_EQ(point.nInput, 0xFFFFFFFFu);
    CTransaction tx;
    EXPECT_FALSE(CInPoint(&tx, 0).IsNull());
}

} // namespace
