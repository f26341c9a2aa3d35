// Raw transactions built and signed outside the wallet's payment path:
// createrawtransaction and signrawtransaction. Neither changes the wallet,
// the pool or the network.
#include "rpc/rawtransaction.h"

#include "chain/txdb.h"
#include "jsonrpc/protocol.h"
#include "primitives/transaction.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "script/base58.h"
#include "script/keystore.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"
#include "validation/tx_check.h"
#include "wallet/wallet.h"

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using PrevOutMap = std::map<COutPoint, CScript>;

// Every transaction of the hex text, back to back; -22 "TX decode failed"
// when the bytes end inside one.
std::vector<CTransaction> DecodeVariants(const std::string& strHex)
{
    const std::vector<unsigned char> vchData(ParseHex(strHex));
    CDataStream ssData(vchData, SERIAL_NETWORK, PROTOCOL_VERSION);
    std::vector<CTransaction> txVariants;
    // Each pass consumes one transaction, so two copies signed by different people can be sent as
    // one joined hex string. Empty input never enters the loop and gives an empty vector, which
    // signrawtransaction refuses.
    while (!ssData.empty()) {
        try {
            CTransaction tx;
            ssData >> tx;
            txVariants.push_back(tx);
        } catch (const std::exception&) {
            // One broken transaction fails the whole call; those read before it are dropped with
            // the vector.
            throw JSONRPCError(RPC_ERR_DECODE, "TX decode failed");
        }
    }
    return txVariants;
}

// The scripts of the outputs tx spends that the chain or the pool holds.
// The collection stops at the first input whose previous transaction is in
// neither; inputs beyond their transaction's outputs get no entry.
PrevOutMap PrevOutsKnownToNode(const CTransaction& tx) EXCLUSIVE_LOCKS_REQUIRED(cs_main)
{
    // Keyed by transaction hash, so several inputs that spend outputs of the same transaction
    // share one entry.
    PrevTxMap mapPrevTx;
    {
        CTxDB txdb("r");
        bool fInvalid = false;
        // Neither the result nor fInvalid is looked at: missing inputs are no error here, because
        // the caller may supply their scripts through AddGivenPrevOuts. Whatever was collected is
        // used.
        FetchInputs(tx, txdb, PendingTxIndexMap(), false, false, mapPrevTx, fInvalid);
    }
    PrevOutMap mapPrevOut;
    for (const CTxIn& txin : tx.vin) {
        const auto it = mapPrevTx.find(txin.prevout.hash);
        if (it == mapPrevTx.end())
            continue;
        const CTransaction& txPrev = it->second.second;
        // The index comes from the caller's transaction and may be out of range: with two outputs,
        // 0 and 1 are taken and 2 is skipped. The input then counts as unknown unless the caller
        // gives its script.
        if (txin.prevout.n < txPrev.vout.size())
            mapPrevOut[txin.prevout] = txPrev.vout[txin.prevout.n].scriptPubKey;
    }
    return mapPrevOut;
}

