/*
 * Looks up keys and redeem scripts by id. The base-class lookups are built on the virtual GetKey,
 * so a derived store that overrides GetKey also changes what they return. The in-memory store
 * keeps only the secret and the compressed flag of a key: AddKey splits a key into that pair and
 * GetKey rebuilds a CKey from it.
 */
#include "script/keystore.h"

bool CKeyStore::GetPubKey(const CKeyID& address, CPubKey& vchPubKeyOut) const
{
    CKey key;
    if (!GetKey(address, key))
        return false;
    vchPubKeyOut = key.GetPubKey();
    return true;
}

bool CKeyStore::GetSecret(const CKeyID& address, CKeySecret& vchSecret, bool& fCompressed) const
{
    CKey key;
    if (!GetKey(address, key))
        return false;
    vchSecret = key.GetSecret(fCompressed);
    return true;
}

bool CBasicKeyStore::AddKey(const CKey& key)
{
    bool fCompressed = false;
    // Throws for a key without a private part, before the lock is taken and before the map
    // changes.
    CKeySecret secret = key.GetSecret(fCompressed);
    const CKeyID id = key.GetPubKey().GetKeyID();
    LOCK(cs_keyData);
    mapPlainKeys[id] = std::make_pair(std::move(secret), fCompressed);
    return true;
}

bool CBasicKeyStore::HaveKey(const CKeyID& address) const
{
    LOCK(cs_keyData);
    return mapPlainKeys.count(address) > 0;
}

bool CBasicKeyStore::GetKey(const CKeyID& address, CKey& keyOut) const
{
    LOCK(cs_keyData);
    const KeyMap::const_iterator mi = mapPlainKeys.find(address);
    if (mi == mapPlainKeys.end())
        return false;
    // Drops whatever key the caller's object held before; when the id is unknown, keyOut is left
    // untouched.
    keyOut.Reset();
    // The flag must go back in with the secret, since it selects the public key's encoding and
    // with it the key id.
    keyOut.SetSecret(mi->second.first, mi->second.second);
    return true;
}

void CBasicKeyStore::GetKeys(std::set<CKeyID>& setAddress) const
{
    LOCK(cs_keyData);
    setAddress.clear();
    for (const auto& entry : mapPlainKeys)
        setAddress.insert(entry.first);
}

bool CBasicKeyStore::AddCScript(const CScript& redeemScript)
{
    const CScriptID id = GetScriptID(redeemScript);
    LOCK(cs_keyData);
    mapRedeemScripts[id] = redeemScript;
    return true;
}

bool CBasicKeyStore::HaveCScript(const CScriptID& hash) const
{
    LOCK(cs_keyData);
    return mapRedeemScripts.count(hash) > 0;
}

bool CBasicKeyStore::GetCScript(const CScriptID& hash, CScript& redeemScriptOut) const
{
    LOCK(cs_keyData);
    const ScriptMap::const_iterator mi = mapRedeemScripts.find(hash);
    if (mi == mapRedeemScripts.end())
        return false;
    redeemScriptOut = mi->second;
    return true;
}
