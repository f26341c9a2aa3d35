// Wallet encryption on a real wallet file: what the file holds afterwards,
// unlocking, changing the passphrase, failures before, during and after the
// encryption transaction, the round calibration, and a debug log free of
// secrets.
#include "wallet_fixture.h"
#include "sanitizer.h"

#include "hub/ui_interface.h"
#include "script/base58.h"
#include "wallet/crypter.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

const SecureString PASS_1 = "first-Passphrase-7781";
const SecureString PASS_2 = "second-Passphrase-9034";
const SecureString PASS_3 = "third-Passphrase-1266";
const SecureString PASS_WRONG = "not-the-Passphrase-5150";

const std::string KEY_MKEY_1 = "046d6b6579" "01000000";

std::string Str(const SecureString& str) { return std::string(str.begin(), str.end()); }

// The master key record of a wallet file's records.
bool ReadMasterKey(const std::map<std::string, std::string>& mapRecords, CMasterKey& kMasterKey)
{
    const auto mi = mapRecords.find(KEY_MKEY_1);
    if (mi == mapRecords.end())
        return false;
    const std::vector<unsigned char> vch = ParseHex(mi->second);
    CDataStream ss(vch, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    return ReadWalletValue(ss, kMasterKey);
}

// The master key that the file's "mkey" 1 gives for the passphrase, empty
// when it does not open.
SecureBytes FileMasterKey(const std::map<std::string, std::string>& mapRecords, const SecureString& strPass)
{
    CMasterKey kMasterKey;
    SecureBytes vMasterKey;
    CCrypter crypter;
    if (!ReadMasterKey(mapRecords, kMasterKey) ||
        !crypter.SetKeyFromPassphrase(strPass, kMasterKey.vchDerivationSalt, kMasterKey.nDeriveIterations,
                                      kMasterKey.nDeriveMethod) ||
        !crypter.Decrypt(kMasterKey.vchKeyCipherText, vMasterKey))
        return SecureBytes();
    return vMasterKey;
}

class WalletEncryptTest : public WalletFileTest
{
protected:
    // Whether the file's master key record, opened with the passphrase,
    // decrypts every "ckey" record of the file to its key.
    bool FileOpensWith(const SecureString& strPass)
    {
        const std::map<std::string, std::string> mapRecords = LiveRecords();
        const SecureBytes vMasterKey = FileMasterKey(mapRecords, strPass);
        if (vMasterKey.empty())
            return false;
        CCryptoKeyStore store;
        const size_t nPrefix = KeyHex(WALLET_REC_CKEY).size();
        for (const auto& entry : RecordsOfType(mapRecords, WALLET_REC_CKEY)) {
            const std::vector<unsigned char> vchKey = ParseHex(entry.first.substr(nPrefix));
            const std::vector<unsigned char> vchValue = ParseHex(entry.second);
            CDataStream ssKey(vchKey, SERIAL_DISK, CLIENT_VERSION_NUMBER), ssValue(vchValue, SERIAL_DISK, CLIENT_VERSION_NUMBER);
            std::vector<unsigned char> vchPubKey, vchCrypted;
            ssKey >> vchPubKey;
            ssValue >> vchCrypted;
            store.AddCryptedKey(CPubKey(vchPubKey), vchCrypted);
        }
        if (!store.Unlock(vMasterKey))
            return false;
        std::set<CKeyID> ids;
        store.GetKeys(ids);
        for (const CKeyID& id : ids) {
            CKey key;
            if (!store.GetKey(id, key))
                return false;
        }
        return !ids.empty();
    }

    // Hex secrets, DER private keys and base58 secrets of every key the
    // wallet holds (it must be plain or unlocked).
    static std::vector<std::string> SecretForms(const CWallet& wallet)
    {
        std::vector<std::string> vForms;
        std::set<CKeyID> ids;
        wallet.GetKeys(ids);
        for (const CKeyID& id : ids) {
            CKey key;
            EXPECT_TRUE(wallet.GetKey(id, key));
            bool fCompressed = false;
            const CKeySecret secret = key.GetSecret(fCompressed);
            vForms.push_back(std::string(secret.begin(), secret.end()));
            const CPrivKey priv = key.GetPrivKey();
            vForms.push_back(std::string(priv.begin(), priv.end()));
            vForms.push_back(HexStr(secret.begin(), secret.end()));
            vForms.push_back(CDravelSecret(secret, fCompressed).ToString());
        }
        return vForms;
    }

    std::string FileBytes(const std::string& strFile = WALLET_FILE) { return ReadFile(m_dir / strFile); }

    bool IsLockedWallet(CWallet& wallet) { return wallet.IsCrypted() && wallet.IsLocked(); }
};

// Records how often, and in which state, the key store reported a change.
struct StatusLog {
    explicit StatusLog(CWallet& wallet)
        : connection(wallet.NotifyKeyStoreStatusChanged.connect(
              [this](CCryptoKeyStore* p) { vfLocked.push_back(p->IsLocked()); }))
    {
    }
    ~StatusLog() { connection.disconnect(); }
    boost::signals2::scoped_connection connection;
    std::vector<bool> vfLocked;
};

TEST_F(WalletEncryptTest, EncryptedFileHoldsOnlyEncryptedKeys)
{
    mapArgs["-keypool"] = "3";
    CWallet& wallet = Wallet();
    ASSERT_TRUE(wallet.TopUpKeyPool()); // 4 plain pool keys
    wallet.GenerateNewKey();
    wallet.GenerateNewKey();
    ASSERT_TRUE(wallet.AddCScript(CScript() << OP_1));
    std::set<CKeyID> idsPlain;
    wallet.GetKeys(idsPlain);
    ASSERT_EQ(idsPlain.size(), 6u);
    const std::vector<std::string> vPlainSecrets = SecretForms(wallet);
    ASSERT_NE(FileBytes().find(vPlainSecrets[1]), std::string::npos) << "the plain file holds the DER key";

    StatusLog status(wallet);
    ASSERT_TRUE(wallet.EncryptWallet(PASS_1));
    EXPECT_TRUE(IsLockedWallet(wallet));
    EXPECT_FALSE(wallet.EncryptWallet(PASS_2));
    EXPECT_EQ(status.vfLocked, (std::vector<bool>{true, false, true, true}));
    std::set<CKeyID> idsAll;
    wallet.GetKeys(idsAll);
    EXPECT_EQ(idsAll.size(), 9u); // the old keys and three new pool keys
    {
        LOCK(wallet.cs_walletData);
        EXPECT_EQ(wallet.nLastMasterKeyId, 1u);
        EXPECT_EQ(wallet.mapMasterKeyRecords.size(), 1u);
        EXPECT_EQ(wallet.mapMasterKeyRecords.count(1), 1u);
        EXPECT_EQ(wallet.setKeyPool, (std::set<int64_t>{1, 2, 3}));
        EXPECT_EQ(wallet.nFeatureVersion, 60000);
    }

    ASSERT_TRUE(wallet.Unlock(PASS_1));
    const std::vector<std::string> vNewSecrets = SecretForms(wallet);
    ASSERT_TRUE(wallet.Lock());

    const std::map<std::string, std::string> mapRecords = DumpRecords(); // also runs db5.3_verify
    EXPECT_EQ(RecordsOfType(mapRecords, WALLET_REC_MKEY).size(), 1u);
    CMasterKey kMasterKey;
    ASSERT_TRUE(ReadMasterKey(mapRecords, kMasterKey));
    EXPECT_EQ(kMasterKey.vchKeyCipherText.size(), 48u);
    EXPECT_EQ(kMasterKey.vchDerivationSalt.size(), 8u);
    EXPECT_EQ(kMasterKey.nDeriveMethod, 0u);
    EXPECT_GE(kMasterKey.nDeriveIterations, 25000u);
    EXPECT_TRUE(kMasterKey.vchDeriveExtra.empty());

    std::set<std::vector<unsigned char>> setWalletKeys;
    for (const CKeyID& id : idsAll) {
        CPubKey pub;
        ASSERT_TRUE(wallet.GetPubKey(id, pub));
        setWalletKeys.insert(pub.Raw());
    }
    EXPECT_EQ(PubKeysOfType(mapRecords, WALLET_REC_CKEY), setWalletKeys);
    EXPECT_TRUE(RecordsOfType(mapRecords, WALLET_REC_KEY).empty());
    EXPECT_TRUE(RecordsOfType(mapRecords, WALLET_REC_WKEY).empty());
    EXPECT_EQ(mapRecords.at(KeyHex(WALLET_REC_MINVERSION)), "60ea0000");
    EXPECT_EQ(mapRecords.at(KeyHex(WALLET_REC_SETTING, std::string(WALLET_SETTING_ADDRINCOMING))), "71b70f00");
    EXPECT_EQ(RecordsOfType(mapRecords, WALLET_REC_POOL).size(), 3u);
    EXPECT_EQ(RecordsOfType(mapRecords, WALLET_REC_CSCRIPT).size(), 1u);

    // The rewritten file holds no secret in any form, not even in unused pages.
    const std::string strFile = FileBytes();
    ASSERT_FALSE(strFile.empty());
    for (const std::vector<std::string>* pv : {&vPlainSecrets, &vNewSecrets})
        for (const std::string& strSecret : *pv)
            EXPECT_EQ(strFile.find(strSecret), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_dir / (std::string(WALLET_FILE) + ".rewrite")));
    EXPECT_TRUE(IsLockedWallet(wallet));
}

