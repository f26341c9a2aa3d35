// The wallet file's records, laid out once for every writer and reader, and
// CWalletDB, the typed access to them.
//
// The wallet file ("wallet.dat") is one B-tree of the shared environment.
// Keys and values are serialized with SERIAL_DISK at CLIENT_VERSION_NUMBER; a
// key is the record type as a string, then the key fields below. Values
// marked "v" start with an i32 version field: written as the stream version
// (71 b7 0f 00), read and ignored.
//
//   type          key fields         value                          replaces counts
//   "name"        address text       label (string)                 yes      yes
//   "tx"          uint256 hash       CWalletTx (wallet/wallettx.h)  yes      yes
//   "acentry"     account, u64 no.   CAccountingEntry (v)           yes      no
//   "acc"         account            CAccount (v)                   yes      no
//   "key"         public key bytes   CPrivKey (DER, byte vector)    no       yes
//   "wkey"        public key bytes   CWalletKey (v), read only      -        -
//   "ckey"        public key bytes   encrypted secret (bytes)       no       yes
//   "mkey"        u32 id             CMasterKey (wallet/crypter.h)  yes      yes
//   "cscript"     uint160 script id  redeem script (bytes)          no       yes
//   "defaultkey"  -                  public key (bytes)             yes      yes
//   "pool"        i64 index          CKeyPool (v)                   yes      yes
//   "version"     -                  i32 file version               yes      no
//   "minversion"  -                  i32 lowest client version      yes      no
//   "bestblock"   -                  CBlockLocator (v)              yes      yes
//   "setting"     setting name       by setting; "addrIncoming":    yes      yes
//                                    CCorruptAddress (v only)
// "replaces" no: the write uses DB_NOOVERWRITE and fails on an existing
// record, leaving it. "counts": the operation (write or erase) increments
// nWalletDBUpdated once, before it calls the database, whatever the outcome.
// Erasing a record that is not there succeeds.
//
// Readers (CWalletDB's and ReadWalletValue) accept a value only when it parses
// completely and exactly: a short, overlong or garbled value gives false, and
// no declared length or count larger than the bytes left is acted on.
//
// A CWalletDB belongs to one thread; wallet code opens one per operation (or
// group of writes) and closes it at the end of the scope. With a transaction
// open (TxnBegin) every write and erase joins it.
#ifndef LUMORA_WALLET_WALLETDB_H
#define LUMORA_WALLET_WALLETDB_H

#include "chain/locator.h"
#include "crypto/key.h"
#include "db/db.h"
#include "primitives/script.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/time.h"
#include "wallet/crypter.h"
#include "wallet/wallettx.h"

#include <atomic>
#include <cstdint>
#include <ios>
#include <list>
#include <string>
#include <utility>
#include <vector>

// Record type names.
inline constexpr const char* WALLET_REC_NAME = "name";
inline constexpr const char* WALLET_REC_TX = "tx";
inline constexpr const char* WALLET_REC_ACENTRY = "acentry";
inline constexpr const char* WALLET_REC_ACC = "acc";
inline constexpr const char* WALLET_REC_KEY = "key";
inline constexpr const char* WALLET_REC_WKEY = "wkey";
inline constexpr const char* WALLET_REC_CKEY = "ckey";
inline constexpr const char* WALLET_REC_MKEY = "mkey";
inline constexpr const char* WALLET_REC_CSCRIPT = "cscript";
inline constexpr const char* WALLET_REC_DEFAULTKEY = "defaultkey";
inline constexpr const char* WALLET_REC_POOL = "pool";
inline constexpr const char* WALLET_REC_VERSION = "version";
inline constexpr const char* WALLET_REC_MINVERSION = "minversion";
inline constexpr const char* WALLET_REC_BESTBLOCK = "bestblock";
inline constexpr const char* WALLET_REC_SETTING = "setting";
// The one setting this system writes.
inline constexpr const char* WALLET_SETTING_ADDRINCOMING = "addrIncoming";

// The version field of a record value: the stream version when written,
// consumed and ignored when read (the fields after it keep the stream's
// version). Left out under SERIAL_HASH.
#define READWRITE_RECORD_VERSION()              \
    do {                                        \
        if (!(nType & SERIAL_HASH)) {           \
            int nRecordVersion = nVersion;      \
            READWRITE(nRecordVersion);          \
        }                                       \
    } while (0)

