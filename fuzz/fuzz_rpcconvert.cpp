// Arbitrary words for RPCConvertValues: the first byte picks a command, the
// rest are NUL-separated words. Conversion fails only with
// std::runtime_error; on success there is one parameter per word, and a word
// that stayed a string is the word itself.
#include "jsonrpc/convert.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const METHODS[] = {
    "setgenerate", "sendtoaddress", "settxfee", "setmininput", "getreceivedbyaddress", "getreceivedbyaccount",
    "listreceivedbyaddress", "listreceivedbyaccount", "getbalance", "getblockhash", "move", "sendfrom",
    "listtransactions", "listaccounts", "walletpassphrase", "getblocktemplate", "listsinceblock", "sendmany",
    "addmultisigaddress", "listunspent", "getrawtransaction", "createrawtransaction", "signrawtransaction",
    "getblock",
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string strMethod = METHODS[data[0] % (sizeof(METHODS) / sizeof(METHODS[0]))];
    std::vector<std::string> vWords;
    std::string strWord;
    for (size_t i = 1; i < size; i++) {
        if (data[i] == 0) {
            vWords.push_back(strWord);
            strWord.clear();
        } else {
            strWord.push_back(static_cast<char>(data[i]));
        }
    }
    if (size > 1) vWords.push_back(strWord);

    json::Array params;
    try {
        params = RPCConvertValues(strMethod, vWords);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (params.size() != vWords.size()) std::abort();
    for (size_t i = 0; i < params.size(); i++) {
        // No rule converts to a string, so every string is an untouched word.
        if (params[i].type() == json::str_type && params[i].get_str() != vWords[i]) std::abort();
    }
    return 0;
}
