// CWalletDB: loading the wallet file into a wallet, the account-move readers
// and the settings eraser.
#include "wallet/walletdb.h"

#include "script/base58.h"
#include "util/amount.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

// What one walk keeps besides the wallet itself.
struct CWalletScanState {
    // Stays 0 when the file has no "version" record. LoadWallet accepts that just for a file
    // without records, and then writes the first version.
    int nFileVersion = 0;
    // Records met, and whether one was the "version" record.
    unsigned int nRecords = 0;
    // A flag of its own, because a "version" record may itself hold 0 and nFileVersion could not
    // tell that from a missing record.
    bool fSawVersion = false;
    // Set once a "ckey" record has been stored. A "mkey" record alone leaves it false. LoadWallet
    // combines it with the file version to decide on a rewrite.
    bool fIsEncrypted = false;
    // Legacy "tx" records to write back after the walk, in the order met.
    std::vector<uint256> vWalletUpgrade;
};

// Closes a cursor when the scope ends. A library error there (a damaged
// file can leave the environment needing recovery, and then every call
// throws) is logged: a destructor that threw, possibly while the walk's own
// exception unwinds, would end the process.
class CCursorCloser
{
public:
    explicit CCursorCloser(Dbc* pcursorIn) : pcursor(pcursorIn) {}
    // Runs on normal scope exit and during unwinding alike, so callers need no close call on their
    // error paths. A null cursor is accepted and ignored.
    ~CCursorCloser()
    {
        if (pcursor == nullptr)
            return;
        try {
            pcursor->close();
        } catch (const DbException& e) {
            OutputDebugStringF("Error closing a wallet database cursor: %s\n", e.what());
        }
    }
    // Two closers holding the same pointer would close one cursor twice, so copying is ruled out.
    CCursorCloser(const CCursorCloser&) = delete;
    CCursorCloser& operator=(const CCursorCloser&) = delete;

private:
    Dbc* pcursor;
};

// Reads a "key" / "wkey" record's key pair into the store without writing.
// False with the record's failure message.
bool LoadPlainKey(CWallet* pwallet, const std::vector<unsigned char>& vchPubKey, const CPrivKey& vchPrivKey,
                  const char* pszKind, std::string& strErr)
{
    // Both halves come from the record. Comparing the key's public key with the record's after the
    // private key has been set catches a record that pairs a private key with somebody else's
    // public key; storing such a pair would file the secret under the wrong address.
    CKey key;
    key.SetPubKey(vchPubKey);
    key.SetPrivKey(vchPrivKey);
    if (key.GetPubKey() != CPubKey(vchPubKey)) {
        strErr = strprintf("Error reading wallet database: %s pubkey inconsistency", pszKind);
        return false;
    }
    if (!key.IsValid()) {
        strErr = strprintf("Error reading wallet database: invalid %s", pszKind);
        return false;
    }
    // The qualified name picks the key store's own AddKey even where CWallet overrides it. The key
    // came from the file, so it must not take a path that writes it back.
    if (!pwallet->CCryptoKeyStore::AddKey(key)) {
        strErr = "Error reading wallet database: LoadKey failed";
        return false;
    }
    return true;
}

