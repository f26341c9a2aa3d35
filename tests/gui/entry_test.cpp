// The desktop program's entry, run in a child process of its own (this
// program with --entry-child, entry_probe.h) on a test-network data
// directory with its own home and ports: the splash and its start-up texts,
// -min and -splash, the settings identity, the ways a run ends (the
// shutdown request, closing the window) with exit code 0 after the node's
// teardown, the paths that end before any window (help, a missing data
// directory, a bad configuration file), failed start-ups whose modal box
// the probe answers (exit code 1, no hang), and a runaway exception.
#include "gui_test_util.h"

#include "lumora_qt_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ChildRun
{
    std::optional<int> nExit;
    std::vector<std::string> vReport; // the probe's lines
    std::string strStderr;

    bool Has(const std::string& strLine) const
    {
        return std::find(vReport.begin(), vReport.end(), strLine) != vReport.end();
    }
    // The probe's lines that start with strPrefix.
    std::vector<std::string> Starting(const std::string& strPrefix) const
    {
        std::vector<std::string> vLines;
        for (const std::string& strLine : vReport) {
            if (strLine.rfind(strPrefix, 0) == 0)
                vLines.push_back(strLine);
        }
        return vLines;
    }
};

class EntryTest : public CLumoraQtTest
{
protected:
    // Runs the entry with vArgs; strAction once the window is shown.
    ChildRun RunEntry(const std::vector<std::string>& vArgs, const std::string& strAction = "quit")
    {
        const std::filesystem::path report = m_dataDir / "probe.txt";
        std::filesystem::remove(report);
        std::vector<std::string> vAll{"--entry-child"};
        vAll.insert(vAll.end(), vArgs.begin(), vArgs.end());
        std::unique_ptr<CLumoradProcess> child =
            Launch(std::filesystem::read_symlink("/proc/self/exe").string(), vAll,
                   {"LUMORA_ENTRY_PROBE_REPORT=" + report.string(), "LUMORA_ENTRY_PROBE_ACTION=" + strAction});
        ChildRun run;
        run.nExit = child->WaitExit();
        run.strStderr = child->Stderr();
        std::istringstream lines(ReadWholeFile(report));
        for (std::string strLine; std::getline(lines, strLine);)
            run.vReport.push_back(strLine);
        return run;
    }

    size_t Exits() const
    {
        const std::string strLog = DebugLog(true);
        size_t n = 0;
        for (size_t nPos = strLog.find("Lumora exited\n"); nPos != std::string::npos;
             nPos = strLog.find("Lumora exited\n", nPos + 1))
            n++;
        return n;
    }
};

TEST_F(EntryTest, ARunShowsTheSplashAndTheWindowAndEndsInOrder)
{
    const ChildRun run = RunEntry(QtArgs({}, false));
    ASSERT_EQ(run.nExit, 0) << run.strStderr;
    EXPECT_TRUE(run.Has("splash shown"));
    const std::vector<std::string> vTexts = run.Starting("splash message|");
    const std::vector<std::string> vInOrder{"splash message|Loading block index...",
                                            "splash message|Loading wallet...",
                                            "splash message|Loading addresses...", "splash message|Done loading"};
    auto it = vTexts.begin();
    for (const std::string& strText : vInOrder) {
        it = std::find(it, vTexts.end(), strText);
        EXPECT_NE(it, vTexts.end()) << strText;
    }
    EXPECT_TRUE(run.Has("window shown|minimized=0"));
    EXPECT_TRUE(run.Has("identity|Lumora|lumora.invalid|Lumora-testnet"));
    EXPECT_TRUE(run.Starting("box|").empty());
    EXPECT_TRUE(std::filesystem::exists(TestNetSettingsFile()));
    EXPECT_EQ(Exits(), 1u);
}

TEST_F(EntryTest, MinSplashAndLanguageOptions)
{
    const struct {
        std::vector<std::string> vOptions;
        bool fSplash;
        bool fMinimized;
    } cases[] = {
        {{"-min", "-splash=1"}, false, true},
        {{"-splash=0"}, false, false},
        {{"-lang=zz_QQ/../../etc"}, true, false}, // loads no catalogue and starts
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vOptions[0]);
        const ChildRun run = RunEntry(QtArgs(c.vOptions, false));
        ASSERT_EQ(run.nExit, 0) << run.strStderr;
        EXPECT_EQ(run.Has("splash shown"), c.fSplash);
        EXPECT_TRUE(run.Has(std::string("window shown|minimized=") + (c.fMinimized ? "1" : "0")));
    }
}

TEST_F(EntryTest, ClosingTheWindowEndsTheRun)
{
    const ChildRun run = RunEntry(QtArgs({}, false), "close");
    EXPECT_EQ(run.nExit, 0) << run.strStderr;
    EXPECT_EQ(Exits(), 1u);
}

