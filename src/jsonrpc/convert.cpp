/*
 * Turns command-line words into typed JSON-RPC parameters. RPCConvertValues first stores each word
 * as a JSON string, then walks the rule table and hands the matching elements to ConvertTo.
 * ConvertTo parses a string element as JSON and passes the outcome to the ReadAs overload for the
 * wanted type, whose getter rejects a wrong type by throwing. Nothing is kept between calls, and
 * the table is constant.
 */
#include "jsonrpc/convert.h"

#include <stdexcept>

namespace {

// The unnamed pointer only selects the overload, which lets ConvertTo choose the getter by passing
// a null T*.
json::Value ReadAs(const json::Value& value, bool*) { return value.get_bool(); }
json::Value ReadAs(const json::Value& value, int64_t*) { return value.get_int64(); }
json::Value ReadAs(const json::Value& value, double*) { return value.get_real(); }
json::Value ReadAs(const json::Value& value, json::Object*) { return value.get_obj(); }
json::Value ReadAs(const json::Value& value, json::Array*) { return value.get_array(); }

enum class Target { BOOL, INT, REAL, OBJECT, ARRAY };

struct CConversionRule
{
    const char* pszMethod;
    size_t nPosition;
    Target target;
};

// The parameters that are not strings, by command and zero-based position.
const CConversionRule vRules[] = {
    {"getnetworkhashps", 0, Target::INT},
    {"getnetworkhashps", 1, Target::INT},
    {"setgenerate", 0, Target::BOOL},
    {"setgenerate", 1, Target::INT},
    {"sendtoaddress", 1, Target::REAL},
    {"settxfee", 0, Target::REAL},
    {"setmininput", 0, Target::REAL},
    {"getreceivedbyaddress", 1, Target::INT},
    {"getreceivedbyaccount", 1, Target::INT},
    {"listreceivedbyaddress", 0, Target::INT},
    {"listreceivedbyaddress", 1, Target::BOOL},
    {"listreceivedbyaccount", 0, Target::INT},
    {"listreceivedbyaccount", 1, Target::BOOL},
    {"getbalance", 1, Target::INT},
    {"getblockhash", 0, Target::INT},
    {"move", 2, Target::REAL},
    {"move", 3, Target::INT},
    {"sendfrom", 2, Target::REAL},
    {"sendfrom", 3, Target::INT},
    {"listtransactions", 1, Target::INT},
    {"listtransactions", 2, Target::INT},
    {"listaccounts", 0, Target::INT},
    {"walletpassphrase", 1, Target::INT},
    {"getblocktemplate", 0, Target::OBJECT},
    {"listsinceblock", 1, Target::INT},
    {"sendmany", 1, Target::OBJECT},
    {"sendmany", 2, Target::INT},
    {"addmultisigaddress", 0, Target::INT},
    {"addmultisigaddress", 1, Target::ARRAY},
    {"listunspent", 0, Target::INT},
    {"listunspent", 1, Target::INT},
    {"getrawtransaction", 1, Target::INT},
    {"createrawtransaction", 0, Target::ARRAY},
    {"createrawtransaction", 1, Target::OBJECT},
    {"signrawtransaction", 1, Target::ARRAY},
    {"signrawtransaction", 2, Target::ARRAY},
};

} // namespace

template <typename T>
void ConvertTo(json::Value& value)
{
    // An element that already has a JSON type other than string skips the parsing and goes
    // straight to the type check.
    if (value.type() == json::str_type) {
        json::Value parsed;
        if (!json::read_string(value.get_str(), parsed))
            throw std::runtime_error("Error parsing JSON:" + value.get_str());
        // The assignment comes last, so a failed parse or type check leaves value as it was.
        value = ReadAs(parsed, static_cast<T*>(nullptr));
    } else {
        value = ReadAs(value, static_cast<T*>(nullptr));
    }
}

// The template's body is visible only in this file, so other files can link against just these
// instantiations; a new T needs a line here and a ReadAs overload.
template void ConvertTo<bool>(json::Value& value);
template void ConvertTo<int64_t>(json::Value& value);
template void ConvertTo<double>(json::Value& value);
template void ConvertTo<json::Object>(json::Value& value);
template void ConvertTo<json::Array>(json::Value& value);

json::Array RPCConvertValues(const std::string& strMethod, const std::vector<std::string>& strParams)
{
    json::Array params;
    params.reserve(strParams.size());
    for (const std::string& strParam : strParams)
        params.emplace_back(strParam);

    for (const CConversionRule& rule : vRules) {
        // A rule for a position past the last word is skipped, so trailing parameters may be left
        // out. With sendtoaddress and two words, the rule for position 1 turns "1.5" into a real,
        // while position 0 has no rule and stays a string.
        if (strMethod != rule.pszMethod || rule.nPosition >= params.size()) continue;
        json::Value& value = params[rule.nPosition];
        switch (rule.target) {
        case Target::BOOL: ConvertTo<bool>(value); break;
        case Target::INT: ConvertTo<int64_t>(value); break;
        case Target::REAL: ConvertTo<double>(value); break;
        case Target::OBJECT: ConvertTo<json::Object>(value); break;
        case Target::ARRAY: ConvertTo<json::Array>(value); break;
        }
    }
    return params;
}
