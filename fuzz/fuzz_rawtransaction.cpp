// decoderawtransaction, signrawtransaction and sendrawtransaction through
// the dispatcher, on arbitrary hex and JSON parameters, and signing on
// transactions whose inputs spend a few outputs the fuzzer describes (with
// scripts the main wallet or the given keys can sign). Every call either
// answers in its reply form or throws an error object with one of the
// commands' codes; a signed transaction keeps the first copy's outputs and
// input references, and an input that no copy signed is never signed with a
// SINGLE hash type when it has no output of its own position. Without a
// chain, sendrawtransaction admits nothing.
#include "fuzz_datadir.h"

#include "chain/txdb.h"
#include "primitives/transaction.h"
#include "rpc/rawtransaction.h"
#include "rpc/table.h"
#include "script/base58.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"
#include "wallet/wallet.h"

#include "../tools/fixture_keys.h"

#include <fuzzer/FuzzedDataProvider.h>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

// Output scripts the inputs may spend: keys 1 and 2 are in the main wallet
// (with the redeem script), key 3 only ever among the given keys.
std::vector<CScript> vScripts;

std::string Secret(int nIndex)
{
    bool fCompressed = false;
    const CKeySecret secret = FixtureKey(nIndex).GetSecret(fCompressed);
    return CDravelSecret(secret, fCompressed).ToString();
}

// Whether the call answered (result set); an error object it throws must
// carry one of setCodes and a message.
bool Run(const char* pszMethod, const json::Array& params, const std::set<int64_t>& setCodes, json::Value& result)
{
    try {
        result = tableRPC.execute(pszMethod, params);
        return true;
    } catch (const json::Object& objError) {
        Require(objError.size() == 2);
        Require(setCodes.count(json::find_value(objError, "code").get_int64()) == 1);
        Require(!json::find_value(objError, "message").get_str().empty());
    }
    return false;
}

