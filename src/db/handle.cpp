// CDB: opening and closing handles, record operations on serialized keys and
// values, cursors and transactions.
#include "db/db.h"

#include "util/args.h"
#include "util/log.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace {

// Close compares the file name with this to give the file a longer checkpoint interval.
constexpr const char* BLOCK_INDEX_FILE = "blkindex.dat";

char* StreamData(CDataStream& s)
{
    // Indexing an empty stream would reach past its data, so an empty one goes to the library as a
    // null pointer with size 0.
    return s.empty() ? nullptr : &s[0];
}

// Overwrites the unread bytes of a stream with zeros when the scope ends.
class StreamWipe
{
public:
    explicit StreamWipe(CDataStream& s) : m_s(s) {}
    // Declared ahead of the Dbt objects that point into the stream, so the wipe runs after the
    // library call, on early returns and on exceptions too.
    ~StreamWipe()
    {
        if (!m_s.empty())
            OPENSSL_cleanse(&m_s[0], m_s.size());
    }
    StreamWipe(const StreamWipe&) = delete;
    StreamWipe& operator=(const StreamWipe&) = delete;

private:
    CDataStream& m_s;
};

// A Dbt whose data the library allocates (DB_DBT_MALLOC). A buffer the
// library returned (any data other than pIn, the caller's input) is wiped and
// freed when the scope ends.
class MallocDbt
{
public:
    // The input pointer is kept so that the destructor can tell the caller's buffer, which must
    // not be freed here, from one the library put in its place.
    MallocDbt(char* pInData, size_t nInSize) : m_pIn(pInData)
    {
        dbt.set_data(pInData);
        dbt.set_size(static_cast<uint32_t>(nInSize));
        dbt.set_flags(DB_DBT_MALLOC);
    }
    ~MallocDbt()
    {
        void* p = dbt.get_data();
        if (p != nullptr && p != m_pIn) {
            OPENSSL_cleanse(p, dbt.get_size());
            // The library takes this memory from DbMalloc, which is calloc underneath, so plain
            // free matches it.
            free(p);
        }
    }
    MallocDbt(const MallocDbt&) = delete;
    MallocDbt& operator=(const MallocDbt&) = delete;

    Dbt dbt;

private:
    char* m_pIn;
};

// Replaces the content of s by the bytes of d (type SERIAL_DISK, read
// position 0).
void AssignStream(CDataStream& s, const Dbt& d)
{
    // The bytes are copied out first because d may still point into s: after a DB_SET lookup the
    // key Dbt can hold the caller's own buffer, which clear() and write() would destroy while it
    // is being read.
    CDataStream::vector_type vchCopy(static_cast<const char*>(d.get_data()),
                                     static_cast<const char*>(d.get_data()) + d.get_size());
    s.SetType(SERIAL_DISK);
    s.clear();
    s.write(vchCopy.data(), vchCopy.size());
    OPENSSL_cleanse(vchCopy.data(), vchCopy.size());
}

} // namespace

