// Exception reports, start-up trimming of the log, the misc warning and the
// translation hook.
#include "debug_log_fixture.h"
#include "hub/ui_interface.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

// Checks the text FormatException builds and where the functions around it send that text: stderr,
// the log file and the misc warning. The tests on DebugLogTest read the log back from LogPath()
// and compare it byte for byte. The misc warning and the handlers on uiInterface are shared by the
// whole process, so tests set the warning themselves and hold handlers in scoped connections.
TEST(FormatExceptionTest, ReportForms)
{
    std::out_of_range exRange("index 7");
    std::runtime_error exRuntime("disk full");
    struct Case
    {
        const std::exception* pex;
        const char* pszThread;
        std::string strExpected;
    };
    // Every line of a report ends in padding spaces, which must match exactly. With an exception
    // there are three lines, type, message and thread; a null pointer leaves out the message and
    // gives two.
    const Case vCases[] = {
        // The dynamic type is named, not the static type of the pointer.
        {&exRange, "dravel-net",
         std::string("EXCEPTION: ") + typeid(std::out_of_range).name() + "       \nindex 7       \nlumora in dravel-net       \n"},
        {&exRuntime, "ProcessMessages()",
         std::string("EXCEPTION: ") + typeid(std::runtime_error).name() +
             "       \ndisk full       \nlumora in ProcessMessages()       \n"},
        {nullptr, "ThreadSocketHandler()", "UNKNOWN EXCEPTION       \nlumora in ThreadSocketHandler()       \n"},
    };
    for (const Case& c : vCases) EXPECT_EQ(FormatException(c.pex, c.pszThread), c.strExpected);
}

using ExceptionReportTest = DebugLogTest;

TEST_F(ExceptionReportTest, PrintExceptionReportsThenRethrowsSameException)
{
    // Cleared first, so the warning checked at the end can only come from PrintException.
    SetMiscWarning("");
    std::string strReportRange;
    ::testing::internal::CaptureStderr();
    // PrintException throws out of the inner handler. Catching the concrete type in the outer one
    // shows that the exception was not cut down to std::exception on the way.
    try {
        try {
            throw std::out_of_range("bad index");
        } catch (const std::exception& e) {
            strReportRange = FormatException(&e, "worker");
            PrintException(&e, "worker");
        }
        ADD_FAILURE() << "PrintException returned";
    } catch (const std::out_of_range& e) {
        EXPECT_STREQ(e.what(), "bad index");
    }
    std::string strErr = ::testing::internal::GetCapturedStderr();

    // stderr and the log get the same framed block, while the misc warning holds the bare report
    // without the stars.
    const std::string strBlock = "\n\n************************\n" + strReportRange + "\n";
    EXPECT_EQ(strErr, strBlock);
    EXPECT_EQ(ReadFile(LogPath()), strBlock);
    EXPECT_EQ(GetMiscWarning(), strReportRange);
}

TEST_F(ExceptionReportTest, ContinueAndLogDoNotThrow)
{
    ::testing::internal::CaptureStderr();
    try {
        // An int is no std::exception, so the handler has no object to point to and passes null.
        throw 42;
    } catch (...) {
        EXPECT_NO_THROW(PrintExceptionContinue(nullptr, "irc"));
    }
    std::runtime_error ex("quiet");
    EXPECT_NO_THROW(LogException(&ex, "miner"));
    // The capture spans both calls, so finding only the first report shows that LogException wrote
    // nothing to stderr.
    std::string strErr = ::testing::internal::GetCapturedStderr();

    const std::string strUnknown = FormatException(nullptr, "irc");
    EXPECT_EQ(strErr, "\n\n************************\n" + strUnknown + "\n");
    EXPECT_EQ(GetMiscWarning(), strUnknown);
    // LogException writes only the log, and leaves the warning alone.
    EXPECT_EQ(ReadFile(LogPath()),
              "\n\n************************\n" + strUnknown + "\n" + "\n" + FormatException(&ex, "miner"));
}

