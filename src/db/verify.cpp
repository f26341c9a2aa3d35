// CDB::Verify: Berkeley DB's own check of a whole database file, made before
// the file is opened for use.
#include "db/db.h"

#include "util/args.h"
#include "util/log.h"

#include <filesystem>
#include <memory>

namespace {

// The check's findings go to the debug log, not to standard error.
void LogVerifyMessage(const DbEnv*, const char*, const char* pszMessage)
{
    OutputDebugStringF("CDB::Verify : %s\n", pszMessage);
}

} // namespace

bool CDB::Verify(const std::string& strFile)
{
    LOCK(drvdb.cs_dbEnvironment);
    if (!drvdb.Open(GetDataDir()))
        return error("CDB::Verify : cannot open the database environment for %s", strFile.c_str());
    const auto itUses = drvdb.mapFileUses.find(strFile);
    if (itUses != drvdb.mapFileUses.end() && itUses->second > 0)
        return error("CDB::Verify : %s is in use", strFile.c_str());
    try {
        // What the cache holds of the file is written back first, so that
        // the check sees all of it.
        const auto itDb = drvdb.mapOpenDb.find(strFile);
        if (itDb != drvdb.mapOpenDb.end() && itDb->second != nullptr)
            itDb->second->sync(0);
        // A handle of its own outside the environment (own cache, freed
        // with it); used up by the check whatever its outcome.
        Db db(nullptr, 0);
        db.set_errcall(LogVerifyMessage);
        const std::filesystem::path path = drvdb.EnvPath() / strFile;
        const int nResult = db.verify(path.c_str(), nullptr, nullptr, 0);
        if (nResult != 0)
            return error("CDB::Verify : %s fails verification (%d)", strFile.c_str(), nResult);
    } catch (const DbException& e) {
        return error("CDB::Verify : %s fails verification: %s (%d)", strFile.c_str(), e.what(), e.get_errno());
    }
    return true;
}
