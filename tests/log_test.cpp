// The debug log: opening, time stamps, reopening, console output, error().
#include "debug_log_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using LogFileTest = DebugLogTest;

TEST_F(LogFileTest, OpensLazilyAndAppendsToExistingLog)
{
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
    WriteFile(LogPath(), "earlier run\n");
    EXPECT_EQ(OutputDebugStringF("value %d and %s\n", 42, "text"), 18);
    // Unbuffered: the line is on disk before the log is closed.
    EXPECT_EQ(ReadFile(LogPath()), "earlier run\nvalue 42 and text\n");
}

TEST_F(LogFileTest, MissingDataDirectoryWritesNothing)
{
    // GetDataDir is empty: nothing may land in the working directory either.
    bool fCwdLogBefore = std::filesystem::exists("debug.log");
    mapArgs["-datadir"] = (m_dir / "absent").string();
    ClearDatadirCache();
    EXPECT_EQ(OutputDebugStringF("lost\n"), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "absent"));
    if (!fCwdLogBefore) {
        EXPECT_FALSE(std::filesystem::exists("debug.log"));
    }

    // The next call tries again and succeeds once the directory is there.
    mapArgs["-datadir"] = m_dir.string();
    ClearDatadirCache();
    EXPECT_EQ(OutputDebugStringF("found\n"), 6);
    EXPECT_EQ(ReadFile(LogPath()), "found\n");
}

TEST_F(LogFileTest, TimestampOncePerLineAcrossCalls)
{
    fLogTimestamps = true;
    SetMockTime(1700000000); // 2023-11-14 22:13:20 UTC
    OutputDebugStringF("first part, ");
    SetMockTime(1700000001);
    OutputDebugStringF("rest of the line\n");
    OutputDebugStringF("second line\n");
    SetMockTime(1700000002);
    // An empty format gets the stamp but does not end the line.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
    EXPECT_EQ(OutputDebugStringF(""), 0);
#pragma GCC diagnostic pop
    SetMockTime(1700000003);
    OutputDebugStringF("third line\n");
    OutputDebugStringF("fourth line\n");
    EXPECT_EQ(ReadFile(LogPath()),
              "11/14/23 22:13:20 first part, rest of the line\n"
              "11/14/23 22:13:21 second line\n"
              "11/14/23 22:13:22 third line\n"
              "11/14/23 22:13:23 fourth line\n");
}

TEST_F(LogFileTest, NewlineInFormatNotInArgumentsEndsTheLine)
{
    fLogTimestamps = true;
    SetMockTime(1700000000);
    OutputDebugStringF("%s", "argument ends with newline\n");
    OutputDebugStringF("continued\n");
    EXPECT_EQ(ReadFile(LogPath()), "11/14/23 22:13:20 argument ends with newline\ncontinued\n");
}

// A hold keeps this thread's lines until it writes them (as the calls they
// were, time stamps and line ends included) or forgets them; other threads
// and the lines after End go to the log; an inner hold's lines reach the
// outer one.
TEST_F(LogFileTest, HeldLinesAreWrittenOrForgotten)
{
    fLogTimestamps = true;
    SetMockTime(1700000000);
    {
        CLogHold hold;
        OutputDebugStringF("held %d, ", 1);
        EXPECT_FALSE(error("held %s", "error"));
        std::thread([] { OutputDebugStringF("other thread\n"); }).join();
        EXPECT_EQ(ReadFile(LogPath()), "11/14/23 22:13:20 other thread\n");
        hold.End();
        OutputDebugStringF("after the hold\n");
        SetMockTime(1700000001);
        hold.Write();
        hold.Write(); // nothing twice
    }
    {
        CLogHold outer;
        {
            CLogHold inner;
            OutputDebugStringF("forgotten\n");
            inner.Discard();
            OutputDebugStringF("inner, kept\n");
        }
        OutputDebugStringF("outer\n");
        EXPECT_EQ(ReadFile(LogPath()).find("kept"), std::string::npos);
    }
    EXPECT_EQ(ReadFile(LogPath()), "11/14/23 22:13:20 other thread\n"
                                   "11/14/23 22:13:20 after the hold\n"
                                   "11/14/23 22:13:21 held 1, ERROR: held error\n"
                                   "11/14/23 22:13:21 inner, kept\n"
                                   "11/14/23 22:13:21 outer\n");
}

