// Raw transactions shown as JSON: getrawtransaction and decoderawtransaction.
#include "rpc/rawtransaction.h"

#include "chain/blockindex.h"
#include "jsonrpc/protocol.h"
#include "primitives/transaction.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "script/base58.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"
#include "validation/mempool_accept.h"

#include <stdexcept>
#include <vector>

void ScriptPubKeyToJSON(const CScript& scriptPubKey, json::Object& out)
{
    out.emplace_back("asm", scriptPubKey.ToString());
    out.emplace_back("hex", HexStr(scriptPubKey.begin(), scriptPubKey.end()));

    // Left unset here, so it may be read only after ExtractDestinations has returned true; the
    // failure branch names the type itself.
    txnouttype type;
    std::vector<CDestination> addresses;
    int nRequired = 0;
    // A script without extractable destinations gets neither "reqSigs" nor "addresses", so a
    // reader of the JSON must look at "type" before expecting them.
    if (!ExtractDestinations(scriptPubKey, type, addresses, nRequired)) {
        out.emplace_back("type", GetTxnOutputType(TXOUT_NONSTANDARD));
        return;
    }
    out.emplace_back("reqSigs", nRequired);
    out.emplace_back("type", GetTxnOutputType(type));
    json::Array a;
    a.reserve(addresses.size());
    for (const CDestination& dest : addresses)
        a.emplace_back(CDravelAddress(dest).ToString());
    out.emplace_back("addresses", std::move(a));
}

void TxToJSON(const CTransaction& tx, uint256 hashBlock, json::Object& entry)
{
    entry.emplace_back("txid", tx.GetHash().GetHex());
    entry.emplace_back("version", tx.nTxVersion);
    entry.emplace_back("locktime", tx.nLockTime);

    json::Array vin;
    vin.reserve(tx.vin.size());
    // Asked once for the whole transaction, because it decides the form of its input: a coinbase
    // spends no earlier output, so its script is shown as plain hex instead of an outpoint and a
    // decoded script.
    const bool fCoinbase = tx.IsCoinbase();
    for (const CTxIn& txin : tx.vin) {
        json::Object in;
        if (fCoinbase) {
            in.emplace_back("coinbase", HexStr(txin.scriptSig.begin(), txin.scriptSig.end()));
        } else {
            in.emplace_back("txid", txin.prevout.hash.GetHex());
            in.emplace_back("vout", txin.prevout.n);
            json::Object o;
            o.emplace_back("asm", txin.scriptSig.ToString());
            o.emplace_back("hex", HexStr(txin.scriptSig.begin(), txin.scriptSig.end()));
            in.emplace_back("scriptSig", std::move(o));
        }
        in.emplace_back("sequence", txin.nSequence);
        vin.emplace_back(std::move(in));
    }
    entry.emplace_back("vin", std::move(vin));

    json::Array vout;
    vout.reserve(tx.vout.size());
    for (size_t i = 0; i < tx.vout.size(); i++) {
        const CTxOut& txout = tx.vout[i];
        json::Object out;
        out.emplace_back("value", ValueFromAmount(txout.nValue));
        // The position is written out because spenders name an output by it: it is the "vout"
        // number that createrawtransaction and signrawtransaction take.
        out.emplace_back("n", static_cast<int64_t>(i));
        json::Object o;
        ScriptPubKeyToJSON(txout.scriptPubKey, o);
        out.emplace_back("scriptPubKey", std::move(o));
        vout.emplace_back(std::move(out));
    }
    entry.emplace_back("vout", std::move(vout));

    // Zero means that no block is known: decoderawtransaction passes it outright, and
    // getrawtransaction passes it on when GetTransaction left the hash at its initial zero. The
    // entry then ends after "vout".
    if (hashBlock == 0)
        return;
    entry.emplace_back("blockhash", hashBlock.GetHex());
    // Looked up with find, since operator[] would insert an empty entry into the shared block
    // index for an unknown hash. An unindexed block still leaves its "blockhash" in the entry.
    const auto it = mapBlockIndex.find(hashBlock);
    if (it == mapBlockIndex.end() || it->second == nullptr)
        return;
    const CBlockIndex* pindex = it->second;
    // A block on the best chain has a successor there, except the tip, which has none and must be
    // compared by itself. Without the second test, transactions in the newest block would show 0
    // confirmations.
    if (pindex->pnextInChain != nullptr || pindex == pindexBest) {
        // The block itself counts as one: with the best height at 100, a transaction in block 98
        // has 1 + 100 - 98 = 3 confirmations, and one in block 100 has 1.
        entry.emplace_back("confirmations", 1 + nBestHeight - pindex->nBlockHeight);
        entry.emplace_back("time", pindex->nTime);
    } else {
        entry.emplace_back("confirmations", 0);
    }
}

std::string EncodeHexTx(const CTransaction& tx)
{
    // Stream type and version must stay the same as in DecodeHexTx, so that text made here can be
    // read back there.
    CDataStream ssTx(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssTx << tx;
    return HexStr(ssTx.begin(), ssTx.end());
}

CTransaction DecodeHexTx(const std::string& strHex)
{
    const std::vector<unsigned char> vchData(ParseHex(strHex));
    CDataStream ssData(vchData, SERIAL_NETWORK, PROTOCOL_VERSION);
    CTransaction tx;
    // The stream throws when the bytes run out inside the transaction. Turning that into an error
    // object gives the caller a decoding error with its own code instead of a general exception.
    try {
        ssData >> tx;
    } catch (const std::exception&) {
        throw JSONRPCError(RPC_ERR_DECODE, "TX decode failed");
    }
    return tx;
}

json::Value getrawtransaction(const json::Array& params, bool fHelp)
{
    if (fHelp || params.empty() || params.size() > 2)
        throw std::runtime_error("getrawtransaction <txid> [verbose=0]\n"
                                 "If verbose=0, returns a string that is\n"
                                 "serialized, hex-encoded data for <txid>.\n"
                                 "If verbose is non-zero, returns an Object\n"
                                 "with information about <txid>.");

    const uint256 hash(params[0].get_str());
    bool fVerbose = false;
    if (params.size() > 1)
        fVerbose = params[1].get_int() != 0;

    CTransaction tx;
    uint256 hashBlock = 0;
    if (!GetTransaction(hash, tx, hashBlock))
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "No information available about transaction");

    // Both answers need the hex, so it is built before the choice; the verbose path may move it
    // away because nothing reads it afterwards.
    std::string strHex = EncodeHexTx(tx);
    if (!fVerbose)
        return strHex;
    json::Object result;
    result.emplace_back("hex", std::move(strHex));
    // Appends to the object that already holds "hex", so that member stays first and the decoded
    // ones follow it.
    TxToJSON(tx, hashBlock, result);
    return result;
}

json::Value decoderawtransaction(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("decoderawtransaction <hex string>\n"
                                 "Return a JSON object representing the serialized, hex-encoded transaction.");
    RPCTypeCheck(params, {json::str_type});
    const CTransaction tx = DecodeHexTx(params[0].get_str());

    json::Object result;
    // The zero hash keeps the block index out of it: the text is shown as given, with no lookup of
    // whether the transaction is known or confirmed.
    TxToJSON(tx, 0, result);
    return result;
}
