/*
 * Turns JSON parameters into checked C++ values and formats results for the RPC commands. Bad
 * input is reported by throwing, so a caller that gets a value back can use it without testing a
 * status. The conversions keep no state of their own; GetDifficulty falls back on the global
 * pindexBest, and the two passphrase helpers read pwalletMain, which may be null there.
 */
#include "rpc/util.h"

#include "chain/blockindex.h"
#include "jsonrpc/protocol.h"
#include "util/amount.h"
#include "util/log.h"
#include "wallet/wallet.h"

int64_t AmountFromValue(const json::Value& value)
{
    const double dAmount = value.get_real();
    // Bounding the value first keeps the product below at 5e16 or less, which fits an int64_t.
    if (dAmount <= 0.0 || dAmount > 500000000.0) throw JSONRPCError(RPC_ERR_TYPE, "Invalid amount");
    const double dUnits = dAmount * 100000000.0;
    // The cast truncates, so half a unit is added first: a product of 28999999.99999999 becomes
    // 29000000, not 28999999.
    const int64_t nAmount = static_cast<int64_t>(dUnits > 0 ? dUnits + 0.5 : dUnits - 0.5);
    if (!MoneyRange(nAmount)) throw JSONRPCError(RPC_ERR_TYPE, "Invalid amount");
    return nAmount;
}

json::Value ValueFromAmount(int64_t nAmount)
{
    return json::Value(static_cast<double>(nAmount) / 100000000.0);
}

CDravelAddress AddressFromValue(const json::Value& value)
{
    CDravelAddress address(value.get_str());
    if (!address.IsValid())
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Invalid Lumora address");
    return address;
}

std::string HexBits(unsigned int nBits)
{
    return strprintf("%08x", nBits);
}

double GetDifficulty(const CBlockIndex* pindex)
{
    if (pindex == nullptr) {
        if (pindexBest == nullptr) return 1.0;
        pindex = pindexBest;
    }
    // The top byte is the exponent, the low three bytes the mantissa. For 0x1b0404cb that is 27
    // and 263371: 65535 / 263371 is about 0.2488, and two steps up to 29 multiply it by 65536,
    // giving about 16307.4.
    unsigned int nShift = (pindex->nBits >> 24) & 0xff;
    double dDiff = 65535.0 / static_cast<double>(pindex->nBits & 0x00ffffff);
    while (nShift < 29) {
        dDiff *= 256.0;
        nShift++;
    }
    // At most one of the two loops runs. The factor is 1/256, so 0x1e00ffff gives 0.00390625.
    while (nShift > 29) {
        dDiff *= 0.00390625;
        nShift--;
    }
    return dDiff;
}

void RPCTypeCheck(const json::Array& params, const std::list<json::Type>& typesExpected)
{
    size_t i = 0;
    for (json::Type t : typesExpected) {
        // Running out of parameters is no error, which lets commands list the types of optional
        // trailing ones.
        if (i >= params.size()) break;
        const json::Value& v = params[i];
        if (v.type() != t) {
            throw JSONRPCError(RPC_ERR_TYPE, strprintf("Expected type %s, got %s", json::type_name(t),
                                                       json::type_name(v.type())));
        }
        i++;
    }
}

void RPCTypeCheck(const json::Object& o, const std::map<std::string, json::Type>& typesExpected)
{
    for (const auto& [strName, t] : typesExpected) {
        const json::Value& v = json::find_value(o, strName);
        if (v.is_null()) throw JSONRPCError(RPC_ERR_TYPE, strprintf("Missing %s", strName.c_str()));
        if (v.type() != t) {
            throw JSONRPCError(RPC_ERR_TYPE, strprintf("Expected type %s for %s, got %s", json::type_name(t),
                                                       strName.c_str(), json::type_name(v.type())));
        }
    }
}

std::string HelpRequiringPassphrase()
{
    if (pwalletMain != nullptr && pwalletMain->IsCrypted())
        return "\nrequires wallet passphrase to be set with walletpassphrase first";
    return "";
}

void EnsureWalletIsUnlocked()
{
    if (pwalletMain != nullptr && pwalletMain->IsLocked())
        throw JSONRPCError(RPC_ERR_UNLOCK_NEEDED, "Error: Please enter the wallet passphrase with walletpassphrase first.");
}
