// Test fixture: a temporary data directory holding a fresh database
// environment. The environment is closed (and every fault point and the
// shutdown flag reset) around each test.
#ifndef LUMORA_TESTS_DB_FIXTURE_H
#define LUMORA_TESTS_DB_FIXTURE_H

#include "chain/txdb.h"
#include "db/db.h"
#include "debug_log_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

class DbEnvTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        drvdb.Close();
        ResetFaults();
        DebugLogTest::SetUp();
    }

    void TearDown() override
    {
        drvdb.Close();
        ResetFaults();
        drvdb.SetDetachFiles(false);
        drvdb.SetInitialBlockDownloadQuery(nullptr);
        DebugLogTest::TearDown();
    }

    static void ResetFaults()
    {
        fShutdown = false;
        SetDbFaultForTest(DbFaultPoint::Put, 0);
        SetDbFaultForTest(DbFaultPoint::TxnBegin, 0);
    }

    // Use count of a file, -1 when the environment does not know it.
    static int Uses(const std::string& strFile)
    {
        LOCK(drvdb.cs_dbEnvironment);
        auto it = drvdb.mapFileUses.find(strFile);
        return it == drvdb.mapFileUses.end() ? -1 : it->second;
    }

    // Checks a closed database file with db5.3_verify and returns its
    // records as db5.3_dump prints them: hex key -> hex value.
    static std::map<std::string, std::string> VerifiedDump(const std::string& strPath)
    {
        int nStatus = 0;
        const std::string strVerify = Run("db5.3_verify -q '" + strPath + "' 2>&1", nStatus);
        EXPECT_EQ(nStatus, 0) << strVerify;
        const std::string strDump = Run("db5.3_dump -s main '" + strPath + "' 2>&1", nStatus);
        EXPECT_EQ(nStatus, 0) << strDump;

        std::map<std::string, std::string> mapRecords;
        const size_t nBody = strDump.find("HEADER=END\n");
        if (nBody == std::string::npos)
            return mapRecords;
        std::istringstream lines(strDump.substr(nBody + 11));
        std::string strKey, strValue;
        while (std::getline(lines, strKey) && strKey != "DATA=END" && std::getline(lines, strValue))
            mapRecords[strKey.substr(1)] = strValue.substr(1);
        return mapRecords;
    }

    // Output of a shell command (standard output only) and its exit status.
    static std::string Run(const std::string& strCommand, int& nStatus)
    {
        std::string strOut;
        FILE* pipe = popen(strCommand.c_str(), "r");
        if (pipe == nullptr) {
            nStatus = -1;
            return strOut;
        }
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0)
            strOut.append(buf, n);
        nStatus = pclose(pipe);
        return strOut;
    }
};

#endif