// Takes one use of the file and shares the environment's Db for it, opening that Db if there is
// none. The mode is searched for letters: "r" is read-only, "r+" is writable, "cr+" is writable
// and creates a missing file. A null pszFile leaves the object without a handle. Failure to open
// throws.
CDB::CDB(const char* pszFile, const char* pszMode)
{
    if (pszFile == nullptr)
        return;
    const std::string strMode = pszMode != nullptr ? pszMode : "";
    fOpenedReadOnly = strMode.find_first_of("+w") == std::string::npos;
    const bool fCreate = strMode.find('c') != std::string::npos;
    const uint32_t nFlags = DB_THREAD | (fCreate ? DB_CREATE : 0u);

    LOCK(drvdb.cs_dbEnvironment);
    if (!drvdb.Open(GetDataDir()))
        throw std::runtime_error("env open failed");

    strDbFile = pszFile;
    ++drvdb.mapFileUses[strDbFile];
    // Indexing inserts a null entry for a new name, and CloseDb leaves null behind as well; either
    // way null means the file must be opened now.
    pDbHandle = drvdb.mapOpenDb[strDbFile];
    if (pDbHandle != nullptr)
        return;

    auto pdb = std::make_unique<Db>(drvdb.dbenv.get(), 0u);
    int nErr = 0;
    try {
        nErr = pdb->open(nullptr, pszFile, DB_MAIN_NAME, DB_BTREE, nFlags, 0);
    } catch (const DbException& e) {
        // An exception carrying error 0 becomes EINVAL, so that it cannot pass for success below.
        nErr = e.get_errno() != 0 ? e.get_errno() : EINVAL;
    }
    if (nErr != 0) {
        pdb.reset(); // discards the half-opened handle
        // A file that never opened is not known to the environment.
        if (--drvdb.mapFileUses[strDbFile] <= 0) {
            drvdb.mapFileUses.erase(strDbFile);
            drvdb.mapOpenDb.erase(strDbFile);
        }
        strDbFile.clear();
        throw std::runtime_error(strprintf("CDB() : can't open database file %s, error %d", pszFile, nErr));
    }
    // From here the map entry owns the Db; CloseDb or EnvShutdown deletes it, not this object.
    pDbHandle = pdb.release();
    drvdb.mapOpenDb[strDbFile] = pDbHandle;

    if (fCreate) {
        try {
            if (!Exists(std::string(DB_VERSION_KEY))) {
                const bool fWasReadOnly = fOpenedReadOnly;
                // A mode such as "cr" creates the file yet counts as read-only, so the flag is
                // lifted for this one write and then restored.
                fOpenedReadOnly = false;
                WriteVersion(CLIENT_VERSION_NUMBER);
                fOpenedReadOnly = fWasReadOnly;
            }
        } catch (...) {
            // The destructor does not run for an object whose constructor throws, so the use
            // counted above is given back here.
            Close();
            throw;
        }
    }
}

CDB::~CDB()
{
    Close();
}

// Gives back this object's use and leaves the shared Db open for others. A second call finds a
// null handle and does nothing.
void CDB::Close()
{
    if (pDbHandle == nullptr)
        return;
    // Must come before the handle is cleared: TxnRollback returns at once on a null handle, and
    // the open transaction would be left behind.
    TxnRollback();
    pDbHandle = nullptr;

    uint32_t nMinutes = 0;
    if (strDbFile == BLOCK_INDEX_FILE)
        nMinutes = drvdb.IsInitialBlockDownload() ? 5 : 2;
    else if (fOpenedReadOnly)
        nMinutes = 1;
    // With both limits 0 the checkpoint is not held back by log size or age, as for a writable
    // file other than the block index. Otherwise it waits for either limit: the default of 100
    // gives 102400 KB, or the minutes chosen above.
    const uint32_t nKBytes = nMinutes != 0 ? static_cast<uint32_t>(GetArg("-dblogsize", int64_t{100}) * 1024) : 0;
    // This handle still counts as a use, so the environment stays open.
    if (drvdb.IsOpen()) {
        try {
            drvdb.dbenv->txn_checkpoint(nKBytes, nMinutes, 0);
        } catch (const DbException& e) {
            OutputDebugStringF("CDB::Close(%s) : checkpoint %s (%d)\n", strDbFile.c_str(), e.what(), e.get_errno());
        }
    }

    LOCK(drvdb.cs_dbEnvironment);
    auto it = drvdb.mapFileUses.find(strDbFile);
    // The entry stays at 0 instead of being erased, since Flush walks these entries to find idle
    // files to close and detach.
    if (it != drvdb.mapFileUses.end())
        --it->second;
}

bool CDB::WriteFailed(const char* pszOp, int nErr, const char* pszWhat)
{
    // One failed write dooms the whole transaction: TxnCommit sees the flag and aborts, so a
    // partial set of changes is not committed.
    if (pActiveTxn != nullptr)
        fTxnFailed = true;
    return error("CDB::%s : %s on %s failed: %s (%d)", pszOp, pActiveTxn != nullptr ? "in transaction" : "record",
                 strDbFile.c_str(), pszWhat, nErr);
}

