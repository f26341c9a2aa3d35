// The Berkeley DB layer: the one transactional environment of the data
// directory (CDBEnv, the global drvdb) and short-lived handles on the database
// files inside it (CDB), with typed records, cursors, transactions and a
// whole-file rewrite. The block index and the wallet databases derive from CDB.
// Implemented by env.cpp (CDBEnv), handle.cpp (CDB) and rewrite.cpp
// (CDB::Rewrite).
//
// Record layout, shared by every reader and writer of a database file:
//   - each file holds one B-tree database named "main";
//   - a key and a value are the bytes of a value serialized into a CDataStream
//     of type SERIAL_DISK and version CLIENT_VERSION_NUMBER (serialize/serialize.h):
//     a string key is its compact-size length then its bytes, a pair key its
//     first then its second element, so ("tx", hash) is 02 't' 'x' + 32 bytes;
//   - every file created through this layer holds the record
//     "version" (07 'v' 'e' 'r' 's' 'i' 'o' 'n') -> int32 little-endian, the
//     CLIENT_VERSION_NUMBER of the writer.
// Every key and value buffer that passes through a record operation is
// overwritten with zeros before it is released.
//
// Locking: cs_dbEnvironment is held only while the environment opens, a
// handle is opened or its use counted down, and while the environment
// flushes, closes or rewrites a file. Record operations, cursors and
// transactions take no lock of this layer: the environment and every Db are
// opened with DB_THREAD. A CDB handle, with its transaction, belongs to one
// thread.
#ifndef LUMORA_DB_DB_H
#define LUMORA_DB_DB_H

#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/log.h"
#include "util/sync.h"
#include "util/version.h"

#include <db_cxx.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

// The database name inside every file.
inline constexpr const char* DB_MAIN_NAME = "main";
// The key of the version record (serialized as a string).
inline constexpr const char* DB_VERSION_KEY = "version";
// The name of the copy that Rewrite builds beside a file.
inline constexpr const char* DB_REWRITE_SUFFIX = ".rewrite";
// The result of ReadAtCursor when the library reported success without data.
inline constexpr int DB_CURSOR_NO_DATA = 99999;

// Fault injection for tests. SetDbFaultForTest(point, n) makes the n-th call
// from now (1 = the next one) at that point fail as if the library had
// reported EIO; 0 switches the point off. The count is process-wide and
// atomic. Put covers CDB::Write and the puts of CDB::Rewrite; TxnBegin covers
// CDB::TxnBegin; Erase covers CDB::Erase. Never set outside tests.
enum class DbFaultPoint { Put = 0, TxnBegin = 1, Erase = 2 };
void SetDbFaultForTest(DbFaultPoint point, int nCall);
// True when this call at the point is the one chosen to fail (counts down).
bool DbFaultFires(DbFaultPoint point);
// Test seam: fn (null: none) runs before every change that becomes durable
// on its own: a write or an erase outside a transaction, and each
// TxnCommit. A crash test kills the process in it to stop a writer at an
// exact commit. Never set outside tests.
void SetDbCommitHookForTest(void (*fn)());
// Runs the hook when one is set.
void RunDbCommitHook();

// The single transactional environment in the data directory.
class CDBEnv
{
public:
    CDBEnv();
    // Calls EnvShutdown.
    ~CDBEnv();
    CDBEnv(const CDBEnv&) = delete;
    CDBEnv& operator=(const CDBEnv&) = delete;

    // Opens the environment in path once: true when it is open afterwards.
    // False (nothing opened) after shutdown has begun (fShutdown), for an
    // empty path, or when the library refuses (reported through error()).
    // Recovery runs at open. Caller holds cs_dbEnvironment.
    bool Open(const std::filesystem::path& path) EXCLUSIVE_LOCKS_REQUIRED(cs_dbEnvironment);
    // Same as EnvShutdown.
    void Close();
    // When open: closes every open Db, forgets the idle files, closes the
    // environment (a library error is logged and the shutdown goes on) and
    // removes its region files. A new environment object is ready for the
    // next Open. Handles still in use must not be used afterwards.
    void EnvShutdown();
    // Moves the log data of every file not in use into its data file and
    // closes it ("blkindex.dat" is detached from the log only with
    // fDetachFiles); files in use are left alone. With fAtShutdown true and no
    // file left, also removes unneeded logs and closes the environment.
    void Flush(bool fAtShutdown);
    // Closes and releases the shared Db of strFile when it is open.
    void CloseDb(const std::string& strFile);
    // Checkpoints the log and resets strFile's log sequence numbers, so that
    // the file can be copied or used without the environment's log. The file
    // must not be open. Library errors are raised as DbException.
    void CheckpointLSN(const std::string& strFile);
    void SetDetachFiles(bool fDetachFilesIn) { fDetachFiles = fDetachFilesIn; }

