/*
 * Signs text messages and finds out who signed them. Signing and recovery both start from
 * MessageHash, so they agree on the digest only for identical message bytes. VerifyMessage holds
 * no public key: it recovers the signer from the signature and compares key ids. A replaceable
 * signer, guarded by a mutex, can stand in for the key's own.
 */
#include "crypto/signmessage.h"

#include "crypto/hash.h"
#include "crypto/signmessage_testing.h"
#include "serialize/streams.h"
#include "util/strencodings.h"

#include <mutex>
#include <utility>
#include <vector>

namespace {

std::mutex mutexSignerForTest;
std::function<bool(const CKey&, const uint256&, std::vector<unsigned char>&)> fnSignerForTest;

bool SignCompact(const CKey& key, const uint256& hash, std::vector<unsigned char>& vchSig)
{
    // Copied under the lock and called after it is released, so a slow or throwing signer never
    // holds the mutex.
    std::function<bool(const CKey&, const uint256&, std::vector<unsigned char>&)> fnSign;
    {
        std::lock_guard<std::mutex> lock(mutexSignerForTest);
        fnSign = fnSignerForTest;
    }
    return fnSign ? fnSign(key, hash, vchSig) : key.SignCompact(hash, vchSig);
}

} // namespace

void SetMessageSignerForTest(std::function<bool(const CKey& key, const uint256& hash, std::vector<unsigned char>& vchSig)> fnSign)
{
    std::lock_guard<std::mutex> lock(mutexSignerForTest);
    fnSignerForTest = std::move(fnSign);
}

const std::string strMessageMagic = "Lumora Signed Message:\n";

uint256 MessageHash(const std::string& strMessage)
{
    // Each string is preceded by its length, so magic and message cannot run together: "abc"
    // hashes 1 + 23 + 1 + 3 = 28 bytes.
    CDataStream ss(SERIAL_HASH, 0);
    ss << strMessageMagic;
    ss << strMessage;
    return Hash(ss.begin(), ss.end());
}

bool SignMessage(const CKey& key, const std::string& strMessage, std::string& strSignature)
{
    strSignature.clear();
    std::vector<unsigned char> vchSig;
    if (!SignCompact(key, MessageHash(strMessage), vchSig))
        return false;
    strSignature = EncodeBase64(vchSig.data(), vchSig.size());
    return true;
}

MessageSigner RecoverMessageSigner(const std::string& strSignature, const std::string& strMessage, CKeyID& keyIDRet)
{
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64(strSignature.c_str(), &fInvalid);
    if (fInvalid)
        return MessageSigner::MALFORMED;
    // A key_error raised while recovering the key or deriving its id becomes an ordinary result,
    // leaving keyIDRet unassigned.
    try {
        CKey key;
        if (!key.SetCompactSignature(MessageHash(strMessage), vchSig))
            return MessageSigner::NOT_RECOVERED;
        keyIDRet = key.GetPubKey().GetKeyID();
        return MessageSigner::RECOVERED;
    } catch (const key_error&) {
        return MessageSigner::NOT_RECOVERED;
    }
}

bool VerifyMessage(const CKeyID& keyID, const std::string& strSignature, const std::string& strMessage,
                   bool* pfMalformed)
{
    CKeyID keyIDSigner;
    const MessageSigner result = RecoverMessageSigner(strSignature, strMessage, keyIDSigner);
    if (pfMalformed != nullptr)
        *pfMalformed = result == MessageSigner::MALFORMED;
    // The result is tested first because keyIDSigner is filled in only on RECOVERED.
    return result == MessageSigner::RECOVERED && keyIDSigner == keyID;
}
