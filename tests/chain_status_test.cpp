// Chain status queries: initial block download under mock time, the peers'
// height and the warnings; plus the checkpoint table they rest on.
#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/checkpoints.h"
#include "chain/status.h"
#include "chain_state_fixture.h"
#include "debug_log_fixture.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

const int64_t NOW = 1700000000;
const std::string UPGRADE_WARNING =
    "WARNING: Displayed transactions may not be correct!  You may need to upgrade, or other nodes may need to "
    "upgrade.";

// The chain globals the queries read, saved and restored; mock time at NOW.
class ChainStatusTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        LOCK(cs_main);
        DebugLogTest::SetUp();
        m_guard = std::make_unique<ChainStateGuard>();
        m_bnChainWork = bnBestChainWork;
        m_bnInvalidWork = bnBestInvalidWork;
        m_strMiscWarning = GetMiscWarning();
        SetMiscWarning("");
        ResetInitialBlockDownloadForTest();
        SetMockTime(NOW);
    }

    void TearDown() override
    {
        LOCK(cs_main);
        ResetInitialBlockDownloadForTest();
        SetMiscWarning(m_strMiscWarning);
        bnBestChainWork = m_bnChainWork;
        bnBestInvalidWork = m_bnInvalidWork;
        cPeerBlockCounts = m_peerCounts;
        fTestNet = false;
        m_guard.reset();
        DebugLogTest::TearDown();
    }

    // A new best block on top of the current one, with block time nTime.
    CBlockIndex* NewTip(int64_t nTime)
    {
        LOCK(cs_main);
        CBlockIndex* pindex = ChainStateGuard::AddEntry(uint256(++m_nNextHash), pindexBest);
        pindex->nTime = static_cast<uint32_t>(nTime);
        pindex->nBits = 0x1e0fffff;
        if (pindexGenesisBlock == nullptr)
            pindexGenesisBlock = pindex;
        pindexBest = pindex;
        nBestHeight = pindex->nBlockHeight;
        return pindex;
    }

    std::unique_ptr<ChainStateGuard> m_guard;
    CBigNum m_bnChainWork;
    CBigNum m_bnInvalidWork;
    CMedianFilter<int> m_peerCounts = cPeerBlockCounts;
    std::string m_strMiscWarning;
    uint64_t m_nNextHash = 0;
};

TEST_F(ChainStatusTest, CheckpointTableHoldsOnlyTheGenesisBlock)
{
    const Checkpoints::MapCheckpoints& map = Checkpoints::GetCheckpoints();
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.begin()->first, 0);
    EXPECT_EQ(map.begin()->second, hashGenesisBlockOfficial);

    EXPECT_TRUE(Checkpoints::CheckBlock(0, hashGenesisBlockOfficial));
    EXPECT_FALSE(Checkpoints::CheckBlock(0, uint256(1)));
    EXPECT_TRUE(Checkpoints::CheckBlock(1, uint256(1)));
    EXPECT_TRUE(Checkpoints::CheckBlock(10000, uint256(1)));
    EXPECT_EQ(Checkpoints::GetTotalBlocksEstimate(), 0);

    fTestNet = true;
    EXPECT_TRUE(Checkpoints::CheckBlock(0, uint256(1)));
    EXPECT_EQ(Checkpoints::GetTotalBlocksEstimate(), 0);
}

TEST_F(ChainStatusTest, LastCheckpointIsFoundInTheIndex)
{
    LOCK(cs_main);
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(mapBlockIndex), nullptr);
    ChainStateGuard::AddEntry(uint256(7), nullptr);
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(mapBlockIndex), nullptr);

    CBlockIndex* pindexGenesis = ChainStateGuard::AddEntry(hashGenesisBlockOfficial, nullptr);
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(mapBlockIndex), pindexGenesis);

    fTestNet = true;
    EXPECT_EQ(Checkpoints::GetLastCheckpoint(mapBlockIndex), nullptr);
}

