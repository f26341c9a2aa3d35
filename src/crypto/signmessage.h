// Signed messages: the text form shared by the signmessage / verifymessage
// commands and the desktop's sign and verify dialog.
//
// digest    = Hash(compact size | magic | compact size | message)
//             (the magic and the message serialized as strings)
// signature = base64 of the 65-byte compact signature of the digest
// A signature is valid for an address exactly when the key it recovers has
// that key id; the header fixes the key's form, so a signature matches only
// the address of the key form (compressed or not) that made it.
#ifndef LUMORA_CRYPTO_SIGNMESSAGE_H
#define LUMORA_CRYPTO_SIGNMESSAGE_H

#include "crypto/key.h"
#include "serialize/uint256.h"

#include <string>

// "Lumora Signed Message:\n"; never changed after start-up.
extern const std::string strMessageMagic;

// The digest that is signed for a message.
uint256 MessageHash(const std::string& strMessage);

// Base64 of the compact signature of the message by key. False (strSignature
// empty) when the key cannot sign. Throws key_error as CKey::SignCompact.
bool SignMessage(const CKey& key, const std::string& strMessage, std::string& strSignature);

// What reading a signature for a message found.
enum class MessageSigner {
    RECOVERED,     // the key that made it is known (its id given back)
    MALFORMED,     // the text is not valid base64
    NOT_RECOVERED, // base64, but no compact signature from which a key of
                   // this digest can be derived (any length but 65 included)
};

// Decodes strSignature and derives the key that signed the message with it,
// giving its id in keyIDRet (untouched unless RECOVERED). Never throws for
// bad input.
MessageSigner RecoverMessageSigner(const std::string& strSignature, const std::string& strMessage, CKeyID& keyIDRet);

// True when strSignature is well-formed base64 of a compact signature of the
// message by the key with id keyID (RecoverMessageSigner finds that key).
// Sets *pfMalformed (when given) for text that is not valid base64, which
// callers report apart from a signature that does not match. Never throws
// for bad input.
bool VerifyMessage(const CKeyID& keyID, const std::string& strSignature, const std::string& strMessage,
                   bool* pfMalformed = nullptr);

#endif // LUMORA_CRYPTO_SIGNMESSAGE_H