    // Hook to the chain status: whether the node is in its initial block
    // download; handles on "blkindex.dat" then checkpoint less often. Start-up
    // sets it before other threads start; unset means "not downloading".
    void SetInitialBlockDownloadQuery(bool (*pfn)()) { pfnIsInitialBlockDownload = pfn; }
    bool IsInitialBlockDownload() const;

    // The cache size set_cachesize receives for -dbcache=nMiB: nMiB / 1024
    // GiB plus (nMiB % 1024) MiB.
    static void CacheSizeFor(int nMiB, uint32_t& nGBytes, uint32_t& nBytes);

    bool IsOpen() const { return fEnvOpen; }
    const std::filesystem::path& EnvPath() const { return strEnvPath; }

    std::atomic<bool> fDetachFiles{false};
    std::atomic<bool> fEnvOpen{false};
    std::filesystem::path strEnvPath;
    // Guards mapFileUses, mapOpenDb and opening. The wallet's flush thread and
    // backup take it (the flush thread with TRY_LOCK) and touch only files
    // without an entry or with a count of 0: CloseDb, CheckpointLSN, erase.
    CCriticalSection cs_dbEnvironment;
    // Owned; never null. Created with flags 0: library errors are raised as
    // DbException (DB_NOTFOUND and DB_KEYEXIST are returned).
    std::unique_ptr<DbEnv> dbenv;
    // Live CDB handles per file; 0 marks a file known but not in use.
    std::map<std::string, int> mapFileUses GUARDED_BY(cs_dbEnvironment);
    // The shared Db of each file (owned here), null once closed.
    std::map<std::string, Db*> mapOpenDb GUARDED_BY(cs_dbEnvironment);

private:
    FILE* pErrFile = nullptr; // "db.log", owned, open while the environment is
    std::atomic<bool (*)()> pfnIsInitialBlockDownload{nullptr};
};

// The environment of this process: constructed at program start, destroyed
// at exit.
extern CDBEnv drvdb;

// A handle on one database file of drvdb. It counts one use of the file while
// it lives; the file's Db stays open in the environment, shared by all
// handles, until the environment flushes or closes it.
class CDB
{
public:
    // Opens pszFile (relative to the data directory) in mode pszMode: "r"
    // read-only, "r+" read and write, 'c' creates the file when absent and
    // writes its "version" record. A null file gives an empty handle whose
    // operations all return false. Takes cs_dbEnvironment. Throws
    // std::runtime_error "env open failed" when the environment cannot open,
    // and "CDB() : can't open database file %s, error %d" when the file
    // cannot (its use count restored first).
    explicit CDB(const char* pszFile, const char* pszMode = "r+");
    // Close.
    virtual ~CDB();
    CDB(const CDB&) = delete;
    CDB& operator=(const CDB&) = delete;

    // Aborts an open transaction, requests a checkpoint and gives up this
    // handle's use of the file (the shared Db stays open). Idempotent.
    void Close();

    // Typed records. Each returns false at once on an empty handle.
    // Read: false when the key is absent or the value fails to deserialize
    // (the stored record is untouched).
    template <typename K, typename T>
    bool Read(const K& key, T& value)
    {
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        if (!ReadValueBytes(key, ssValue))
            return false;
        try {
            ssValue >> value;
        } catch (const std::exception&) {
            return false;
        }
        return true;
    }

    // Write: false (nothing written) on a read-only handle, for an existing
    // key with fOverwrite false (the record is unchanged), or when the library
    // fails (logged; an open transaction is then marked failed and
    // TxnCommit will abort it).
    template <typename K, typename T>
    bool Write(const K& key, const T& value, bool fOverwrite = true)
    {
        if (pDbHandle == nullptr)
            return false;
        if (fOpenedReadOnly)
            return error("CDB::Write : called on database %s in read-only mode", strDbFile.c_str());
        CDataStream ssKey = KeyStream(key);
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ssValue.reserve(10000);
        ssValue << value;
        return WriteRecord(ssKey, ssValue, fOverwrite);
    }

    // Erase: true when the record is gone (also when it was never there);
    // false on a read-only handle or a library failure (as Write).
    template <typename K>
    bool Erase(const K& key)
    {
        if (pDbHandle == nullptr)
            return false;
        if (fOpenedReadOnly)
            return error("CDB::Erase : called on database %s in read-only mode", strDbFile.c_str());
        CDataStream ssKey = KeyStream(key);
        return EraseRecord(ssKey);
    }

