#include "crypto/signmessage.h"

#include "crypto/hash.h"
#include "serialize/streams.h"
#include "util/strencodings.h"

#include <vector>

const std::string strMessageMagic = "Lumora Signed Message:\n";

uint256 MessageHash(const std::string& strMessage)
{
    CDataStream ss(SERIAL_HASH, 0);
    ss << strMessageMagic;
    ss << strMessage;
    return Hash(ss.begin(), ss.end());
}

bool SignMessage(const CKey& key, const std::string& strMessage, std::string& strSignature)
{
    strSignature.clear();
    std::vector<unsigned char> vchSig;
    if (!key.SignCompact(MessageHash(strMessage), vchSig))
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
    return result == MessageSigner::RECOVERED && keyIDSigner == keyID;
}
