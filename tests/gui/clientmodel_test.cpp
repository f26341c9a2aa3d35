// The client model: signals only on change, the heights kept while cs_main
// is busy, the miner's rate against the meter's clock (0 past 8000 ms),
// silence in pool mode, switching the built-in miner only when the solo
// state changes, -gen at start, the connection count from the peer list or
// the last notification, and handlers that outlive the model safely.
#include "gui_test_util.h"

#include "debug_log_fixture.h"

#include "chain/chainstate.h"
#include "gui/clientmodel.h"
#include "hub/ui_interface.h"
#include "mining/miner.h"
#include "mining/miner_testing.h"
#include "net/peer.h"
#include "util/args.h"
#include "util/time.h"
#include "util/version.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

std::atomic<int64_t> nNowMillis{0};
int64_t FakeClock()
{
    return nNowMillis;
}

class ClientModelTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        LOCK(cs_main);
        nSavedHeight = nBestHeight;
        savedPeerCounts = cPeerBlockCounts;
        nBestHeight = 0;
        nNowMillis = 1700000000000;
        SetHashMeterClockForTest(FakeClock);
        ResetHashMeterForTest();
        fGenerateDravels = false;
    }
    void TearDown() override
    {
        {
            LOCK(cs_main);
            nBestHeight = nSavedHeight;
            cPeerBlockCounts = savedPeerCounts;
        }
        SetHashMeterClockForTest(nullptr);
        ResetHashMeterForTest();
        fGenerateDravels = false;
        DebugLogTest::TearDown();
    }

    static void SetHeight(int nHeight)
    {
        LOCK(cs_main);
        nBestHeight = nHeight;
    }

    static void SetMeter(double dRate, int64_t nAgeMs)
    {
        dHashesPerSec = dRate;
        nHPSTimerStart = nNowMillis - nAgeMs;
    }

private:
    int nSavedHeight = 0;
    CMedianFilter<int> savedPeerCounts{5, 0};
};

TEST_F(ClientModelTest, HeightsAreSignalledOnChangeAndKeptWhileTheChainIsBusy)
{
    ClientModel model(nullptr);
    QSignalSpy spy(&model, &ClientModel::numBlocksChanged);
    model.updateTimer();
    EXPECT_EQ(spy.count(), 0); // both still 0

    SetHeight(7);
    model.updateTimer();
    model.updateTimer();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 7);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 0);

    {
        LOCK(cs_main);
        for (int i = 0; i < 5; i++)
            cPeerBlockCounts.input(900);
    }
    model.updateTimer();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toInt(), 7);
    EXPECT_EQ(spy.at(1).at(1).toInt(), 900);

    // A node thread holds cs_main: the poll returns at once with what it
    // had, and sees the change once the lock is free.
    SetHeight(8);
    {
        NodeLockHolder holder(cs_main);
        model.updateTimer();
        EXPECT_EQ(model.getNumBlocks(), 7);
        EXPECT_EQ(model.getNumBlocksOfPeers(), 900);
        EXPECT_EQ(spy.count(), 2);
    }
    model.updateTimer();
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(2).at(0).toInt(), 8);
    EXPECT_EQ(model.getNumBlocksAtStartup(), 8);
    SetHeight(9);
    EXPECT_EQ(model.getNumBlocksAtStartup(), 8);
}

TEST_F(ClientModelTest, TheRateCountsForEightSecondsOfItsWindow)
{
    ClientModel model(nullptr);
    const struct {
        double dRate;
        int64_t nAgeMs;
        int nExpected;
    } cases[] = {
        {0, 0, 0},        {1234.9, 0, 1234}, {1234.9, 8000, 1234},
        {1234.9, 8001, 0}, {55.5, 100, 55},   {55.5, 1700000000000, 0}, // a meter that never opened a window
    };
    for (const auto& c : cases) {
        SetMeter(c.dRate, c.nAgeMs);
        EXPECT_EQ(model.getHashrate(), c.nExpected) << c.dRate << " " << c.nAgeMs;
    }
}

TEST_F(ClientModelTest, RateChangesAreSignalledInSoloModeOnly)
{
    ClientModel model(nullptr);
    QSignalSpy spy(&model, &ClientModel::miningChanged);
    model.updateTimer();
    EXPECT_EQ(spy.count(), 0); // no miner: rate 0 as before

    SetMeter(500, 10);
    model.updateTimer();
    model.updateTimer();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), false); // the state last set
    EXPECT_EQ(spy.at(0).at(1).toInt(), 500);

    model.setMining(ClientModel::MiningPool, true, 4, 321);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(1).at(0).toBool(), true);
    EXPECT_EQ(spy.at(1).at(1).toInt(), 321);
    SetMeter(900, 10);
    model.updateTimer();
    SetMeter(0, 0);
    model.updateTimer();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(model.getMiningType(), ClientModel::MiningPool);
    EXPECT_TRUE(model.getMiningStarted());
    EXPECT_EQ(model.getMiningThreads(), 1); // setMining does not store it
}