// Adds the caller's previous outputs; a script that differs from the one
// already known for the outpoint is refused.
void AddGivenPrevOuts(const json::Array& prevTxs, PrevOutMap& mapPrevOut)
{
    for (const json::Value& p : prevTxs) {
        if (p.type() != json::obj_type)
            throw JSONRPCError(RPC_ERR_DECODE, "expected object with {\"txid'\",\"vout\",\"scriptPubKey\"}");
        const json::Object& prevOut = p.get_obj();
        // The types are checked before the fields are read below, so that a wrong type is reported
        // as a parameter error rather than by the getters.
        RPCTypeCheck(prevOut, {{"txid", json::str_type}, {"vout", json::int_type}, {"scriptPubKey", json::str_type}});

        const std::string strTxid = json::find_value(prevOut, "txid").get_str();
        if (!IsHex(strTxid))
            throw JSONRPCError(RPC_ERR_DECODE, "txid must be hexadecimal");
        const uint256 txid(strTxid);

        const int nOut = json::find_value(prevOut, "vout").get_int();
        // Must come before the cast to uint32_t, which would turn -1 into 4294967295. Zero passes,
        // as it names the first output.
        if (nOut < 0)
            throw JSONRPCError(RPC_ERR_DECODE, "vout must be positive");

        const std::string strScript = json::find_value(prevOut, "scriptPubKey").get_str();
        if (!IsHex(strScript))
            throw JSONRPCError(RPC_ERR_DECODE, "scriptPubKey must be hexadecimal");
        const std::vector<unsigned char> vchScript(ParseHex(strScript));
        const CScript scriptPubKey(vchScript.begin(), vchScript.end());

        const COutPoint outpoint(txid, static_cast<uint32_t>(nOut));
        // The map grows while the list is read, so the check also covers two entries of the list
        // itself: a repeated outpoint with the same script is harmless, one with another script is
        // refused. A caller can therefore add to what the node knows but not override it.
        const auto it = mapPrevOut.find(outpoint);
        if (it == mapPrevOut.end()) {
            mapPrevOut[outpoint] = scriptPubKey;
        } else if (it->second != scriptPubKey) {
            throw JSONRPCError(RPC_ERR_DECODE, "Previous output scriptPubKey mismatch:\n" + it->second.ToString() +
                                                   "\nvs:\n" + scriptPubKey.ToString());
        }
    }
}

// Puts each private key text into keystore; -5 "Invalid private key" for a
// text that is no key of this network.
void AddGivenKeys(const json::Array& keys, CBasicKeyStore& keystore)
{
    for (const json::Value& k : keys) {
        CDravelSecret vchSecret;
        if (!vchSecret.SetString(k.get_str()) || !vchSecret.IsValid())
            throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Invalid private key");
        // Tells which form of the public key belongs to this secret. It has to reach SetSecret,
        // since the compressed and uncompressed forms hash to different addresses and the wrong
        // one would not match the output being spent.
        bool fCompressed = false;
        const CKeySecret secret = vchSecret.GetSecret(fCompressed);
        CKey key;
        key.SetSecret(secret, fCompressed);
        keystore.AddKey(key);
    }
}

// Turns the name into the flag value by exact match: case, spacing and order count, so "all" or
// "ANYONECANPAY|ALL" throws an invalid parameter error.
int HashTypeFromName(const std::string& strName)
{
    static const std::map<std::string, int> mapSigHashValues = {
        {"ALL", HASHTYPE_ALL},
        {"ALL|ANYONECANPAY", HASHTYPE_ALL | HASHTYPE_ANYONECANPAY},
        {"NONE", HASHTYPE_NONE},
        {"NONE|ANYONECANPAY", HASHTYPE_NONE | HASHTYPE_ANYONECANPAY},
        {"SINGLE", HASHTYPE_SINGLE},
        {"SINGLE|ANYONECANPAY", HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY},
    };
    const auto it = mapSigHashValues.find(strName);
    if (it == mapSigHashValues.end())
        throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid sighash param");
    return it->second;
}

} // namespace

