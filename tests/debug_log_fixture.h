// Test fixture: a temporary data directory with a fresh debug log.
//
// Sets -datadir to a new mkdtemp directory, closes any open debug log and
// clears the log flags; restores the options, the flags and the mock time and
// removes the directory afterwards.
#ifndef LUMORA_TESTS_DEBUG_LOG_FIXTURE_H
#define LUMORA_TESTS_DEBUG_LOG_FIXTURE_H

#include "file_text.h"

#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class DebugLogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char szTemplate[] = "/tmp/lumora-logtest-XXXXXX";
        ASSERT_NE(mkdtemp(szTemplate), nullptr);
        m_dir = szTemplate;
        m_savedArgs = mapArgs;
        mapArgs["-datadir"] = m_dir.string();
        ClearDatadirCache();
        CloseDebugLog();
        fPrintToConsole = false;
        fLogTimestamps = false;
        fReopenDebugLog = false;
    }

    void TearDown() override
    {
        CloseDebugLog();
        fPrintToConsole = false;
        fLogTimestamps = false;
        fReopenDebugLog = false;
        SetMockTime(0);
        mapArgs = m_savedArgs;
        ClearDatadirCache();
        std::error_code ec;
        std::filesystem::permissions(m_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path LogPath() const { return m_dir / "debug.log"; }

    static std::string ReadFile(const std::filesystem::path& path) { return ReadWholeFile(path); }

    static void WriteFile(const std::filesystem::path& path, const std::string& strData)
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << strData;
    }

    // The debug log written since the last call.
    std::string NewLog()
    {
        const std::string strAll = ReadFile(LogPath());
        std::string strNew = strAll.substr(std::min(m_nLogRead, strAll.size()));
        m_nLogRead = strAll.size();
        return strNew;
    }

    static bool Contains(const std::string& str, const std::string& strPart)
    {
        return str.find(strPart) != std::string::npos;
    }

    std::filesystem::path m_dir;

private:
    ArgsMap m_savedArgs;
    size_t m_nLogRead = 0;
};

#endif
