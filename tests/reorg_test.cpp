// Reorganisations on the fixture chains: a fork of four blocks replacing
// three, a branch that wins at its second block of five, and the guards
// against a missing predecessor or best block; moving the tip back to the
// genesis block.
#include "connect_fixture.h"

#include "chain/blockindex.h"
#include "validation/chain.h"

#include <string>

// fork4 follows main 39: 40' repeats main 40's spend, 41' spends coinbase 11
// otherwise than main 41 does, 42' holds its coinbase alone, 43' spends
// coinbase 13. Of the spends of main 40..42 only those whose inputs still
// check against the new chain return to the pool: main 41's spend of main
// 40's spend (that parent is in 40') and main 42's spend of coinbase 12.
// Main 41's spend of coinbase 11 (spent by 41') and main 42's spend of it
// (its input is gone) stay out, and main 40's spend is in the chain.
TEST_F(FixtureChainTest, FourBlocksReplaceThree)
{
    ImportMainTo(42);
    LOCK(cs_main);
    const std::vector<CBlock> vFork = ReadFixtureBlocks("fork4");
    ASSERT_EQ(vFork.size(), 4u);
    ASSERT_EQ(vFork[0].hashPrevBlock, m_main[39].GetHash());
    ASSERT_TRUE(ImportFixtureChain(txdb(), "fork4"));

    EXPECT_EQ(hashBestChain, vFork[3].GetHash());
    EXPECT_EQ(nBestHeight, 43);
    const std::string strLog = Log();
    const std::string strFork = m_main[39].GetHash().ToShortString(20);
    EXPECT_NE(strLog.find("REORGANIZE\nREORGANIZE: Disconnect 3 blocks; " + strFork + ".." +
                          m_main[42].GetHash().ToShortString(20) + "\nREORGANIZE: Connect 4 blocks; " + strFork + ".." +
                          vFork[3].GetHash().ToShortString(20) + "\n"),
              std::string::npos);
    EXPECT_NE(strLog.find("REORGANIZE: done\n"), std::string::npos);
    EXPECT_EQ(strLog.find("Postponing"), std::string::npos);

    const std::set<uint256> expected = {m_main[41].vtx[2].GetHash(), m_main[42].vtx[1].GetHash()};
    EXPECT_EQ(PoolIds(), expected);

    // The chain state is the fork's.
    EXPECT_FALSE(txdb().ContainsTx(m_main[41].vtx[1].GetHash()));
    EXPECT_TRUE(txdb().ContainsTx(vFork[1].vtx[1].GetHash()));
    EXPECT_TRUE(txdb().ContainsTx(m_main[40].vtx[1].GetHash()));
    CTxIndex txindex11, txindexSpend;
    ASSERT_TRUE(txdb().ReadTxIndex(m_main[11].vtx[0].GetHash(), txindex11));
    ASSERT_TRUE(txdb().ReadTxIndex(vFork[1].vtx[1].GetHash(), txindexSpend));
    EXPECT_EQ(txindex11.vSpent[0], txindexSpend.posTx);

    CBlockIndex* pindex39 = LookupIndex(m_main[39].GetHash());
    EXPECT_EQ(pindex39->pnextInChain, LookupIndex(vFork[0].GetHash()));
    EXPECT_EQ(LookupIndex(m_main[40].GetHash())->pnextInChain, nullptr);
    EXPECT_EQ(LookupIndex(m_main[41].GetHash())->pnextInChain, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(LookupIndex(vFork[i].GetHash())->pnextInChain, LookupIndex(vFork[i + 1].GetHash()));
}

// branch5 follows main 41; its first block only equals main 42's work, its
// second beats it. Made best at its fifth block, the reorganisation goes to
// the second (disconnect 1, connect 2) and the other three follow one by
// one.
TEST_F(FixtureChainTest, BranchWinningAtItsSecondBlockConnectsTheRestOneByOne)
{
    ImportMainTo(42);
    LOCK(cs_main);
    std::vector<CBlock> vBranch = ReadFixtureBlocks("branch5");
    ASSERT_EQ(vBranch.size(), 5u);
    std::vector<CBlockIndex*> vpindex;
    for (CBlock& block : vBranch) {
        vpindex.push_back(IndexFixtureBlock(txdb(), block));
        ASSERT_NE(vpindex.back(), nullptr);
    }
    ASSERT_TRUE(SetBestChain(vBranch[4], txdb(), vpindex[4]));

    EXPECT_EQ(pindexBest, vpindex[4]);
    EXPECT_EQ(nBestHeight, 46);
    uint256 hashStored;
    ASSERT_TRUE(txdb().ReadHashBestChain(hashStored));
    EXPECT_EQ(hashStored, vBranch[4].GetHash());
    const std::string strLog = Log();
    const std::string strFork = m_main[41].GetHash().ToShortString(20);
    EXPECT_NE(strLog.find("Postponing 3 reconnects\nREORGANIZE\n"), std::string::npos);
    EXPECT_NE(strLog.find("REORGANIZE: Disconnect 1 blocks; " + strFork + ".." + m_main[42].GetHash().ToShortString(20) + "\n"),
              std::string::npos);
    EXPECT_NE(strLog.find("REORGANIZE: Connect 2 blocks; " + strFork + ".." + vBranch[1].GetHash().ToShortString(20) + "\n"),
              std::string::npos);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(vpindex[i]->pnextInChain, vpindex[i + 1]);

    // Main 42's spends still check: both return to the pool.
    const std::set<uint256> expected = {m_main[42].vtx[1].GetHash(), m_main[42].vtx[2].GetHash()};
    EXPECT_EQ(PoolIds(), expected);
}

// A block without a predecessor, or any block while there is no best block,
// is refused without touching the (missing) tip; InvalidChainFound works
// without a tip.
TEST_F(FixtureChainTest, MissingPredecessorOrBestBlockIsRefused)
{
    LOCK(cs_main);
    // No tip at all: main 1 indexed on its own.
    CBlockIndex* pindexLone = new CBlockIndex(1, 0, m_main[1]);
    auto it = mapBlockIndex.emplace(m_main[1].GetHash(), pindexLone).first;
    pindexLone->pBlockHash = &it->first;
    pindexLone->nBlockHeight = 1;
    pindexLone->bnTotalWork = pindexLone->GetBlockWork();
    EXPECT_FALSE(SetBestChain(m_main[1], txdb(), pindexLone));
    EXPECT_EQ(pindexBest, nullptr);

    InvalidChainFound(pindexLone);
    EXPECT_EQ(bnBestInvalidWork, pindexLone->bnTotalWork);
    EXPECT_NE(Log().find("InvalidChainFound:  current best=" + std::string(20, '0') + "  height=-1  work=0"),
              std::string::npos);

    // With a tip, a block whose entry has no predecessor.
    mapBlockIndex.erase(it);
    delete pindexLone;
    ImportMainTo(2);
    CBlockIndex* pindexOrphan = new CBlockIndex(1, 0, m_main[3]);
    auto it3 = mapBlockIndex.emplace(m_main[3].GetHash(), pindexOrphan).first;
    pindexOrphan->pBlockHash = &it3->first;
    pindexOrphan->nBlockHeight = 3;
    pindexOrphan->bnTotalWork = pindexBest->bnTotalWork * 2;
    EXPECT_FALSE(SetBestChain(m_main[3], txdb(), pindexOrphan));
    EXPECT_EQ(hashBestChain, m_main[2].GetHash());
}

// The start-up check may move the tip back to the genesis block itself (its
// fault at height 1): a reorganisation that only disconnects.
TEST_F(FixtureChainTest, TipMovesBackToGenesis)
{
    ImportMainTo(33);
    LOCK(cs_main);
    CBlockIndex* pindexGenesis = LookupIndex(m_main[0].GetHash());
    ASSERT_EQ(pindexGenesis, pindexGenesisBlock);
    ASSERT_TRUE(SetBestChain(m_main[0], txdb(), pindexGenesis)) << Log();

    EXPECT_EQ(pindexBest, pindexGenesis);
    EXPECT_EQ(hashBestChain, m_main[0].GetHash());
    EXPECT_EQ(nBestHeight, 0);
    EXPECT_EQ(bnBestChainWork, pindexGenesis->bnTotalWork);
    uint256 hashStored;
    ASSERT_TRUE(txdb().ReadHashBestChain(hashStored));
    EXPECT_EQ(hashStored, m_main[0].GetHash());
    EXPECT_EQ(pindexGenesis->pnextInChain, nullptr);
    const std::string strGenesis = m_main[0].GetHash().ToShortString(20);
    EXPECT_NE(Log().find("REORGANIZE: Disconnect 33 blocks; " + strGenesis + ".." + m_main[33].GetHash().ToShortString(20) +
                         "\nREORGANIZE: Connect 0 blocks; " + strGenesis + ".." + strGenesis + "\n"),
              std::string::npos);
    for (int h = 1; h <= 33; h++)
        EXPECT_FALSE(txdb().ContainsTx(m_main[h].vtx[0].GetHash())) << "height " << h;
    EXPECT_TRUE(PoolIds().empty());
}
