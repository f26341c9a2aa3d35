// The keys of the committed fixture chains, shared by the miner that made
// them (tools/fixture_miner.cpp) and the tests that import them: fixture key
// i has the secret SHA-256("lumora fixture key " + i, i in decimal) and a
// compressed public key.
#ifndef LUMORA_TOOLS_FIXTURE_KEYS_H
#define LUMORA_TOOLS_FIXTURE_KEYS_H

#include "crypto/hash.h"
#include "crypto/key.h"
#include "primitives/script.h"
#include "script/standard.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <string>

inline CKey FixtureKey(int nIndex)
{
    const std::string strInput = "lumora fixture key " + std::to_string(nIndex);
    CKeySecret vchSecret(32);
    unsigned int nLen = 0;
    if (EVP_Digest(strInput.data(), strInput.size(), vchSecret.data(), &nLen, GetSHA256Digest(), nullptr) != 1 ||
        nLen != 32)
        throw std::runtime_error("FixtureKey() : SHA-256 failed");
    CKey key;
    key.SetSecret(vchSecret, true);
    return key;
}

// Pay-to-key-hash script of fixture key i.
inline CScript PayToFixtureKey(int nIndex)
{
    CScript script;
    SetDestination(script, FixtureKey(nIndex).GetPubKey().GetKeyID());
    return script;
}

#endif
