// Private key import and export: importprivkey and dumpprivkey.
//
// Neither command logs a key; the key texts travel only in the request and
// the reply.
#include "jsonrpc/protocol.h"
#include "rpc/commands.h"

#include "crypto/key.h"
#include "script/base58.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>

json::Value importprivkey(const json::Array& params, bool fHelp)
{
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error(
            "importprivkey <lumoraprivkey> [label]\n"
            "Adds a private key (as returned by dumpprivkey) to your wallet.");

    const std::string& strSecret = params[0].get_str();
    const std::string strLabel = params.size() > 1 ? params[1].get_str() : std::string();

    CDravelSecret vchSecret;
    if (!vchSecret.SetString(strSecret) || !vchSecret.IsValid())
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Invalid private key");

    CKey key;
    bool fCompressed = false;
    const CKeySecret secret = vchSecret.GetSecret(fCompressed);
    key.SetSecret(secret, fCompressed); // a secret outside the curve's range throws key_error
    const CKeyID keyID = key.GetPubKey().GetKeyID();

    CWallet& wallet = *pwalletMain;
    LOCK(wallet.cs_walletData);
    wallet.MarkDirty();
    wallet.SetAddressBookName(keyID, strLabel);
    // A key already held (its record exists) or a locked wallet: refused,
    // the label stays set.
    if (!wallet.AddKey(key))
        throw JSONRPCError(RPC_ERR_WALLET, "Error adding key to wallet");

    wallet.ScanForWalletTransactions(pindexGenesisBlock, true);
    wallet.ReacceptWalletTransactions();
    return json::Value();
}

json::Value dumpprivkey(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error(
            "dumpprivkey <lumoraaddress>\n"
            "Reveals the private key corresponding to <lumoraaddress>.");

    const std::string& strAddress = params[0].get_str();
    CDravelAddress address;
    if (!address.SetString(strAddress))
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Invalid Lumora address");
    CKeyID keyID;
    if (!address.GetKeyHash(keyID))
        throw JSONRPCError(RPC_ERR_TYPE, "Address does not refer to a key");

    CKeySecret vchSecret;
    bool fCompressed = false;
    if (!pwalletMain->GetSecret(keyID, vchSecret, fCompressed))
        throw JSONRPCError(RPC_ERR_WALLET, "Private key for address " + strAddress + " is not known");
    return CDravelSecret(vchSecret, fCompressed).ToString();
}
