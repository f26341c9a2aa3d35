// Signed messages over JSON-RPC: signmessage signs with the private key of
// one of the wallet's key-hash addresses, verifymessage checks a signature
// against any key-hash address without the wallet (crypto/signmessage.h).
#include "crypto/signmessage.h"
#include "jsonrpc/protocol.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "script/base58.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>

namespace {

// The key id of a key-hash address text; -3 "Invalid address" for text that
// is no address of the running network, -3 "Address does not refer to key"
// for a script address.
CKeyID KeyIDFromAddress(const std::string& strAddress)
{
    const CDravelAddress address(strAddress);
    if (!address.IsValid())
        throw JSONRPCError(RPC_ERR_TYPE, "Invalid address");
    CKeyID keyID;
    if (!address.GetKeyHash(keyID))
        throw JSONRPCError(RPC_ERR_TYPE, "Address does not refer to key");
    return keyID;
}

} // namespace

json::Value signmessage(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error("signmessage <lumoraaddress> <message>\n"
                                 "Sign a message with the private key of an address");

    // A locked wallet is refused before the parameters are read.
    EnsureWalletIsUnlocked();

    const std::string& strAddress = params[0].get_str();
    const std::string& strMessage = params[1].get_str();

    const CKeyID keyID = KeyIDFromAddress(strAddress);
    CKey key;
    if (!pwalletMain->GetKey(keyID, key))
        throw JSONRPCError(RPC_ERR_WALLET, "Private key not available");

    std::string strSignature;
    bool fSigned = false;
    try {
        fSigned = SignMessage(key, strMessage, strSignature);
    } catch (const key_error&) {
        fSigned = false;
    }
    if (!fSigned)
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Sign failed");
    return strSignature;
}

json::Value verifymessage(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 3)
        throw std::runtime_error("verifymessage <lumoraaddress> <signature> <message>\n"
                                 "Verify a signed message");

    const std::string& strAddress = params[0].get_str();
    const std::string& strSignature = params[1].get_str();
    const std::string& strMessage = params[2].get_str();

    const CKeyID keyID = KeyIDFromAddress(strAddress);
    bool fMalformed = false;
    const bool fValid = VerifyMessage(keyID, strSignature, strMessage, &fMalformed);
    if (fMalformed)
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Malformed base64 encoding");
    return fValid;
}
