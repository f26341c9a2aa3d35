// Block locators and the ties of a transaction to its block, on synthetic
// block trees (no block files: blocks passed in directly).
#include "chain_state_fixture.h"
#include "debug_log_fixture.h"

#include "chain/locator.h"
#include "primitives/block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class LocatorTest : public DebugLogTest
{
protected:
    ChainStateGuard m_guard;
};

// Heights of the locator's hashes on a chain whose hash at height h is h + 1.
std::vector<int> Heights(const CBlockLocator& locator)
{
    std::vector<int> vHeight;
    for (const uint256& hash : locator.vLocatorHashes)
        vHeight.push_back(static_cast<int>(hash.GetLow64()) - 1);
    return vHeight;
}

TEST_F(LocatorTest, HeightsStepOutAfterTwelveAndEndWithTheGenesis)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(41));
    struct Case {
        int nTip;
        std::vector<int> vExpected;
    };
    const Case cases[] = {
        {30, {30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 17, 13, 5, 0}},
        // The walk reaches the genesis block: it is listed twice.
        {0, {0, 0}},
        {10, {10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}},
        {11, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0}},
        {40, {40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 27, 23, 15, 0}},
    };
    for (const Case& c : cases) {
        CBlockLocator locator;
        locator.Set(vChain[c.nTip]);
        EXPECT_EQ(Heights(locator), c.vExpected) << "tip " << c.nTip;
    }

    CBlockLocator locator(std::vector<uint256>(3, uint256(99)));
    locator.Set(nullptr); // replaces what was there
    EXPECT_EQ(locator.vLocatorHashes, std::vector<uint256>{hashGenesisBlock});
}

TEST_F(LocatorTest, ResolvesToTheFirstBlockOnTheBestChain)
{
    LOCK(cs_main);
    const std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(8));
    // A side branch off height 3: heights 4' and 5'.
    CBlockIndex* pside4 = ChainStateGuard::AddEntry(uint256(1004), vChain[3]);
    CBlockIndex* pside5 = ChainStateGuard::AddEntry(uint256(1005), pside4);

    CBlockLocator locator;
    locator.Set(pside5);
    EXPECT_EQ(locator.GetBlockIndex(), vChain[3]);

    locator.Set(vChain[7]); // the tip itself has no successor but is best
    EXPECT_EQ(locator.GetBlockIndex(), vChain[7]);

    // Nothing known or on the best chain: the genesis block.
    const CBlockLocator locatorUnknown(std::vector<uint256>{uint256(5555), uint256(1005)});
    EXPECT_EQ(locatorUnknown.GetBlockIndex(), vChain[0]);
}

// A block of nTx distinct transactions; the first a coinbase.
CBlock MakeBlock(unsigned int nTx)
{
    CBlock block;
    for (unsigned int k = 0; k < nTx; k++) {
        CTransaction tx;
        tx.vin.emplace_back(k == 0 ? COutPoint() : COutPoint(uint256(500 + k), k));
        tx.vout.emplace_back(50, CScript());
        tx.nLockTime = k;
        block.vtx.push_back(tx);
    }
    block.hashMerkleRoot = block.BuildMerkleTree();
    return block;
}

// A best chain of nLength blocks whose block at nHeight is block.
std::vector<CBlockIndex*> ChainHolding(const CBlock& block, int nHeight, unsigned int nLength)
{
    std::vector<uint256> vHash = ChainStateGuard::CountingHashes(nLength);
    vHash[nHeight] = block.GetHash();
    std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain(vHash);
    vChain[nHeight]->hashMerkleRoot = block.hashMerkleRoot;
    return vChain;
}

