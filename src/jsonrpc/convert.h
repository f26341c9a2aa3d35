// Conversion of command-line words into JSON-RPC parameters, shared by the
// command-line client and the desktop's debug console.
//
// Every word becomes a JSON string, except where a rule of the fixed table
// (command, position, type) names a boolean, integer, real, object or array:
// that word is parsed as JSON and read as the type.
#ifndef LUMORA_JSONRPC_CONVERT_H
#define LUMORA_JSONRPC_CONVERT_H

#include "json/json.h"

#include <cstdint>
#include <string>
#include <vector>

// One word converted in place to T (bool, int64_t, double, json::Object or
// json::Array). A string is parsed as JSON first: invalid JSON throws
// std::runtime_error "Error parsing JSON:<text>"; a value of the wrong type
// throws the JSON library's type error (an integer read as a real becomes
// a real).
template <typename T>
void ConvertTo(json::Value& value);

// The words as a JSON array, converted by the rules of strMethod for the
// positions present. Throws as ConvertTo.
json::Array RPCConvertValues(const std::string& strMethod, const std::vector<std::string>& strParams);

#endif // LUMORA_JSONRPC_CONVERT_H
