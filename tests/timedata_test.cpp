// Network time adjustment: the median rule, one sample per peer address, the
// 35-minute bound, the once-only clock warning, the sample window, the log
// lines and peer times at the ends of the 64-bit range.
#include "netbase/timedata.h"

#include "debug_log_fixture.h"
#include "hub/ui_interface.h"
#include "netbase/netbase.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"

#include <arpa/inet.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

const int64_t NOW = 1700000000;
const char* const CLOCK_WARNING =
    "Warning: Please check that your computer's date and time are correct.  "
    "If your clock is wrong Lumora will not work properly.";

struct MessageBox {
    std::string strMessage;
    std::string strCaption;
    int nStyle;
};

// Fresh time-offset state, a mock clock, a temporary debug log and a fake
// message-box handler that records every box.
class TimeDataTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        ResetTimeDataForTest();
        SetMiscWarning("");
        fDebug = false;
        SetMockTime(NOW);
        uiInterface.ThreadSafeMessageBox.disconnect_all_slots();
        uiInterface.ThreadSafeMessageBox.connect(
            [this](const std::string& strMessage, const std::string& strCaption, int nStyle) {
                vBoxes.push_back({strMessage, strCaption, nStyle});
            });
    }

    void TearDown() override
    {
        uiInterface.ThreadSafeMessageBox.disconnect_all_slots();
        ResetTimeDataForTest();
        SetMiscWarning("");
        fDebug = false;
        DebugLogTest::TearDown();
    }

    // Peer number i (from 1) has its own IPv4 address.
    static CNetAddr Peer(uint32_t i)
    {
        struct in_addr ipv4;
        ipv4.s_addr = htonl(0x01000000u + i);
        return CNetAddr(ipv4);
    }

    // Each offset from the next new peer, in order.
    void AddPeers(const std::vector<int64_t>& vOffsets)
    {
        for (int64_t nOffset : vOffsets)
            AddTimeData(Peer(++nPeers), NOW + nOffset);
    }

    std::string Log()
    {
        CloseDebugLog();
        return ReadFile(LogPath());
    }

    uint32_t nPeers = 0;
    std::vector<MessageBox> vBoxes;
};

TEST_F(TimeDataTest, MedianAppliedAtOddSampleCountsFromFive)
{
    AddPeers({10, 20, 30}); // 4 samples with the initial 0
    EXPECT_EQ(vTimeOffsets.size(), 4);
    EXPECT_EQ(GetTimeOffset(), 0);
    EXPECT_EQ(GetAdjustedTime(), NOW);

    AddPeers({40}); // 0 10 20 30 40
    EXPECT_EQ(GetTimeOffset(), 20);
    EXPECT_EQ(GetAdjustedTime(), NOW + 20);

    AddPeers({50}); // 6 samples: not recomputed
    EXPECT_EQ(GetTimeOffset(), 20);
    AddPeers({60}); // 0 10 20 30 40 50 60
    EXPECT_EQ(GetTimeOffset(), 30);

    SetMockTime(NOW + 5);
    EXPECT_EQ(GetAdjustedTime(), NOW + 35);

    // A far-off median drops an applied offset back to 0:
    // 0 10 20 30 40 50 60 and eight at 5000 (15 samples, median 5000).
    AddPeers(std::vector<int64_t>(7, 5000));
    EXPECT_EQ(GetTimeOffset(), 60); // set at 13 samples
    AddPeers({5000});
    EXPECT_EQ(GetTimeOffset(), 0);
    EXPECT_EQ(GetAdjustedTime(), NOW + 5);
}

TEST_F(TimeDataTest, OneSamplePerAddressWhateverThePort)
{
    const CNetAddr ip = Peer(100);
    for (uint16_t nPort : {17020, 17021, 1, 17020})
        AddTimeData(CService(ip, nPort), NOW + 1000 + nPort);
    EXPECT_EQ(vTimeOffsets.size(), 2);
    EXPECT_EQ(vTimeOffsets.sorted(), (std::vector<int64_t>{0, 1000 + 17020}));

    // Three more peers make 5 samples; a repeat of any known address adds none.
    AddPeers({1000, 1000, 1000});
    AddTimeData(Peer(2), NOW - 5000);
    AddTimeData(ip, NOW - 5000);
    EXPECT_EQ(vTimeOffsets.size(), 5);
    EXPECT_EQ(GetTimeOffset(), 1000);
}

TEST_F(TimeDataTest, BoundAndWarningRules)
{
    const struct {
        std::vector<int64_t> vOffsets; // from four peers (five samples with the initial 0)
        int64_t nExpectedOffset;
        bool fWarning;
    } cases[] = {
        {{1000, 1000, 1000, 1000}, 1000, false},
        {{-1000, -1000, -1000, -1000}, -1000, false},
        {{2099, 2099, 2099, 2099}, 2099, false},
        {{-2099, -2099, -2099, -2099}, -2099, false},
        {{2100, 2100, 2100, 2100}, 0, true},
        {{-2100, -2100, -2100, -2100}, 0, true},
        {{3000, 3000, 3000, 3000}, 0, true},
        // A peer within 5 minutes of our clock (not exactly on it) shows our
        // clock is right: offset refused without a warning.
        {{3000, 3000, 3000, 100}, 0, false},
        {{3000, 3000, 3000, -299}, 0, false},
        {{3000, 3000, 3000, 299}, 0, false},
        {{3000, 3000, 3000, 300}, 0, true},
        {{3000, 3000, 3000, -300}, 0, true},
        {{3000, 3000, 3000, 0}, 0, true},
        // The median is what counts: 0 0 0 0 3000.
        {{0, 0, 0, 3000}, 0, false},
        {{-3000, -3000, 3000, 3000}, 0, false},
    };
    for (const auto& c : cases) {
        ResetTimeDataForTest();
        vBoxes.clear();
        SetMiscWarning("");
        AddPeers(c.vOffsets);
        EXPECT_EQ(GetTimeOffset(), c.nExpectedOffset) << ::testing::PrintToString(c.vOffsets);
        EXPECT_EQ(vBoxes.size(), c.fWarning ? 1u : 0u) << ::testing::PrintToString(c.vOffsets);
        EXPECT_EQ(GetMiscWarning(), c.fWarning ? CLOCK_WARNING : "") << ::testing::PrintToString(c.vOffsets);
    }
}