// Reads one record into the wallet. False (strErr set) when the record
// fails; throws (std::ios_base::failure, key_error) when its key or value is
// short or garbled.
bool ReadKeyValue(CWallet* pwallet, CDataStream& ssKey, CDataStream& ssValue, CWalletScanState& wss,
                  std::string& strType, std::string& strErr) EXCLUSIVE_LOCKS_REQUIRED(pwallet->cs_walletData)
{
    CRecordValueReader key(ssKey), value(ssValue);
    // The type is read into the caller's string before anything else, so that LoadWallet can still
    // name the record in its log when a later read throws.
    key >> strType;

    if (strType == WALLET_REC_NAME) {
        std::string strAddress, strLabel;
        key >> strAddress;
        value >> strLabel;
        // The address text is decoded and the destination becomes the map key, so a label already
        // held for the same destination is replaced.
        pwallet->mapAddressBook[CDravelAddress(strAddress).Get()] = strLabel;
    } else if (strType == WALLET_REC_TX) {
        uint256 hash;
        key >> hash;
        CWalletTx wtx;
        value >> wtx;
        if (wtx.GetHash() != hash)
            OutputDebugStringF("Error in wallet.dat, hash mismatch\n");

        // In a legacy record this field holds a version number instead of a flag. Whether bytes
        // remain in ssValue after the transaction tells the two legacy layouts apart: with none
        // left the flag becomes 0, otherwise the flag and the account follow.
        if (wtx.fReceivedTimeIsTxTime >= LEGACY_TX_VERSION_FIRST && wtx.fReceivedTimeIsTxTime <= LEGACY_TX_VERSION_LAST) {
            const uint32_t nOldVersion = wtx.fReceivedTimeIsTxTime;
            if (ssValue.empty()) {
                OutputDebugStringF("LoadWallet() repairing tx ver=%d %s\n", static_cast<int>(nOldVersion),
                                   hash.ToString().c_str());
                wtx.fReceivedTimeIsTxTime = 0;
            } else {
                int8_t fTimeIsTxTime = 0;
                uint8_t nUnused = 0;
                std::string strAccount;
                // The three reads follow the record's byte order. The middle byte is not used, but
                // it must be consumed to reach the account name.
                value >> fTimeIsTxTime >> nUnused >> strAccount;
                wtx.strSendingAccount = strAccount;
                OutputDebugStringF("LoadWallet() upgrading tx ver=%d %d '%s' %s\n", static_cast<int>(nOldVersion),
                                   static_cast<int>(fTimeIsTxTime), strAccount.c_str(), hash.ToString().c_str());
                // Widening through int32_t keeps the sign: a stored 1 becomes 1, while a stored -1
                // becomes 4294967295, not 255.
                wtx.fReceivedTimeIsTxTime = static_cast<uint32_t>(static_cast<int32_t>(fTimeIsTxTime));
            }
            // Queued instead of written here, because the walk is still going through the file.
            // LoadWallet writes the converted records once the walk has ended.
            wss.vWalletUpgrade.push_back(hash);
        }
        // The assignment copies the owner pointer and cached sums of the temporary too, so
        // AttachToWallet has to come after it and on the stored object.
        CWalletTx& stored = pwallet->mapWallet[hash];
        stored = wtx;
        stored.AttachToWallet(pwallet);
    } else if (strType == WALLET_REC_ACENTRY) {
        std::string strAccount;
        uint64_t nNumber = 0;
        key >> strAccount >> nNumber;
        // Raises the global entry counter to the highest number met; the entry's value is not
        // decoded here. With the counter at 5, a record numbered 8 moves it to 8 and one numbered
        // 3 changes nothing. A failed exchange reloads nCurrent, so the loop also ends when
        // another thread has already stored a number at least as high.
        uint64_t nCurrent = nAccountingEntryNumber.load(std::memory_order_relaxed);
        while (nNumber > nCurrent && !nAccountingEntryNumber.compare_exchange_weak(nCurrent, nNumber)) {
        }
    } else if (strType == WALLET_REC_KEY) {
        std::vector<unsigned char> vchPubKey;
        CPrivKey vchPrivKey;
        key >> vchPubKey;
        value >> vchPrivKey;
        if (!LoadPlainKey(pwallet, vchPubKey, vchPrivKey, "CPrivKey", strErr))
            return false;
    } else if (strType == WALLET_REC_WKEY) {
        std::vector<unsigned char> vchPubKey;
        CWalletKey wkey;
        key >> vchPubKey;
        value >> wkey;
        if (!LoadPlainKey(pwallet, vchPubKey, wkey.vchPrivateKey, "CWalletKey", strErr))
            return false;
    } else if (strType == WALLET_REC_MKEY) {
        uint32_t nID = 0;
        CMasterKey kMasterKey;
        key >> nID;
        value >> kMasterKey;
        // An id that is already in the map fails the load. Overwriting it would lose a master key,
        // and the secrets encrypted under that key could no longer be opened.
        if (pwallet->mapMasterKeyRecords.count(nID) != 0) {
            strErr = strprintf("Error reading wallet database: duplicate CMasterKey id %u", nID);
            return false;
        }
        pwallet->mapMasterKeyRecords[nID] = kMasterKey;
        // Keeps the highest id whatever the record order: ids 1, 3, 2 leave 3.
        if (pwallet->nLastMasterKeyId < nID)
            pwallet->nLastMasterKeyId = nID;
    } else if (strType == WALLET_REC_CKEY) {
        std::vector<unsigned char> vchPubKey, vchCryptedSecret;
        key >> vchPubKey;
        value >> vchCryptedSecret;
        // This may write to the wallet file, which is why LoadWallet has closed its cursor before
        // it hands a record over.
        pwallet->SetMinVersion(WALLET_FEATURE_CRYPT);
        if (!pwallet->CCryptoKeyStore::AddCryptedKey(CPubKey(vchPubKey), vchCryptedSecret)) {
            strErr = "Error reading wallet database: LoadCryptedKey failed";
            return false;
        }
        wss.fIsEncrypted = true;
    } else if (strType == WALLET_REC_DEFAULTKEY) {
        std::vector<unsigned char> vchPubKey;
        value >> vchPubKey;
        // LoadWallet empties the default key before the walk, so a file without this record leaves
        // it empty.
        pwallet->vchDefaultPubKey = CPubKey(vchPubKey);
    } else if (strType == WALLET_REC_POOL) {
        int64_t nIndex = 0;
        key >> nIndex;
        // Just the index is kept in memory. The pooled key in the record's value is not read
        // during the load.
        pwallet->setKeyPool.insert(nIndex);
    } else if (strType == WALLET_REC_VERSION) {
        int32_t nVersion = 0;
        value >> nVersion;
        // The number 10300 is taken as 300; other numbers are kept as they stand. Either one is
        // below the limit under which LoadWallet writes a new version.
        wss.nFileVersion = nVersion == 10300 ? 300 : nVersion;
        wss.fSawVersion = true;
    } else if (strType == WALLET_REC_CSCRIPT) {
        uint160 hash;
        CScript script;
        key >> hash;
        value >> script;
        if (!pwallet->CCryptoKeyStore::AddCScript(script)) {
            strErr = "Error reading wallet database: LoadCScript failed";
            return false;
        }
    }
    // A type without a branch above also ends here and counts as read. Records such as
    // "minversion", which LoadWallet fetches separately, and settings therefore do not fail the
    // walk.
    return true;
}

