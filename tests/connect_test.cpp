// Block connection on the fixture chains: positions and spent markers, the
// parent links, moving the tip back, coinbase maturity, the switch time, the
// pool after a connection and what the wallets hear.
#include "connect_fixture.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/txdb.h"
#include "db/db.h"
#include "validation/chain.h"
#include "validation/mempool_accept.h"

#include <string>
#include <utility>

namespace {


CDiskBlockIndex ReadDiskIndex(CTxDB& txdb, const uint256& hash)
{
    CDiskBlockIndex diskindex;
    EXPECT_TRUE(txdb.Read(std::make_pair(std::string(TXDB_KEY_BLOCKINDEX), hash), diskindex));
    return diskindex;
}

CTxIndex ReadIndex(CTxDB& txdb, const CTransaction& tx)
{
    CTxIndex txindex;
    EXPECT_TRUE(txdb.ReadTxIndex(tx.GetHash(), txindex));
    return txindex;
}

} // namespace

TEST_F(FixtureChainTest, MainChainConnectsWithPositionsSpendsAndLinks)
{
    ImportMainTo(42);
    LOCK(cs_main);
    EXPECT_EQ(hashBestChain, m_main[42].GetHash());
    EXPECT_EQ(pindexBest, LookupIndex(hashBestChain));
    EXPECT_EQ(bnBestChainWork, pindexBest->bnTotalWork);
    uint256 hashStored;
    ASSERT_TRUE(txdb().ReadHashBestChain(hashStored));
    EXPECT_EQ(hashStored, hashBestChain);

    // Every transaction's record names where it lies; reading it back there
    // gives the transaction.
    for (int h = 1; h <= 42; h++) {
        const CBlockIndex* pindex = LookupIndex(m_main[h].GetHash());
        ASSERT_NE(pindex, nullptr);
        for (const CTransaction& tx : m_main[h].vtx) {
            const CTxIndex txindex = ReadIndex(txdb(), tx);
            EXPECT_EQ(txindex.posTx.nFile, pindex->nFile);
            EXPECT_EQ(txindex.posTx.nBlockPos, pindex->nBlockPos);
            EXPECT_EQ(txindex.vSpent.size(), tx.vout.size());
            CTransaction txRead;
            ASSERT_TRUE(ReadFromDisk(txRead, txindex.posTx)) << "height " << h;
            EXPECT_EQ(txRead, tx);
        }
        // Best-chain links, in memory and on disk.
        const CBlockIndex* pindexPrev = pindex->pprev;
        EXPECT_EQ(pindexPrev->pnextInChain, pindex);
        EXPECT_EQ(ReadDiskIndex(txdb(), pindexPrev->GetBlockHash()).hashNextBlock, pindex->GetBlockHash());
    }
    EXPECT_EQ(pindexBest->pnextInChain, nullptr);

    // Spent markers: coinbase 1 by main 31's spend; inside main 33, its
    // first spend by the second (a spend of a spend in the same block).
    EXPECT_EQ(ReadIndex(txdb(), m_main[1].vtx[0]).vSpent[0], ReadIndex(txdb(), m_main[31].vtx[1]).posTx);
    EXPECT_EQ(ReadIndex(txdb(), m_main[33].vtx[1]).vSpent[0], ReadIndex(txdb(), m_main[33].vtx[2]).posTx);
    EXPECT_TRUE(ReadIndex(txdb(), m_main[33].vtx[5]).vSpent[0].IsNull());
    EXPECT_TRUE(ReadIndex(txdb(), m_main[42].vtx[0]).vSpent[0].IsNull());

    EXPECT_NE(Log().find("SetBestChain: new best=" + m_main[42].GetHash().ToShortString(20) + "  height=42  work="),
              std::string::npos);
}

