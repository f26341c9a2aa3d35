// The built-in miner threads on the fixture chain with one peer: the thread
// limit (raised, lowered, switched off and on at once), finds at a lowered
// search target (each refused by CheckWork, none handed in twice), prompt
// ends at shutdown and while idle for want of a peer, the hash meter with an
// injected clock, and the miner threads' own scheduling priority.
#include "file_text.h"
#include "wait.h"
#include "wallet_chain_fixture.h"

#include "mining/blocktemplate.h"
#include "mining/miner.h"
#include "mining/miner_testing.h"
#include "mining/work.h"
#include "net/peer.h"
#include "util/args.h"
#include "util/threads.h"
#include "util/time.h"
#include "validation/chain.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// A clock for the meter that stands still (tests that run threads) or is
// moved by the test.
std::atomic<int64_t> nMeterClock{0};
int64_t MeterClock() { return nMeterClock.load(); }

// What the find observer saw, from every miner thread.
struct Finds {
    struct Find {
        std::array<unsigned char, BLOCK_HEADER_SIZE> header;
        uint256 hashProof;
        bool fAccepted;
        std::thread::id thread;
        int nNice;
    };
    std::mutex cs;
    std::vector<Find> vFinds;

    size_t Size()
    {
        std::lock_guard<std::mutex> lock(cs);
        return vFinds.size();
    }
    std::vector<Find> Copy()
    {
        std::lock_guard<std::mutex> lock(cs);
        return vFinds;
    }
};

// The ids of this process's threads named pszName.
std::vector<pid_t> TasksNamed(const char* pszName)
{
    std::vector<pid_t> vTids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(entry.path() / "comm");
        std::string strName;
        std::getline(comm, strName);
        if (strName == pszName)
            vTids.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    }
    return vTids;
}

int NiceOf(pid_t tid)
{
    errno = 0;
    const int nNice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    return errno == 0 ? nNice : -100;
}

// Whether a thread of this process may lower its nice value again (root or
// CAP_SYS_NICE or a high enough RLIMIT_NICE), tried on a thread of its own.
bool CanRaisePriority()
{
    bool fCan = false;
    std::thread([&fCan] {
        const int nBefore = getpriority(PRIO_PROCESS, 0);
        if (setpriority(PRIO_PROCESS, 0, 19) == 0)
            fCan = setpriority(PRIO_PROCESS, 0, nBefore) == 0;
    }).join();
    return fCan;
}

} // namespace

class MinerTest : public WalletChainTest
{
protected:
    void SetUp() override
    {
        WalletChainTest::SetUp();
        ImportMainTo(42);
        SetMockTime(m_main[42].nTime + 60);
        ResetHashMeterForTest();
        nMeterClock = 1000000;
        SetHashMeterClockForTest(MeterClock);
        SetProcessorCountForTest(4);
        // Miners at nice 19 crawl on a busy machine; only the priority test
        // lets them lower it.
        SetMinerLowersPriorityForTest(false);
        AddPeer();
        SetMinerFindObserverForTest([this](const CBlock& block, bool fAccepted) {
            errno = 0;
            const int nNice = getpriority(PRIO_PROCESS, 0);
            std::lock_guard<std::mutex> lock(m_finds.cs);
            m_finds.vFinds.push_back(
                {block.GetHeaderBytes(), block.GetProofOfWorkHash(), fAccepted, std::this_thread::get_id(), nNice});
        });
        NewLog();
    }

    void TearDown() override
    {
        GenerateDravels(false, &Wallet());
        EXPECT_TRUE(WaitUntil([] { return vnThreadsRunning[TK_MINER] == 0; }, 60000)) << "miner threads still running";
        fShutdown = false;
        SetMinerFindObserverForTest(nullptr);
        SetMinerTargetForTest(nullptr);
        SetHashMeterClockForTest(nullptr);
        SetProcessorCountForTest(0);
        SetMinerLowersPriorityForTest(true);
        ResetHashMeterForTest();
        RemovePeer();
        WalletChainTest::TearDown();
    }

