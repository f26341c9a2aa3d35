// CDB::Rewrite: a record-by-record copy of a database file that replaces the
// file only once the copy is complete.
#include "db/db.h"

#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/system.h"
#include "util/time.h"

#include <openssl/crypto.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// The serialized "version" key: 07 'v' 'e' 'r' 's' 'i' 'o' 'n'.
constexpr char VERSION_KEY_BYTES[] = "\x07version";
constexpr size_t VERSION_KEY_SIZE = sizeof(VERSION_KEY_BYTES) - 1;

// Forces a file's (or a directory's) data to the device.
bool SyncPath(const std::filesystem::path& path)
{
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    const bool fOk = fsync(fd) == 0;
    close(fd);
    return fOk;
}

// Copies strFile into a new file at pathCopy. Returns false on any failure;
// strFile is never modified. The copy is a database of its own, outside the
// environment (own cache, no log): once closed it is complete on disk and
// nothing in the environment refers to it, so it can replace strFile by a
// plain rename. The caller holds cs_dbEnvironment and has closed strFile's
// shared Db; the source handle opened here is closed again on return.
bool CopyRecords(const std::string& strFile, const std::filesystem::path& pathCopy, const char* pszSkip)
    EXCLUSIVE_LOCKS_REQUIRED(drvdb.cs_dbEnvironment)
{
    const size_t nSkip = pszSkip != nullptr ? strlen(pszSkip) : 0;
    bool fSuccess = true;
    CDB db(strFile.c_str(), "r");
    auto pdbCopy = std::make_unique<Db>(nullptr, 0u);
    try {
        if (pdbCopy->open(nullptr, pathCopy.c_str(), DB_MAIN_NAME, DB_BTREE, DB_CREATE | DB_EXCL, 0) != 0)
            fSuccess = false;
    } catch (const DbException&) {
        fSuccess = false;
    }
    if (!fSuccess) {
        pdbCopy.reset();
        OutputDebugStringF("Cannot create database file %s\n", pathCopy.filename().c_str());
        return false;
    }

    Dbc* pcursor = db.OpenCursor();
    if (pcursor == nullptr)
        fSuccess = false;
    while (fSuccess) {
        CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        int ret = 0;
        try {
            ret = db.ReadAtCursor(pcursor, ssKey, ssValue, DB_NEXT);
        } catch (const DbException& e) {
            ret = e.get_errno() != 0 ? e.get_errno() : EIO;
        }
        if (ret == DB_NOTFOUND)
            break;
        if (ret != 0) {
            fSuccess = false;
            break;
        }
        const char* pchKey = ssKey.empty() ? "" : &ssKey[0];
        if (nSkip != 0 && memcmp(pchKey, pszSkip, std::min(ssKey.size(), nSkip)) == 0)
            continue;
        if (ssKey.size() >= VERSION_KEY_SIZE && memcmp(pchKey, VERSION_KEY_BYTES, VERSION_KEY_SIZE) == 0) {
            ssValue.clear();
            ssValue << CLIENT_VERSION_NUMBER;
        }
        Dbt datKey(const_cast<char*>(pchKey), static_cast<uint32_t>(ssKey.size()));
        Dbt datValue(ssValue.empty() ? nullptr : &ssValue[0], static_cast<uint32_t>(ssValue.size()));
        try {
            // DB_KEYEXIST (a duplicate key) is a failure as well.
            if (DbFaultFires(DbFaultPoint::Put) ||
                pdbCopy->put(nullptr, &datKey, &datValue, DB_NOOVERWRITE) != 0)
                fSuccess = false;
        } catch (const DbException&) {
            fSuccess = false;
        }
        if (!ssKey.empty())
            OPENSSL_cleanse(&ssKey[0], ssKey.size());
        if (!ssValue.empty())
            OPENSSL_cleanse(&ssValue[0], ssValue.size());
    }
    if (pcursor != nullptr) {
        try {
            pcursor->close();
        } catch (const DbException&) {
            fSuccess = false;
        }
    }
    db.Close();
    drvdb.CloseDb(strFile);
    try {
        if (pdbCopy->close(0) != 0)
            fSuccess = false;
    } catch (const DbException&) {
        fSuccess = false;
    }
    return fSuccess;
}

} // namespace

bool CDB::Rewrite(const std::string& strFile, const char* pszSkip)
{
    while (!fShutdown) {
        {
            LOCK(drvdb.cs_dbEnvironment);
            auto it = drvdb.mapFileUses.find(strFile);
            if (it == drvdb.mapFileUses.end() || it->second == 0) {
                const std::string strCopy = strFile + DB_REWRITE_SUFFIX;
                bool fSuccess = drvdb.Open(GetDataDir());
                if (fSuccess) {
                    const std::filesystem::path pathFile = drvdb.strEnvPath / strFile;
                    const std::filesystem::path pathCopy = drvdb.strEnvPath / strCopy;
                    try {
                        drvdb.CloseDb(strFile);
                        drvdb.CheckpointLSN(strFile);
                        drvdb.mapFileUses.erase(strFile);
                        OutputDebugStringF("Rewriting %s...\n", strFile.c_str());

                        // A copy left by an earlier attempt is never reused.
                        std::error_code ec;
                        std::filesystem::remove(pathCopy, ec);
                        fSuccess = !ec && CopyRecords(strFile, pathCopy, pszSkip);
                        drvdb.mapFileUses.erase(strFile);
                    } catch (const DbException& e) {
                        OutputDebugStringF("Rewrite(%s) : %s (%d)\n", strFile.c_str(), e.what(), e.get_errno());
                        fSuccess = false;
                    } catch (const std::exception& e) {
                        OutputDebugStringF("Rewrite(%s) : %s\n", strFile.c_str(), e.what());
                        fSuccess = false;
                    }
                    // Only a complete copy that is on the device replaces
                    // the file, in one rename; otherwise the file stays.
                    if (fSuccess)
                        fSuccess = SyncPath(pathCopy) && RenameOver(pathCopy, pathFile);
                    if (fSuccess)
                        SyncPath(drvdb.strEnvPath);
                    else {
                        std::error_code ec;
                        std::filesystem::remove(pathCopy, ec);
                    }
                }
                if (!fSuccess)
                    OutputDebugStringF("Rewriting of %s FAILED!\n", strCopy.c_str());
                return fSuccess;
            }
        }
        MilliSleep(100);
    }
    return false;
}
