// Addresses and the wallet: addmultisigaddress adds an m-of-n redeem script
// and labels its address; validateaddress describes an address and what the
// wallet holds for it.
#include "jsonrpc/protocol.h"
#include "rpc/account_balance.h"
#include "rpc/commands.h"
#include "script/base58.h"
#include "script/standard.h"
#include "util/log.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace {

// The most keys (and so required signatures) an m-of-n script can encode:
// both counts are small-number opcodes.
constexpr size_t MAX_MULTISIG_KEYS = 16;

// The members validateaddress adds for a destination the wallet owns.
class DescribeAddressVisitor
{
public:
    explicit DescribeAddressVisitor(const CKeyStore& keystoreIn) : keystore(keystoreIn) {}

    // std::visit needs an overload for each alternative of CDestination; this one adds no members.
    json::Object operator()(const CNoDestination&) const { return json::Object(); }

    json::Object operator()(const CKeyID& keyID) const
    {
        json::Object obj;
        CPubKey vchPubKey;
        // A failed lookup still gives all three members, taken from a default key and not from
        // whatever the call left in vchPubKey.
        if (!keystore.GetPubKey(keyID, vchPubKey))
            vchPubKey = CPubKey();
        obj.emplace_back("isscript", false);
        obj.emplace_back("pubkey", HexStr(vchPubKey.Raw().begin(), vchPubKey.Raw().end()));
        obj.emplace_back("iscompressed", vchPubKey.IsCompressed());
        return obj;
    }

    json::Object operator()(const CScriptID& scriptID) const
    {
        json::Object obj;
        obj.emplace_back("isscript", true);
        CScript subscript;
        // A script address carries only a hash, so the type and the keys have to come from the
        // redeem script the wallet stores for it.
        keystore.GetCScript(scriptID, subscript);
        txnouttype whichType;
        std::vector<CDestination> addresses;
        int nRequired = 0;
        ExtractDestinations(subscript, whichType, addresses, nRequired);
        obj.emplace_back("script", GetTxnOutputType(whichType));
        json::Array a;
        a.reserve(addresses.size());
        for (const CDestination& dest : addresses)
            a.emplace_back(CDravelAddress(dest).ToString());
        obj.emplace_back("addresses", std::move(a));
        // Other script types leave the member out, so callers should test for its presence.
        if (whichType == TXOUT_MULTISIG)
            obj.emplace_back("sigsrequired", nRequired);
        return obj;
    }

private:
    // A reference, not a copy: the key store has to outlive the visitor. validateaddress meets
    // this with a temporary visitor over the main wallet.
    const CKeyStore& keystore;
};

// The public key an addmultisigaddress entry names: a key-hash address of a
// key whose public part the wallet holds, or a public key in hex. Plain
// runtime errors otherwise.
CKey MultisigKeyFromText(const std::string& strKey)
{
    std::vector<unsigned char> vchPubKey;
    const CDravelAddress address(strKey);
    // The text is tried as an address first and as hex only if that fails. A valid address that is
    // no key hash, such as a script address, is refused at once and not retried as hex.
    if (address.IsValid()) {
        CKeyID keyID;
        if (!address.GetKeyHash(keyID))
            throw std::runtime_error(strprintf("%s does not refer to a key", strKey.c_str()));
        CPubKey pubKey;
        // The multisig script needs the full public key, but an address holds only its hash, so an
        // address works only if the wallet knows the key. For other people's keys the caller
        // passes the hex form.
        if (!pwalletMain->GetPubKey(keyID, pubKey))
            throw std::runtime_error(strprintf("no full public key for address %s", strKey.c_str()));
        vchPubKey = pubKey.Raw();
    } else if (IsHex(strKey)) {
        vchPubKey = ParseHex(strKey);
    } else {
        throw std::runtime_error(" Invalid public key: " + strKey);
    }
    CKey key;
    // 33 bytes is a compressed key and 65 an uncompressed one. The length is tested first, so
    // SetPubKey sees no other size; 64 hex digits, for example, make 32 bytes and are refused.
    if ((vchPubKey.size() != 33 && vchPubKey.size() != 65) || !key.SetPubKey(vchPubKey))
        throw std::runtime_error(" Invalid public key: " + strKey);
    return key;
}

} // namespace

