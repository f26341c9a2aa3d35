// listunspent: the main wallet's unspent outputs, for callers that build
// raw transactions. Changes nothing.
#include "rpc/commands.h"
#include "rpc/util.h"
#include "util/strencodings.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <vector>

// Checks the parameter types, asks the main wallet for its available coins and turns those within
// the wanted depth range into JSON objects, kept in the order the wallet returned them. A range
// that matches nothing gives an empty array, not an error.
json::Value listunspent(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() > 2)
        throw std::runtime_error("listunspent [minconf=1] [maxconf=999999]\n"
                                 "Returns array of unspent transaction outputs\n"
                                 "with between minconf and maxconf (inclusive) confirmations.\n"
                                 "Results are an array of Objects, each of which has:\n"
                                 "{txid, vout, scriptPubKey, amount, confirmations}");

    RPCTypeCheck(params, {json::int_type, json::int_type});

    const int nMinDepth = params.size() > 0 ? params[0].get_int() : 1;
    const int nMaxDepth = params.size() > 1 ? params[1].get_int() : 999999;

    json::Array results;
    std::vector<COutput> vecOutputs;
    pwalletMain->AvailableCoins(vecOutputs, false);
    for (const COutput& out : vecOutputs) {
        // Both bounds are inclusive: with the defaults 1 and 999999, an output at depth 0 is
        // skipped and one at depth 1 or 999999 is listed. If minconf exceeds maxconf, each output
        // fails one of the two tests.
        if (out.nDepth < nMinDepth || out.nDepth > nMaxDepth)
            continue;
        const CScript& scriptPubKey = out.pWalletTx->vout[out.nOutIndex].scriptPubKey;
        json::Object entry;
        entry.emplace_back("txid", out.hashTx.GetHex());
        entry.emplace_back("vout", out.nOutIndex);
        entry.emplace_back("scriptPubKey", HexStr(scriptPubKey.begin(), scriptPubKey.end()));
        entry.emplace_back("amount", ValueFromAmount(out.Value()));
        entry.emplace_back("confirmations", out.nDepth);
        results.push_back(std::move(entry));
    }
    return results;
}
