// The JSON forms of output scripts and transactions, shared by the
// raw-transaction commands (and by any command that shows a transaction).
// Implemented by rawtransaction.cpp; the commands are in rpc/commands.h.
#ifndef LUMORA_RPC_RAWTRANSACTION_H
#define LUMORA_RPC_RAWTRANSACTION_H

#include "chain/chainstate.h"
#include "json/json.h"
#include "serialize/uint256.h"

#include <string>

class CScript;
class CTransaction;

// Appends to out: "asm", "hex", then for a script whose destinations can be
// extracted "reqSigs", "type" and "addresses" (one address per destination,
// multisig keys as key-hash addresses in script order), otherwise only
// "type": "nonstandard". Never fails.
void ScriptPubKeyToJSON(const CScript& scriptPubKey, json::Object& out);

// Appends to entry (which may already hold members): "txid", "version",
// "locktime", "vin" (coinbase form {"coinbase", "sequence"} for the one input
// of a coinbase, else {"txid", "vout", "scriptSig" {"asm", "hex"},
// "sequence"}), "vout" ({"value", "n", "scriptPubKey"}); then, for a
// non-zero hashBlock, "blockhash" and, when that block is indexed,
// "confirmations" (0 off the best chain) and, on the best chain only, "time".
// Caller holds cs_main. Never fails.
void TxToJSON(const CTransaction& tx, uint256 hashBlock, json::Object& entry) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// The wire form of tx (SERIAL_NETWORK, PROTOCOL_VERSION) in lower-case hex.
std::string EncodeHexTx(const CTransaction& tx);

// The transaction at the start of the hex text's bytes (ParseHex; bytes
// after it are ignored). Throws the error object -22 "TX decode failed" when
// they do not hold a whole one.
CTransaction DecodeHexTx(const std::string& strHex);

#endif // LUMORA_RPC_RAWTRANSACTION_H