// GenerateDravels runs only when the solo state changes. -genproclimit=0
// keeps it from starting threads; a start logs "Starting 0 DravelMiner
// threads", a stop clears fGenerateDravels.
TEST_F(ClientModelTest, TheBuiltInMinerIsSwitchedOnlyWhenTheSoloStateChanges)
{
    mapArgs["-genproclimit"] = "0";
    auto starts = [this] {
        const std::string strLog = ReadFile(LogPath());
        size_t n = 0;
        for (size_t nPos = strLog.find("Starting 0 DravelMiner threads"); nPos != std::string::npos;
             nPos = strLog.find("Starting 0 DravelMiner threads", nPos + 1))
            n++;
        return n;
    };
    ClientModel model(nullptr);
    EXPECT_FALSE(model.getMiningStarted());
    QSignalSpy spy(&model, &ClientModel::miningChanged);

    model.setMining(ClientModel::MiningSolo, true, 2, 0);
    EXPECT_EQ(starts(), 1u);
    model.setMining(ClientModel::MiningSolo, true, 2, 0); // same state
    EXPECT_EQ(starts(), 1u);
    model.setMining(ClientModel::MiningPool, false, 2, 0); // pool: the miner is left alone
    EXPECT_EQ(starts(), 1u);
    model.setMining(ClientModel::MiningSolo, true, 2, 0);
    EXPECT_EQ(starts(), 2u);
    EXPECT_EQ(spy.count(), 4); // every call signals

    fGenerateDravels = true;
    model.setMining(ClientModel::MiningSolo, false, 1, 0);
    EXPECT_FALSE(fGenerateDravels);
    fGenerateDravels = true;
    model.setMining(ClientModel::MiningSolo, false, 1, 0); // same state
    EXPECT_TRUE(fGenerateDravels);
}

TEST_F(ClientModelTest, AMinerStartedWithGenIsSeenAsMining)
{
    fGenerateDravels = true;
    ClientModel model(nullptr);
    EXPECT_TRUE(model.getMiningStarted());
    QSignalSpy spy(&model, &ClientModel::miningChanged);
    SetMeter(42, 0);
    model.updateTimer();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toBool());
    EXPECT_EQ(spy.at(0).at(1).toInt(), 42);
}

TEST_F(ClientModelTest, ConnectionsComeFromThePeerListOrTheLastNotification)
{
    ClientModel model(nullptr);
    QSignalSpy spy(&model, &ClientModel::numConnectionsChanged);
    std::async(std::launch::async, [] { uiInterface.NotifyNumConnectionsChanged(3); }).get();
    EXPECT_EQ(spy.count(), 0); // posted, not yet delivered
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    EXPECT_EQ(model.getNumConnections(), 0); // the list is empty
    {
        NodeLockHolder holder(cs_vNodes);
        model.updateNumConnections(5);
        EXPECT_EQ(model.getNumConnections(), 5);
    }
}

TEST_F(ClientModelTest, ANotificationInFlightNeverReachesADestroyedModel)
{
    std::atomic<bool> fStop{false};
    std::thread notifier([&] {
        while (!fStop)
            uiInterface.NotifyNumConnectionsChanged(1);
    });
    for (int i = 0; i < 50; i++) {
        auto model = std::make_unique<ClientModel>(nullptr);
        QCoreApplication::processEvents();
        model.reset();
    }
    fStop = true;
    notifier.join();
    QCoreApplication::processEvents();
}

TEST_F(ClientModelTest, VersionTextsAndTheStartupTime)
{
    ClientModel model(nullptr);
    EXPECT_EQ(model.clientName(), QStringLiteral("Lumora"));
    EXPECT_EQ(model.formatFullVersion().toStdString(), FormatFullVersion());
    EXPECT_FALSE(model.formatBuildDate().isEmpty());
    EXPECT_EQ(model.formatClientStartupTime(),
              QDateTime::fromSecsSinceEpoch(static_cast<uint32_t>(nClientStartupTime)).toString(Qt::TextDate));
    EXPECT_LE(nClientStartupTime, GetTime());
    EXPECT_EQ(model.GetDifficulty(), 1.0); // no best block
}

} // namespace