    void AddPeer()
    {
        int sv[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
        m_hPeerEnd = sv[1];
        LOCK(cs_vNodes);
        vNodes.push_back(new CNode(sv[0], CAddress(CService("203.0.113.9", 17020)), "", true));
    }

    void RemovePeer()
    {
        {
            LOCK(cs_vNodes);
            for (CNode* pnode : vNodes)
                delete pnode;
            vNodes.clear();
        }
        if (m_hPeerEnd >= 0)
            close(m_hPeerEnd);
        m_hPeerEnd = -1;
    }

    static int Running() { return vnThreadsRunning[TK_MINER]; }

    // Sets -genproclimit (as the mining switch command does, while miners
    // run) and switches mining on.
    void Generate(bool fGenerate, int nLimit)
    {
        ForceSetArg("-genproclimit", std::to_string(nLimit));
        GenerateDravels(fGenerate, &Wallet());
    }

    // Waits until exactly nThreads miners run and then until each of them
    // has handed in finds again (every hand-in follows the exit tests), and
    // checks the count still holds: no further thread ended meanwhile.
    void ExpectSteadyAt(int nThreads)
    {
        ASSERT_TRUE(WaitUntil([&] { return Running() == nThreads; }, 60000)) << Running() << " running";
        const size_t nFrom = m_finds.Size();
        ASSERT_TRUE(WaitUntil([&] {
            const std::vector<Finds::Find> v = m_finds.Copy();
            std::set<std::thread::id> setThreads;
            for (size_t i = nFrom; i < v.size(); i++)
                setThreads.insert(v[i].thread);
            return static_cast<int>(setThreads.size()) >= nThreads && v.size() >= nFrom + 4 * nThreads;
        }, 60000)) << "finds did not come from " << nThreads << " threads";
        EXPECT_EQ(Running(), nThreads);
    }

    // A search target that about one nonce in 2^nBits meets.
    static uint256 EasyTarget(int nBits) { return ~uint256() >> nBits; }

    Finds m_finds;
    int m_hPeerEnd = -1;
};

TEST_F(MinerTest, TwoThreadsOnTheLimitRunAndEndAtShutdown)
{
    Generate(true, 2);
    // Counted as running before the switch returns (so a StopNode that
    // follows at once waits for them).
    EXPECT_EQ(Running(), 2);
    EXPECT_TRUE(fGenerateDravels);
    EXPECT_EQ(nLimitProcessors, 2);
    EXPECT_TRUE(fLimitProcessors);
    std::string strLog;
    ASSERT_TRUE(WaitUntil([&] {
        strLog += NewLog();
        return Count(strLog, "Running DravelMiner with 1 transactions in block\n") >= 2;
    }, 60000)) << strLog;
    EXPECT_TRUE(Contains(strLog, "4 processors\nStarting 2 DravelMiner threads\n")) << strLog;
    EXPECT_EQ(Count(strLog, "DravelMiner started\n"), 2u) << strLog;
    EXPECT_EQ(Running(), 2);

    // At the real target nothing is found; shutdown ends both after their
    // current batch.
    fShutdown = true;
    EXPECT_TRUE(WaitUntil([] { return Running() == 0; }, 60000));
    strLog += NewLog();
    EXPECT_TRUE(Contains(strLog, "ThreadDravelMiner exiting, 1 threads remaining\n")) << strLog;
    EXPECT_TRUE(Contains(strLog, "ThreadDravelMiner exiting, 0 threads remaining\n")) << strLog;
    EXPECT_EQ(m_finds.Size(), 0u);
}

TEST_F(MinerTest, TheLimitRaisedLoweredOffAndOnAgain)
{
    // Every hash meets the lowered search target: each batch ends in a find
    // (and the exit tests), so threads react at once.
    const uint256 hashEasy = EasyTarget(0);
    SetMinerTargetForTest(&hashEasy);

    struct Step {
        const char* pszName;
        bool fGenerate;
        int nLimit;
        int nStartLogged; // the "Starting %d" figure
        int nRunning;     // threads once settled
    } steps[] = {
        {"limit 2", true, 2, 2, 2},
        {"again at the limit", true, 2, 0, 2},
        {"raised to 4", true, 4, 2, 4},
        {"lowered from 4 to 2", true, 2, -2, 2},
        {"no limit: the 4 processors", true, -1, 2, 4},
        {"lowered to 1", true, 1, -3, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.pszName);
        NewLog();
        Generate(step.fGenerate, step.nLimit);
        EXPECT_TRUE(Contains(NewLog(), "Starting " + std::to_string(step.nStartLogged) + " DravelMiner threads\n"));
        ExpectSteadyAt(step.nRunning);
    }

    // Off and at once on again: the thread that saw "off" either ended
    // before the switch counted it (and was replaced) or goes on.
    for (int i = 0; i < 5; i++) {
        SCOPED_TRACE(i);
        Generate(false, 2);
        Generate(true, 2);
        ExpectSteadyAt(2);
    }

    // The hash rate stays while a miner is left, and the last one zeroes it.
    dHashesPerSec = 1234.0;
    Generate(true, 1);
    ExpectSteadyAt(1);
    EXPECT_EQ(dHashesPerSec, 1234.0);
    NewLog();
    Generate(false, 1);
    EXPECT_FALSE(fGenerateDravels);
    ASSERT_TRUE(WaitUntil([] { return Running() == 0; }, 60000));
    EXPECT_EQ(dHashesPerSec, 0.0);
    EXPECT_EQ(nHPSTimerStart, 0);
    EXPECT_TRUE(Contains(NewLog(), "ThreadDravelMiner exiting, 0 threads remaining\n"));

    // Limit 0 switches mining off and starts nothing.
    Generate(true, 0);
    EXPECT_FALSE(fGenerateDravels);
    EXPECT_EQ(nLimitProcessors, 0);
    EXPECT_TRUE(Contains(NewLog(), "Starting 0 DravelMiner threads\n"));
    MilliSleep(50);
    EXPECT_EQ(Running(), 0);
}

TEST_F(MinerTest, FindsAreRefusedAndNoHeaderIsHandedInTwice)
{
    // About one nonce in 16 meets the lowered search target; the block's
    // own target (about one in 2^20) is what CheckWork judges by.
    const uint256 hashEasy = EasyTarget(4);
    SetMinerTargetForTest(&hashEasy);
    Generate(true, 2);
    ASSERT_TRUE(WaitUntil([&] { return m_finds.Size() >= 20; }, 60000));
    Generate(false, 2);
    ASSERT_TRUE(WaitUntil([] { return Running() == 0; }, 60000));

    const std::vector<Finds::Find> vFinds = m_finds.Copy();
    std::set<std::string> setHeaders;
    std::set<std::thread::id> setThreads;
    for (const Finds::Find& find : vFinds) {
        EXPECT_FALSE(find.fAccepted);
        EXPECT_LE(find.hashProof, hashEasy);
        EXPECT_TRUE(setHeaders.insert(std::string(find.header.begin(), find.header.end())).second)
            << "a header handed in twice";
        setThreads.insert(find.thread);
    }
    EXPECT_EQ(setThreads.size(), 2u);

    const std::string strLog = NewLog();
    // Each refused find was rebuilt on: a new block per find, and no key
    // was kept for a refused one.
    EXPECT_GE(Count(strLog, "Running DravelMiner with 1 transactions in block\n"), vFinds.size());
    EXPECT_FALSE(Contains(strLog, "keypool keep")) << strLog;
    EXPECT_FALSE(Contains(strLog, "proof-of-work found")) << strLog;
    LOCK(cs_main);
    EXPECT_EQ(nBestHeight, 42);
}

TEST_F(MinerTest, AThreadIdleForWantOfAPeerEndsAtOnce)
{
    RemovePeer();
    struct Case {
        const char* pszName;
        std::function<void()> fnEnd;
    } cases[] = {
        {"shutdown", [] { fShutdown = true; }},
        {"switched off", [this] { Generate(false, 1); }},
        {"limit 0", [this] { Generate(true, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        fShutdown = false;
        NewLog();
        Generate(true, 1);
        ASSERT_TRUE(WaitUntil([&] { return Running() == 1; }, 60000));
        // Idle: started, and no block built.
        MilliSleep(150);
        std::string strLog = NewLog();
        EXPECT_TRUE(Contains(strLog, "DravelMiner started\n")) << strLog;
        EXPECT_FALSE(Contains(strLog, "Running DravelMiner")) << strLog;

        const auto start = std::chrono::steady_clock::now();
        c.fnEnd();
        ASSERT_TRUE(WaitUntil([] { return Running() == 0; }, 5000));
        // Well within the one-second idle wait: its end is tested every
        // step of it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
        EXPECT_TRUE(Contains(NewLog(), "ThreadDravelMiner exiting, 0 threads remaining\n"));
    }
}

TEST_F(MinerTest, MinerThreadsRunAtNice19AndHandInAtTheirOwnRaise)
{
    errno = 0;
    const int nTestNice = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    const int nMainNice = NiceOf(getpid());
    const bool fCanRaise = CanRaisePriority();
    SetMinerLowersPriorityForTest(true);

    const uint256 hashEasy = EasyTarget(3);
    SetMinerTargetForTest(&hashEasy);
    Generate(true, 1);
    ASSERT_TRUE(WaitUntil([&] { return m_finds.Size() >= 3; }, 60000));

    std::vector<pid_t> vMiners = TasksNamed("dravel-miner");
    ASSERT_EQ(vMiners.size(), 1u);
    // Between hand-ins (seen from outside, so it may be caught in one).
    EXPECT_TRUE(WaitUntil([&] { return NiceOf(vMiners[0]) == MINER_NICE; }, 60000)) << NiceOf(vMiners[0]);
    // The test's thread and the process's first thread keep theirs.
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), nTestNice);
    EXPECT_EQ(NiceOf(getpid()), nMainNice);

    // A find is handed in at nice 0 where the process may raise it again,
    // else at the thread's own.
    for (const Finds::Find& find : m_finds.Copy())
        EXPECT_EQ(find.nNice, fCanRaise ? MINER_SUBMIT_NICE : MINER_NICE);
}

class HashMeterTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        ResetHashMeterForTest();
        SetHashMeterClockForTest(MeterClock);
    }
    void TearDown() override
    {
        SetHashMeterClockForTest(nullptr);
        ResetHashMeterForTest();
        DebugLogTest::TearDown();
    }
};

