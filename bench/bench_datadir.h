// Benchmark helper: a fresh data directory for one benchmark, selected through
// -datadir; on destruction the database environment is closed and the
// directory removed.
#ifndef LUMORA_BENCH_DATADIR_H
#define LUMORA_BENCH_DATADIR_H

#include "chain/txdb.h"
#include "db/db.h"
#include "util/args.h"

#include <cstdlib>
#include <filesystem>
#include <string>

class BenchDataDir
{
public:
    BenchDataDir()
    {
        char szTemplate[] = "/tmp/lumora-bench-XXXXXX";
        if (mkdtemp(szTemplate) != nullptr)
            m_dir = szTemplate;
        mapArgs["-datadir"] = m_dir.string();
        ClearDatadirCache();
    }
    ~BenchDataDir()
    {
        drvdb.Flush(true);
        drvdb.Close();
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    BenchDataDir(const BenchDataDir&) = delete;
    BenchDataDir& operator=(const BenchDataDir&) = delete;

private:
    std::filesystem::path m_dir;
};

#endif
