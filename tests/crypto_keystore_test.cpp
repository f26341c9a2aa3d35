// The encrypted key store: its states and their transitions, reads while
// locked, the test a master key must pass, and refusal of encrypted secrets
// that do not rebuild their public key.
#include "wallet/crypto_keystore.h"

#include "wallet/crypter.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

SecureBytes MasterKey(unsigned char c)
{
    return SecureBytes(CRYPTER_KEY_SIZE, c);
}

CKey NewKey(bool fCompressed)
{
    CKey key;
    key.MakeNewKey(fCompressed);
    return key;
}

// The encrypted form of a secret for pubkey under vMasterKey.
std::vector<unsigned char> Crypted(const SecureBytes& vMasterKey, const CPubKey& pubkey, const SecureBytes& vchSecret)
{
    std::vector<unsigned char> vchCrypted;
    EXPECT_TRUE(EncryptSecret(vMasterKey, vchSecret, IVSeedOfPubKey(pubkey.Raw()), vchCrypted));
    return vchCrypted;
}

// Counts the status notifications and the lock state each one saw.
struct StatusRecorder {
    explicit StatusRecorder(CCryptoKeyStore& store)
        : connection(store.NotifyKeyStoreStatusChanged.connect([this](CCryptoKeyStore* p) {
              vfLocked.push_back(p->IsLocked()); // handlers may call back into the store
          }))
    {
    }
    ~StatusRecorder() { connection.disconnect(); }
    boost::signals2::connection connection;
    std::vector<bool> vfLocked;
};

TEST(CryptoKeyStoreTest, PlainToEncryptedLockedUnlocked)
{
    CCryptoKeyStore store;
    StatusRecorder status(store);
    const CKey keyU = NewKey(false), keyC = NewKey(true);
    ASSERT_TRUE(store.AddKey(keyU));
    ASSERT_TRUE(store.AddKey(keyC));
    const std::set<CKeyID> ids = {keyU.GetPubKey().GetKeyID(), keyC.GetPubKey().GetKeyID()};

    // Plain: a store with plain keys can be neither locked nor given encrypted keys.
    EXPECT_FALSE(store.IsCrypted());
    EXPECT_FALSE(store.IsLocked());
    EXPECT_FALSE(store.Lock());
    EXPECT_FALSE(store.AddCryptedKey(NewKey(true).GetPubKey(), std::vector<unsigned char>(48, 1)));
    EXPECT_FALSE(store.Unlock(MasterKey(1)));
    EXPECT_TRUE(status.vfLocked.empty());

    // Encrypted and locked: ids and public keys answer, private keys do not.
    ASSERT_TRUE(store.EncryptKeys(MasterKey(7)));
    EXPECT_TRUE(store.IsCrypted());
    EXPECT_TRUE(store.IsLocked());
    std::set<CKeyID> got;
    store.GetKeys(got);
    EXPECT_EQ(got, ids);
    for (const CKey* pkey : {&keyU, &keyC}) {
        const CKeyID id = pkey->GetPubKey().GetKeyID();
        EXPECT_TRUE(store.HaveKey(id));
        CPubKey pub;
        EXPECT_TRUE(store.GetPubKey(id, pub));
        EXPECT_TRUE(pub == pkey->GetPubKey());
        CKey key;
        EXPECT_FALSE(store.GetKey(id, key));
        CKeySecret secret;
        bool fCompressed = false;
        EXPECT_FALSE(store.GetSecret(id, secret, fCompressed));
    }
    EXPECT_FALSE(store.AddKey(NewKey(true)));
    EXPECT_FALSE(store.EncryptKeys(MasterKey(7))); // once only

    // A wrong master key, or one of the wrong size, is refused.
    EXPECT_FALSE(store.Unlock(MasterKey(8)));
    SecureBytes vShort = MasterKey(7);
    vShort.pop_back();
    EXPECT_FALSE(store.Unlock(vShort));
    EXPECT_TRUE(store.IsLocked());

    // Unlocked: the keys come back whole, with their compressed flag.
    ASSERT_TRUE(store.Unlock(MasterKey(7)));
    EXPECT_FALSE(store.IsLocked());
    for (const CKey* pkey : {&keyU, &keyC}) {
        CKey key;
        ASSERT_TRUE(store.GetKey(pkey->GetPubKey().GetKeyID(), key));
        EXPECT_EQ(key.IsCompressed(), pkey->IsCompressed());
        EXPECT_TRUE(key.GetPubKey() == pkey->GetPubKey());
        bool fA = false, fB = false;
        EXPECT_TRUE(key.GetSecret(fA) == pkey->GetSecret(fB));
    }
    // A key added now is stored encrypted: it survives a lock and unlock.
    const CKey keyNew = NewKey(true);
    ASSERT_TRUE(store.AddKey(keyNew));
    ASSERT_TRUE(store.Lock());
    ASSERT_TRUE(store.Lock()); // also when already locked
    ASSERT_TRUE(store.Unlock(MasterKey(7)));
    CKey key;
    EXPECT_TRUE(store.GetKey(keyNew.GetPubKey().GetKeyID(), key));

    EXPECT_EQ(status.vfLocked, (std::vector<bool>{false, true, true, false}));
}

