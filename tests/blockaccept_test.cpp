// Block acceptance on the fixture chains: blocks out of order (parked as
// orphans, then accepted together), duplicates, refusals against the parent
// with their scores, the announcement of a new best block by start height,
// a failed index record, and the bounds of the orphan blocks.
#include "net_fixture.h"

#include "chain/blockindex.h"
#include "chain/txdb.h"
#include "chain_state_fixture.h"
#include "hub/ui_interface.h"
#include "validation/chainload.h"

#include <algorithm>
#include <functional>
#include <random>

namespace {


bool MapsAgree() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    if (mapOrphanBlocks.size() != mapOrphanBlocksByPrev.size())
        return false;
    for (const auto& [hashPrev, pblock] : mapOrphanBlocksByPrev) {
        const auto it = mapOrphanBlocks.find(pblock->GetHash());
        if (it == mapOrphanBlocks.end() || it->second != pblock || pblock->hashPrevBlock != hashPrev)
            return false;
    }
    return true;
}

} // namespace

// Blocks sent out of order wait as orphans (the sender is asked for the
// chain up to each orphan's root) and are all accepted once the missing
// parent arrives.
TEST_F(PeerTest, BlocksOutOfOrderAreParkedThenAccepted)
{
    ImportMainTo(10);
    int nNotified = 0;
    boost::signals2::scoped_connection conn = uiInterface.NotifyBlocksChanged.connect([&] { nNotified++; });
    CNode* pnode = AddPeer();
    Handshake(pnode);

    // Three in reverse order: two orphans, each asking for its root.
    Feed(pnode, Frame("block", m_main[13]) + Frame("block", m_main[12]));
    {
        LOCK(cs_main);
        EXPECT_EQ(mapOrphanBlocks.size(), 2u);
        EXPECT_EQ(GetOrphanRoot(mapOrphanBlocks.at(m_main[13].GetHash())), m_main[12].GetHash());
    }
    const std::vector<SentMessage> vSent = TakeSent(pnode);
    ASSERT_EQ(Commands(vSent), (std::vector<std::string>{"getblocks", "getblocks"}));
    for (size_t i = 0; i < 2; i++) {
        CBlockLocator locator;
        uint256 hashStop;
        CDataStream ss = vSent[i].Payload();
        ss >> locator >> hashStop;
        EXPECT_EQ(hashStop, m_main[13 - i].GetHash());
        EXPECT_EQ(locator.vLocatorHashes.front(), m_main[10].GetHash());
    }
    EXPECT_TRUE(Contains(Log(), "ProcessBlock: ORPHAN BLOCK, prev=" + m_main[12].GetHash().ToShortString(20) + "\n"));
    Feed(pnode, Frame("block", m_main[11]));
    {
        LOCK(cs_main);
        EXPECT_EQ(nBestHeight, 13);
        EXPECT_TRUE(mapOrphanBlocks.empty());
        EXPECT_TRUE(mapOrphanBlocksByPrev.empty());
        EXPECT_EQ(OrphanBlockBytes(), 0u);
    }
    EXPECT_EQ(nNotified, 3);

    // The rest of the chain in a shuffled order.
    std::vector<int> vHeights;
    for (int h = 14; h <= 42; h++)
        vHeights.push_back(h);
    std::shuffle(vHeights.begin(), vHeights.end(), std::mt19937(42));
    for (int h : vHeights)
        Feed(pnode, Frame("block", m_main[h]));
    LOCK(cs_main);
    EXPECT_EQ(nBestHeight, 42);
    EXPECT_EQ(hashBestChain, m_main[42].GetHash());
    EXPECT_TRUE(mapOrphanBlocks.empty());
    EXPECT_EQ(pnode->nMisbehaviorScore.load(), 0);
    EXPECT_TRUE(Contains(Log(), "ProcessBlock: ACCEPTED\n"));
}

TEST_F(PeerTest, DuplicateBlocksAreRefusedWithoutScore)
{
    ImportMainTo(5);
    CNode* pnode = AddPeer();
    Handshake(pnode);
    Feed(pnode, Frame("block", m_main[5]) + Frame("block", m_main[7]) + Frame("block", m_main[7]));
    const std::string strLog = Log();
    EXPECT_TRUE(Contains(strLog, "ERROR: ProcessBlock() : already have block 5 " + m_main[5].GetHash().ToShortString(20) + "\n"));
    EXPECT_TRUE(Contains(strLog, "ERROR: ProcessBlock() : already have block (orphan) " + m_main[7].GetHash().ToShortString(20) + "\n"));
    EXPECT_EQ(pnode->nMisbehaviorScore.load(), 0);
}

