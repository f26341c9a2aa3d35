// Process and file utilities: runCommand, RenameThread, FileCommit,
// RenameOver, GetFilesize.
#include "debug_log_fixture.h"
#include "util/system.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using RunCommandTest = DebugLogTest;

TEST_F(RunCommandTest, LogsOnlyFailingCommands)
{
    std::string strMarker = (m_dir / "ran").string();
    // The single quotes keep the path one shell word even if the directory name holds spaces. The
    // marker file is the proof that the command ran, since success writes no log line.
    runCommand("touch '" + strMarker + "'");
    EXPECT_TRUE(std::filesystem::exists(strMarker));
    // The log is compared whole below, so a line from the successful touch would fail the test
    // too.
    runCommand("exit 3");
    // system() reports the wait status: exit code 3 is 3 << 8.
    EXPECT_EQ(ReadFile(LogPath()), "runCommand error: system(exit 3) returned 768\n");
}

TEST(RenameThreadTest, NamesCallingThreadTruncatedToFifteen)
{
    struct Case
    {
        const char* pszName;
        const char* pszExpected;
    };
    // Linux keeps a thread name in 16 bytes with the closing NUL, which leaves 15 characters. The
    // cases lie below, at and above that limit.
    const Case vCases[] = {
        {"lumora-net", "lumora-net"},
        {"lumora-miner123", "lumora-miner123"},      // exactly 15
        {"lumora-shutdown-now", "lumora-shutdown"}, // cut to 15
        {"", ""},
    };
    for (const Case& c : vCases) {
        std::string strName;
        // A thread of its own takes the new name, so the thread running the tests keeps its name.
        std::thread thread([&] {
            RenameThread(c.pszName);
            char szName[64] = {};
            pthread_getname_np(pthread_self(), szName, sizeof(szName));
            strName = szName;
        });
        // Joining first makes the write to strName complete before it is read here.
        thread.join();
        EXPECT_EQ(strName, c.pszExpected);
    }
}

using FileUtilTest = DebugLogTest;

TEST_F(FileUtilTest, FileCommitMakesBufferedDataVisible)
{
    std::filesystem::path path = m_dir / "blk0001.dat";
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Six bytes fit in the stdio buffer, so nothing reaches the file until it is flushed.
    ASSERT_EQ(fwrite("record", 1, 6, file), 6u);
    EXPECT_EQ(ReadFile(path), ""); // still in the stdio buffer
    EXPECT_TRUE(FileCommit(file));
    EXPECT_EQ(ReadFile(path), "record");
    // The stream stays usable.
    ASSERT_EQ(fwrite("!", 1, 1, file), 1u);
    // A second commit on the same stream shows that the first one flushed it without closing it.
    EXPECT_TRUE(FileCommit(file));
    fclose(file);
    EXPECT_EQ(ReadFile(path), "record!");
}

TEST_F(FileUtilTest, RenameOverReplacesDestination)
{
    std::filesystem::path src = m_dir / "peers.dat.tmp";
    std::filesystem::path dest = m_dir / "peers.dat";
    WriteFile(src, "new");
    EXPECT_TRUE(RenameOver(src, dest)); // destination absent
    EXPECT_EQ(ReadFile(dest), "new");

    WriteFile(src, "newer");
    EXPECT_TRUE(RenameOver(src, dest)); // destination replaced
    EXPECT_EQ(ReadFile(dest), "newer");
    EXPECT_FALSE(std::filesystem::exists(src));

    // The rename above used up src, so this call has nothing to move. It must fail without first
    // removing dest, which the last check confirms.
    EXPECT_FALSE(RenameOver(src, dest)); // source missing
    EXPECT_EQ(ReadFile(dest), "newer");
}

TEST_F(FileUtilTest, GetFilesizeRestoresPosition)
{
    std::filesystem::path path = m_dir / "sized";
    WriteFile(path, std::string(1234, 's'));
    FILE* file = fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Offset 10 is neither the start nor the end, so a size query that rewound the stream or left
    // it at the end would show in ftell.
    ASSERT_EQ(fseek(file, 10, SEEK_SET), 0);
    EXPECT_EQ(GetFilesize(file), 1234u);
    EXPECT_EQ(ftell(file), 10);
    fclose(file);

    FILE* empty = fopen((m_dir / "empty").c_str(), "w+b");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(GetFilesize(empty), 0u);
    fclose(empty);
}

TEST(GetFilesizeTest, UnseekableStreamGivesAllOnes)
{
    // A pipe has no file position, so seeking to its end to measure it fails. The error value is
    // -1 as an unsigned 32-bit number.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FILE* reader = fdopen(fds[0], "r");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(GetFilesize(reader), 0xFFFFFFFFu);
    // The stream took over fds[0], so fclose closes that end and only the write end is left to
    // close.
    fclose(reader);
    close(fds[1]);
}

} // namespace