TEST_F(LocatorTest, MerkleBranchTiesTheTransactionAndGivesItsDepth)
{
    LOCK(cs_main);
    const CBlock block = MakeBlock(5);
    const std::vector<CBlockIndex*> vChain = ChainHolding(block, 6, 10); // tip height 9

    CMerkleTx mtx(block.vtx[3]);
    EXPECT_EQ(mtx.SetMerkleBranch(&block), 4);
    EXPECT_EQ(mtx.hashBlock, block.GetHash());
    EXPECT_EQ(mtx.nIndexInBlock, 3);
    EXPECT_EQ(mtx.vMerklePath, block.GetMerkleBranch(3));

    CBlockIndex* pindex = nullptr;
    EXPECT_EQ(mtx.GetDepthInMainChain(pindex), 4);
    EXPECT_EQ(pindex, vChain[6]);

    // Off the best chain: depth 0, the tie itself still made.
    vChain[6]->pnextInChain = nullptr;
    CMerkleTx mtxOff(block.vtx[1]);
    EXPECT_EQ(mtxOff.SetMerkleBranch(&block), 0);
    EXPECT_EQ(mtxOff.nIndexInBlock, 1);
    pindex = nullptr;
    EXPECT_EQ(mtxOff.GetDepthInMainChain(pindex), 0);
    EXPECT_EQ(pindex, nullptr);
}

TEST_F(LocatorTest, TransactionMissingFromTheBlockGetsNoBranch)
{
    LOCK(cs_main);
    const CBlock block = MakeBlock(4);
    ChainHolding(block, 2, 3);

    CTransaction txOther;
    txOther.nLockTime = 777;
    CMerkleTx mtx(txOther);
    mtx.vMerklePath.push_back(uint256(1)); // stale branch is dropped
    EXPECT_EQ(mtx.SetMerkleBranch(&block), 0);
    EXPECT_EQ(mtx.nIndexInBlock, -1);
    EXPECT_TRUE(mtx.vMerklePath.empty());
    EXPECT_EQ(mtx.hashBlock, block.GetHash());
    EXPECT_EQ(mtx.GetDepthInMainChain(), 0);
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: SetMerkleBranch() : couldn't find tx in block\n"), std::string::npos);
}

TEST_F(LocatorTest, DepthNeedsABranchThatLeadsToTheRoot)
{
    LOCK(cs_main);
    const CBlock block = MakeBlock(4);
    ChainHolding(block, 1, 3); // depth 2

    CMerkleTx mtx(block.vtx[2]);
    mtx.hashBlock = block.GetHash();
    mtx.nIndexInBlock = 2;
    mtx.vMerklePath = block.GetMerkleBranch(1); // the wrong position's branch
    EXPECT_EQ(mtx.GetDepthInMainChain(), 0);
    EXPECT_FALSE(mtx.fMerklePathChecked);

    mtx.vMerklePath = block.GetMerkleBranch(2);
    EXPECT_EQ(mtx.GetDepthInMainChain(), 2);
    EXPECT_TRUE(mtx.fMerklePathChecked);

    CMerkleTx mtxUnset(block.vtx[2]);
    EXPECT_EQ(mtxUnset.GetDepthInMainChain(), 0); // no block hash
    mtx.nIndexInBlock = -1;
    EXPECT_EQ(mtx.GetDepthInMainChain(), 0);
}

TEST_F(LocatorTest, CoinbaseMaturesAfterFiftyBlocks)
{
    LOCK(cs_main);
    const CBlock block = MakeBlock(2);
    struct Case {
        int nDepth;
        unsigned int nTx;
        int nExpected;
    };
    const Case cases[] = {
        {1, 0, 49}, {49, 0, 1}, {50, 0, 0}, {60, 0, 0}, {1, 1, 0}, {0, 0, 50},
    };
    for (const Case& c : cases) {
        ChainStateGuard guard;
        if (c.nDepth > 0)
            ChainHolding(block, 0, static_cast<unsigned int>(c.nDepth));
        CMerkleTx mtx(block.vtx[c.nTx]);
        mtx.SetMerkleBranch(&block);
        EXPECT_EQ(mtx.GetDepthInMainChain(), c.nDepth) << c.nDepth;
        EXPECT_EQ(mtx.GetBlocksToMaturity(), c.nExpected) << "depth " << c.nDepth << " tx " << c.nTx;
    }
}

} // namespace
