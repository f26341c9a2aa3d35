// The mining status commands: the network hash-rate estimate on synthetic
// block trees, getgenerate and setgenerate on the options and the miner's
// switch, gethashespersec on the meter's clock, getmininginfo.
#include "rpc_mining_fixture.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/status.h"
#include "mining/blocktemplate.h"
#include "mining/miner.h"
#include "mining/miner_testing.h"
#include "util/threads.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// The difficulty of POW_LIMIT_COMPACT: 65535 / 0x0fffff, one step of 256
// above 29.
constexpr double LIMIT_DIFFICULTY = 65535.0 / 0x0fffff / 256.0;

// A tree of nHeight + 1 entries at the limit bits, linked by pprev, with the
// times fnTime(height); no blocks, no globals.
class SyntheticChain
{
public:
    SyntheticChain(int nHeight, const std::function<int64_t(int)>& fnTime) : m_vIndex(nHeight + 1)
    {
        for (int h = 0; h <= nHeight; h++) {
            CBlockIndex& index = m_vIndex[h];
            index.pprev = h > 0 ? &m_vIndex[h - 1] : nullptr;
            index.nBlockHeight = h;
            index.nTime = static_cast<uint32_t>(fnTime(h));
            index.nBits = POW_LIMIT_COMPACT;
        }
    }
    const CBlockIndex* Tip() const { return &m_vIndex.back(); }

private:
    std::vector<CBlockIndex> m_vIndex;
};

int64_t Rate(double dSecondsPerBlock)
{
    return static_cast<int64_t>(LIMIT_DIFFICULTY * 4294967296.0 / dSecondsPerBlock);
}

std::atomic<int64_t> nFakeMillis{0};
int64_t FakeMillis() { return nFakeMillis.load(); }

const char* const SETGENERATE_HELP = "setgenerate <generate> [genproclimit]\n"
                                     "<generate> is true or false to turn generation on or off.\n"
                                     "Generation is limited to [genproclimit] processors, -1 is unlimited.";

} // namespace

