// The JSON form of a block, shared by the chain commands.
#ifndef LUMORA_RPC_BLOCKCHAIN_H
#define LUMORA_RPC_BLOCKCHAIN_H

#include "chain/chainstate.h"
#include "json/json.h"

class CBlock;
class CBlockIndex;

// The block object of getblock, members in this order: "hash",
// "confirmations" (depth on the best chain, 0 off it), "size" (wire bytes),
// "height", "version", "merkleroot", "tx" (the ids in block order), "time",
// "nonce", "bits", "difficulty", then "previousblockhash" when the entry has
// a parent and "nextblockhash" when it has a best-chain successor. block
// holds its transactions (at least the coinbase); pindex is its own entry,
// not null. Caller holds cs_main.
json::Object blockToJSON(const CBlock& block, const CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_RPC_BLOCKCHAIN_H