TEST_F(TimeDataTest, ClockWarningGivenOnceWithItsText)
{
    AddPeers({3000, 3000, 3000, 3000});
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].strMessage, std::string(CLOCK_WARNING) + " ");
    EXPECT_EQ(vBoxes[0].strCaption, "Lumora");
    EXPECT_EQ(vBoxes[0].nStyle, CClientUIInterface::BOX_OK | CClientUIInterface::BOX_ICON_WARNING);
    EXPECT_EQ(vBoxes[0].nStyle, 0x104);
    EXPECT_EQ(GetMiscWarning(), CLOCK_WARNING);

    // Later far-off medians refuse the offset but warn no more.
    SetMiscWarning("");
    AddPeers({-4000, 4000, 5000, 5000, 5000, 5000});
    EXPECT_EQ(vTimeOffsets.size(), 11);
    EXPECT_EQ(GetTimeOffset(), 0);
    EXPECT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(GetMiscWarning(), "");

    EXPECT_THAT(Log(), HasSubstr(std::string("*** ") + CLOCK_WARNING + "\n"));
}

TEST_F(TimeDataTest, WarningHeldBackByCloseSampleComesLater)
{
    AddPeers({3000, 3000, 3000, 100});
    EXPECT_TRUE(vBoxes.empty());
    // The close sample stays among the samples, so more far-off peers still
    // do not warn while it is there.
    AddPeers({3000, 3000});
    EXPECT_TRUE(vBoxes.empty());
    // A translation is used for the text when the front end gives one.
    uiInterface.Translate.connect([](const char*) { return std::string("Uhr falsch"); });
    ResetTimeDataForTest();
    AddPeers({3000, 3000, 3000, 3000});
    uiInterface.Translate.disconnect_all_slots();
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].strMessage, "Uhr falsch ");
    EXPECT_EQ(GetMiscWarning(), "Uhr falsch");
}

TEST_F(TimeDataTest, WindowHoldsTheLatest200Samples)
{
    std::vector<int64_t> vOffsets(198, 1000);
    AddPeers(vOffsets); // 199 samples, the initial 0 among them
    EXPECT_EQ(vTimeOffsets.size(), 199);
    EXPECT_EQ(vTimeOffsets.sorted().front(), 0);
    EXPECT_EQ(GetTimeOffset(), 1000);

    AddPeers({1000}); // 200 samples
    EXPECT_EQ(vTimeOffsets.size(), 200);
    EXPECT_EQ(vTimeOffsets.sorted().front(), 0);
    AddPeers({-1000}); // the initial 0 drops out
    EXPECT_EQ(vTimeOffsets.size(), 200);
    EXPECT_EQ(vTimeOffsets.sorted().front(), -1000);
    EXPECT_EQ(vTimeOffsets.sorted()[1], 1000);

    // With a full window the count stays even, so the offset stands as it
    // was set by the 199th sample.
    AddPeers(std::vector<int64_t>(150, -1000));
    EXPECT_EQ(vTimeOffsets.size(), 200);
    EXPECT_EQ(GetTimeOffset(), 1000);
}

TEST_F(TimeDataTest, LogLines)
{
    AddPeers({1000, 1000, 1000});
    fDebug = true;
    AddPeers({-59});
    const std::string strLog = Log();
    EXPECT_THAT(strLog, HasSubstr("Added time data, samples 2, offset +1000 (+16 minutes)\n"));
    EXPECT_THAT(strLog, HasSubstr("Added time data, samples 5, offset -59 (+0 minutes)\n"));
    EXPECT_THAT(strLog, HasSubstr("-59  +0  +1000  +1000  +1000  |  nTimeOffset = +1000  (+16 minutes)\n"));
    // Fewer than 5 samples: no offset line.
    EXPECT_EQ(strLog.find("nTimeOffset"), strLog.rfind("nTimeOffset"));
}

TEST_F(TimeDataTest, PeerTimesAtTheEndsOfTheRange)
{
    // Differences beyond the 64-bit range saturate instead of overflowing, and
    // a median of the most negative value is far off, not undefined.
    const int64_t nMin = std::numeric_limits<int64_t>::min();
    const int64_t nMax = std::numeric_limits<int64_t>::max();
    AddTimeData(Peer(1), nMin);
    AddTimeData(Peer(2), nMin + NOW);
    AddTimeData(Peer(3), nMax);
    AddTimeData(Peer(4), nMin);
    EXPECT_EQ(vTimeOffsets.sorted(), (std::vector<int64_t>{nMin, nMin, nMin, 0, nMax - NOW}));
    EXPECT_EQ(GetTimeOffset(), 0);
    EXPECT_EQ(vBoxes.size(), 1u);

    SetMockTime(-NOW);
    AddTimeData(Peer(5), nMax);
    EXPECT_EQ(vTimeOffsets.sorted().back(), nMax);
    EXPECT_THAT(Log(), HasSubstr("samples 6, offset +9223372036854775807 (+153722867280912930 minutes)\n"));
}

} // namespace
