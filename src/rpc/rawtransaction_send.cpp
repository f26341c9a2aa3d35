// sendrawtransaction: a raw transaction into the memory pool, to the wallets
// and to the peers.
#include "chain/txdb.h"
#include "chain/wallet_hooks.h"
#include "jsonrpc/protocol.h"
#include "net/protocol.h"
#include "net/relay.h"
#include "primitives/transaction.h"
#include "rpc/commands.h"
#include "rpc/rawtransaction.h"
#include "rpc/util.h"
#include "validation/mempool_accept.h"

#include <stdexcept>

// Decodes the text, then relays the transaction only if the pool already holds it or accepts it
// now; the result is its id. A refusal throws before the wallets or peers hear of it.
json::Value sendrawtransaction(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("sendrawtransaction <hex string>\n"
                                 "Submits raw transaction (serialized, hex-encoded) to local node and network.");
    RPCTypeCheck(params, {json::str_type});

    CTransaction tx = DecodeHexTx(params[0].get_str());
    const uint256 hashTx = tx.GetHash();

    // A transaction already in the pool is only relayed again.
    CTransaction existingTx;
    uint256 hashBlock = 0;
    // Found with a zero hashBlock means it waits in the pool, so control falls through to the
    // relay; a non-zero one means it is already mined and is refused.
    if (GetTransaction(hashTx, existingTx, hashBlock)) {
        if (hashBlock != 0)
            throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "transaction already in block " + hashBlock.GetHex());
    } else {
        CTxDB txdb("r");
        if (!AcceptToMemoryPool(tx, txdb, true))
            throw JSONRPCError(RPC_ERR_DECODE, "TX rejected");
        // Comes after acceptance, so that the wallets never record a transaction the pool has just
        // rejected.
        SyncWithWallets(tx, nullptr, true);
    }

    RelayMessage(CInv(INV_TX, hashTx), tx);
    return hashTx.GetHex();
}