using ShrinkDebugFileTest = DebugLogTest;

TEST_F(ShrinkDebugFileTest, TrimsOnlyAboveTenMillionBytes)
{
    struct Case
    {
        size_t nSize;
        bool fTrimmed;
    };
    // The limit itself is not trimmed: 10,000,000 bytes stay whole, and one byte more cuts the
    // file to its last 200,000.
    const Case vCases[] = {{0, false}, {200000, false}, {10000000, false}, {10000001, true}, {12345678, true}};
    for (const Case& c : vCases) {
        std::string strLog(c.nSize, '\0');
        // i * 7 alone would repeat every 26 bytes. The i / 251 term shifts the pattern along, so a
        // tail cut slightly off the right offset does not match.
        for (size_t i = 0; i < c.nSize; ++i) strLog[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
        WriteFile(LogPath(), strLog);
        ShrinkDebugFile();
        std::string strAfter = ReadFile(LogPath());
        if (c.fTrimmed) {
            EXPECT_EQ(strAfter.size(), 200000u) << c.nSize;
            // For 10,000,001 bytes the kept part starts at offset 9,800,001.
            EXPECT_TRUE(strAfter == strLog.substr(c.nSize - 200000)) << c.nSize;
        } else {
            EXPECT_EQ(strAfter.size(), c.nSize);
            EXPECT_TRUE(strAfter == strLog) << c.nSize;
        }
    }
}

TEST_F(ShrinkDebugFileTest, MissingLogStaysMissingAndOpenLogKeepsAppending)
{
    ShrinkDebugFile();
    EXPECT_FALSE(std::filesystem::exists(LogPath()));

    WriteFile(LogPath(), std::string(10000001, 'z'));
    // Writing before the trim means the log is already in use when ShrinkDebugFile cuts it.
    OutputDebugStringF("open before trimming\n");
    ShrinkDebugFile();
    OutputDebugStringF("after trimming\n");
    std::string strAfter = ReadFile(LogPath());
    // The first message is 21 bytes and lies inside the kept 200,000, leaving 199,979 of the z
    // bytes. The second is appended after the cut, with no gap and nothing overwritten.
    EXPECT_EQ(strAfter, std::string(200000 - 21, 'z') + "open before trimming\nafter trimming\n");
}

TEST(MiscWarningTest, LatestWriteWins)
{
    SetMiscWarning("first");
    SetMiscWarning("second");
    EXPECT_EQ(GetMiscWarning(), "second");
    // Setting an empty text clears the warning, which also leaves none behind for later tests.
    SetMiscWarning("");
    EXPECT_EQ(GetMiscWarning(), "");
}

TEST(TranslateTest, AnswerOfLastHandlerOrSourceText)
{
    // A handler left connected would answer in place of the source text and spoil the first check.
    ASSERT_TRUE(uiInterface.Translate.empty());
    EXPECT_EQ(_("Loading addresses..."), "Loading addresses...");

    boost::signals2::scoped_connection c1 =
        uiInterface.Translate.connect([](const char* psz) { return std::string("first:") + psz; });
    EXPECT_EQ(_("Done loading"), "first:Done loading");
    {
        // Both handlers are connected here and the later one's answer is used. Leaving the block
        // disconnects it.
        boost::signals2::scoped_connection c2 =
            uiInterface.Translate.connect([](const char* psz) { return std::string("second:") + psz; });
        EXPECT_EQ(_("Done loading"), "second:Done loading");
    }
    // A handler without a translation answers empty: the source text stands.
    boost::signals2::scoped_connection c3 = uiInterface.Translate.connect([](const char*) { return std::string(); });
    // The first handler is still connected and would answer "first:Done loading", but the last
    // answer decides: being empty, it leads to the source text and not back to the earlier
    // handler.
    EXPECT_EQ(_("Done loading"), "Done loading");
}

} // namespace