// Marks spent every own output of a wallet transaction that another wallet
// transaction spends, whatever the file's spent flags say (a payment whose
// record reached the file without the records of its coins), and appends
// the hash of each record it changed to vChanged once.
void MarkSpentByWalletTransactions(CWallet* pwallet, std::vector<uint256>& vChanged)
    EXCLUSIVE_LOCKS_REQUIRED(pwallet->cs_walletData)
{
    // Runs after the walk, since a spending transaction may come before or after the one it spends
    // in file order. Example: if B spends output 1 of A and A's flag for it is clear, the flag is
    // set and A's hash is queued. Nothing is inserted into the map, so the iterators stay valid.
    for (const auto& entry : pwallet->mapWallet) {
        for (const CTxIn& txin : entry.second.vin) {
            const auto mi = pwallet->mapWallet.find(txin.prevout.hash);
            if (mi == pwallet->mapWallet.end() || mi->first == entry.first)
                continue;
            CWalletTx& prev = mi->second;
            // The size test has to come first: IsSpent throws for an output number beyond vout,
            // and the script lookup would read past the end.
            if (txin.prevout.n >= prev.vout.size() || prev.IsSpent(txin.prevout.n) ||
                !::IsMine(*pwallet, prev.vout[txin.prevout.n].scriptPubKey))
                continue;
            OutputDebugStringF("LoadWallet() marking %s:%u spent by %s\n", mi->first.ToString().c_str(),
                               txin.prevout.n, entry.first.ToString().c_str());
            prev.MarkSpent(txin.prevout.n);
            // The list may already hold this hash, from a legacy conversion or from another spent
            // output of the same transaction.
            if (std::find(vChanged.begin(), vChanged.end(), mi->first) == vChanged.end())
                vChanged.push_back(mi->first);
        }
    }
}

} // namespace