// One key-pool entry ("pool" value); the key itself is an ordinary wallet key.
class CKeyPool
{
public:
    int64_t nCreatedTime;
    CPubKey vchPubKey;

    CKeyPool() : nCreatedTime(GetTime()) {}
    explicit CKeyPool(const CPubKey& vchPubKeyIn) : nCreatedTime(GetTime()), vchPubKey(vchPubKeyIn) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_RECORD_VERSION();
        READWRITE(nCreatedTime);
        READWRITE(vchPubKey);
    }
    IMPLEMENT_SERIALIZE_METHODS
};

// An account's current receiving address ("acc" value).
class CAccount
{
public:
    CPubKey vchPubKey;

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_RECORD_VERSION();
        READWRITE(vchPubKey);
    }
    IMPLEMENT_SERIALIZE_METHODS
};

// One side of a move between accounts ("acentry"); strAccountName lives only
// in the key, the entry number is not kept in the object.
class CAccountingEntry
{
public:
    std::string strAccountName;
    int64_t nAmount = 0;     // base units; positive into the account
    int64_t nEntryTime = 0;  // seconds
    std::string strCounterpartAccount;
    std::string strEntryComment;

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_RECORD_VERSION();
        READWRITE(nAmount);
        READWRITE(nEntryTime);
        READWRITE(strCounterpartAccount);
        READWRITE(strEntryComment);
    }
    IMPLEMENT_SERIALIZE_METHODS
};

// A legacy private-key record ("wkey"), read but never written; only
// vchPrivateKey is used.
class CWalletKey
{
public:
    CPrivKey vchPrivateKey;
    int64_t nKeyCreatedTime = 0;
    int64_t nKeyExpiresTime = 0;
    std::string strKeyComment;

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_RECORD_VERSION();
        READWRITE(vchPrivateKey);
        READWRITE(nKeyCreatedTime);
        READWRITE(nKeyExpiresTime);
        READWRITE(strKeyComment);
    }
    IMPLEMENT_SERIALIZE_METHODS
};

// The "addrIncoming" setting's value: the version field alone.
class CCorruptAddress
{
public:
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_RECORD_VERSION();
    }
    IMPLEMENT_SERIALIZE_METHODS
};

// A reading view of a record value that refuses any compact size (length or
// count) above the bytes left: every element of a serialized string, vector
// or map takes at least one byte, so such a value is garbled and nothing is
// allocated for it. The overload of ReadCompactSize below is found for this
// stream type by argument-dependent lookup from every container reader.
class CRecordValueReader
{
public:
    explicit CRecordValueReader(CDataStream& sIn) : s(sIn) {}

    int GetType() const { return s.GetType(); }
    int GetVersion() const { return s.GetVersion(); }
    void read(char* pch, size_t nSize) { s.read(pch, nSize); }
    // Bytes not yet read.
    size_t size() const { return s.size(); }
    CDataStream& Stream() { return s; }

    template <typename T>
    CRecordValueReader& operator>>(T& obj)
    {
        ::Unserialize(*this, obj, GetType(), GetVersion());
        return *this;
    }

private:
    CDataStream& s;
};

// Throws std::ios_base::failure for a size above the bytes left.
uint64_t ReadCompactSize(CRecordValueReader& is);

