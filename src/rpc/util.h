// Conversions that every JSON-RPC command shares: amounts to and from JSON
// reals, address parameters, compact difficulty bits to hex and to a
// difficulty number, the positional and named parameter type checks, and the
// two helpers for commands that need the main wallet's passphrase.
#ifndef LUMORA_RPC_UTIL_H
#define LUMORA_RPC_UTIL_H

#include "chain/chainstate.h"
#include "json/json.h"
#include "script/base58.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>

class CBlockIndex;

// The amount in base units of a JSON real (or integer) number of coins,
// rounded half away from zero. Throws the JSON library's type error for
// other types, and the error object -3 "Invalid amount" for values <= 0,
// above 500000000 coins or outside the money range.
int64_t AmountFromValue(const json::Value& value);

// A JSON real: nAmount / 100000000.
json::Value ValueFromAmount(int64_t nAmount);

// The address of a JSON string parameter. Throws the JSON library's type
// error for other types, and the error object -5 "Invalid Lumora address"
// unless it is a valid address of the running network.
CDravelAddress AddressFromValue(const json::Value& value);

// The four bytes of nBits, most significant first, as 8 lower-case hex digits.
std::string HexBits(unsigned int nBits);

// The difficulty of the entry's nBits (65535 / mantissa scaled by 256 per
// exponent step from 29); pindex null means the best block, and with none
// 1.0.
double GetDifficulty(const CBlockIndex* pindex = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Checks params[i] against typesExpected[i] for every position both have.
// Throws the error object -3 "Expected type <expected>, got <actual>" on the
// first mismatch; a null is no other type.
void RPCTypeCheck(const json::Array& params, const std::list<json::Type>& typesExpected);

// Checks the first member of each name of typesExpected (in name order):
// absent or null throws -3 "Missing <name>", another type -3 "Expected type
// <expected> for <name>, got <actual>". Other members are not checked.
void RPCTypeCheck(const json::Object& o, const std::map<std::string, json::Type>& typesExpected);

// The hint that commands append to their help text on an encrypted main
// wallet: "\nrequires wallet passphrase to be set with walletpassphrase
// first"; empty for a plain wallet or without one. Reads the encryption flag
// without a lock.
std::string HelpRequiringPassphrase();

// Returns when the main wallet's keys are usable (a plain or unlocked
// wallet, or no wallet at all); throws the error object -13 "Error: Please
// enter the wallet passphrase with walletpassphrase first." when it is
// locked.
void EnsureWalletIsUnlocked();

#endif // LUMORA_RPC_UTIL_H