TEST_F(LogFileTest, PrintToConsoleWritesStdoutAndCreatesNoFile)
{
    fPrintToConsole = true;
    fLogTimestamps = true;
    ::testing::internal::CaptureStdout();
    int ret = OutputDebugStringF("to the console %d\n", 7);
    fflush(stdout);
    std::string strOut = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ret, 17);
    EXPECT_EQ(strOut, "to the console 7\n"); // no time stamp on the console
    EXPECT_FALSE(std::filesystem::exists(LogPath()));
}

TEST_F(LogFileTest, ReopenAfterRenameStartsFreshFile)
{
    OutputDebugStringF("before rotation\n");
    std::filesystem::rename(LogPath(), m_dir / "debug.log.1");
    OutputDebugStringF("still old file\n");
    fReopenDebugLog = true;
    OutputDebugStringF("after rotation\n");
    EXPECT_FALSE(fReopenDebugLog);
    EXPECT_EQ(ReadFile(m_dir / "debug.log.1"), "before rotation\nstill old file\n");
    EXPECT_EQ(ReadFile(LogPath()), "after rotation\n");
}

TEST_F(LogFileTest, FailedReopenKeepsWritingToOldHandle)
{
    OutputDebugStringF("before rotation\n");
    std::filesystem::rename(LogPath(), m_dir / "debug.log.1");
    // A directory in place of debug.log makes the reopen fail.
    std::filesystem::create_directory(LogPath());
    fReopenDebugLog = true;
    EXPECT_EQ(OutputDebugStringF("after failed reopen\n"), 20);
    EXPECT_FALSE(fReopenDebugLog);
    EXPECT_EQ(OutputDebugStringF("and later\n"), 10);
    EXPECT_EQ(ReadFile(m_dir / "debug.log.1"), "before rotation\nafter failed reopen\nand later\n");

    // Once the path is usable again, the next request succeeds.
    std::filesystem::remove(LogPath());
    fReopenDebugLog = true;
    OutputDebugStringF("recovered\n");
    EXPECT_EQ(ReadFile(LogPath()), "recovered\n");
}

TEST_F(LogFileTest, ConcurrentCallsNeverInterleave)
{
    constexpr int nThreads = 8;
    constexpr int nLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t) {
        threads.emplace_back([t] {
            std::string strBody(100, static_cast<char>('a' + t));
            for (int i = 0; i < nLines; ++i) OutputDebugStringF("%s|%s\n", strBody.c_str(), strBody.c_str());
        });
    }
    for (std::thread& thread : threads) thread.join();

    std::string strLog = ReadFile(LogPath());
    size_t nCount = 0;
    size_t nPos = 0;
    while (nPos < strLog.size()) {
        size_t nEnd = strLog.find('\n', nPos);
        ASSERT_NE(nEnd, std::string::npos);
        std::string strLine = strLog.substr(nPos, nEnd - nPos);
        ASSERT_EQ(strLine.size(), 201u);
        EXPECT_EQ(strLine, std::string(100, strLine[0]) + "|" + std::string(100, strLine[0]));
        ++nCount;
        nPos = nEnd + 1;
    }
    EXPECT_EQ(nCount, static_cast<size_t>(nThreads * nLines));
}

TEST_F(LogFileTest, ErrorLogsFormattedMessageAndReturnsFalse)
{
    EXPECT_FALSE(error("CheckBlock() : %s at height %d", "bad merkle root", 17));
    EXPECT_FALSE(error("%s", std::string(60000, 'e').c_str()));
    EXPECT_EQ(ReadFile(LogPath()),
              "ERROR: CheckBlock() : bad merkle root at height 17\n"
              "ERROR: " + std::string(60000, 'e') + "\n");

    // error() returns false even when nothing could be logged.
    mapArgs["-datadir"] = (m_dir / "absent").string();
    ClearDatadirCache();
    CloseDebugLog();
    EXPECT_FALSE(error("unlogged %d", 1));
}

} // namespace