// Checks the minimum version, walks the records through ReadKeyValue, repairs spent flags, writes
// changed transactions back and finally updates the file's version. An error return does not undo
// the walk: records read before the failure remain in pwallet, so the caller must not use it as a
// loaded wallet.
WalletLoadResult CWalletDB::LoadWallet(CWallet* pwallet)
{
    CWalletScanState wss;
    {
        LOCK(pwallet->cs_walletData);
        pwallet->vchDefaultPubKey = CPubKey();

        int nMinVersion = 0;
        bool fMinVersion = false;
        try {
            // Read ahead of the walk, so that a file needing newer software is refused before its
            // records are decoded. A file without the record keeps the wallet's present feature
            // versions.
            fMinVersion = Read(std::string(WALLET_REC_MINVERSION), nMinVersion);
        } catch (const std::exception& e) {
            OutputDebugStringF("Error reading wallet database: cannot read \"minversion\": %s\n", e.what());
            return WALLET_LOAD_CORRUPT;
        }
        if (fMinVersion) {
            if (nMinVersion > CLIENT_VERSION_NUMBER)
                return WALLET_LOAD_TOO_NEW;
            pwallet->nFeatureVersion = nMinVersion;
            // Keeps the maximum feature version from falling below the version the file already
            // requires.
            if (pwallet->nMaxFeatureVersion < nMinVersion)
                pwallet->nMaxFeatureVersion = nMinVersion;
        }

        // Each step opens a cursor of its own and closes it before the record
        // is handled: a record whose handling writes to the file (the first
        // "ckey" raises the version through a handle of its own) never waits
        // on a page the walk still holds.
        std::vector<char> vchLastKey;
        bool fFirst = true;
        for (;;) {
            CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER);
            CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
            Dbc* pcursor = OpenCursor();
            if (pcursor == nullptr) {
                OutputDebugStringF("Error getting wallet database cursor\n");
                return WALLET_LOAD_CORRUPT;
            }
            int ret = 0;
            try {
                // The closer's scope is this try block, so the cursor is closed before
                // ReadKeyValue runs below, and also when a read throws.
                CCursorCloser closer(pcursor);
                if (fFirst) {
                    ret = ReadAtCursor(pcursor, ssKey, ssValue, DB_NEXT);
                } else {
                    // A new cursor has no position, so the last key serves as the search key.
                    // DB_SET_RANGE finds the first key equal to or greater than it.
                    ssKey.write(vchLastKey.data(), vchLastKey.size());
                    ret = ReadAtCursor(pcursor, ssKey, ssValue, DB_SET_RANGE);
                    // With keys a, b, c and b handled last, the search lands on b again and
                    // DB_NEXT moves on to c. Had b been removed meanwhile, the search would land
                    // on c directly, and a further step would skip it. Comparing sizes first keeps
                    // memcmp within both buffers.
                    if (ret == 0 && ssKey.size() == vchLastKey.size() &&
                        std::memcmp(&ssKey[0], vchLastKey.data(), vchLastKey.size()) == 0)
                        ret = ReadAtCursor(pcursor, ssKey, ssValue, DB_NEXT);
                }
            } catch (const std::exception& e) {
                OutputDebugStringF("Error reading next record from wallet database: %s\n", e.what());
                return WALLET_LOAD_CORRUPT;
            }
            // The normal end of the walk. An empty file arrives here on the first step, with
            // nRecords still 0.
            if (ret == DB_NOTFOUND)
                break;
            if (ret != 0) {
                OutputDebugStringF("Error reading next record from wallet database\n");
                return WALLET_LOAD_CORRUPT;
            }
            fFirst = false;
            // Saved before ReadKeyValue, which consumes ssKey as it reads. The next step needs the
            // complete key bytes to find its place.
            vchLastKey.assign(ssKey.begin(), ssKey.end());

            wss.nRecords++;
            // Declared outside the try block so that the handler can print the type. It is still
            // empty if the type itself could not be read.
            std::string strType, strErr;
            try {
                if (!ReadKeyValue(pwallet, ssKey, ssValue, wss, strType, strErr)) {
                    OutputDebugStringF("%s\n", strErr.c_str());
                    return WALLET_LOAD_CORRUPT;
                }
            } catch (const std::exception& e) {
                OutputDebugStringF("Error reading wallet database: cannot read a \"%s\" record: %s\n",
                                   strType.c_str(), e.what());
                return WALLET_LOAD_CORRUPT;
            }
        }
        // Every file this system writes holds "version" from its creation
        // on: records without it are damage, and nothing is written.
        if (wss.nRecords > 0 && !wss.fSawVersion) {
            OutputDebugStringF("Error reading wallet database: %u records but no \"version\" record\n",
                               wss.nRecords);
            return WALLET_LOAD_CORRUPT;
        }
        // Repaired transactions join the legacy ones in the same list, so the loop below writes
        // both kinds.
        MarkSpentByWalletTransactions(pwallet, wss.vWalletUpgrade);
    }

    // The list came from entries of mapWallet, so the lookup finds the loaded transaction. The
    // lock is taken anew for each record instead of being held through the whole series of writes.
    for (const uint256& hash : wss.vWalletUpgrade) {
        LOCK(pwallet->cs_walletData);
        WriteTx(hash, pwallet->mapWallet[hash]);
    }

    OutputDebugStringF("nFileVersion = %d\n", wss.nFileVersion);

    // Returns ahead of the version update, so the file still carries 40000 or 50000 when the
    // caller learns that it needs a rewrite. An unencrypted file with these numbers goes on and
    // gets the new version.
    if (wss.fIsEncrypted && (wss.nFileVersion == 40000 || wss.nFileVersion == 50000))
        return WALLET_LOAD_NEED_REWRITE;

    // This also gives an empty file its first "version" record, which the check after the walk
    // demands on the next load once other records exist. A file at 300 is updated here, one at
    // 1030001 is left alone.
    if (wss.nFileVersion <= 1030000)
        WriteVersion(CLIENT_VERSION_NUMBER);
    return WALLET_LOAD_OK;
}