// Unlocking and re-keying, then the whole flow's debug log: no passphrase,
// master key or private key in any form.
TEST_F(WalletEncryptTest, UnlockAndChangePassphrase)
{
    mapArgs["-keypool"] = "2";
    CWallet& wallet = Wallet();
    wallet.GenerateNewKey();
    ASSERT_TRUE(wallet.EncryptWallet(PASS_1));

    EXPECT_FALSE(wallet.Unlock(PASS_WRONG));
    EXPECT_TRUE(IsLockedWallet(wallet));
    ASSERT_TRUE(wallet.Unlock(PASS_1));
    EXPECT_FALSE(wallet.IsLocked());
    EXPECT_FALSE(wallet.Unlock(PASS_1)); // not locked: nothing to do
    const std::vector<std::string> vSecrets = SecretForms(wallet);
    ASSERT_TRUE(wallet.Lock());

    const std::map<std::string, std::string> mapCKeysBefore = RecordsOfType(LiveRecords(), WALLET_REC_CKEY);
    const SecureBytes vMasterKey = FileMasterKey(LiveRecords(), PASS_1);
    ASSERT_EQ(vMasterKey.size(), 32u);

    EXPECT_FALSE(wallet.ChangeWalletPassphrase(PASS_WRONG, PASS_2));
    EXPECT_TRUE(IsLockedWallet(wallet));
    ASSERT_TRUE(wallet.ChangeWalletPassphrase(PASS_1, PASS_2));
    EXPECT_TRUE(IsLockedWallet(wallet)); // locked before, locked after
    EXPECT_FALSE(wallet.Unlock(PASS_1));
    ASSERT_TRUE(wallet.Unlock(PASS_2));
    EXPECT_EQ(RecordsOfType(LiveRecords(), WALLET_REC_CKEY), mapCKeysBefore);
    EXPECT_TRUE(FileMasterKey(LiveRecords(), PASS_2) == vMasterKey); // the same master key, re-wrapped

    // From unlocked: it stays unlocked.
    ASSERT_TRUE(wallet.ChangeWalletPassphrase(PASS_2, PASS_3));
    EXPECT_FALSE(wallet.IsLocked());
    EXPECT_TRUE(FileOpensWith(PASS_3));
    EXPECT_FALSE(FileOpensWith(PASS_2));
    {
        LOCK(wallet.cs_walletData);
        EXPECT_EQ(wallet.mapMasterKeyRecords.size(), 1u);
    }

    const std::string strLog = ReadFile(LogPath());
    ASSERT_NE(strLog.find("Encrypting Wallet with an nDeriveIterations of "), std::string::npos);
    ASSERT_NE(strLog.find("Wallet passphrase changed to an nDeriveIterations of "), std::string::npos);
    std::vector<std::string> vForbidden = vSecrets;
    for (const SecureString* p : {&PASS_1, &PASS_2, &PASS_3, &PASS_WRONG})
        vForbidden.push_back(Str(*p));
    vForbidden.push_back(HexStr(vMasterKey.begin(), vMasterKey.end()));
    vForbidden.push_back(std::string(vMasterKey.begin(), vMasterKey.end()));
    for (const std::string& str : vForbidden)
        EXPECT_EQ(strLog.find(str), std::string::npos);
}

