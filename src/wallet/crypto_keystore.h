// The encrypted key store: a CBasicKeyStore that, once encrypted, holds every
// private key only as its secret encrypted under a random 32-byte master key,
// and is either locked (master key forgotten) or unlocked (master key held).
//
// States:
//   plain               fEncrypted false, keys in mapPlainKeys
//   encrypted, locked   fEncrypted true, no master key, keys in mapEncryptedKeys
//   encrypted, unlocked fEncrypted true, the 32-byte master key held
// A store becomes encrypted through EncryptKeys, or through its first
// SetCrypted (AddCryptedKey, Lock, Unlock) while it holds no plain key; it
// never becomes plain again. While encrypted (outside EncryptKeys)
// mapPlainKeys is empty.
//
// Reading an encrypted key succeeds only when its secret decrypts to exactly
// 32 bytes and rebuilds the stored public key; anything else is a refusal,
// never an exception. Unlock tests a candidate master key on the key with the
// lowest id only.
//
// Locking: cs_keyData (innermost: cs_main, then cs_walletData, then
// cs_keyData) guards every map and the master key. AddKey and EncryptKeys
// call the virtual AddCryptedKey while holding cs_keyData; a wallet's
// override takes cs_walletData, so callers of these two on a wallet already
// hold cs_walletData. NotifyKeyStoreStatusChanged is fired by Lock and
// Unlock after cs_keyData is released.
#ifndef LUMORA_WALLET_CRYPTO_KEYSTORE_H
#define LUMORA_WALLET_CRYPTO_KEYSTORE_H

#include "crypto/key.h"
#include "crypto/secure_allocator.h"
#include "script/keystore.h"

#include <boost/signals2/signal.hpp>

#include <atomic>
#include <map>
#include <set>
#include <utility>
#include <vector>

class CCryptoKeyStore : public CBasicKeyStore
{
public:
    CCryptoKeyStore() = default;

    // True when already encrypted; otherwise marks a store without plain keys
    // encrypted and returns true; false while a plain key is held.
    bool SetCrypted();
    bool IsCrypted() const { return fEncrypted; }
    // Encrypted and no master key held.
    bool IsLocked() const;
    // Forgets (wipes) the master key and fires the status signal; true, also
    // when already locked. False, nothing fired, while plain keys are held.
    bool Lock();
    // Accepts a 32-byte candidate when it opens the key with the lowest id
    // (or when no encrypted key is held), keeps it and fires the status
    // signal. False, nothing kept, when SetCrypted fails, for another size,
    // or when the candidate does not open that key.
    bool Unlock(const SecureBytes& vMasterKeyIn);
    // Encrypts every plain key under the master key through AddCryptedKey
    // and empties mapPlainKeys. False, nothing changed, when the store is
    // already encrypted or holds encrypted keys. A failure part way leaves the
    // keys handled so far in both maps and the store marked encrypted (the
    // caller treats it as fatal). The master key is not kept.
    bool EncryptKeys(const SecureBytes& vMasterKeyIn);

    // Stores an encrypted secret under the public key's id, replacing an
    // entry; false, nothing stored, when SetCrypted fails.
    virtual bool AddCryptedKey(const CPubKey& vchPubKey, const std::vector<unsigned char>& vchCryptedSecret);

    // Plain store: CBasicKeyStore::AddKey. Encrypted: false while locked;
    // else the secret is encrypted and passed to AddCryptedKey.
    bool AddKey(const CKey& key) override;
    bool HaveKey(const CKeyID& address) const override;
    // Encrypted: false while locked and for a secret that does not decrypt to
    // a key of the stored public key.
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    // Encrypted: the stored public key, also while locked.
    bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const override;
    void GetKeys(std::set<CKeyID>& setAddress) const override;

    // Fired on every successful lock and unlock (and by wallet encryption).
    boost::signals2::signal<void(CCryptoKeyStore* keystore)> NotifyKeyStoreStatusChanged;

protected:
    // Key id -> (public key, encrypted secret), ordered by the id.
    using CryptedKeyMap = std::map<CKeyID, std::pair<CPubKey, std::vector<unsigned char>>>;

    // The key of vchPubKey from its encrypted secret under vMasterKey: true
    // only when the secret decrypts to 32 bytes that rebuild vchPubKey.
    static bool DecryptKey(const SecureBytes& vMasterKey, const CPubKey& vchPubKey,
                           const std::vector<unsigned char>& vchCryptedSecret, CKey& keyOut);

    CryptedKeyMap mapEncryptedKeys GUARDED_BY(cs_keyData);
    // The master key while unlocked, else empty.
    SecureBytes vchMasterKeyPlain GUARDED_BY(cs_keyData);

private:
    // Set once, never cleared; read without the lock by IsCrypted/IsLocked.
    std::atomic<bool> fEncrypted{false};
};

#endif // LUMORA_WALLET_CRYPTO_KEYSTORE_H
