/*
 * Keeps private keys encrypted under one master key and decrypts a key each time it is asked for.
 * Until the store is encrypted, key operations pass to the plain base store; afterwards they use
 * mapEncryptedKeys. EncryptKeys moves existing keys across, AddKey encrypts new ones, and both
 * store through AddCryptedKey. Unlock checks and keeps the master key that AddKey and GetKey need,
 * and Lock drops it. Methods call each other with cs_keyData held, so that mutex has to be
 * recursive.
 */
#include "wallet/crypto_keystore.h"

#include "wallet/crypter.h"

bool CCryptoKeyStore::SetCrypted()
{
    LOCK(cs_keyData);
    if (fEncrypted)
        return true;
    // Setting the flag now would hide these keys, since lookups in an encrypted store no longer
    // consult mapPlainKeys. They have to go through EncryptKeys.
    if (!mapPlainKeys.empty())
        return false;
    fEncrypted = true;
    return true;
}

bool CCryptoKeyStore::IsLocked() const
{
    if (!fEncrypted)
        return false;
    LOCK(cs_keyData);
    return vchMasterKeyPlain.empty();
}

bool CCryptoKeyStore::Lock()
{
    if (!SetCrypted())
        return false;
    {
        LOCK(cs_keyData);
        // The temporary takes over the old buffer and frees it at the end of the statement. A
        // plain clear() would keep the allocation.
        SecureBytes().swap(vchMasterKeyPlain); // the released block is wiped
    }
    // Fired outside the lock, so a handler can take cs_main or cs_walletData without reversing the
    // lock order.
    NotifyKeyStoreStatusChanged(this);
    return true;
}

bool CCryptoKeyStore::DecryptKey(const SecureBytes& vMasterKey, const CPubKey& vchPubKey,
                                 const std::vector<unsigned char>& vchCryptedSecret, CKey& keyOut)
{
    CKeySecret vchSecret;
    if (!DecryptSecret(vMasterKey, vchCryptedSecret, IVSeedOfPubKey(vchPubKey.Raw()), vchSecret))
        return false;
    // A wrong master key can pass the padding check by chance: a last byte of 1 looks like valid
    // padding and leaves 47 bytes. The size test and the public key comparison below catch such
    // cases.
    if (vchSecret.size() != 32)
        return false;
    try {
        // From here keyOut is overwritten, even if the result is false.
        keyOut.Reset();
        if (!keyOut.SetPubKey(vchPubKey))
            return false;
        keyOut.SetSecret(vchSecret, false); // the compressed flag follows the public key
        return keyOut.GetPubKey() == vchPubKey;
    } catch (const key_error&) {
        return false; // a secret outside the curve's range
    }
}

bool CCryptoKeyStore::Unlock(const SecureBytes& vMasterKeyIn)
{
    {
        LOCK(cs_keyData);
        if (!SetCrypted())
            return false;
        if (vMasterKeyIn.size() != CRYPTER_KEY_SIZE)
            return false;
        if (!mapEncryptedKeys.empty()) {
            const CryptedKeyMap::const_iterator mi = mapEncryptedKeys.begin();
            CKey key;
            if (!DecryptKey(vMasterKeyIn, mi->second.first, mi->second.second, key))
                return false;
        }
        // Reached only after every check, so a failed attempt on an unlocked store leaves the
        // earlier master key in place.
        vchMasterKeyPlain = vMasterKeyIn;
    }
    NotifyKeyStoreStatusChanged(this);
    return true;
}

bool CCryptoKeyStore::EncryptKeys(const SecureBytes& vMasterKeyIn)
{
    LOCK(cs_keyData);
    if (!mapEncryptedKeys.empty() || fEncrypted)
        return false;

    // The flag must be set before the loop: AddCryptedKey calls SetCrypted, which would refuse
    // while mapPlainKeys still holds keys.
    fEncrypted = true;
    for (const auto& entry : mapPlainKeys) {
        CPubKey vchPubKey;
        try {
            CKey key;
            // The public key is rebuilt from the secret and its compressed flag. That flag decides
            // the serialized form, and with it both the IV and the key id.
            key.SetSecret(entry.second.first, entry.second.second);
            vchPubKey = key.GetPubKey();
        } catch (const key_error&) {
            return false;
        }
        std::vector<unsigned char> vchCryptedSecret;
        if (!EncryptSecret(vMasterKeyIn, entry.second.first, IVSeedOfPubKey(vchPubKey.Raw()), vchCryptedSecret))
            return false;
        if (!AddCryptedKey(vchPubKey, vchCryptedSecret))
            return false;
    }
    // Plain keys are dropped only once all have been stored encrypted, so a failure in the loop
    // loses none.
    mapPlainKeys.clear();
    return true;
}

bool CCryptoKeyStore::AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret)
{
    LOCK(cs_keyData);
    if (!SetCrypted())
        return false;
    mapEncryptedKeys[vchPubKey.GetKeyID()] = std::make_pair(vchPubKey, vchCryptedSecret);
    return true;
}

bool CCryptoKeyStore::AddKey(const CKey& key)
{
    // Held to the end, so another thread's Lock cannot empty the master key between the IsLocked
    // test and the encryption.
    LOCK(cs_keyData);
    if (!IsCrypted())
        return CBasicKeyStore::AddKey(key);
    if (IsLocked())
        return false;

    bool fCompressed = false;
    const CKeySecret vchSecret = key.GetSecret(fCompressed);
    const CPubKey vchPubKey = key.GetPubKey();
    std::vector<unsigned char> vchCryptedSecret;
    if (!EncryptSecret(vchMasterKeyPlain, vchSecret, IVSeedOfPubKey(vchPubKey.Raw()), vchCryptedSecret))
        return false;
    return AddCryptedKey(vchPubKey, vchCryptedSecret);
}

bool CCryptoKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_keyData);
    if (!IsCrypted())
        return CBasicKeyStore::HaveKey(address);
    return mapEncryptedKeys.count(address) > 0;
}

bool CCryptoKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_keyData);
    if (!IsCrypted())
        return CBasicKeyStore::GetKey(address, keyOut);
    const CryptedKeyMap::const_iterator mi = mapEncryptedKeys.find(address);
    if (mi == mapEncryptedKeys.end())
        return false;
    // A locked store needs no test of its own: the empty master key fails the size check in
    // SetKey, and DecryptKey returns false.
    return DecryptKey(vchMasterKeyPlain, mi->second.first, mi->second.second, keyOut);
}

bool CCryptoKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    LOCK(cs_keyData);
    if (!IsCrypted())
        return CKeyStore::GetPubKey(address, vchPubKeyOut);
    const CryptedKeyMap::const_iterator mi = mapEncryptedKeys.find(address);
    if (mi == mapEncryptedKeys.end())
        return false;
    vchPubKeyOut = mi->second.first;
    return true;
}

void CCryptoKeyStore::GetKeys(std::set<CKeyID>& setAddress) const
{
    LOCK(cs_keyData);
    if (!IsCrypted()) {
        CBasicKeyStore::GetKeys(setAddress);
        return;
    }
    // The caller's set is replaced, not added to. Ids are listed while locked too, as no secret is
    // needed.
    setAddress.clear();
    for (const auto& entry : mapEncryptedKeys)
        setAddress.insert(entry.first);
}