// ProcessBlock itself reports to its caller what became of each block: an
// orphan with the root whose parents are to be asked for, an acceptance,
// and refusals with the score the sender earns (none for a known block).
TEST_F(PeerTest, ProcessBlockReportsFateRootAndScore)
{
    ImportMainTo(5);
    CBlock blockTwoCoinbases = m_main[9];
    blockTwoCoinbases.vtx.push_back(blockTwoCoinbases.vtx[0]);
    struct Case {
        CBlock* pblock;
        CBlockProcessResult::Fate fate;
        uint256 hashRoot;
        int nDoS;
    };
    const std::vector<Case> cases = {
        {&m_main[7], CBlockProcessResult::ORPHAN, m_main[7].GetHash(), 0},
        {&m_main[8], CBlockProcessResult::ORPHAN, m_main[7].GetHash(), 0},
        {&m_main[8], CBlockProcessResult::REFUSED, uint256(0), 0},
        {&m_main[6], CBlockProcessResult::ACCEPTED, uint256(0), 0},
        {&m_main[5], CBlockProcessResult::REFUSED, uint256(0), 0},
        {&blockTwoCoinbases, CBlockProcessResult::REFUSED, uint256(0), 100},
    };
    LOCK(cs_main);
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE(i);
        const CBlockProcessResult result = ProcessBlock(cases[i].pblock);
        EXPECT_EQ(result.fate, cases[i].fate);
        EXPECT_EQ(static_cast<bool>(result), cases[i].fate != CBlockProcessResult::REFUSED);
        EXPECT_EQ(result.hashOrphanRoot, cases[i].hashRoot);
        EXPECT_EQ(result.nDoS, cases[i].nDoS);
    }
    EXPECT_EQ(nBestHeight, 8);
    EXPECT_TRUE(mapOrphanBlocks.empty());
}

// Refusals against the parent, each costing the sender its score: a parent
// nobody knows (10), a target other than the retarget's (100), a time not
// after the median of the last blocks (none).
TEST_F(PeerTest, RefusalsAgainstTheParent)
{
    ImportMainTo(4);
    struct Case {
        const char* pszName;
        // Builds a synthetic chain under main 4's hash (the parent of main 5).
        std::function<void(std::vector<CBlockIndex*>&)> fnParents;
        bool fDirect; // AcceptBlock itself (ProcessBlock parks unknown parents)
        std::string strError;
        int nScore;
    };
    const uint32_t nTime5 = m_main[5].nTime;
    const std::vector<Case> cases = {
        {"unknown parent", nullptr, true, "AcceptBlock() : prev block not found", 10},
        {"retarget differs",
         [](std::vector<CBlockIndex*>& vChain) {
             // Sixty blocks one second apart: the retarget asks for more work.
             for (size_t i = 0; i < vChain.size(); i++) {
                 vChain[i]->nTime = 1392087600 + static_cast<uint32_t>(i);
                 vChain[i]->nBits = POW_LIMIT_COMPACT;
             }
         },
         false, "AcceptBlock() : incorrect proof of work", 100},
        {"time equals the median",
         [nTime5](std::vector<CBlockIndex*>& vChain) {
             for (CBlockIndex* pindex : vChain) {
                 pindex->nTime = nTime5;
                 pindex->nBits = POW_LIMIT_COMPACT;
             }
         },
         false, "AcceptBlock() : block's timestamp is too early", 0},
    };
    int nHost = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CNode* pnode = AddPeer(nHost++);
        Handshake(pnode);
        CBlock block = m_main[5];
        NewLog();
        {
            ChainStateGuard guard;
            if (c.fnParents) {
                // Fewer than eleven ancestors for the median; sixty for the
                // retarget to apply.
                std::vector<uint256> vHash = ChainStateGuard::CountingHashes(c.nScore == 100 ? 59 : 4);
                vHash.push_back(m_main[4].GetHash());
                std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain(vHash);
                c.fnParents(vChain);
            }
            LOCK(cs_main);
            if (c.fDirect) {
                EXPECT_FALSE(AcceptBlock(block));
                pnode->Misbehaving(block.nDoSScore);
            } else {
                CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
                ss << block;
                EXPECT_TRUE(ProcessMessage(pnode, "block", ss));
                EXPECT_EQ(mapBlockIndex.count(block.GetHash()), 0u);
            }
        }
        EXPECT_TRUE(Contains(NewLog(), "ERROR: " + c.strError + "\n"));
        EXPECT_EQ(pnode->nMisbehaviorScore.load(), c.nScore);
        EXPECT_EQ(CNode::IsBanned(pnode->addrPeer), c.nScore >= 100);
    }
}