json::Value addmultisigaddress(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() < 2 || params.size() > 3)
        throw std::runtime_error("addmultisigaddress <nrequired> <'[\"key\",\"key\"]'> [account]\n"
                                 "Add a nrequired-to-sign multisignature address to the wallet\"\n"
                                 "each key is a Lumora address or hex-encoded public key\n"
                                 "If [account] is specified, assign address to [account].");

    const int nRequired = params[0].get_int();
    const json::Array& keys = params[1].get_array();
    const std::string strAccount = params.size() > 2 ? AccountFromValue(params[2]) : std::string();

    // Has to precede the next test, whose cast to size_t would turn -1 into a huge number and
    // report too few keys instead.
    if (nRequired < 1)
        throw std::runtime_error("a multisignature address must require at least one key to redeem");
    if (keys.size() < static_cast<size_t>(nRequired))
        throw std::runtime_error(strprintf("not enough keys supplied (got %d keys, but need at least %d to redeem)",
                                           static_cast<int>(keys.size()), nRequired));
    // With the test above, this also bounds nRequired, as it cannot exceed the number of keys.
    if (keys.size() > MAX_MULTISIG_KEYS)
        throw std::runtime_error(strprintf("too many keys supplied (got %d keys, but at most %d can be used)",
                                           static_cast<int>(keys.size()), static_cast<int>(MAX_MULTISIG_KEYS)));

    std::vector<CKey> pubkeys;
    pubkeys.reserve(keys.size());
    // Every entry is resolved before the wallet is changed, so one bad key throws with nothing
    // added. The keys keep the caller's order.
    for (const json::Value& key : keys)
        pubkeys.push_back(MultisigKeyFromText(key.get_str()));

    CScript inner;
    if (!SetMultisig(inner, nRequired, pubkeys))
        throw std::runtime_error("CScript::SetMultisig() : counts out of range");
    const CScriptID innerID = GetScriptID(inner);
    // The script is stored before its address is labelled, so a failure here leaves no label for
    // an address whose script the wallet lacks.
    if (!pwalletMain->AddCScript(inner))
        throw std::runtime_error("AddCScript() failed");
    pwalletMain->SetAddressBookName(innerID, strAccount);
    return CDravelAddress(innerID).ToString();
}

json::Value validateaddress(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("validateaddress <lumoraaddress>\n"
                                 "Return information about <lumoraaddress>.");

    // Built directly and not through AddressFromValue, which would throw: here an invalid address
    // is a normal answer, an object with only isvalid set to false.
    const CDravelAddress address(params[0].get_str());
    const bool fValid = address.IsValid();

    json::Object ret;
    ret.emplace_back("isvalid", fValid);
    if (fValid) {
        const CDestination dest = address.Get();
        ret.emplace_back("address", address.ToString());
        const bool fMine = IsMine(*pwalletMain, dest);
        ret.emplace_back("ismine", fMine);
        if (fMine) {
            json::Object detail = std::visit(DescribeAddressVisitor(*pwalletMain), dest);
            // The details become members of the result itself, not a nested object.
            for (json::Pair& pair : detail)
                ret.push_back(std::move(pair));
        }
        LOCK(pwalletMain->cs_walletData);
        const auto mi = pwalletMain->mapAddressBook.find(dest);
        // Outside the ownership branch, so a labelled address of someone else shows its account
        // too. Without a book entry the member is absent, which differs from an empty account
        // name.
        if (mi != pwalletMain->mapAddressBook.end())
            ret.emplace_back("account", mi->second);
    }
    return ret;
}