// Builds the transaction from the parameters alone. It does not look up whether the outputs to
// spend exist or whether their value covers the amounts sent; empty lists simply give a
// transaction without inputs or outputs.
json::Value createrawtransaction(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 2)
        throw std::runtime_error("createrawtransaction [{\"txid\":txid,\"vout\":n},...] {address:amount,...}\n"
                                 "Create a transaction spending given inputs\n"
                                 "(array of objects containing transaction id and output number),\n"
                                 "sending to given address(es).\n"
                                 "Returns hex-encoded raw transaction.\n"
                                 "Note that the transaction's inputs are not signed, and\n"
                                 "it is not stored in the wallet or transmitted to the network.");
    RPCTypeCheck(params, {json::array_type, json::obj_type});

    CTransaction rawTx;
    for (const json::Value& input : params[0].get_array()) {
        const json::Object& o = input.get_obj();

        const json::Value& txidValue = json::find_value(o, "txid");
        // One error serves both a missing key and a value of another type, and the test has to
        // precede get_str, which needs a string.
        if (txidValue.type() != json::str_type)
            throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter, missing txid key");
        const std::string& strTxid = txidValue.get_str();
        if (!IsHex(strTxid))
            throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter, expected hex txid");

        const json::Value& voutValue = json::find_value(o, "vout");
        if (voutValue.type() != json::int_type)
            throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter, missing vout key");
        const int nOutput = voutValue.get_int();
        // Tested while the number is still signed, because the outpoint stores it unsigned; 0 is a
        // valid position.
        if (nOutput < 0)
            throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter, vout must be positive");

        // Only the outpoint is set, so the input leaves here without a signature;
        // signrawtransaction fills that in later.
        rawTx.vin.emplace_back(COutPoint(uint256(strTxid), static_cast<uint32_t>(nOutput)));
    }

    // A JSON object read as a list of pairs can hold the same name twice. The set catches this, so
    // that a repeated address is refused rather than paid twice.
    std::set<CDravelAddress> setAddress;
    for (const json::Pair& s : params[1].get_obj()) {
        const CDravelAddress address(s.name);
        if (!address.IsValid())
            throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Invalid Dravel address:" + s.name);
        if (!setAddress.insert(address).second)
            throw JSONRPCError(RPC_ERR_PARAMETER, "Invalid parameter, duplicated address: " + s.name);
        CScript scriptPubKey;
        SetDestination(scriptPubKey, address.Get());
        const int64_t nAmount = AmountFromValue(s.value);
        // Outputs are appended in the order of the object's members, which fixes the position
        // number each one gets.
        rawTx.vout.emplace_back(nAmount, scriptPubKey);
    }

    return EncodeHexTx(rawTx);
}

