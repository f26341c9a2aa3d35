// Loading a wallet file built from arbitrary bytes. The input describes a
// handful of records (a type string, chosen from the loader's types or made
// up, then raw key and value bytes); they are written into a fresh wallet
// file, which is then loaded. Whatever the bytes, the load must return one of
// its four results without an exception escaping, must write nothing when it
// reports a corrupt or too new file (an encrypted key's version raise aside),
// and must hold every transaction record of a file it loaded.
#include "db/db.h"
#include "serialize/streams.h"
#include "util/args.h"
#include "util/version.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"
#include "wallet/walletflush.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

// Turns each input into raw records in one wallet file, snapshots the file, lets CWallet load it,
// and compares a second snapshot with the first. RawDB does the writing and both snapshots below
// the level of record types, so malformed records reach the loader as they are. The data directory
// is set up once per process and the same file serves every input, so a run has to erase the file
// before writing. The writing handle must be gone before the wallet loads.
const char* const FUZZ_FILE = "fuzz.dat";

void Require(bool f)
{
    if (!f)
        std::abort();
}

// Raw record access to the fuzz file.
class RawDB : public CWalletDB
{
public:
    using CWalletDB::CWalletDB;

    // The bytes go in without a length prefix or other framing, so the input alone decides how a
    // key or value is malformed.
    void Put(const std::vector<unsigned char>& vchKey, const std::vector<unsigned char>& vchValue)
    {
        CDataStream ssKey(vchKey, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(vchValue, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        WriteRecord(ssKey, ssValue, true);
    }

    // Walks the file with a cursor until a read returns nonzero. The result is ordered by key, so
    // two snapshots compare with == whatever order the cursor delivers.
    std::map<std::vector<char>, std::vector<char>> All()
    {
        std::map<std::vector<char>, std::vector<char>> mapAll;
        Dbc* pcursor = OpenCursor();
        Require(pcursor != nullptr);
        for (;;) {
            CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER), ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
            if (ReadAtCursor(pcursor, ssKey, ssValue) != 0)
                break;
            mapAll[std::vector<char>(ssKey.begin(), ssKey.end())] = std::vector<char>(ssValue.begin(), ssValue.end());
        }
        pcursor->close();
        return mapAll;
    }

    void EraseAll()
    {
        // All() has closed its cursor and returned a copy by the time the first record is erased,
        // so nothing is deleted under an open cursor.
        for (const auto& record : All()) {
            CDataStream ssKey(record.first.begin(), record.first.end(), SERIAL_DISK, CLIENT_VERSION_NUMBER);
            EraseRecord(ssKey);
        }
    }
};

// Builds a key as the length-prefixed type followed by the rest with no length of its own: "tx"
// with 32 more bytes gives 1 + 2 + 32 = 35 bytes.
std::vector<unsigned char> Serialized(const std::string& strType, const std::vector<unsigned char>& vchRest)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << strType;
    std::vector<unsigned char> vch(ss.begin(), ss.end());
    vch.insert(vch.end(), vchRest.begin(), vchRest.end());
    return vch;
}

bool Setup()
{
    static const std::filesystem::path dir = [] {
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char szTemplate[] = "/tmp/lumora-fuzz-wallet-XXXXXX";
        Require(mkdtemp(szTemplate) != nullptr);
        return std::filesystem::path(szTemplate);
    }();
    mapArgs["-datadir"] = dir.string();
    mapArgs["-flushwallet"] = "0";
    mapArgs["-keypool"] = "0";
    ClearDatadirCache();
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool fSetup = Setup();
    (void)fSetup;
    FuzzedDataProvider provider(data, size);

    static const char* const apszTypes[] = {"name", "tx", "acentry", "key", "wkey", "mkey", "ckey", "cscript",
                                            "defaultkey", "pool", "version", "minversion", "acc", "bestblock",
                                            "setting"};
    std::map<std::vector<char>, std::vector<char>> mapBefore;
    {
        // The enclosing block ends this handle's life before the wallet opens the same file.
        RawDB db(FUZZ_FILE, "cr+");
        db.EraseAll();
        const size_t nRecords = provider.ConsumeIntegralInRange<size_t>(0, 8);
        for (size_t i = 0; i < nRecords; i++) {
            // The upper bound 14 is the last index of the fifteen types above; change the two
            // together.
            const std::string strType = provider.ConsumeBool()
                                            ? apszTypes[provider.ConsumeIntegralInRange<size_t>(0, 14)]
                                            : provider.ConsumeRandomLengthString(12);
            const std::vector<unsigned char> vchKey =
                Serialized(strType, provider.ConsumeBytes<unsigned char>(provider.ConsumeIntegralInRange(0, 80)));
            const std::vector<unsigned char> vchValue =
                provider.ConsumeBytes<unsigned char>(provider.ConsumeIntegralInRange(0, 400));
            db.Put(vchKey, vchValue);
        }
        // Taken from the file, not gathered in the loop, because generated keys can repeat.
        mapBefore = db.All();
    }

    CWallet wallet(FUZZ_FILE);
    bool fFirstRun = false;
    const WalletLoadResult nResult = wallet.LoadWallet(fFirstRun);
    Require(nResult == WALLET_LOAD_OK || nResult == WALLET_LOAD_CORRUPT || nResult == WALLET_LOAD_TOO_NEW ||
            nResult == WALLET_LOAD_NEED_REWRITE);

    RawDB db(FUZZ_FILE, "r");
    std::map<std::vector<char>, std::vector<char>> mapAfter = db.All();
    if (nResult == WALLET_LOAD_CORRUPT || nResult == WALLET_LOAD_TOO_NEW) {
        const std::vector<unsigned char> vchSetting = [] {
            CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
            ss << std::string(WALLET_REC_SETTING) << std::string(WALLET_SETTING_ADDRINCOMING);
            return std::vector<unsigned char>(ss.begin(), ss.end());
        }();
        const std::vector<char> vchSettingKey(vchSetting.begin(), vchSetting.end());
        // Only a setting record the load itself added is dropped from the comparison. One that was
        // there before must come back with the same bytes.
        if (mapBefore.count(vchSettingKey) == 0)
            mapAfter.erase(vchSettingKey);
        Require(mapAfter == mapBefore);
    }
    if (nResult == WALLET_LOAD_OK) {
        LOCK(wallet.cs_walletData);
        for (const auto& record : mapAfter) {
            CDataStream ssKey(record.first.begin(), record.first.end(), SERIAL_DISK, CLIENT_VERSION_NUMBER);
            std::string strType;
            uint256 hash;
            // Type and hash come from the same stream, so the order of these tests matters. A "tx"
            // key too short to hold a hash is passed over.
            if (!ParseWalletValue(ssKey, strType) || strType != WALLET_REC_TX || !ParseWalletValue(ssKey, hash))
                continue;
            Require(wallet.mapWallet.count(hash) == 1);
        }
    }
    return 0;
}