    template <typename K>
    bool Exists(const K& key)
    {
        if (pDbHandle == nullptr)
            return false;
        CDataStream ssKey = KeyStream(key);
        return ExistsRecord(ssKey);
    }

    // A cursor outside any transaction, or null (empty handle, library
    // failure). The caller closes it (Dbc::close) before this handle closes.
    Dbc* OpenCursor();
    // One cursor step. The key stream's unread bytes are passed for DB_SET,
    // DB_SET_RANGE, DB_GET_BOTH and DB_GET_BOTH_RANGE, the value stream's for
    // the last two. On 0 both streams hold only the record found (type
    // SERIAL_DISK). Returns the library's code otherwise (DB_NOTFOUND at the
    // end) and DB_CURSOR_NO_DATA when it returned success without data.
    // Library errors other than DB_NOTFOUND/DB_KEYEMPTY raise DbException.
    int ReadAtCursor(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int fFlags = DB_NEXT);

    // One transaction at a time; every record operation runs inside it.
    // TxnBegin: false (logged) when the handle is empty, a transaction is
    // already open, or the library cannot begin one.
    bool TxnBegin();
    // False when no transaction is open, when a write inside it failed (it
    // is then aborted) or when the commit fails; logged except the first.
    bool TxnCommit();
    // Aborts the open transaction, if any.
    void TxnRollback();

    bool ReadVersion(int& nVersion) { return Read(std::string(DB_VERSION_KEY), nVersion); }
    bool WriteVersion(int nVersion) { return Write(std::string(DB_VERSION_KEY), nVersion); }

    // Copies strFile record by record into strFile + ".rewrite" (a stale copy
    // is removed first), dropping the records whose serialized key starts
    // with pszSkip (compared over min(key length, prefix length) bytes) and
    // setting the "version" value to CLIENT_VERSION_NUMBER, then replaces
    // strFile with the copy in one rename once the copy is complete and on
    // disk (the copy is built outside the environment, so it needs no log).
    // Waits in 100 ms steps while the file is in use. Returns false when shutdown begins first, and on any failure; the
    // source file is then unchanged. Takes cs_dbEnvironment.
    static bool Rewrite(const std::string& strFile, const char* pszSkip = nullptr);

    // Berkeley DB's own verification of strFile (relative to the data
    // directory), which must exist and not be in use: the B-tree's pages,
    // their links and the order of their keys. The environment is opened
    // first (its recovery brings the file up to date) and what its cache
    // holds of the file written back; the check itself runs outside it.
    // Otherwise reads the file, never writes it. True when the
    // check passes; false, logged, when it fails or cannot run (a file in
    // use by a live handle is not checked). Takes cs_dbEnvironment.
    static bool Verify(const std::string& strFile);

    bool IsReadOnly() const { return fOpenedReadOnly; }
    const std::string& FileName() const { return strDbFile; }

protected:
    // The value bytes of the record with the key into ssValue; false when the
    // handle is empty or the record is absent.
    template <typename K>
    bool ReadValueBytes(const K& key, CDataStream& ssValue)
    {
        if (pDbHandle == nullptr)
            return false;
        CDataStream ssKey = KeyStream(key);
        return ReadRecord(ssKey, ssValue);
    }

    // Record operations on serialized keys and values. Each wipes the key
    // buffer (and the value buffer it sent) before returning.
    bool ReadRecord(CDataStream& ssKey, CDataStream& ssValue);
    bool WriteRecord(CDataStream& ssKey, CDataStream& ssValue, bool fOverwrite);
    bool EraseRecord(CDataStream& ssKey);
    bool ExistsRecord(CDataStream& ssKey);

    template <typename K>
    static CDataStream KeyStream(const K& key)
    {
        CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ssKey.reserve(1000);
        ssKey << key;
        return ssKey;
    }

    Db* pDbHandle = nullptr;      // shared, owned by drvdb.mapOpenDb
    std::string strDbFile;          // e.g. "blkindex.dat"; empty for an empty handle
    DbTxn* pActiveTxn = nullptr;  // owned until committed or aborted
    bool fOpenedReadOnly = true;
    bool fTxnFailed = false;      // a write inside pActiveTxn failed

private:
    // Called when a write operation failed; logs it and marks the open
    // transaction failed.
    bool WriteFailed(const char* pszOp, int nErr, const char* pszWhat);
};

#endif