bool DecodeTx(const std::string& strHex, CTransaction& tx)
{
    const std::vector<unsigned char> vch = ParseHex(strHex);
    CDataStream ss(vch, SERIAL_NETWORK, PROTOCOL_VERSION);
    try {
        ss >> tx;
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void CheckDecode(const json::Array& params)
{
    json::Value result;
    if (!Run("decoderawtransaction", params, {-1, -3, -22}, result))
        return;
    CTransaction tx;
    Require(DecodeTx(params.at(0).get_str(), tx));
    const json::Object& obj = result.get_obj();
    Require(obj.size() == 5);
    Require(json::find_value(obj, "txid").get_str() == tx.GetHash().GetHex());
    Require(json::find_value(obj, "vin").get_array().size() == tx.vin.size());
    Require(json::find_value(obj, "vout").get_array().size() == tx.vout.size());
}

// With no chain and an empty pool nothing can be admitted: every call is
// refused with one of the command's codes.
void CheckSend(const json::Array& params)
{
    json::Value result;
    Require(!Run("sendrawtransaction", params, {-1, -3, -5, -22}, result));
}

// Whether the script only pushes empty items (what merging copies without
// signatures leaves, e.g. OP_0s for a multisig input).
bool PushesNothing(const CScript& script)
{
    CScript::const_iterator pc = script.begin();
    opcodetype opcode;
    std::vector<unsigned char> vch;
    while (pc < script.end()) {
        if (!script.GetOp(pc, opcode, vch) || opcode > OP_PUSHDATA4 || !vch.empty())
            return false;
    }
    return true;
}

// Signs params; vVariants are the copies in the hex (when the caller knows
// them) and nHashType the type asked for (0 when unknown).
void CheckSign(const json::Array& params, const std::vector<CTransaction>& vVariants, int nHashType)
{
    json::Value result;
    if (!Run("signrawtransaction", params, {-1, -3, -5, -8, -13, -22}, result))
        return;
    const json::Object& obj = result.get_obj();
    Require(obj.size() == 2 && obj[0].name == "hex" && obj[1].name == "complete");
    json::find_value(obj, "complete").get_bool();
    CTransaction merged;
    Require(DecodeTx(json::find_value(obj, "hex").get_str(), merged));
    if (vVariants.empty())
        return;
    const CTransaction& first = vVariants[0];
    Require(merged.nTxVersion == first.nTxVersion && merged.nLockTime == first.nLockTime);
    Require(merged.vout == first.vout);
    Require(merged.vin.size() == first.vin.size());
    const bool fSingle = (nHashType & 0x7f) == 3;
    for (size_t i = 0; i < merged.vin.size(); i++) {
        Require(merged.vin[i].prevout == first.vin[i].prevout);
        Require(merged.vin[i].nSequence == first.vin[i].nSequence);
        bool fAnySignature = false;
        for (const CTransaction& tx : vVariants)
            fAnySignature |= i < tx.vin.size() && !tx.vin[i].scriptSig.empty();
        if (fSingle && i >= merged.vout.size() && !fAnySignature)
            Require(PushesNothing(merged.vin[i].scriptSig));
    }
}

// A transaction spending outpoints (uint256(1..3), 0..2) with the fuzzer's
// scripts, outputs and fields.
CTransaction MakeTx(FuzzedDataProvider& provider)
{
    CTransaction tx;
    tx.nTxVersion = provider.ConsumeIntegral<int32_t>();
    tx.nLockTime = provider.ConsumeIntegral<uint32_t>();
    const size_t nIn = provider.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < nIn; i++) {
        const std::vector<unsigned char> vch = provider.ConsumeBytes<unsigned char>(
            provider.ConsumeIntegralInRange<size_t>(0, 8));
        tx.vin.emplace_back(COutPoint(uint256(provider.ConsumeIntegralInRange<uint64_t>(1, 3)),
                                      provider.ConsumeIntegralInRange<uint32_t>(0, 2)),
                            CScript(vch.begin(), vch.end()), provider.ConsumeIntegral<uint32_t>());
    }
    const size_t nOut = provider.ConsumeIntegralInRange<size_t>(0, 4);
    for (size_t i = 0; i < nOut; i++)
        tx.vout.emplace_back(provider.ConsumeIntegral<int64_t>(),
                             vScripts[provider.ConsumeIntegralInRange<size_t>(0, vScripts.size() - 1)]);
    return tx;
}

void StructuredSign(FuzzedDataProvider& provider)
{
    std::vector<CTransaction> vVariants;
    std::string strHex;
    const size_t nVariants = provider.ConsumeIntegralInRange<size_t>(0, 3);
    for (size_t i = 0; i < nVariants; i++) {
        vVariants.push_back(MakeTx(provider));
        strHex += EncodeHexTx(vVariants.back());
    }
    if (provider.ConsumeBool()) {
        // A broken tail, or text that ends the hex.
        strHex += provider.ConsumeRandomLengthString(8);
        vVariants.clear();
    }
    json::Array params{strHex};

    if (provider.ConsumeBool()) {
        json::Array prevouts;
        const size_t nPrev = provider.ConsumeIntegralInRange<size_t>(0, 6);
        for (size_t i = 0; i < nPrev; i++) {
            json::Object o;
            o.emplace_back("txid", provider.ConsumeBool() ? uint256(provider.ConsumeIntegralInRange<uint64_t>(1, 3)).GetHex()
                                                          : provider.ConsumeRandomLengthString(4));
            o.emplace_back("vout", provider.ConsumeIntegralInRange<int>(-1, 2));
            if (provider.ConsumeBool()) {
                const CScript& script = vScripts[provider.ConsumeIntegralInRange<size_t>(0, vScripts.size() - 1)];
                o.emplace_back("scriptPubKey", HexStr(script.begin(), script.end()));
            } else {
                o.emplace_back("scriptPubKey", provider.ConsumeRandomLengthString(8));
            }
            prevouts.emplace_back(std::move(o));
        }
        params.emplace_back(std::move(prevouts));
    }

    int nHashType = 1;
    if (params.size() == 2 && provider.ConsumeBool()) {
        json::Array keys;
        const size_t nKeys = provider.ConsumeIntegralInRange<size_t>(0, 3);
        for (size_t i = 0; i < nKeys; i++)
            keys.emplace_back(provider.ConsumeBool() ? Secret(provider.ConsumeIntegralInRange<int>(1, 3))
                                                     : provider.ConsumeRandomLengthString(8));
        params.emplace_back(std::move(keys));
        if (provider.ConsumeBool()) {
            static const std::pair<const char*, int> vTypes[] = {
                {"ALL", 1}, {"NONE", 2}, {"SINGLE", 3}, {"ALL|ANYONECANPAY", 0x81}, {"NONE|ANYONECANPAY", 0x82},
                {"SINGLE|ANYONECANPAY", 0x83}, {"single", 0},
            };
            const auto& type = vTypes[provider.ConsumeIntegralInRange<size_t>(0, std::size(vTypes) - 1)];
            params.emplace_back(type.first);
            nHashType = type.second;
        }
    }
    CheckSign(params, vVariants, nHashType);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseTemporaryDataDir();
    // Failed input lookups are logged; the log goes nowhere.
    std::filesystem::create_symlink("/dev/null", std::filesystem::path(mapArgs["-datadir"]) / "debug.log");
    // The block index database the commands open read-only, kept open. The
    // database library keeps its blocks reachable only through its mapped
    // region files, which the leak checker does not scan: what it allocates
    // here and in the first lookup below is not reported.
    __lsan::ScopedDisabler disableLeakCheck;
    static std::unique_ptr<CTxDB> ptxdb = std::make_unique<CTxDB>("cr+");

    pwalletMain = new CWallet("wallet.dat"); // owned by the process
    pwalletMain->fHasWalletFile = false;
    CScript multisig;
    if (!SetMultisig(multisig, 2, {FixtureKey(1), FixtureKey(2), FixtureKey(3)}))
        std::abort();
    CScript p2sh;
    SetDestination(p2sh, GetScriptID(multisig));
    CScript pubkey;
    pubkey << FixtureKey(2).GetPubKey() << OP_CHECKSIG;
    {
        LOCK(pwalletMain->cs_walletData);
        Require(pwalletMain->AddKey(FixtureKey(1)) && pwalletMain->AddKey(FixtureKey(2)));
        Require(pwalletMain->AddCScript(multisig));
    }
    vScripts = {PayToFixtureKey(1), PayToFixtureKey(3), pubkey, multisig, p2sh, CScript() << OP_1};

    // One lookup before fuzzing: the database library's lasting allocations
    // of a first read are made here, not inside a run that checks for leaks.
    CTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256(1), 0));
    json::Value result;
    Run("signrawtransaction", {EncodeHexTx(tx)}, {}, result);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    switch (provider.ConsumeIntegralInRange<int>(0, 3)) {
    case 0: {
        const std::vector<unsigned char> vch = provider.ConsumeRemainingBytes<unsigned char>();
        CheckDecode({HexStr(vch.begin(), vch.end())});
        CheckSend({HexStr(vch.begin(), vch.end())});
        break;
    }
    case 1:
        CheckDecode({provider.ConsumeRemainingBytesAsString()});
        break;
    case 2:
        StructuredSign(provider);
        break;
    default: {
        // Parameters as arbitrary JSON.
        json::Value params;
        if (!json::read_string(provider.ConsumeRemainingBytesAsString(), params) ||
            params.type() != json::array_type)
            return 0;
        json::Value result;
        Run("decoderawtransaction", params.get_array(), {-1, -3, -22}, result);
        CheckSign(params.get_array(), {}, 0);
        CheckSend(params.get_array());
        break;
    }
    }
    return 0;
}
