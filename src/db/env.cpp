// CDBEnv: opening, flushing and closing the environment; the fault points.
#include "db/db.h"

#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"

#include <openssl/crypto.h>

#include <malloc.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

CDBEnv drvdb;

namespace {

std::atomic<int> anDbFault[3];
std::atomic<void (*)()> pfnDbCommitHook{nullptr};

// The environment flags of Open, without DB_PRIVATE.
constexpr uint32_t DB_ENV_FLAGS =
    DB_CREATE | DB_INIT_LOCK | DB_INIT_LOG | DB_INIT_MPOOL | DB_INIT_TXN | DB_THREAD | DB_RECOVER;

// The one file whose log dependency is kept unless detaching was asked for.
constexpr const char* BLOCK_INDEX_FILE = "blkindex.dat";

// The library's own memory (its caches, page buffers, log-record buffers,
// returned records): zeroed when allocated, wiped when released. A page the
// library creates is cleared only in its header; without this, the rest of
// it would carry whatever the heap last held there, such as a record that
// was deleted or a private key that passed through a log buffer, into the
// file it is written to.
void* DbMalloc(size_t nSize)
{
    return calloc(1, nSize != 0 ? nSize : 1);
}

void DbFree(void* p)
{
    if (p == nullptr)
        return;
    OPENSSL_cleanse(p, malloc_usable_size(p));
    free(p);
}

void* DbRealloc(void* p, size_t nSize)
{
    if (p == nullptr)
        return DbMalloc(nSize);
    void* pNew = DbMalloc(nSize);
    if (pNew == nullptr)
        return nullptr;
    memcpy(pNew, p, std::min(malloc_usable_size(p), nSize));
    DbFree(p);
    return pNew;
}

// Installs the allocator above; runs before the first library call of the
// process (the construction of drvdb's DbEnv).
bool InstallDbAllocator()
{
    db_env_set_func_malloc(DbMalloc);
    db_env_set_func_realloc(DbRealloc);
    db_env_set_func_free(DbFree);
    return true;
}

} // namespace

void SetDbFaultForTest(DbFaultPoint point, int nCall)
{
    anDbFault[static_cast<int>(point)] = nCall;
}

void SetDbCommitHookForTest(void (*fn)())
{
    pfnDbCommitHook = fn;
}

void RunDbCommitHook()
{
    void (*fn)() = pfnDbCommitHook.load();
    if (fn != nullptr)
        fn();
}

bool DbFaultFires(DbFaultPoint point)
{
    std::atomic<int>& nLeft = anDbFault[static_cast<int>(point)];
    int nNow = nLeft.load();
    while (nNow > 0) {
        if (nLeft.compare_exchange_weak(nNow, nNow - 1))
            return nNow == 1;
    }
    return false;
}

CDBEnv::CDBEnv()
{
    static const bool fAllocatorInstalled = InstallDbAllocator();
    (void)fAllocatorInstalled;
    dbenv = std::make_unique<DbEnv>(0u);
}

CDBEnv::~CDBEnv()
{
    EnvShutdown();
}

void CDBEnv::CacheSizeFor(int nMiB, uint32_t& nGBytes, uint32_t& nBytes)
{
    nGBytes = static_cast<uint32_t>(nMiB / 1024);
    nBytes = static_cast<uint32_t>(nMiB % 1024) * 1048576u;
}

bool CDBEnv::IsInitialBlockDownload() const
{
    bool (*pfn)() = pfnIsInitialBlockDownload.load();
    return pfn != nullptr && pfn();
}

bool CDBEnv::Open(const std::filesystem::path& path)
{
    if (fEnvOpen)
        return true;
    if (fShutdown)
        return false;
    if (path.empty())
        return error("CDBEnv::Open : no data directory");

    strEnvPath = path;
    const std::filesystem::path pathLogDir = path / "database";
    const std::filesystem::path pathErrorFile = path / "db.log";
    std::error_code ec;
    std::filesystem::create_directories(pathLogDir, ec);
    if (ec)
        return error("CDBEnv::Open : cannot create %s: %s", pathLogDir.c_str(), ec.message().c_str());
    OutputDebugStringF("dbenv.open LogDir=%s ErrorFile=%s\n", pathLogDir.c_str(), pathErrorFile.c_str());

    uint32_t nEnvFlags = DB_ENV_FLAGS;
    if (GetBoolArg("-privdb", true))
        nEnvFlags |= DB_PRIVATE;

    const int nDbCache = static_cast<int>(GetArg("-dbcache", int64_t{25}));
    if (nDbCache < 0)
        return error("CDBEnv::Open : -dbcache=%d is negative", nDbCache);
    uint32_t nGBytes = 0, nBytes = 0;
    CacheSizeFor(nDbCache, nGBytes, nBytes);

    try {
        dbenv->set_lg_dir(pathLogDir.c_str());
        dbenv->set_cachesize(nGBytes, nBytes, 1);
        dbenv->set_lg_bsize(1048576);
        dbenv->set_lg_max(10485760);
        dbenv->set_lk_max_locks(10000);
        dbenv->set_lk_max_objects(10000);
        pErrFile = fopen(pathErrorFile.c_str(), "a");
        dbenv->set_errfile(pErrFile);
        dbenv->set_flags(DB_AUTO_COMMIT, 1);
        dbenv->set_flags(DB_TXN_WRITE_NOSYNC, 1);
        dbenv->log_set_config(DB_LOG_AUTO_REMOVE, 1);
        dbenv->open(strEnvPath.c_str(), nEnvFlags, S_IRUSR | S_IWUSR);
    } catch (const DbException& e) {
        // A handle whose open failed can only be discarded.
        try {
            dbenv->close(0);
        } catch (const DbException&) {
        }
        dbenv = std::make_unique<DbEnv>(0u);
        if (pErrFile != nullptr)
            fclose(pErrFile);
        pErrFile = nullptr;
        return error("CDB() : error %d opening database environment", e.get_errno());
    }
    fEnvOpen = true;
    return true;
}