TEST_F(ChainStatusTest, InitialBlockDownload)
{
    LOCK(cs_main);
    EXPECT_TRUE(IsInitialBlockDownload()); // no best block

    // An old tip that just changed: still downloading, for 10 seconds.
    NewTip(NOW - 2 * 86400);
    EXPECT_TRUE(IsInitialBlockDownload());
    SetMockTime(NOW + 9);
    EXPECT_TRUE(IsInitialBlockDownload());
    SetMockTime(NOW + 10);
    EXPECT_FALSE(IsInitialBlockDownload());

    // The next old tip starts the 10 seconds again.
    NewTip(NOW - 86400);
    EXPECT_TRUE(IsInitialBlockDownload());
    SetMockTime(NOW + 25);
    EXPECT_FALSE(IsInitialBlockDownload());

    // A tip not older than 24 hours ends the download at once.
    NewTip(NOW + 25 - 86400);
    EXPECT_FALSE(IsInitialBlockDownload());
    NewTip(NOW + 25 - 86401);
    EXPECT_TRUE(IsInitialBlockDownload());
    NewTip(NOW);
    EXPECT_FALSE(IsInitialBlockDownload());

    // Below the checkpoint estimate (0 here): a best block without height.
    nBestHeight = -1;
    EXPECT_TRUE(IsInitialBlockDownload());
}

// The database layer's hook asks without cs_main: with the lock free it gets
// the fresh answer; while another thread holds cs_main it gets the answer
// given last, at once, instead of waiting.
TEST_F(ChainStatusTest, InitialBlockDownloadNoWaitNeverWaits)
{
    {
        LOCK(cs_main);
        NewTip(NOW);
    }
    EXPECT_FALSE(IsInitialBlockDownloadNoWait());

    std::promise<void> held, release;
    std::shared_future<void> releaseFuture = release.get_future().share();
    std::thread holder([&] {
        LOCK(cs_main);
        NewTip(NOW - 2 * 86400); // a fresh query would now say true
        held.set_value();
        releaseFuture.wait();
    });
    held.get_future().wait();
    EXPECT_FALSE(IsInitialBlockDownloadNoWait());
    release.set_value();
    holder.join();

    EXPECT_TRUE(IsInitialBlockDownloadNoWait());
    LOCK(cs_main);
    EXPECT_TRUE(IsInitialBlockDownload());
}

TEST_F(ChainStatusTest, NumBlocksOfPeersIsTheMedianAtLeastTheEstimate)
{
    LOCK(cs_main);
    cPeerBlockCounts = CMedianFilter<int>(5, 0);
    EXPECT_EQ(GetNumBlocksOfPeers(), 0);
    cPeerBlockCounts.input(1000);
    cPeerBlockCounts.input(3000);
    EXPECT_EQ(GetNumBlocksOfPeers(), 1000); // median of 0, 1000, 3000
    cPeerBlockCounts.input(-50);
    EXPECT_EQ(GetNumBlocksOfPeers(), 500);  // mean of the middle two
    cPeerBlockCounts.input(-70);
    cPeerBlockCounts.input(-80);           // window 5: 1000, 3000, -50, -70, -80
    EXPECT_EQ(GetNumBlocksOfPeers(), 0);    // median -50, raised to the estimate
}

TEST_F(ChainStatusTest, Warnings)
{
    LOCK(cs_main);
    struct Case {
        bool fSafeMode;
        const char* pszMisc;
        bool fInvalidChain;
        const char* pszStatusBar;
        const char* pszRPC;
    };
    const std::string strUpgrade = UPGRADE_WARNING;
    const Case cases[] = {
        {false, "", false, "", ""},
        {true, "", false, "", "test"},
        {false, "clock is wrong", false, "clock is wrong", ""},
        {true, "clock is wrong", false, "clock is wrong", "test"},
        {false, "", true, strUpgrade.c_str(), strUpgrade.c_str()},
        {true, "clock is wrong", true, strUpgrade.c_str(), strUpgrade.c_str()},
    };
    NewTip(NOW); // block work 1048577
    for (const Case& c : cases) {
        if (c.fSafeMode)
            mapArgs["-testsafemode"] = "1";
        else
            mapArgs.erase("-testsafemode");
        SetMiscWarning(c.pszMisc);
        bnBestChainWork = 1000;
        bnBestInvalidWork = CBigNum(1000) + CBigNum(6 * 1048577) + (c.fInvalidChain ? 1 : 0);
        EXPECT_EQ(GetWarnings("statusbar"), c.pszStatusBar) << c.fSafeMode << c.pszMisc << c.fInvalidChain;
        EXPECT_EQ(GetWarnings("rpc"), c.pszRPC) << c.fSafeMode << c.pszMisc << c.fInvalidChain;
    }

    // Without a best block the invalid chain is not compared.
    pindexBest = nullptr;
    mapArgs.erase("-testsafemode");
    SetMiscWarning("");
    EXPECT_EQ(GetWarnings("statusbar"), "");
}

TEST_F(ChainStatusTest, WarningsForAnUnknownConsumerAbort)
{
    LOCK(cs_main);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(GetWarnings("gui"), "GetWarnings\\(\\) : invalid parameter");
}

} // namespace