// At height 5000 the window since the retarget height holds 969 blocks: 30 s
// spacing up to 4031, 60 s after it, so only that window gives 60 s.
TEST(NetworkHashPS, WindowsOfTheSyntheticChain)
{
    LOCK(cs_main);
    const SyntheticChain chain5000(5000, [](int h) { return h <= 4031 ? 30 * h : 30 * 4031 + 60 * (h - 4031); });
    EXPECT_EQ(5000 % 2016 + 1, 969);
    const SyntheticChain chain300(300, [](int h) { return 1000 + 45 * h; });
    const SyntheticChain genesis(0, [](int) { return 1000; });
    const SyntheticChain equal(10, [](int h) { return h == 0 || h == 10 ? 5000 : 4000 + h; });
    const SyntheticChain reversed(10, [](int h) { return 9000 - 60 * h; });
    struct Case {
        const char* pszName;
        const SyntheticChain* pchain;
        int nLookup;
        int64_t nExpected;
    };
    const Case cases[] = {
        {"since the retarget (0)", &chain5000, 0, Rate(60)},
        {"since the retarget (-1)", &chain5000, -1, Rate(60)},
        {"120 blocks", &chain5000, 120, Rate(60)},
        {"across the change", &chain5000, 1938, Rate(45)},
        {"capped at the height", &chain300, 1000000, Rate(45)},
        {"genesis only", &genesis, 120, 0},
        {"equal times", &equal, 10, 0},
        {"reversed times", &reversed, 10, 0},
        {"reversed, one block", &reversed, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNetworkHashPS(c.nLookup, c.pchain->Tip()), c.nExpected) << c.pszName;
    EXPECT_EQ(GetNetworkHashPS(120, nullptr), 0);
}

class MiningStatusTest : public RPCMiningTest
{
protected:
    void TearDown() override
    {
        SetHashMeterClockForTest(nullptr);
        ResetHashMeterForTest();
        SetProcessorCountForTest(0);
        GenerateDravels(false, nullptr);
        RPCMiningTest::TearDown();
    }

    // Waits (at most 10 s) until no miner thread runs.
    static bool MinersEnded()
    {
        for (int i = 0; i < 1000 && vnThreadsRunning[TK_MINER] > 0; i++)
            MilliSleep(10);
        return vnThreadsRunning[TK_MINER] == 0;
    }
};

TEST_F(MiningStatusTest, GetNetworkHashPSOnTheFixtureChain)
{
    EXPECT_EQ(Call("getnetworkhashps", "[]").get_int64(), 0);
    ImportMainTo(42);
    // 42 blocks 60 s apart: the default 120 is capped at the height.
    EXPECT_EQ(Call("getnetworkhashps", "[]").get_int64(), Rate(60));
    EXPECT_EQ(Call("getnetworkhashps", "[10]").get_int64(), Rate(60));
    EXPECT_EQ(Call("getnetworkhashps", "[-1]").get_int64(), Rate(60));
    EXPECT_EQ(ErrorOf("getnetworkhashps", R"(["100"])"), ErrorPair(-1, "value is type str, expected int"));
    EXPECT_EQ(ErrorOf("getnetworkhashps", "[1,2]").second,
              "getnetworkhashps [blocks]\n"
              "Returns the estimated network hashes per second based on the last 120 blocks.\n"
              "Pass in [blocks] to override # of blocks, -1 specifies since last difficulty change.");
}

TEST_F(MiningStatusTest, SetgenerateWritesTheOptionsAndSwitchesTheMiner)
{
    EXPECT_FALSE(Call("getgenerate", "[]").get_bool());
    mapArgs["-gen"] = "1";
    EXPECT_TRUE(Call("getgenerate", "[]").get_bool());

    // A limit of 0 writes "0" to both options and leaves mining off.
    EXPECT_TRUE(Call("setgenerate", "[true,0]").is_null());
    EXPECT_EQ(mapArgs["-gen"], "0");
    EXPECT_EQ(mapArgs["-genproclimit"], "0");
    EXPECT_FALSE(fGenerateDravels);
    EXPECT_FALSE(Call("getgenerate", "[]").get_bool());

    // On with one thread (it waits for a peer), then off: the limit stays.
    SetProcessorCountForTest(4);
    Call("setgenerate", "[true,1]");
    EXPECT_EQ(mapArgs["-gen"], "1");
    EXPECT_EQ(mapArgs["-genproclimit"], "1");
    EXPECT_TRUE(fGenerateDravels);
    EXPECT_EQ(nLimitProcessors, 1);
    EXPECT_TRUE(Call("getgenerate", "[]").get_bool());
    Call("setgenerate", "[false]");
    EXPECT_EQ(mapArgs["-gen"], "0");
    EXPECT_EQ(mapArgs["-genproclimit"], "1");
    EXPECT_FALSE(fGenerateDravels);
    EXPECT_TRUE(MinersEnded());

    const std::pair<const char*, std::string> errors[] = {
        {"[]", SETGENERATE_HELP},
        {"[true,1,2]", SETGENERATE_HELP},
        {"[1]", "value is type int, expected bool"},
        {R"(["true"])", "value is type str, expected bool"},
        {R"([true,"2"])", "value is type str, expected int"},
    };
    for (const auto& [pszParams, strMessage] : errors)
        EXPECT_EQ(ErrorOf("setgenerate", pszParams), ErrorPair(-1, strMessage)) << pszParams;
    EXPECT_EQ(ErrorOf("getgenerate", "[1]"), ErrorPair(-1, "getgenerate\nReturns true or false."));
}

// The rate of the last closed meter window while it is at most 8 s old, on
// the meter's own clock; 0 without a window.
TEST_F(MiningStatusTest, GethashespersecReadsTheMeterWindow)
{
    SetHashMeterClockForTest(&FakeMillis);
    nFakeMillis = 1700000000000;
    EXPECT_EQ(Call("gethashespersec", "[]").get_int64(), 0);
    UpdateHashMeter(0);           // opens a window
    nFakeMillis += 4001;
    UpdateHashMeter(40010);       // closes it: 10000 hashes a second
    EXPECT_EQ(Call("gethashespersec", "[]").get_int64(), 10000);
    nFakeMillis += 8000;
    EXPECT_EQ(Call("gethashespersec", "[]").get_int64(), 10000);
    nFakeMillis += 1;
    EXPECT_EQ(Call("gethashespersec", "[]").get_int64(), 0);
    EXPECT_EQ(ErrorOf("gethashespersec", "[0]").second,
              "gethashespersec\nReturns a recent hashes per second performance measurement while generating.");
}

TEST_F(MiningStatusTest, GetmininginfoGathersTheFigures)
{
    ImportMainTo(42);
    Pool(SpendTo(m_main[42].vtx[1], 0, 142, 700));
    {
        // A block built on the pool sets the last block's figures.
        CReserveKey reservekey(pwalletMain);
        ASSERT_NE(CreateNewBlock(reservekey), nullptr);
    }
    const json::Value info = Call("getmininginfo", "[]");
    EXPECT_EQ(Keys(info), "blocks,currentblocksize,currentblocktx,difficulty,errors,generate,genproclimit,"
                          "hashespersec,networkhashps,pooledtx,testnet");
    const json::Object& obj = info.get_obj();
    EXPECT_EQ(json::find_value(obj, "blocks").get_int64(), 42);
    EXPECT_EQ(json::find_value(obj, "currentblocksize").get_int64(), static_cast<int64_t>(nLastBlockSize.load()));
    EXPECT_GT(nLastBlockSize.load(), 1000u);
    EXPECT_EQ(json::find_value(obj, "currentblocktx").get_int64(), 1);
    EXPECT_DOUBLE_EQ(json::find_value(obj, "difficulty").get_real(), LIMIT_DIFFICULTY);
    EXPECT_EQ(json::find_value(obj, "errors").get_str(), "");
    EXPECT_FALSE(json::find_value(obj, "generate").get_bool());
    EXPECT_EQ(json::find_value(obj, "genproclimit").get_int64(), -1);
    EXPECT_EQ(json::find_value(obj, "hashespersec").get_int64(), 0);
    EXPECT_EQ(json::find_value(obj, "networkhashps").get_int64(), Rate(60));
    EXPECT_EQ(json::find_value(obj, "pooledtx").get_int64(), 1);
    EXPECT_TRUE(json::find_value(obj, "testnet").get_bool());

    mapArgs["-gen"] = "1";
    mapArgs["-genproclimit"] = "4294967298"; // taken as signed 32-bit: 2
    const json::Value changed = Call("getmininginfo", "[]");
    EXPECT_TRUE(json::find_value(changed.get_obj(), "generate").get_bool());
    EXPECT_EQ(json::find_value(changed.get_obj(), "genproclimit").get_int64(), 2);
    EXPECT_EQ(ErrorOf("getmininginfo", "[\"x\"]"),
              ErrorPair(-1, "getmininginfo\nReturns an object containing mining-related information."));
}

// Without a best block: difficulty 1.0 and no hash rate.
TEST_F(MiningStatusTest, GetmininginfoWithoutAChain)
{
    const json::Value info = Call("getmininginfo", "[]");
    EXPECT_EQ(json::find_value(info.get_obj(), "blocks").get_int64(), -1);
    EXPECT_EQ(json::find_value(info.get_obj(), "difficulty").get_real(), 1.0);
    EXPECT_EQ(json::find_value(info.get_obj(), "networkhashps").get_int64(), 0);
}