// A failed change leaves the wallet locked and the old passphrase valid in
// memory and in the file.
TEST_F(WalletEncryptTest, FailedChangeKeepsTheOldPassphrase)
{
    mapArgs["-keypool"] = "1";
    CWallet& wallet = Wallet();
    ASSERT_TRUE(wallet.EncryptWallet(PASS_1));
    ASSERT_TRUE(wallet.Unlock(PASS_1));

    SetDbFaultForTest(DbFaultPoint::Put, 1); // the "mkey" write
    EXPECT_FALSE(wallet.ChangeWalletPassphrase(PASS_1, PASS_2));
    EXPECT_TRUE(IsLockedWallet(wallet));
    EXPECT_FALSE(wallet.Unlock(PASS_2));
    EXPECT_TRUE(wallet.Unlock(PASS_1));
    EXPECT_TRUE(FileOpensWith(PASS_1));
    EXPECT_FALSE(FileOpensWith(PASS_2));
}

// The encryption transaction cannot begin, or its master key record cannot
// be written: false, the wallet and its file stay plain, and a retry starts
// again at master key 1.
TEST_F(WalletEncryptTest, FailedStartLeavesThePlainWallet)
{
    mapArgs["-keypool"] = "1";
    for (DbFaultPoint point : {DbFaultPoint::TxnBegin, DbFaultPoint::Put}) {
        SCOPED_TRACE(point == DbFaultPoint::TxnBegin ? "TxnBegin" : "Put");
        m_wallet.reset();
        drvdb.Close();
        std::filesystem::remove(m_dir / WALLET_FILE);
        CWalletDB(WALLET_FILE, "cr+");
        CWallet& wallet = Wallet();
        const CPubKey pub = wallet.GenerateNewKey();

        SetDbFaultForTest(point, 1);
        EXPECT_FALSE(wallet.EncryptWallet(PASS_1));
        EXPECT_FALSE(wallet.IsCrypted());
        CKey key;
        EXPECT_TRUE(wallet.GetKey(pub.GetKeyID(), key));
        {
            LOCK(wallet.cs_walletData);
            EXPECT_TRUE(wallet.mapMasterKeyRecords.empty());
            EXPECT_EQ(wallet.nLastMasterKeyId, 0u);
            EXPECT_EQ(wallet.pActiveTxnDB, nullptr);
        }
        std::map<std::string, std::string> mapRecords = LiveRecords();
        EXPECT_TRUE(RecordsOfType(mapRecords, WALLET_REC_MKEY).empty());
        EXPECT_TRUE(RecordsOfType(mapRecords, WALLET_REC_CKEY).empty());
        EXPECT_EQ(PubKeysOfType(mapRecords, WALLET_REC_KEY), std::set<std::vector<unsigned char>>{pub.Raw()});

        ASSERT_TRUE(wallet.EncryptWallet(PASS_1));
        LOCK(wallet.cs_walletData);
        EXPECT_EQ(wallet.nLastMasterKeyId, 1u);
        EXPECT_EQ(wallet.mapMasterKeyRecords.count(1), 1u);
        EXPECT_EQ(RecordsOfType(LiveRecords(), WALLET_REC_MKEY).count(KEY_MKEY_1), 1u);
    }
}