bool CDB::ReadRecord(CDataStream& ssKey, CDataStream& ssValue)
{
    StreamWipe wipeKey(ssKey);
    Dbt datKey(StreamData(ssKey), static_cast<uint32_t>(ssKey.size()));
    // Db handles opened with DB_THREAD need the caller to say who allocates returned data, hence
    // the malloc flag in MallocDbt.
    MallocDbt datValue(nullptr, 0);
    const int ret = pDbHandle->get(pActiveTxn, &datKey, &datValue.dbt, 0);
    if (ret != 0 || datValue.dbt.get_data() == nullptr)
        return false;
    AssignStream(ssValue, datValue.dbt);
    return true;
}

bool CDB::WriteRecord(CDataStream& ssKey, CDataStream& ssValue, bool fOverwrite)
{
    StreamWipe wipeKey(ssKey);
    StreamWipe wipeValue(ssValue);
    Dbt datKey(StreamData(ssKey), static_cast<uint32_t>(ssKey.size()));
    Dbt datValue(StreamData(ssValue), static_cast<uint32_t>(ssValue.size()));
    int ret = 0;
    try {
        if (DbFaultFires(DbFaultPoint::Put))
            throw DbException("injected put failure", EIO);
        // Outside a transaction the put commits by itself, so the hook runs here; inside one,
        // TxnCommit runs it.
        if (pActiveTxn == nullptr)
            RunDbCommitHook();
        ret = pDbHandle->put(pActiveTxn, &datKey, &datValue, fOverwrite ? 0 : DB_NOOVERWRITE);
    } catch (const DbException& e) {
        return WriteFailed("Write", e.get_errno(), e.what());
    }
    if (ret == DB_KEYEXIST && !fOverwrite)
        return false; // the record stays as it was; not a failure of the transaction
    if (ret != 0)
        return WriteFailed("Write", ret, DbEnv::strerror(ret));
    return true;
}

bool CDB::EraseRecord(CDataStream& ssKey)
{
    StreamWipe wipeKey(ssKey);
    Dbt datKey(StreamData(ssKey), static_cast<uint32_t>(ssKey.size()));
    int ret = 0;
    try {
        if (DbFaultFires(DbFaultPoint::Erase))
            throw DbException("injected erase failure", EIO);
        if (pActiveTxn == nullptr)
            RunDbCommitHook();
        ret = pDbHandle->del(pActiveTxn, &datKey, 0);
    } catch (const DbException& e) {
        return WriteFailed("Erase", e.get_errno(), e.what());
    }
    // Erasing a key that is not there counts as success and does not mark the transaction as
    // failed.
    if (ret != 0 && ret != DB_NOTFOUND)
        return WriteFailed("Erase", ret, DbEnv::strerror(ret));
    return true;
}

bool CDB::ExistsRecord(CDataStream& ssKey)
{
    StreamWipe wipeKey(ssKey);
    Dbt datKey(StreamData(ssKey), static_cast<uint32_t>(ssKey.size()));
    // Any nonzero result, not just a missing key, reads as absent.
    return pDbHandle->exists(pActiveTxn, &datKey, 0) == 0;
}

Dbc* CDB::OpenCursor()
{
    if (pDbHandle == nullptr)
        return nullptr;
    Dbc* pcursor = nullptr;
    try {
        // The cursor is opened outside pActiveTxn, even when a transaction is active. The caller
        // has to close it.
        if (pDbHandle->cursor(nullptr, &pcursor, 0) != 0)
            return nullptr;
    } catch (const DbException& e) {
        error("CDB::OpenCursor : %s on %s (%d)", e.what(), strDbFile.c_str(), e.get_errno());
        return nullptr;
    }
    return pcursor;
}