// The start-up check moves the tip back to an ancestor: a reorganisation
// with nothing to connect. The disconnected spends go back to the pool only
// when their inputs check against the new tip (31), oldest block first:
// main 32's spend of main 31's spend is taken, and then main 33's two-input
// spend of it. The spends of coinbases 2..12 are immature at 31 and stay
// out, and with them every spend of their outputs.
TEST_F(FixtureChainTest, MovingTheTipBackDisconnectsAndReturnsSpendsToThePool)
{
    ImportMainTo(42);
    LOCK(cs_main);
    CBlockIndex* pindex31 = LookupIndex(m_main[31].GetHash());
    ASSERT_TRUE(SetBestChain(m_main[31], txdb(), pindex31));

    EXPECT_EQ(pindexBest, pindex31);
    EXPECT_EQ(nBestHeight, 31);
    const std::string strLog = Log();
    const std::string strFork = m_main[31].GetHash().ToShortString(20);
    EXPECT_NE(strLog.find("REORGANIZE: Disconnect 11 blocks; " + strFork + ".." + m_main[42].GetHash().ToShortString(20) + "\n"),
              std::string::npos);
    EXPECT_NE(strLog.find("REORGANIZE: Connect 0 blocks; " + strFork + ".." + strFork + "\n"), std::string::npos);
    EXPECT_NE(strLog.find("REORGANIZE: done\n"), std::string::npos);

    for (int h = 32; h <= 42; h++)
        for (const CTransaction& tx : m_main[h].vtx)
            EXPECT_FALSE(txdb().ContainsTx(tx.GetHash()));
    EXPECT_TRUE(ReadIndex(txdb(), m_main[2].vtx[0]).vSpent[0].IsNull());
    EXPECT_TRUE(ReadIndex(txdb(), m_main[31].vtx[1]).vSpent[0].IsNull());
    EXPECT_TRUE(ReadIndex(txdb(), m_main[31].vtx[1]).vSpent[1].IsNull());
    EXPECT_EQ(pindex31->pnextInChain, nullptr);
    EXPECT_EQ(LookupIndex(m_main[32].GetHash())->pnextInChain, nullptr);
    EXPECT_EQ(ReadDiskIndex(txdb(), m_main[31].GetHash()).hashNextBlock, uint256(0));

    const std::set<uint256> expected = {m_main[32].vtx[2].GetHash(), m_main[33].vtx[4].GetHash()};
    EXPECT_EQ(PoolIds(), expected);
}

// Coinbase 1 spent at height 30 (29 blocks on top) is refused; the same
// spend at height 31 (30 blocks) connects.
TEST_F(FixtureChainTest, CoinbaseMaturityAt29And30)
{
    ImportMainTo(29);
    LOCK(cs_main);
    CBlock blockImmature = ReadFixtureBlocks("immature").at(0);
    ASSERT_EQ(blockImmature.hashPrevBlock, m_main[29].GetHash());
    EXPECT_FALSE(ImportFixtureBlock(txdb(), blockImmature));

    const CBlockIndex* pindexImmature = LookupIndex(blockImmature.GetHash());
    ASSERT_NE(pindexImmature, nullptr); // stays indexed, only reported
    EXPECT_EQ(hashBestChain, m_main[29].GetHash());
    uint256 hashStored;
    ASSERT_TRUE(txdb().ReadHashBestChain(hashStored));
    EXPECT_EQ(hashStored, m_main[29].GetHash());
    EXPECT_FALSE(txdb().ContainsTx(blockImmature.vtx[1].GetHash()));
    EXPECT_TRUE(ReadIndex(txdb(), m_main[1].vtx[0]).vSpent[0].IsNull());
    EXPECT_EQ(bnBestInvalidWork, pindexImmature->bnTotalWork);
    CBigNum bnStored;
    ASSERT_TRUE(txdb().ReadBestInvalidWork(bnStored));
    EXPECT_EQ(bnStored, bnBestInvalidWork);
    EXPECT_NE(Log().find("InvalidChainFound: invalid block=" + blockImmature.GetHash().ToShortString(20) + "  height=30  work="),
              std::string::npos);

    ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[30]));
    ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[31]));
    EXPECT_EQ(nBestHeight, 31);
    EXPECT_EQ(ReadIndex(txdb(), m_main[1].vtx[0]).vSpent[0], ReadIndex(txdb(), m_main[31].vtx[1]).posTx);
}

// The node's time decides: exactly at the switch a block is still exempt
// from the unique-id rule but verifies with strict pay-to-script-hash.
// The p2sh block spends an output whose redeem script leaves false with a
// scriptSig that only pushes it; main 20 repeats its own coinbase, whose
// output is still unspent. Each attempt is rolled back.
TEST_F(FixtureChainTest, SwitchTimeOnBothSides)
{
    ImportMainTo(42);
    LOCK(cs_main);
    CBlock blockP2SH = ReadFixtureBlocks("p2sh").at(0);
    CBlockIndex* pindexP2SH = IndexFixtureBlock(txdb(), blockP2SH);
    ASSERT_NE(pindexP2SH, nullptr);
    const CBlockIndex* pindex20 = LookupIndex(m_main[20].GetHash());

    struct Case {
        int64_t nTime;
        bool fP2SHConnects;
        bool fRepeatConnects;
    };
    const Case cases[] = {
        {P2SH_SWITCH_TIME - 1, true, true},
        {P2SH_SWITCH_TIME, false, true},
        {P2SH_SWITCH_TIME + 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nTime);
        CBlockIndex indexP2SH = *pindexP2SH;
        indexP2SH.nTime = static_cast<uint32_t>(c.nTime);
        ASSERT_TRUE(txdb().TxnBegin());
        EXPECT_EQ(ConnectBlock(blockP2SH, txdb(), &indexP2SH), c.fP2SHConnects);
        txdb().TxnRollback();

        CBlockIndex index20 = *pindex20;
        index20.nTime = static_cast<uint32_t>(c.nTime);
        const size_t nLogBefore = Log().size();
        ASSERT_TRUE(txdb().TxnBegin());
        EXPECT_EQ(ConnectBlock(m_main[20], txdb(), &index20), c.fRepeatConnects);
        txdb().TxnRollback();
        EXPECT_EQ(Log().substr(nLogBefore).find("ERROR"), std::string::npos); // refused silently
        EXPECT_EQ(m_main[20].nDoSScore, 0);
    }
    // Nothing of the attempts stayed.
    EXPECT_TRUE(ReadIndex(txdb(), m_main[33].vtx[5]).vSpent[0].IsNull());
    EXPECT_FALSE(txdb().ContainsTx(blockP2SH.vtx[1].GetHash()));
    EXPECT_EQ(ReadDiskIndex(txdb(), m_main[42].GetHash()).hashNextBlock, uint256(0));
}