// Parses one value from the front of ssValue (as CRecordValueReader reads
// it): false when it is short or garbled. The bytes after it stay in ssValue.
template <typename T>
bool ParseWalletValue(CDataStream& ssValue, T& value)
{
    try {
        CRecordValueReader reader(ssValue);
        reader >> value;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Parses a whole record value into value: false when it is short, overlong
// (bytes left over) or garbled. ssValue is consumed.
template <typename T>
bool ReadWalletValue(CDataStream& ssValue, T& value)
{
    return ParseWalletValue(ssValue, value) && ssValue.empty();
}

// Write counter watched by the flush thread: bumped by every counted
// operation. Relaxed: readers only test it for change.
extern std::atomic<unsigned int> nWalletDBUpdated;
// The last "acentry" number used in this process; the loader raises it to
// the largest number in the file.
extern std::atomic<uint64_t> nAccountingEntryNumber;

// The result of loading a wallet file (CWalletDB::LoadWallet,
// CWallet::LoadWallet). There is no 3.
enum WalletLoadResult {
    WALLET_LOAD_OK = 0,
    WALLET_LOAD_CORRUPT = 1,          // the walk failed, or a record did not load
    WALLET_LOAD_TOO_NEW = 2,          // "minversion" above CLIENT_VERSION_NUMBER
    WALLET_LOAD_NEED_REWRITE = 4,     // encrypted keys in a file of version 40000 or 50000
};

class CWallet;

class CWalletDB : public CDB
{
public:
    // Opens the wallet file; "r+" needs it to exist, "cr+" creates it.
    // Throws as CDB does.
    explicit CWalletDB(const std::string& strFilename, const char* pszMode = "r+")
        : CDB(strFilename.c_str(), pszMode) {}

    bool WriteName(const std::string& strAddress, const std::string& strName);
    bool EraseName(const std::string& strAddress);

    bool WriteTx(const uint256& hash, const CWalletTx& wtx);
    bool EraseTx(const uint256& hash);

    // Fails on a public key that already has a "key" record.
    bool WriteKey(const CPubKey& vchPubKey, const CPrivKey& vchPrivKey);
    // Fails on an existing "ckey" record, then erases nothing; otherwise,
    // with fEraseUnencryptedKey, erases the key's "key" and "wkey" records
    // (their results ignored) and returns true.
    bool WriteCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret,
                         bool fEraseUnencryptedKey = true);
    bool WriteMasterKey(uint32_t nID, const CMasterKey& kMasterKey);
    // Fails on an existing "cscript" record.
    bool WriteCScript(const uint160& hash, const CScript& redeemScript);

    bool WriteBestBlock(const CBlockLocator& locator);
    bool WriteDefaultKey(const CPubKey& vchPubKey);

    bool ReadPool(int64_t nPool, CKeyPool& keypool);
    bool WritePool(int64_t nPool, const CKeyPool& keypool);
    bool ErasePool(int64_t nPool);

    bool WriteMinVersion(int nVersion);

    // Empties account.vchPubKey, then reads.
    bool ReadAccount(const std::string& strAccount, CAccount& account);
    bool WriteAccount(const std::string& strAccount, const CAccount& account);
    // Stores the entry under the next process-wide entry number.
    bool WriteAccountingEntry(const CAccountingEntry& acentry);

    template <typename T>
    bool WriteSetting(const std::string& strKey, const T& value)
    {
        nWalletDBUpdated.fetch_add(1, std::memory_order_relaxed);
        return Write(std::make_pair(std::string(WALLET_REC_SETTING), strKey), value);
    }
    // The ("setting", name) record read as T (its leading bytes; older
    // clients' settings may carry more); false when absent or garbled.
    template <typename T>
    bool ReadSetting(const std::string& strKey, T& value)
    {
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        if (!ReadValueBytes(std::make_pair(std::string(WALLET_REC_SETTING), strKey), ssValue))
            return false;
        return ParseWalletValue(ssValue, value);
    }
    // Counts a write; true when the record is gone (or was never there).
    bool EraseSetting(const std::string& strKey);

    // Appends the moves of strAccount ("*": every account) in key order:
    // by account, then by the bytes of the entry number. Throws
    // std::runtime_error "CWalletDB::ListAccountCreditDebit() : cannot create
    // DB cursor" / "... : error scanning DB", and the stream's failure for a
    // move that does not parse.
    void ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& listEntries);
    // The sum of nAmount over those moves; throws as the listing.
    int64_t GetAccountCreditDebit(const std::string& strAccount);

    // Walks every record of the file into *pwallet, holding its
    // cs_walletData for the walk (walletdb_load.cpp). Never throws: a record
    // that cannot be read, or a library error, ends the walk with
    // WALLET_LOAD_CORRUPT (logged with the record type), and so do records
    // without a "version" record among them; records loaded
    // before stay in the wallet and nothing is written. After a whole walk,
    // every own output that another wallet transaction spends is marked
    // spent (whatever its record said), the records so changed and the
    // repaired legacy "tx" records are written back, and an old "version"
    // record is raised to CLIENT_VERSION_NUMBER.
    WalletLoadResult LoadWallet(CWallet* pwallet);

protected:
    // Read with ReadWalletValue's exactness.
    template <typename K, typename T>
    bool ReadExact(const K& key, T& value)
    {
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        if (!ReadValueBytes(key, ssValue))
            return false;
        const bool fRead = ReadWalletValue(ssValue, value);
        if (!ssValue.empty())
            secure_memory::Cleanse(&ssValue[0], ssValue.size());
        return fRead;
    }
};

#endif // LUMORA_WALLET_WALLETDB_H