TEST(CryptoKeyStoreTest, EmptyStoreLocksIntoEncryptedAndTakesAnyMasterKey)
{
    CCryptoKeyStore store;
    ASSERT_TRUE(store.Lock());
    EXPECT_TRUE(store.IsCrypted());
    EXPECT_TRUE(store.IsLocked());
    EXPECT_TRUE(store.Unlock(MasterKey(0x42)));
    EXPECT_FALSE(store.IsLocked());

    // An empty store also becomes encrypted through its first encrypted key.
    CCryptoKeyStore store2;
    const CKey key = NewKey(true);
    bool fCompressed = false;
    ASSERT_TRUE(store2.AddCryptedKey(key.GetPubKey(), Crypted(MasterKey(3), key.GetPubKey(), key.GetSecret(fCompressed))));
    EXPECT_TRUE(store2.IsCrypted());
    EXPECT_TRUE(store2.IsLocked());
    EXPECT_FALSE(store2.AddKey(NewKey(true)));
}

TEST(CryptoKeyStoreTest, OnlyTheLowestKeyTestsTheMasterKey)
{
    CKey keyLow = NewKey(true), keyHigh = NewKey(false);
    if (keyHigh.GetPubKey().GetKeyID() < keyLow.GetPubKey().GetKeyID())
        std::swap(keyLow, keyHigh);
    const SecureBytes vMaster = MasterKey(5);
    bool fCompressed = false;

    CCryptoKeyStore store;
    ASSERT_TRUE(store.AddCryptedKey(keyLow.GetPubKey(), Crypted(vMaster, keyLow.GetPubKey(), keyLow.GetSecret(fCompressed))));
    // The higher key's secret is under another master key.
    ASSERT_TRUE(store.AddCryptedKey(keyHigh.GetPubKey(),
                                    Crypted(MasterKey(6), keyHigh.GetPubKey(), keyHigh.GetSecret(fCompressed))));

    ASSERT_TRUE(store.Unlock(vMaster));
    CKey key;
    EXPECT_TRUE(store.GetKey(keyLow.GetPubKey().GetKeyID(), key));
    EXPECT_EQ(key.IsCompressed(), keyLow.IsCompressed()); // the flag follows the stored public key
    EXPECT_FALSE(store.GetKey(keyHigh.GetPubKey().GetKeyID(), key));
}

// Encrypted secrets that decrypt under the right master key but do not make
// the stored key: refused by GetKey, and by Unlock when they are the key
// Unlock tests. Never an exception.
TEST(CryptoKeyStoreTest, SecretsThatDoNotRebuildTheirPublicKeyAreRefused)
{
    const SecureBytes vMaster = MasterKey(9);
    const CKey keyOther = NewKey(true);
    bool fCompressed = false;
    const SecureBytes vchOtherSecret = keyOther.GetSecret(fCompressed);
    const struct {
        const char* pszCase;
        SecureBytes vchPlain;
    } cases[] = {
        {"another key's secret", vchOtherSecret},
        {"31 bytes", SecureBytes(vchOtherSecret.begin(), vchOtherSecret.end() - 1)},
        {"33 bytes", SecureBytes(33, 1)},
        {"zero secret (off the curve's range)", SecureBytes(32, 0)},
        {"secret above the curve order", SecureBytes(32, 0xff)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const CKey key = NewKey(true);
        CCryptoKeyStore store;
        ASSERT_TRUE(store.AddCryptedKey(key.GetPubKey(), Crypted(vMaster, key.GetPubKey(), c.vchPlain)));
        EXPECT_FALSE(store.Unlock(vMaster));

        // As a later key it is accepted by Unlock but not by GetKey.
        CCryptoKeyStore store2;
        CKey keyFirst = NewKey(true);
        while (!(keyFirst.GetPubKey().GetKeyID() < key.GetPubKey().GetKeyID()))
            keyFirst.MakeNewKey(true);
        ASSERT_TRUE(store2.AddCryptedKey(keyFirst.GetPubKey(),
                                         Crypted(vMaster, keyFirst.GetPubKey(), keyFirst.GetSecret(fCompressed))));
        ASSERT_TRUE(store2.AddCryptedKey(key.GetPubKey(), Crypted(vMaster, key.GetPubKey(), c.vchPlain)));
        ASSERT_TRUE(store2.Unlock(vMaster));
        CKey keyOut;
        EXPECT_FALSE(store2.GetKey(key.GetPubKey().GetKeyID(), keyOut));
        CKeySecret secret;
        EXPECT_FALSE(store2.GetSecret(key.GetPubKey().GetKeyID(), secret, fCompressed));
    }
}

} // namespace