// Takes one or more copies of a transaction, finds the script each input must satisfy, signs with
// the chosen keys and merges the signatures of all copies. Inputs it cannot finish are no error:
// the partly signed transaction is returned with "complete" false, so it can be passed to the next
// signer.
json::Value signrawtransaction(const json::Array& params, bool fHelp)
{
    if (fHelp || params.empty() || params.size() > 4)
        throw std::runtime_error(
            "signrawtransaction <hex string> [{\"txid\":txid,\"vout\":n,\"scriptPubKey\":hex},...] "
            "[<privatekey1>,...] [sighashtype=\"ALL\"]\n"
            "Sign inputs for raw transaction (serialized, hex-encoded).\n"
            "Second optional argument is an array of previous transaction outputs that\n"
            "this transaction depends on but may not yet be in the blockchain.\n"
            "Third optional argument is an array of base58-encoded private\n"
            "keys that, if given, will be the only keys used to sign the transaction.\n"
            "Fourth option is a string that is one of six values; ALL, NONE, SINGLE or\n"
            "ALL|ANYONECANPAY, NONE|ANYONECANPAY, SINGLE|ANYONECANPAY.\n"
            "Returns json object with keys:\n"
            "  hex : raw transaction with signature(s) (hex-encoded string)\n"
            "  complete : 1 if transaction has a complete set of signature (0 if not)" +
            HelpRequiringPassphrase());

    // The presence of the third parameter decides, not its content: two parameters mean the
    // wallet's keys, three mean the given ones, and then the wallet need not be unlocked.
    const bool fGivenKeys = params.size() > 2;
    if (!fGivenKeys)
        EnsureWalletIsUnlocked();
    // Names only the first three types; the fourth parameter is read with get_str further down.
    RPCTypeCheck(params, {json::str_type, json::array_type, json::array_type});

    const std::vector<CTransaction> txVariants = DecodeVariants(params[0].get_str());
    if (txVariants.empty())
        throw JSONRPCError(RPC_ERR_DECODE, "Missing transaction");
    // Signatures are written into this copy of the first variant.
    CTransaction mergedTx(txVariants[0]);

    // The node's own scripts go in first, so that AddGivenPrevOuts can compare the caller's
    // against them. In the other order a wrong script from the caller would go unnoticed.
    PrevOutMap mapPrevOut = PrevOutsKnownToNode(mergedTx);
    if (params.size() > 1)
        AddGivenPrevOuts(params[1].get_array(), mapPrevOut);

    // Given keys are the only ones used (an empty list included); otherwise
    // the wallet's keys and scripts. Without a wallet nothing is signed.
    CBasicKeyStore tempKeystore;
    if (fGivenKeys)
        AddGivenKeys(params[2].get_array(), tempKeystore);
    // The cast gives both branches the common base type, so the reference binds to the chosen
    // store itself. tempKeystore is declared outside the branch above because it must outlive
    // every use of this reference.
    const CKeyStore& keystore = (fGivenKeys || pwalletMain == nullptr) ? static_cast<const CKeyStore&>(tempKeystore)
                                                                      : *pwalletMain;

    int nHashType = HASHTYPE_ALL;
    if (params.size() > 3)
        nHashType = HashTypeFromName(params[3].get_str());
    // The ANYONECANPAY bit is masked off first, so both SINGLE and SINGLE|ANYONECANPAY count as
    // single; comparing the whole value would miss the second.
    const bool fHashSingle = (nHashType & ~HASHTYPE_ANYONECANPAY) == HASHTYPE_SINGLE;

    // Starts true and is only ever cleared, so one unfinished input is enough to make the answer
    // false. The loop still goes on, to sign as many of the other inputs as possible.
    bool fComplete = true;
    for (unsigned int i = 0; i < mergedTx.vin.size(); i++) {
        // A reference into mergedTx: what SignSignature writes for input i is seen through txin
        // below, and the merged script lands directly in the transaction that is returned.
        CTxIn& txin = mergedTx.vin[i];
        const auto it = mapPrevOut.find(txin.prevout);
        // Without the script there is nothing to sign or verify against. The input keeps the
        // script it had in the first copy, and signatures from the other copies are not merged
        // into it.
        if (it == mapPrevOut.end()) {
            fComplete = false;
            continue;
        }
        const CScript& prevPubKey = it->second;

        // Clears the script so that signing starts from nothing. The signatures that came with the
        // first copy are not lost: txVariants[0] still holds them, and the merge loop below brings
        // them back in.
        txin.scriptSig.clear();
        // A SINGLE signature for an input without an output of its own
        // position would sign the constant 1, which anyone could reuse on
        // other coins of the key: such an input is never signed here.
        if (!fHashSingle || i < mergedTx.vout.size())
            SignSignature(keystore, prevPubKey, mergedTx, i, nHashType);

        // Merge in the signatures of every variant that has this input.
        for (const CTransaction& txv : txVariants) {
            // Copies may differ in length, so the index is checked for each one. Every result is
            // the starting point of the next merge, so signatures add up: for a 2-of-3 multisig
            // output, one copy with the first signature and another with the second together make
            // a finished input.
            if (i < txv.vin.size())
                txin.scriptSig = CombineSignatures(prevPubKey, mergedTx, i, txin.scriptSig, txv.vin[i].scriptSig);
        }
        // This check, not the outcome of signing, decides completeness. An input for which no key
        // was at hand still counts as done when the merged signatures satisfy its script, and one
        // signed with too few keys does not.
        if (!VerifyScript(txin.scriptSig, prevPubKey, mergedTx, i, true, 0))
            fComplete = false;
    }

    json::Object result;
    // Encoded after the loop, when every input has its final script; this is the same form that
    // sendrawtransaction and a further signrawtransaction call accept.
    result.emplace_back("hex", EncodeHexTx(mergedTx));
    result.emplace_back("complete", fComplete);
    return result;
}
