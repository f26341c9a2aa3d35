// Key stores: the interface through which signing and ownership tests reach
// private keys and redeem scripts (CKeyStore), and the plain in-memory store
// (CBasicKeyStore). The encrypted store and the wallet derive from these.
//
// Locking: every implementation takes its own recursive lock cs_keyData
// inside each call, so callers hold no key-store lock. cs_keyData is the
// innermost wallet lock (cs_main, then cs_walletData, then cs_keyData).
// Secrets are kept in secure memory (locked pages, wiped on release).
#ifndef LUMORA_SCRIPT_KEYSTORE_H
#define LUMORA_SCRIPT_KEYSTORE_H

#include "crypto/key.h"
#include "primitives/script.h"
#include "script/standard.h"
#include "util/sync.h"

#include <map>
#include <set>
#include <utility>

// The abstract key store. The virtual operations are declared in this order
// (derived stores and the wallet override them by slot).
class CKeyStore
{
public:
    CKeyStore() = default;
    CKeyStore(const CKeyStore&) = delete;
    CKeyStore& operator=(const CKeyStore&) = delete;
    virtual ~CKeyStore() = default;

    // Stores the key pair (its secret and compressed flag) under its key id,
    // replacing an entry with the same id. Throws key_error for a key without
    // a private part.
    virtual bool AddKey(const CKey& key) = 0;
    // The store holds the private key for the id.
    virtual bool HaveKey(const CKeyID& address) const = 0;
    // The complete key (private and public part, compressed flag) when held
    // and readable; false otherwise.
    virtual bool GetKey(const CKeyID& address, CKey& keyOut) const = 0;
    // Replaces setAddress by the ids of every held private key.
    virtual void GetKeys(std::set<CKeyID>& setAddress) const = 0;
    // The public key for the id; false, vchPubKeyOut unchanged, when unknown.
    // This body derives it from GetKey.
    virtual bool GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const;
    // Stores the redeem script under its script id, replacing an entry.
    virtual bool AddCScript(const CScript& redeemScript) = 0;
    virtual bool HaveCScript(const CScriptID& hash) const = 0;
    // A copy of the redeem script; false when not held.
    virtual bool GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const = 0;
    // The 32-byte secret and the compressed flag of a held key, from GetKey.
    virtual bool GetSecret(const CKeyID& address, CKeySecret& vchSecret, bool& fCompressed) const;

protected:
    // Guards the key maps of the derived stores.
    mutable CCriticalSection cs_keyData;
};

// The plain in-memory store.
class CBasicKeyStore : public CKeyStore
{
public:
    bool AddKey(const CKey& key) override;
    bool HaveKey(const CKeyID& address) const override;
    bool GetKey(const CKeyID& address, CKey& keyOut) const override;
    void GetKeys(std::set<CKeyID>& setAddress) const override;
    bool AddCScript(const CScript& redeemScript) override;
    bool HaveCScript(const CScriptID& hash) const override;
    bool GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const override;

protected:
    // Key id -> (32-byte secret, compressed flag), ordered by the id as a
    // 160-bit number.
    using KeyMap = std::map<CKeyID, std::pair<CKeySecret, bool>>;
    using ScriptMap = std::map<CScriptID, CScript>;

    KeyMap mapPlainKeys GUARDED_BY(cs_keyData);
    ScriptMap mapRedeemScripts GUARDED_BY(cs_keyData);
};

#endif // LUMORA_SCRIPT_KEYSTORE_H