// Returns 0 with both streams replaced, the library's code (DB_NOTFOUND at the end), or
// DB_CURSOR_NO_DATA. On a nonzero result the streams are not reassigned.
int CDB::ReadAtCursor(Dbc* pcursor, CDataStream& ssKey, CDataStream& ssValue, unsigned int fFlags)
{
    // These flags search by the given key, and the GET_BOTH pair by the value too. With others,
    // such as DB_NEXT, the streams are output only.
    const bool fKeyIn = fFlags == DB_SET || fFlags == DB_SET_RANGE || fFlags == DB_GET_BOTH || fFlags == DB_GET_BOTH_RANGE;
    const bool fValueIn = fFlags == DB_GET_BOTH || fFlags == DB_GET_BOTH_RANGE;
    MallocDbt datKey(fKeyIn ? StreamData(ssKey) : nullptr, fKeyIn ? ssKey.size() : 0);
    MallocDbt datValue(fValueIn ? StreamData(ssValue) : nullptr, fValueIn ? ssValue.size() : 0);

    const int ret = pcursor->get(&datKey.dbt, &datValue.dbt, fFlags);
    if (ret != 0)
        return ret;
    if (datKey.dbt.get_data() == nullptr || datValue.dbt.get_data() == nullptr)
        return DB_CURSOR_NO_DATA;
    AssignStream(ssKey, datKey.dbt);
    AssignStream(ssValue, datValue.dbt);
    return 0;
}

bool CDB::TxnBegin()
{
    if (pDbHandle == nullptr)
        return false;
    if (pActiveTxn != nullptr)
        return error("CDB::TxnBegin : a transaction is already open on %s", strDbFile.c_str());
    DbTxn* ptxn = nullptr;
    try {
        if (DbFaultFires(DbFaultPoint::TxnBegin))
            throw DbException("injected txn_begin failure", EIO);
        // Commit hands the log to the operating system without forcing it to the device: it
        // outlives a crash of the process, but perhaps not of the machine.
        const int ret = drvdb.dbenv->txn_begin(nullptr, &ptxn, DB_TXN_WRITE_NOSYNC);
        if (ret != 0 || ptxn == nullptr)
            return error("CDB::TxnBegin : cannot begin a transaction on %s, error %d", strDbFile.c_str(), ret);
    } catch (const DbException& e) {
        return error("CDB::TxnBegin : cannot begin a transaction on %s: %s (%d)", strDbFile.c_str(), e.what(),
                     e.get_errno());
    }
    pActiveTxn = ptxn;
    fTxnFailed = false;
    return true;
}

bool CDB::TxnCommit()
{
    if (pDbHandle == nullptr || pActiveTxn == nullptr)
        return false;
    DbTxn* ptxn = pActiveTxn;
    pActiveTxn = nullptr; // the library releases the handle whatever the outcome
    if (fTxnFailed) {
        fTxnFailed = false;
        try {
            // The outcome of the abort changes nothing for the caller, who is told of failure
            // either way.
            ptxn->abort();
        } catch (const DbException&) {
        }
        return error("CDB::TxnCommit : a write in the transaction on %s failed; transaction aborted",
                     strDbFile.c_str());
    }
    try {
        RunDbCommitHook();
        const int ret = ptxn->commit(0);
        if (ret != 0)
            return error("CDB::TxnCommit : commit on %s failed, error %d", strDbFile.c_str(), ret);
    } catch (const DbException& e) {
        return error("CDB::TxnCommit : commit on %s failed: %s (%d)", strDbFile.c_str(), e.what(), e.get_errno());
    }
    return true;
}

void CDB::TxnRollback()
{
    if (pDbHandle == nullptr || pActiveTxn == nullptr)
        return;
    DbTxn* ptxn = pActiveTxn;
    // Cleared before the abort, so that a throwing abort leaves no pointer to a released
    // transaction.
    pActiveTxn = nullptr;
    fTxnFailed = false;
    try {
        ptxn->abort();
    } catch (const DbException& e) {
        OutputDebugStringF("CDB::TxnRollback(%s) : %s (%d)\n", strDbFile.c_str(), e.what(), e.get_errno());
    }
}