// A new best block is announced to a peer that announced nothing, and to
// one that announced height h only once our best height exceeds h - 2000.
TEST_F(PeerTest, NewBestBlockRelayedByStartHeight)
{
    ImportMainTo(9);
    CNode* pnodeSilent = AddPeer(1);     // start height -1
    CNode* pnodeFar = AddPeer(2);        // 2010: needs height above 10
    CNode* pnodeNear = AddPeer(3);       // 2009: height 10 is enough
    CNode* pnodeNegative = AddPeer(4);   // any value works
    pnodeFar->nPeerStartHeight = 2010;
    pnodeNear->nPeerStartHeight = 2009;
    pnodeNegative->nPeerStartHeight = INT_MIN;
    {
        LOCK(cs_main);
        ASSERT_TRUE(ProcessBlock(&m_main[10]));
    }
    const CInv inv(INV_BLOCK, m_main[10].GetHash());
    for (CNode* pnode : {pnodeSilent, pnodeFar, pnodeNear, pnodeNegative}) {
        LOCK(pnode->cs_invQueue);
        EXPECT_EQ(pnode->vInvQueue.size(), pnode == pnodeFar ? 0u : 1u) << pnode->strPeerName;
    }

    // A block that does not become the best is not announced.
    {
        LOCK(cs_main);
        ASSERT_TRUE(ImportFixtureChain(txdb(), "main", 11, 40));
        std::vector<CBlock> vBranch = ReadFixtureBlocks("branch5");
        ASSERT_TRUE(ProcessBlock(&m_main[40]));
        ASSERT_TRUE(ProcessBlock(&m_main[41]));
        ASSERT_TRUE(ProcessBlock(&m_main[42]));
        ASSERT_TRUE(ProcessBlock(&vBranch[0])); // equal work: not best
        LOCK(pnodeSilent->cs_invQueue);
        EXPECT_EQ(std::count(pnodeSilent->vInvQueue.begin(), pnodeSilent->vInvQueue.end(),
                             CInv(INV_BLOCK, vBranch[0].GetHash())),
                  0);
    }
}

// When the index record cannot be written or committed, the block leaves
// no node: it is accepted when it comes again, and the chain survives a
// reload.
TEST_F(PeerTest, FailedIndexRecordLeavesNoNode)
{
    ImportMainTo(5);
    for (DbFaultPoint point : {DbFaultPoint::Put, DbFaultPoint::TxnBegin}) {
        SCOPED_TRACE(static_cast<int>(point));
        LOCK(cs_main);
        const int h = nBestHeight + 1;
        SetDbFaultForTest(point, 1);
        EXPECT_FALSE(ProcessBlock(&m_main[h]));
        SetDbFaultForTest(point, 0);
        EXPECT_EQ(mapBlockIndex.count(m_main[h].GetHash()), 0u);
        EXPECT_EQ(nBestHeight, h - 1);
        EXPECT_TRUE(Contains(NewLog(), "ERROR: AcceptBlock() : AddToBlockIndex failed\n"));
        ASSERT_TRUE(ProcessBlock(&m_main[h]));
        EXPECT_EQ(nBestHeight, h);
    }

    LOCK(cs_main);
    ResetChainStateForTest();
    ASSERT_TRUE(LoadBlockIndex(false));
    EXPECT_EQ(nBestHeight, 7);
    EXPECT_EQ(hashBestChain, m_main[7].GetHash());
    ASSERT_TRUE(ProcessBlock(&m_main[8]));
}

// Past the count or byte bound the oldest orphans leave both maps; the rest
// still join the chain when their parents come.
TEST_F(PeerTest, OrphanBlocksAreBounded)
{
    ImportMainTo(10);
    LOCK(cs_main);
    for (int h = 12; h <= 30; h++)
        ASSERT_TRUE(ProcessBlock(&m_main[h]));
    EXPECT_EQ(mapOrphanBlocks.size(), 19u);
    size_t nBytes = 0;
    for (int h = 12; h <= 30; h++)
        nBytes += GetSerializeSize(m_main[h], SERIAL_NETWORK, PROTOCOL_VERSION);
    EXPECT_EQ(OrphanBlockBytes(), nBytes);

    LimitOrphanBlocks(8, MAX_ORPHAN_BLOCK_BYTES);
    EXPECT_EQ(mapOrphanBlocks.size(), 8u);
    EXPECT_EQ(mapOrphanBlocks.count(m_main[22].GetHash()), 0u);
    EXPECT_EQ(mapOrphanBlocks.count(m_main[23].GetHash()), 1u);
    EXPECT_TRUE(MapsAgree());

    const size_t nThree = GetSerializeSize(m_main[28], SERIAL_NETWORK, PROTOCOL_VERSION) +
                          GetSerializeSize(m_main[29], SERIAL_NETWORK, PROTOCOL_VERSION) +
                          GetSerializeSize(m_main[30], SERIAL_NETWORK, PROTOCOL_VERSION);
    LimitOrphanBlocks(MAX_ORPHAN_BLOCKS, nThree);
    EXPECT_EQ(mapOrphanBlocks.size(), 3u);
    EXPECT_EQ(OrphanBlockBytes(), nThree);
    EXPECT_TRUE(MapsAgree());
    EXPECT_TRUE(Contains(Log(), "ProcessBlock: orphan blocks full, dropped " + m_main[12].GetHash().ToShortString(20) + "\n"));

    for (int h = 11; h <= 27; h++)
        ASSERT_TRUE(ProcessBlock(&m_main[h]));
    EXPECT_EQ(nBestHeight, 30);
    EXPECT_TRUE(mapOrphanBlocks.empty());
    EXPECT_EQ(OrphanBlockBytes(), 0u);
}