// A rewrite that fails after the encryption committed: the encryption stands,
// the failure is logged as an error and shown as a passing warning once the
// wallet's lock is released.
TEST_F(WalletEncryptTest, FailedRewriteWarnsAndTheEncryptionStands)
{
    mapArgs["-keypool"] = "1";
    CWallet& wallet = Wallet();
    wallet.GenerateNewKey();

    // The third status change is the lock right before the rewrite: make the
    // rewrite's first record copy fail.
    int nStatus = 0;
    boost::signals2::scoped_connection status = wallet.NotifyKeyStoreStatusChanged.connect([&](CCryptoKeyStore*) {
        if (++nStatus == 3)
            SetDbFaultForTest(DbFaultPoint::Put, 1);
    });
    struct Box {
        std::string strMessage, strCaption;
        int nStyle;
        bool fWalletLockFree;
    };
    std::vector<Box> vBoxes;
    boost::signals2::scoped_connection box = uiInterface.ThreadSafeMessageBox.connect(
        [&](const std::string& strMessage, const std::string& strCaption, int nStyle) {
            bool fFree = false;
            std::thread([&] {
                TRY_LOCK(wallet.cs_walletData, lockWallet);
                fFree = lockWallet;
            }).join();
            vBoxes.push_back({strMessage, strCaption, nStyle, fFree});
        });

    ASSERT_TRUE(wallet.EncryptWallet(PASS_1));
    EXPECT_TRUE(IsLockedWallet(wallet));
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0].nStyle, 0x104);
    EXPECT_EQ(vBoxes[0].strCaption, "Lumora");
    EXPECT_NE(vBoxes[0].strMessage.find("could not be rewritten"), std::string::npos);
    EXPECT_TRUE(vBoxes[0].fWalletLockFree);
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: CWallet::EncryptWallet() : rewriting wallet.dat failed"),
              std::string::npos);

    EXPECT_TRUE(FileOpensWith(PASS_1));
    const std::map<std::string, std::string> mapRecords = DumpRecords();
    EXPECT_EQ(RecordsOfType(mapRecords, WALLET_REC_MKEY).size(), 1u);
    EXPECT_TRUE(RecordsOfType(mapRecords, WALLET_REC_KEY).empty());
    EXPECT_EQ(RecordsOfType(mapRecords, WALLET_REC_CKEY).size(), 2u); // the old key and one pool key
}