bool CWalletDB::EraseSetting(const std::string& strKey)
{
    // The flush thread watches this counter. Without the increment, an erase with no other write
    // beside it would not lead to a flush.
    nWalletDBUpdated.fetch_add(1, std::memory_order_relaxed);
    return Erase(std::make_pair(std::string(WALLET_REC_SETTING), strKey));
}

// Relies on the key order of the database: entries of one account lie next to each other, so the
// scan starts at the account's first possible key and stops at the first foreign one. "*" starts
// at the empty account name and runs through all accounts. Entries are appended to listEntries,
// which is not cleared. Throws when the cursor or a read fails.
void CWalletDB::ListAccountCreditDebit(const std::string& strAccount, std::list<CAccountingEntry>& listEntries)
{
    const bool fAllAccounts = strAccount == "*";

    Dbc* pcursor = OpenCursor();
    if (pcursor == nullptr)
        throw std::runtime_error("CWalletDB::ListAccountCreditDebit() : cannot create DB cursor");
    CCursorCloser closer(pcursor);

    unsigned int fFlags = DB_SET_RANGE;
    for (;;) {
        CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        // Just the first read needs a search key. Later reads use DB_NEXT and continue from the
        // cursor's position.
        if (fFlags == DB_SET_RANGE)
            ssKey << std::make_pair(std::string(WALLET_REC_ACENTRY),
                                    std::make_pair(fAllAccounts ? std::string() : strAccount, uint64_t(0)));
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        int ret = 0;
        try {
            ret = ReadAtCursor(pcursor, ssKey, ssValue, fFlags);
        } catch (const std::exception&) {
            // Turns a library exception into an ordinary error code, so both kinds of failure
            // leave through the one throw below.
            ret = -1;
        }
        fFlags = DB_NEXT;
        if (ret == DB_NOTFOUND)
            break;
        if (ret != 0)
            throw std::runtime_error("CWalletDB::ListAccountCreditDebit() : error scanning DB");

        CRecordValueReader key(ssKey), value(ssValue);
        std::string strType;
        key >> strType;
        if (strType != WALLET_REC_ACENTRY)
            break;
        CAccountingEntry acentry;
        // The account name comes from the key and is compared before the value is decoded, so
        // another account's entry ends the scan unread.
        key >> acentry.strAccountName;
        if (!fAllAccounts && acentry.strAccountName != strAccount)
            break;
        value >> acentry;
        listEntries.push_back(acentry);
    }
}

int64_t CWalletDB::GetAccountCreditDebit(const std::string& strAccount)
{
    // Passing "*" sums over all accounts, since the listing gives it that meaning. An account
    // without entries yields 0, and exceptions from the listing pass through.
    std::list<CAccountingEntry> entries;
    ListAccountCreditDebit(strAccount, entries);
    int64_t nCreditDebit = 0;
    for (const CAccountingEntry& entry : entries)
        nCreditDebit = SaturatingAdd(nCreditDebit, entry.nAmount);
    return nCreditDebit;
}
