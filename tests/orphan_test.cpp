// Orphan transactions: storage with its size limit, the by-parent index,
// erasure, random eviction, and the retry once the missing parent arrives.
#include "validation_fixture.h"

#include "serialize/streams.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int64_t COIN = UNITS_PER_COIN;

class OrphanTest : public ValidationTest
{
protected:
    static CDataStream StreamOf(const CTransaction& tx)
    {
        CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
        ss << tx;
        return ss;
    }

    // A transaction spending output 0 of each parent, of nSize bytes.
    static CTransaction Child(const std::vector<uint256>& vParent, size_t nSize = 0)
    {
        CTransaction tx;
        for (const uint256& hash : vParent)
            tx.vin.emplace_back(COutPoint(hash, 0));
        tx.vout.emplace_back(COIN, CScript());
        for (int i = 0; nSize != 0 && i < 3; i++) {
            const size_t nNow = GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION);
            tx.vin[0].scriptSig.resize(tx.vin[0].scriptSig.size() + nSize - nNow, OP_1);
        }
        return tx;
    }

};

TEST_F(OrphanTest, StoreLimitAndIndexByParent)
{
    LOCK(cs_main);
    const CTransaction txA = Child({uint256(1), uint256(2)});
    const CTransaction txB = Child({uint256(2)});
    EXPECT_TRUE(AddOrphanTx(StreamOf(txA)));
    EXPECT_EQ(NewLog(), "stored orphan tx " + txA.GetHash().ToShortString(10) + " (mapsz 1)\n");
    EXPECT_FALSE(AddOrphanTx(StreamOf(txA)));
    EXPECT_EQ(NewLog(), "");
    EXPECT_TRUE(AddOrphanTx(StreamOf(txB)));
    EXPECT_EQ(mapOrphanTransactionsByPrev[uint256(2)].size(), 2u);
    EXPECT_EQ(mapOrphanTransactionsByPrev[uint256(1)].size(), 1u);
    EXPECT_EQ(mapOrphanTransactionsByPrev[uint256(2)][txA.GetHash()], mapOrphanTransactions[txA.GetHash()]);

    // The stored stream is a copy of the bytes as received.
    EXPECT_EQ(mapOrphanTransactions[txB.GetHash()]->str(), StreamOf(txB).str());

    // Erasing one orphan leaves the other's index; the last one takes the
    // outer entry along. Unknown ids change nothing.
    EraseOrphanTx(txA.GetHash());
    EXPECT_EQ(mapOrphanTransactionsByPrev.count(uint256(1)), 0u);
    EXPECT_EQ(mapOrphanTransactionsByPrev[uint256(2)].size(), 1u);
    EraseOrphanTx(uint256(12345));
    EXPECT_EQ(mapOrphanTransactions.size(), 1u);
    EraseOrphanTx(txB.GetHash());
    EXPECT_TRUE(mapOrphanTransactions.empty());
    EXPECT_TRUE(mapOrphanTransactionsByPrev.empty());

    // 5,000 unread bytes are kept; 5,001 are not.
    const CTransaction txMax = Child({uint256(3)}, 5000);
    const CTransaction txOver = Child({uint256(3)}, 5001);
    ASSERT_EQ(StreamOf(txMax).size(), 5000u);
    ASSERT_EQ(StreamOf(txOver).size(), 5001u);
    NewLog();
    EXPECT_TRUE(AddOrphanTx(StreamOf(txMax)));
    NewLog();
    EXPECT_FALSE(AddOrphanTx(StreamOf(txOver)));
    EXPECT_EQ(NewLog(), "ignoring large orphan tx (size: 5001, hash: " + txOver.GetHash().ToShortString(10) + ")\n");
    EXPECT_EQ(mapOrphanTransactions.size(), 1u);
    EXPECT_EQ(mapOrphanTransactionsByPrev[uint256(3)].size(), 1u);

    // Bytes that hold no transaction are refused, not thrown.
    CDataStream ssJunk(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssJunk << static_cast<uint8_t>(7);
    EXPECT_FALSE(AddOrphanTx(ssJunk));
}

TEST_F(OrphanTest, LimitEvictsRandomOrphans)
{
    LOCK(cs_main);
    for (unsigned int i = 0; i < MAX_ORPHAN_TRANSACTIONS + 1; i++)
        ASSERT_TRUE(AddOrphanTx(StreamOf(Child({uint256(i + 1)}))));
    EXPECT_EQ(LimitOrphanTxSize(MAX_ORPHAN_TRANSACTIONS), 1u);
    EXPECT_EQ(mapOrphanTransactions.size(), MAX_ORPHAN_TRANSACTIONS);
    EXPECT_EQ(mapOrphanTransactionsByPrev.size(), MAX_ORPHAN_TRANSACTIONS);
    EXPECT_EQ(LimitOrphanTxSize(MAX_ORPHAN_TRANSACTIONS), 0u);
    EXPECT_EQ(LimitOrphanTxSize(10), MAX_ORPHAN_TRANSACTIONS - 10);
    EXPECT_EQ(LimitOrphanTxSize(0), 10u);
    EXPECT_TRUE(mapOrphanTransactions.empty());
    EXPECT_TRUE(mapOrphanTransactionsByPrev.empty());
}

TEST_F(OrphanTest, MissingInputsBecomeAnOrphanThatTheParentResolves)
{
    const CTransaction txFund = Funding({10 * COIN}, 1);
    Confirm({txFund});
    CTransaction txParent = Spend({{txFund, 0}}, {9 * COIN});
    CTransaction txChild = Spend({{txParent, 0}}, {8 * COIN}, 2);

    LOCK(cs_main);
    CTxDB txdb("r");
    bool fMissing = false;
    EXPECT_FALSE(AcceptToMemoryPool(txChild, txdb, true, &fMissing));
    ASSERT_TRUE(fMissing);
    ASSERT_TRUE(AddOrphanTx(StreamOf(txChild)));

    // The parent arrives: each orphan waiting on it is retried and, once
    // accepted, erased from the store.
    ASSERT_TRUE(AcceptToMemoryPool(txParent, txdb, true, &fMissing));
    std::vector<uint256> vRetry;
    for (const auto& entry : mapOrphanTransactionsByPrev[txParent.GetHash()])
        vRetry.push_back(entry.first);
    ASSERT_EQ(vRetry, std::vector<uint256>{txChild.GetHash()});
    for (const uint256& hash : vRetry) {
        CDataStream ss(*mapOrphanTransactions[hash]);
        CTransaction tx;
        ss >> tx;
        EXPECT_TRUE(AcceptToMemoryPool(tx, txdb, true, &fMissing));
        EraseOrphanTx(hash);
    }
    EXPECT_TRUE(mempool.exists(txChild.GetHash()));
    EXPECT_TRUE(mapOrphanTransactions.empty());
    EXPECT_TRUE(mapOrphanTransactionsByPrev.empty());
}

} // namespace