void CDBEnv::Close()
{
    EnvShutdown();
}

void CDBEnv::EnvShutdown()
{
    LOCK(cs_dbEnvironment);
    if (!fEnvOpen)
        return;
    fEnvOpen = false;

    // Every Db of the environment goes with it; idle files are forgotten.
    for (auto& [strFile, pdb] : mapOpenDb) {
        if (pdb == nullptr)
            continue;
        try {
            pdb->close(0);
        } catch (const DbException& e) {
            OutputDebugStringF("EnvShutdown exception: %s (%d)\n", e.what(), e.get_errno());
        }
        delete pdb;
        pdb = nullptr;
    }
    mapOpenDb.clear();
    for (auto it = mapFileUses.begin(); it != mapFileUses.end();)
        it = it->second <= 0 ? mapFileUses.erase(it) : std::next(it);

    try {
        dbenv->close(0);
    } catch (const DbException& e) {
        OutputDebugStringF("EnvShutdown exception: %s (%d)\n", e.what(), e.get_errno());
    }
    dbenv = std::make_unique<DbEnv>(0u);
    if (pErrFile != nullptr)
        fclose(pErrFile);
    pErrFile = nullptr;

    try {
        DbEnv envRemove(0u);
        envRemove.remove(strEnvPath.c_str(), 0);
    } catch (const DbException&) {
        // Regions still used by another process stay; they are not ours.
    }
}

void CDBEnv::CloseDb(const std::string& strFile)
{
    LOCK(cs_dbEnvironment);
    auto it = mapOpenDb.find(strFile);
    if (it == mapOpenDb.end() || it->second == nullptr)
        return;
    Db* pdb = it->second;
    it->second = nullptr;
    try {
        pdb->close(0);
    } catch (const DbException& e) {
        OutputDebugStringF("CloseDb(%s) : %s (%d)\n", strFile.c_str(), e.what(), e.get_errno());
    }
    delete pdb;
}

void CDBEnv::CheckpointLSN(const std::string& strFile)
{
    dbenv->txn_checkpoint(0, 0, 0);
    dbenv->lsn_reset(strFile.c_str(), 0);
}

void CDBEnv::Flush(bool fAtShutdown)
{
    const int64_t nStart = GetTimeMillis();
    const char* pszArg = fAtShutdown ? "true" : "false";
    LOCK(cs_dbEnvironment);
    const char* pszState = fEnvOpen ? "" : " db not started";
    OutputDebugStringF("Flush(%s)%s\n", pszArg, pszState);
    if (!fEnvOpen)
        return;

    for (auto mi = mapFileUses.begin(); mi != mapFileUses.end();) {
        const std::string strFile = mi->first;
        const int nRefCount = mi->second;
        OutputDebugStringF("%s refcount=%d\n", strFile.c_str(), nRefCount);
        if (nRefCount != 0) {
            ++mi;
            continue;
        }
        CloseDb(strFile);
        try {
            OutputDebugStringF("%s checkpoint\n", strFile.c_str());
            dbenv->txn_checkpoint(0, 0, 0);
            if (strFile != BLOCK_INDEX_FILE || fDetachFiles) {
                OutputDebugStringF("%s detach\n", strFile.c_str());
                dbenv->lsn_reset(strFile.c_str(), 0);
            }
        } catch (const DbException& e) {
            // The file keeps depending on the log; the entry stays, so the
            // environment is not closed under it.
            OutputDebugStringF("Flush(%s) : %s (%d)\n", strFile.c_str(), e.what(), e.get_errno());
            ++mi;
            continue;
        }
        OutputDebugStringF("%s closed\n", strFile.c_str());
        mi = mapFileUses.erase(mi);
    }
    OutputDebugStringF("DBFlush(%s)%s ended %15lldms\n", pszArg, pszState,
                       static_cast<long long>(GetTimeMillis() - nStart));

    if (fAtShutdown && mapFileUses.empty()) {
        char** listp = nullptr;
        try {
            dbenv->log_archive(&listp, DB_ARCH_REMOVE);
        } catch (const DbException& e) {
            OutputDebugStringF("Flush : log_archive %s (%d)\n", e.what(), e.get_errno());
        }
        if (listp != nullptr)
            free(listp);
        EnvShutdown();
    }
}