// A key that cannot be encrypted into the transaction ends the process with
// status 1; the rolled-back file still holds the plain wallet.
TEST_F(WalletEncryptTest, FailureWhileEncryptingKeysEndsTheProcess)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "forks a child, which ThreadSanitizer does not support";
    mapArgs["-keypool"] = "1";
    drvdb.Close(); // the child opens the environment for itself
    EXPECT_EXIT(
        {
            CWallet wallet(WALLET_FILE);
            for (int i = 0; i < 3; i++)
                wallet.GenerateNewKey();
            SetDbFaultForTest(DbFaultPoint::Put, 3); // "mkey", the first "ckey", then the second fails
            wallet.EncryptWallet(PASS_1);
            _exit(2);
        },
        ::testing::ExitedWithCode(1), "wallet encryption failed");

    const std::map<std::string, std::string> mapRecords = DumpRecords();
    EXPECT_TRUE(RecordsOfType(mapRecords, WALLET_REC_MKEY).empty());
    EXPECT_TRUE(RecordsOfType(mapRecords, WALLET_REC_CKEY).empty());
    EXPECT_EQ(RecordsOfType(mapRecords, WALLET_REC_KEY).size(), 3u);
    EXPECT_EQ(mapRecords.count(KeyHex(WALLET_REC_MINVERSION)), 0u);
}

TEST(RoundCalibrationTest, EstimatesFromMeasuredTimes)
{
    // First estimates: 2500000 / ms; (100 / ms) * current. 0 ms or less: 0.
    EXPECT_EQ(FirstRoundEstimateForEncryption(100), 25000u);
    EXPECT_EQ(FirstRoundEstimateForEncryption(1), 2500000u);
    EXPECT_EQ(FirstRoundEstimateForEncryption(3), 833333u);
    EXPECT_EQ(FirstRoundEstimateForEncryption(0), 0u);
    EXPECT_EQ(FirstRoundEstimateForEncryption(-20), 0u);
    EXPECT_EQ(FirstRoundEstimateForChange(50, 30000), 60000u);
    EXPECT_EQ(FirstRoundEstimateForChange(300, 30000), 10000u);
    EXPECT_EQ(FirstRoundEstimateForChange(0, 30000), 0u);

    // Second estimate: ((F * 100 mod 2^32) / ms + F) / 2, at least 25000.
    const struct {
        unsigned int nFirst;
        int64_t nElapsed;
        unsigned int nExpected;
    } cases[] = {
        {2500000, 100, 2500000},
        {1000000, 50, 1500000},
        {50000000, 1000, 25352516}, // 5e9 wraps to 705032704: (705032.704 + 5e7) / 2
        {1000, 1000, 25000},        // 550, floored
        {0, 0, 25000},              // a first timing of 0 ms
        {80000, 0, 25000},
        {80000, -3, 25000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecondRoundEstimate(c.nFirst, c.nElapsed), c.nExpected) << c.nFirst << " in " << c.nElapsed;
}

} // namespace
