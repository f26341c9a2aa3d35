// Test fixture: a fresh data directory and database environment with an
// empty wallet file, plus helpers to look at the file's raw records. At the
// end every wallet file of the directory is checked with the library's tools.
#ifndef LUMORA_TESTS_WALLET_FIXTURE_H
#define LUMORA_TESTS_WALLET_FIXTURE_H

#include "db_fixture.h"
#include "hex.h"

#include "serialize/streams.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

// A CWalletDB that also reads and writes records by raw bytes.
class RawWalletDB : public CWalletDB
{
public:
    using CWalletDB::CWalletDB;

    // The value bytes (hex) of the record with the key bytes strKeyHex;
    // empty when absent.
    std::string ValueHex(const std::string& strKeyHex)
    {
        const std::vector<unsigned char> vchKey = ParseHex(strKeyHex);
        CDataStream ssKey(vchKey, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        if (!ReadRecord(ssKey, ssValue))
            return "";
        return HexStr(ssValue.begin(), ssValue.end());
    }

    bool WriteRaw(const std::string& strKeyHex, const std::string& strValueHex)
    {
        const std::vector<unsigned char> vchKey = ParseHex(strKeyHex), vchValue = ParseHex(strValueHex);
        CDataStream ssKey(vchKey, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        CDataStream ssValue(vchValue, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        return WriteRecord(ssKey, ssValue, true);
    }

    // Every record, key hex -> value hex, in key order.
    std::map<std::string, std::string> AllRecords()
    {
        std::map<std::string, std::string> mapRecords;
        Dbc* pcursor = OpenCursor();
        if (pcursor == nullptr)
            return mapRecords;
        for (;;) {
            CDataStream ssKey(SERIAL_DISK, CLIENT_VERSION_NUMBER), ssValue(SERIAL_DISK, CLIENT_VERSION_NUMBER);
            if (ReadAtCursor(pcursor, ssKey, ssValue) != 0)
                break;
            mapRecords[HexStr(ssKey.begin(), ssKey.end())] = HexStr(ssValue.begin(), ssValue.end());
        }
        pcursor->close();
        return mapRecords;
    }
};

// The hex key of a wallet record: the type string, then the key fields.
template <typename... Fields>
std::string WalletKeyHex(const char* pszType, const Fields&... fields)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << std::string(pszType);
    ((ss << fields), ...);
    return HexStr(ss.begin(), ss.end());
}

class WalletFileTest : public DbEnvTest
{
protected:
    static constexpr const char* WALLET_FILE = "wallet.dat";

    void SetUp() override
    {
        DbEnvTest::SetUp();
        nAccountingEntryNumber = 0;
        CWalletDB(WALLET_FILE, "cr+");
    }

    // Every wallet file the test wrote must be whole: db5.3_verify passes and
    // db5.3_dump reads it.
    void TearDown() override
    {
        m_wallet.reset();
        drvdb.Flush(true);
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir, ec))
            if (entry.path().extension() == ".dat" && entry.path().filename() != "peers.dat") {
                SCOPED_TRACE(entry.path().filename().string());
                EXPECT_FALSE(VerifiedDump(entry.path().string()).empty());
            }
        DbEnvTest::TearDown();
    }

    // The wallet on WALLET_FILE (owned by the fixture).
    CWallet& Wallet()
    {
        if (!m_wallet)
            m_wallet = std::make_unique<CWallet>(WALLET_FILE);
        return *m_wallet;
    }

    template <typename... Fields>
    static std::string KeyHex(const char* pszType, const Fields&... fields)
    {
        return WalletKeyHex(pszType, fields...);
    }

    // The records of the wallet file whose key starts with the type string.
    static std::map<std::string, std::string> RecordsOfType(const std::map<std::string, std::string>& mapAll,
                                                            const char* pszType)
    {
        const std::string strPrefix = KeyHex(pszType);
        std::map<std::string, std::string> mapOut;
        for (const auto& entry : mapAll)
            if (entry.first.compare(0, strPrefix.size(), strPrefix) == 0)
                mapOut.insert(entry);
        return mapOut;
    }

    // The public keys of the records of a type keyed by one ("key", "ckey").
    static std::set<std::vector<unsigned char>> PubKeysOfType(const std::map<std::string, std::string>& mapAll,
                                                              const char* pszType)
    {
        const size_t nPrefix = KeyHex(pszType).size();
        std::set<std::vector<unsigned char>> setKeys;
        for (const auto& entry : RecordsOfType(mapAll, pszType)) {
            const std::vector<unsigned char> vch = ParseHex(entry.first.substr(nPrefix));
            CDataStream ss(vch, SERIAL_DISK, CLIENT_VERSION_NUMBER);
            std::vector<unsigned char> vchPubKey;
            ss >> vchPubKey;
            setKeys.insert(vchPubKey);
        }
        return setKeys;
    }

    static std::map<std::string, std::string> LiveRecords(const std::string& strFile = WALLET_FILE)
    {
        RawWalletDB db(strFile, "r");
        return db.AllRecords();
    }

    // Closes the environment cleanly, checks the file with db5.3_verify and
    // returns its records as db5.3_dump prints them: hex key -> hex value.
    std::map<std::string, std::string> DumpRecords(const std::string& strFile = WALLET_FILE)
    {
        drvdb.Flush(true);
        EXPECT_FALSE(drvdb.IsOpen());
        return VerifiedDump((m_dir / strFile).string());
    }

    std::unique_ptr<CWallet> m_wallet;
};

#endif
