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