// A connected block takes out of the pool every pooled transaction that
// spends an output it spends, with their descendants; unrelated ones stay.
TEST_F(FixtureChainTest, ConnectedBlockEvictsConflictingPoolTransactions)
{
    ImportMainTo(41);
    LOCK(cs_main);
    CTransaction txConflict = SpendTo(m_main[41].vtx[1], 0, 141, 500); // main 42 spends it otherwise
    CTransaction txChild = SpendTo(txConflict, 0, 500, 501);
    CTransaction txUnrelated = SpendTo(m_main[39].vtx[1], 0, 139, 502);
    for (CTransaction* ptx : {&txConflict, &txChild, &txUnrelated})
        ASSERT_TRUE(AcceptToMemoryPool(mempool, txdb(), *ptx, true, nullptr));

    ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[42]));
    EXPECT_EQ(PoolIds(), std::set<uint256>{txUnrelated.GetHash()});
}

// Wallets hear a block's transactions only once its database transaction
// committed: not for a refused block, not when naming it best fails after
// it connected, and not for a reorganisation that is rolled back.
TEST_F(FixtureChainTest, WalletsHearOnlyCommittedBlocks)
{
    RegisterWallet(&m_wallet);
    ImportMainTo(29);
    LOCK(cs_main);
    std::vector<uint256> vExpected;
    for (int h = 1; h <= 29; h++)
        for (const CTransaction& tx : m_main[h].vtx)
            vExpected.push_back(tx.GetHash());
    EXPECT_EQ(m_wallet.vTxSeen, vExpected);
    EXPECT_EQ(m_wallet.vBlockSeen.back(), m_main[29].GetHash());

    CBlock blockImmature = ReadFixtureBlocks("immature").at(0);
    EXPECT_FALSE(ImportFixtureBlock(txdb(), blockImmature));
    EXPECT_EQ(m_wallet.vTxSeen, vExpected);

    // main 30 connects (one tx record, the parent's record), then naming it
    // best (the third write) fails: rolled back.
    CBlockIndex* pindex30 = IndexFixtureBlock(txdb(), m_main[30]);
    ASSERT_NE(pindex30, nullptr);
    SetDbFaultForTest(DbFaultPoint::Put, 3);
    EXPECT_FALSE(SetBestChain(m_main[30], txdb(), pindex30));
    SetDbFaultForTest(DbFaultPoint::Put, 0);
    EXPECT_EQ(m_wallet.vTxSeen, vExpected);
    EXPECT_EQ(nBestHeight, 29);
    EXPECT_FALSE(txdb().ContainsTx(m_main[30].vtx[0].GetHash()));

    ASSERT_TRUE(SetBestChain(m_main[30], txdb(), pindex30));
    vExpected.push_back(m_main[30].vtx[0].GetHash());
    EXPECT_EQ(m_wallet.vTxSeen, vExpected);

    for (int h = 31; h <= 42; h++) {
        ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[h]));
        for (const CTransaction& tx : m_main[h].vtx)
            vExpected.push_back(tx.GetHash());
    }

    // The fork's last block starts a reorganisation whose first write fails.
    std::vector<CBlock> vFork = ReadFixtureBlocks("fork4");
    std::vector<CBlockIndex*> vpindexFork;
    for (CBlock& block : vFork) {
        vpindexFork.push_back(IndexFixtureBlock(txdb(), block));
        ASSERT_NE(vpindexFork.back(), nullptr);
    }
    SetDbFaultForTest(DbFaultPoint::Put, 1);
    EXPECT_FALSE(SetBestChain(vFork[3], txdb(), vpindexFork[3]));
    SetDbFaultForTest(DbFaultPoint::Put, 0);
    EXPECT_EQ(m_wallet.vTxSeen, vExpected);
    EXPECT_EQ(hashBestChain, m_main[42].GetHash());
    EXPECT_EQ(mempool.size(), 0u);

    ASSERT_TRUE(SetBestChain(vFork[3], txdb(), vpindexFork[3]));
    for (const CBlock& block : vFork)
        for (const CTransaction& tx : block.vtx)
            vExpected.push_back(tx.GetHash());
    EXPECT_EQ(m_wallet.vTxSeen, vExpected);
    EXPECT_EQ(m_wallet.nLocators, 0); // all of it in the initial download
}