TEST_F(EntryTest, HelpAndBadSetUpEndBeforeAnyWindow)
{
    {
        std::ofstream(m_dataDir / "bad.conf") << "rpcuser=tester\nthis is not a setting\n";
    }
    const struct {
        const char* pszCase;
        std::vector<std::string> vArgs;
        std::string strStderrStart;
    } cases[] = {
        {"-?", Args({"-testnet", "-?"}), "Lumora version "},
        {"--help", Args({"-testnet", "--help"}), "Lumora version "},
        {"missing data directory", {"-datadir=" + (m_dataDir / "none").string()},
         "Error: Specified directory does not exist\n"},
        {"bad configuration file", Args({"-conf=" + (m_dataDir / "bad.conf").string()}),
         "Error reading configuration file: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const ChildRun run = RunEntry(c.vArgs);
        EXPECT_EQ(run.nExit, 1);
        EXPECT_EQ(run.strStderr.rfind(c.strStderrStart, 0), 0u) << run.strStderr;
        EXPECT_TRUE(run.vReport.empty()) << run.vReport.front();
    }
    const ChildRun help = RunEntry(Args({"--help"}));
    EXPECT_NE(help.strStderr.find("\n  -splash                "), std::string::npos);
    EXPECT_NE(help.strStderr.find("\n  -testnet"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(NetDir(false) / "debug.log"));
    EXPECT_FALSE(std::filesystem::exists(NetDir(true) / "debug.log"));
}

// A failed start-up shows why in a modal box (answered by the probe) and
// ends with exit code 1 without calling Shutdown; a start-up that had
// locked the data directory has torn itself down.
TEST_F(EntryTest, AFailedStartShowsWhyAndEndsWithOne)
{
    const ChildRun fee = RunEntry(QtArgs({"-paytxfee=lots"}, false));
    EXPECT_EQ(fee.nExit, 1) << fee.strStderr;
    EXPECT_EQ(fee.Starting("box|"), std::vector<std::string>{"box|Lumora|Invalid amount for -paytxfee=<amount>: 'lots'"});
    EXPECT_FALSE(fee.Has("window shown|minimized=0"));
    EXPECT_EQ(Exits(), 0u);

    // The JSON-RPC listener cannot set up: its message is shown on the
    // start-up thread, which would otherwise wait for it.
    WriteConf("rpcuser=tester\n");
    const ChildRun password = RunEntry(QtArgs({}, false));
    EXPECT_EQ(password.nExit, 1) << password.strStderr;
    const std::vector<std::string> vBoxes = password.Starting("box|");
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].rfind("box|Error|To use the \"-server\" option, you must set a rpcpassword", 0), 0u)
        << vBoxes[0];
    EXPECT_EQ(Exits(), 1u); // the failed start's own teardown
    EXPECT_EQ(DebugLog(true).find(vBoxes[0].substr(vBoxes[0].find("rpcpassword=") + 12, 40)), std::string::npos);
}

TEST_F(EntryTest, ASecondInstanceFindsTheDataDirectoryLocked)
{
    std::unique_ptr<CLumoradProcess> first = Launch(LUMORA_LUMORA_QT, QtArgs({}, false));
    ASSERT_TRUE(WaitReady(*first)) << first->Stderr();
    const ChildRun second = RunEntry(QtArgs({}, false));
    EXPECT_EQ(second.nExit, 1) << second.strStderr;
    const std::vector<std::string> vBoxes = second.Starting("box|");
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].rfind("box|Lumora|Cannot obtain a lock on data directory ", 0), 0u) << vBoxes[0];
    std::optional<CHTTPResponse> response = Call("getblockcount");
    ASSERT_TRUE(response);
    EXPECT_EQ(response->nStatus, 200);
    EXPECT_TRUE(first->Signal(SIGTERM));
    EXPECT_EQ(first->WaitExit(), 0);
}

TEST_F(EntryTest, ARunawayExceptionShutsTheNodeDownAndEndsWithOne)
{
    const ChildRun run = RunEntry(QtArgs({}, false), "throw");
    EXPECT_EQ(run.nExit, 1) << run.strStderr;
    const std::vector<std::string> vBoxes = run.Starting("box|");
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].rfind("box|Runaway exception|A fatal error occured. Lumora can no longer continue safely and "
                              "will quit.\\n\\n",
                              0),
              0u)
        << vBoxes[0];
    EXPECT_NE(vBoxes[0].find("probe exception"), std::string::npos);
    EXPECT_NE(run.strStderr.find("Runaway exception"), std::string::npos);
    EXPECT_EQ(Exits(), 1u);
}

} // namespace