TEST_F(HashMeterTest, WindowsOfMoreThan4000Ms)
{
    struct Step {
        int64_t nNow;
        int64_t nHashes;
        double dRate;       // dHashesPerSec afterwards
        int64_t nStart;     // nHPSTimerStart afterwards
    } steps[] = {
        {10000, 256, 0, 10000},                          // opens the window; not counted
        {12000, 256, 0, 10000},                          // counted
        {14000, 256, 0, 10000},                          // 4000 ms: still open
        {14001, 611488, 1000.0 * 612000 / 4001, 14001},  // closes: 256 + 256 + 611488
        {16000, 1000, 1000.0 * 612000 / 4001, 14001},
        {18002, 1000, 1000.0 * 2000 / 4001, 18002},
    };
    SetMockTime(1388534400); // 2014-01-01 00:00:00 UTC
    for (const Step& step : steps) {
        SCOPED_TRACE(step.nNow);
        nMeterClock = step.nNow;
        UpdateHashMeter(step.nHashes);
        EXPECT_DOUBLE_EQ(dHashesPerSec, step.dRate);
        EXPECT_EQ(nHPSTimerStart, step.nStart);
    }
    // One "hashmeter" line for the two windows: the second closed within
    // 1800 seconds of the first (by GetTime).
    const std::string strLog = NewLog();
    EXPECT_EQ(Count(strLog, "hashmeter"), 1u) << strLog;
    EXPECT_TRUE(Contains(strLog, FormatBlockTime(1388534400).substr(0, 14) + " hashmeter   0 CPUs    153 khash/s\n"))
        << strLog;
}
