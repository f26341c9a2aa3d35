/*
 * Classifies output scripts by walking them against small opcode templates and derives
 * destinations, ownership and the relay standard test from the result. Solver is the centre: it
 * yields a type and a list of byte vectors, and its callers index that list by position, so they
 * depend on the order in which MatchTemplate pushes solutions. SetDestination and SetMultisig go
 * the other way and write scripts. The push-only test and the signature-operation counts read
 * opcodes directly, without Solver. The only shared state is the template map, which is not
 * modified once built.
 */
#include "script/standard.h"

#include "crypto/hash.h"
#include "script/keystore.h"

#include <cassert>
#include <cstring>
#include <map>

using valtype = std::vector<unsigned char>;

uint160 Uint160FromBytes(const std::vector<unsigned char>& vch)
{
    // The copy below takes a fixed 20 bytes, so the length must hold first. Callers here pass
    // solutions that Solver has already sized: the template match requires 20 bytes and the
    // script-hash case cuts out exactly 20.
    assert(vch.size() == 20);
    uint160 id;
    std::memcpy(id.begin(), vch.data(), 20);
    return id;
}

CScriptID GetScriptID(const CScript& script)
{
    return CScriptID(Hash160(script.begin(), script.end()));
}

const char* GetTxnOutputType(txnouttype t)
{
    switch (t) {
    case TXOUT_NONSTANDARD: return "nonstandard";
    case TXOUT_PUBKEY: return "pubkey";
    case TXOUT_PUBKEYHASH: return "pubkeyhash";
    case TXOUT_SCRIPTHASH: return "scripthash";
    case TXOUT_MULTISIG: return "multisig";
    }
    return nullptr;
}

int DecodeOP_N(opcodetype opcode)
{
    if (opcode == OP_0)
        return 0;
    assert(opcode >= OP_1 && opcode <= OP_16);
    // OP_1 - 1 is the base, so OP_1 gives 1 and OP_16 gives 16. OP_0 lies outside that run and is
    // handled above.
    return static_cast<int>(opcode) - static_cast<int>(OP_1 - 1);
}

opcodetype EncodeOP_N(int n)
{
    assert(n >= 0 && n <= 16);
    if (n == 0)
        return OP_0;
    // The inverse of DecodeOP_N: n = 3 gives OP_1 + 2, which is OP_3.
    return static_cast<opcodetype>(OP_1 + n - 1);
}

namespace {

// Both ends are included. MatchTemplate also uses this to find where a run of keys stops.
bool IsKeySize(size_t n) { return n >= 33 && n <= 120; }

// The templates, in type order; built once (thread-safe static).
const std::map<txnouttype, CScript>& Templates()
{
    // OP_PUBKEY, OP_PUBKEYHASH, OP_SMALLNUM and OP_PUBKEYLIST are placeholders that MatchTemplate
    // interprets; the other opcodes must appear literally. Script hash has no entry because Solver
    // recognises it before it consults this map.
    static const std::map<txnouttype, CScript> mTemplates = [] {
        std::map<txnouttype, CScript> m;
        m[TXOUT_PUBKEY] = CScript() << OP_PUBKEY << OP_CHECKSIG;
        m[TXOUT_PUBKEYHASH] = CScript() << OP_DUP << OP_HASH160 << OP_PUBKEYHASH << OP_EQUALVERIFY << OP_CHECKSIG;
        m[TXOUT_MULTISIG] = CScript() << OP_SMALLNUM << OP_PUBKEYLIST << OP_SMALLNUM << OP_CHECKMULTISIG;
        return m;
    }();
    return mTemplates;
}

// Walks script and template together. Returns true when the template matches
// to the end of both; the solutions gathered so far stay in vSolutions.
bool MatchTemplate(const CScript& script1, const CScript& script2, std::vector<valtype>& vSolutions)
{
    opcodetype opcode1, opcode2;
    valtype vch1, vch2;
    CScript::const_iterator pc1 = script1.begin();
    CScript::const_iterator pc2 = script2.begin();
    while (true) {
        // Success needs both scripts to end together. If only one has ended, reading its next
        // operation fails below and the match is false.
        if (pc1 == script1.end() && pc2 == script2.end())
            return true;
        if (!script1.GetOp(pc1, opcode1, vch1))
            return false;
        if (!script2.GetOp(pc2, opcode2, vch2))
            return false;

        // Takes zero or more keys. The loop stops with the first operation that is not a key
        // already read from script1, so the template moves on one step to line up with it. OP_2 k1
        // k2 k3 OP_3 OP_CHECKMULTISIG thus yields {2}, k1, k2, k3, {3}. The loop relies on GetOp
        // replacing vch1 at each call.
        if (opcode2 == OP_PUBKEYLIST) {
            while (IsKeySize(vch1.size())) {
                vSolutions.push_back(vch1);
                if (!script1.GetOp(pc1, opcode1, vch1))
                    break;
            }
            if (!script2.GetOp(pc2, opcode2, vch2))
                return false;
        }

        if (opcode2 == OP_PUBKEY) {
            if (!IsKeySize(vch1.size()))
                return false;
            vSolutions.push_back(vch1);
        } else if (opcode2 == OP_PUBKEYHASH) {
            if (vch1.size() != 20)
                return false;
            vSolutions.push_back(vch1);
        } else if (opcode2 == OP_SMALLNUM) {
            // Only the number opcodes count: a pushed byte holding 2 is not accepted in place of
            // OP_2. OP_0 passes here as {0}, and Solver's count check then refuses it.
            if (opcode1 != OP_0 && (opcode1 < OP_1 || opcode1 > OP_16))
                return false;
            vSolutions.push_back(valtype(1, static_cast<unsigned char>(DecodeOP_N(opcode1))));
        } else if (opcode1 != opcode2 || vch1 != vch2) {
            return false;
        }
    }
}

} // namespace

bool Solver(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<valtype>& vSolutionsRet)
{
    const std::map<txnouttype, CScript>& mTemplates = Templates();

    // Tested on raw bytes, so the hash must use the direct 20-byte push. Bytes 0 and 1 are
    // OP_HASH160 and the push length, which is why the id is the range from 2 up to, not
    // including, 22.
    if (IsPayToScriptHash(scriptPubKey)) {
        typeRet = TXOUT_SCRIPTHASH;
        vSolutionsRet.push_back(valtype(scriptPubKey.begin() + 2, scriptPubKey.begin() + 22));
        return true;
    }

    for (const auto& [type, tmpl] : mTemplates) {
        // A template can push solutions before it fails: a key followed by OP_EQUAL leaves the key
        // behind from the pubkey attempt. Without this clear, the next shape would report it too.
        vSolutionsRet.clear();
        if (!MatchTemplate(scriptPubKey, tmpl, vSolutionsRet))
            continue;
        typeRet = type;
        if (type == TXOUT_MULTISIG) {
            // Both counts are one-byte SMALLNUM solutions.
            const unsigned int m = vSolutionsRet.front()[0];
            const unsigned int n = vSolutionsRet.back()[0];
            // The list holds both counts whenever the multisig template matched, so size() - 2
            // cannot wrap. For OP_2 k1 k2 OP_3 it is 4 - 2 = 2, which differs from n = 3, and the
            // script is refused.
            if (m < 1 || n < 1 || m > n || vSolutionsRet.size() - 2 != n)
                return false;
        }
        return true;
    }

    // Drops whatever the last failed template left behind.
    vSolutionsRet.clear();
    typeRet = TXOUT_NONSTANDARD;
    return false;
}

int ScriptSigArgsExpected(txnouttype t, const std::vector<valtype>& vSolutions)
{
    switch (t) {
    case TXOUT_NONSTANDARD:
        return -1;
    case TXOUT_PUBKEY:
        return 1;
    case TXOUT_PUBKEYHASH:
        return 2;
    case TXOUT_SCRIPTHASH:
        return 1;
    case TXOUT_MULTISIG:
        if (vSolutions.empty() || vSolutions.front().empty())
            return -1;
        // The extra item is the leading OP_0 that OP_CHECKMULTISIG consumes besides the
        // signatures: a 2-of-3 output expects 3 items.
        return vSolutions.front()[0] + 1;
    }
    return -1;
}

bool IsStandard(const CScript& scriptPubKey)
{
    std::vector<valtype> vSolutions;
    txnouttype whichType;
    if (!Solver(scriptPubKey, whichType, vSolutions))
        return false;
    // Solver has already required 1 <= m <= n, so the limit that narrows the result here is n <=
    // 3: 1-of-4 passes Solver but is not standard.
    if (whichType == TXOUT_MULTISIG) {
        const unsigned int m = vSolutions.front()[0];
        const unsigned int n = vSolutions.back()[0];
        if (n < 1 || n > 3 || m < 1 || m > n)
            return false;
    }
    return whichType != TXOUT_NONSTANDARD;
}

bool ExtractDestination(const CScript& scriptPubKey, CDestination& addressRet)
{
    std::vector<valtype> vSolutions;
    txnouttype whichType;
    if (!Solver(scriptPubKey, whichType, vSolutions))
        return false;
    switch (whichType) {
    case TXOUT_PUBKEY:
        // The key is reduced to its id, so a pubkey output and a pubkeyhash output for the same
        // key give the same destination.
        addressRet = CPubKey(vSolutions[0]).GetKeyID();
        return true;
    case TXOUT_PUBKEYHASH:
        addressRet = CKeyID(Uint160FromBytes(vSolutions[0]));
        return true;
    case TXOUT_SCRIPTHASH:
        addressRet = CScriptID(Uint160FromBytes(vSolutions[0]));
        return true;
    // Multisig lands here because it names several keys; ExtractDestinations handles it.
    default:
        return false;
    }
}

bool ExtractDestinations(const CScript& scriptPubKey, txnouttype& typeRet, std::vector<CDestination>& addressRet,
                         int& nRequiredRet)
{
    addressRet.clear();
    typeRet = TXOUT_NONSTANDARD;
    std::vector<valtype> vSolutions;
    // On this failure typeRet may be TXOUT_MULTISIG, from a script with inconsistent counts, while
    // addressRet is empty and nRequiredRet keeps the caller's value.
    if (!Solver(scriptPubKey, typeRet, vSolutions))
        return false;

    if (typeRet == TXOUT_MULTISIG) {
        nRequiredRet = vSolutions.front()[0];
        // Skips the counts at both ends. A key listed twice gives two equal destinations, so
        // positions still correspond to the script's keys.
        for (size_t i = 1; i + 1 < vSolutions.size(); i++)
            addressRet.push_back(CPubKey(vSolutions[i]).GetKeyID());
        return true;
    }

    nRequiredRet = 1;
    CDestination address;
    if (!ExtractDestination(scriptPubKey, address))
        return false;
    addressRet.push_back(address);
    return true;
}

namespace {

// Writes the standard output bytes of a destination into a script.
class CScriptVisitor
{
public:
    // std::visit needs an overload for each alternative of CDestination, so a new alternative must
    // be given one here and in the visitor below.
    explicit CScriptVisitor(CScript* scriptIn) : script(scriptIn) {}

    void operator()(const CNoDestination&) const { script->clear(); }
    void operator()(const CKeyID& keyID) const
    {
        script->clear();
        *script << OP_DUP << OP_HASH160 << valtype(keyID.begin(), keyID.end()) << OP_EQUALVERIFY << OP_CHECKSIG;
    }
    void operator()(const CScriptID& scriptID) const
    {
        script->clear();
        *script << OP_HASH160 << valtype(scriptID.begin(), scriptID.end()) << OP_EQUAL;
    }

private:
    CScript* script; // not owned
};

// Answers IsMine for one destination.
class CKeyStoreIsMineVisitor
{
public:
    explicit CKeyStoreIsMineVisitor(const CKeyStore* keystoreIn) : keystore(keystoreIn) {}

    bool operator()(const CNoDestination&) const { return false; }
    bool operator()(const CKeyID& keyID) const { return keystore->HaveKey(keyID); }
    // Holding the redeem script is enough here. The script form of IsMine goes further and asks
    // whether that redeem script can itself be spent.
    bool operator()(const CScriptID& scriptID) const { return keystore->HaveCScript(scriptID); }

private:
    const CKeyStore* keystore; // not owned
};

} // namespace

void SetDestination(CScript& script, const CDestination& dest)
{
    std::visit(CScriptVisitor(&script), dest);
}

bool SetMultisig(CScript& script, int nRequired, const std::vector<CKey>& keys)
{
    // These are the bounds EncodeOP_N asserts, checked before the key count is narrowed to int.
    // How nRequired compares with the number of keys is not tested here; Solver judges that when
    // it reads the script.
    if (nRequired < 0 || nRequired > 16 || keys.size() > 16)
        return false;
    // Built aside because GetPubKey can throw halfway through; the caller's script is replaced
    // only once the result is complete.
    CScript result;
    result << EncodeOP_N(nRequired);
    for (const CKey& key : keys)
        result << key.GetPubKey();
    result << EncodeOP_N(static_cast<int>(keys.size())) << OP_CHECKMULTISIG;
    script = std::move(result);
    return true;
}

unsigned int HaveKeys(const std::vector<valtype>& pubkeys, const CKeyStore& keystore)
{
    // A key listed twice counts twice, which keeps the comparison with keys.size() in IsMine
    // consistent.
    unsigned int nResult = 0;
    for (const valtype& pubkey : pubkeys) {
        if (keystore.HaveKey(CPubKey(pubkey).GetKeyID()))
            ++nResult;
    }
    return nResult;
}

bool IsMine(const CKeyStore& keystore, const CDestination& dest)
{
    return std::visit(CKeyStoreIsMineVisitor(&keystore), dest);
}

bool IsMine(const CKeyStore& keystore, const CScript& scriptPubKey)
{
    std::vector<valtype> vSolutions;
    txnouttype whichType;
    if (!Solver(scriptPubKey, whichType, vSolutions))
        return false;

    switch (whichType) {
    case TXOUT_NONSTANDARD:
        return false;
    case TXOUT_PUBKEY:
        return keystore.HaveKey(CPubKey(vSolutions[0]).GetKeyID());
    case TXOUT_PUBKEYHASH:
        return keystore.HaveKey(CKeyID(Uint160FromBytes(vSolutions[0])));
    case TXOUT_SCRIPTHASH: {
        CScript subscript;
        // An unknown redeem script cannot be spent, whatever keys are held. A known one is judged
        // by the same rules, so a redeem script that is again pay-to-script-hash needs its own
        // script in the store.
        if (!keystore.GetCScript(CScriptID(Uint160FromBytes(vSolutions[0])), subscript))
            return false;
        return IsMine(keystore, subscript);
    }
    case TXOUT_MULTISIG: {
        // Every key must be held, not just m of them.
        const std::vector<valtype> keys(vSolutions.begin() + 1, vSolutions.end() - 1);
        // The slice leaves out m and n. With two keys of a 2-of-3 held, 2 differs from 3 and the
        // answer is false.
        return HaveKeys(keys, keystore) == keys.size();
    }
    }
    return false;
}

bool IsPayToScriptHash(const CScript& script)
{
    // The size test comes first so that the indexes stay in range.
    return script.size() == 23 && script[0] == OP_HASH160 && script[1] == 0x14 && script[22] == OP_EQUAL;
}

bool IsPushOnly(const CScript& script)
{
    CScript::const_iterator pc = script.begin();
    while (pc < script.end()) {
        opcodetype opcode;
        if (!script.GetOp(pc, opcode))
            return false;
        if (opcode > OP_16)
            return false;
    }
    // An empty script also gets here and counts as push-only.
    return true;
}

unsigned int GetSigOpCount(const CScript& script, bool fAccurate)
{
    unsigned int n = 0;
    CScript::const_iterator pc = script.begin();
    // Starts outside OP_1..OP_16, so a multisig check at the very start counts as 20.
    opcodetype lastOpcode = OP_INVALIDOPCODE;
    while (pc < script.end()) {
        opcodetype opcode;
        if (!script.GetOp(pc, opcode))
            break;
        if (opcode == OP_CHECKSIG || opcode == OP_CHECKSIGVERIFY) {
            n++;
        } else if (opcode == OP_CHECKMULTISIG || opcode == OP_CHECKMULTISIGVERIFY) {
            // The preceding number is n, the keys listed, not m: OP_2 k1 k2 k3 OP_3
            // OP_CHECKMULTISIG counts 3 when accurate and 20 otherwise. A preceding OP_0 also
            // counts 20.
            if (fAccurate && lastOpcode >= OP_1 && lastOpcode <= OP_16)
                n += DecodeOP_N(lastOpcode);
            else
                n += 20;
        }
        lastOpcode = opcode;
    }
    return n;
}

unsigned int GetSigOpCount(const CScript& scriptPubKey, const CScript& scriptSig)
{
    if (!IsPayToScriptHash(scriptPubKey))
        return GetSigOpCount(scriptPubKey, true);

    // The redeem script is the last push of scriptSig.
    CScript::const_iterator pc = scriptSig.begin();
    // Overwritten by each push, so after the loop it holds the last one. An empty scriptSig leaves
    // it empty, and the count is then 0.
    valtype data;
    while (pc < scriptSig.end()) {
        opcodetype opcode;
        if (!scriptSig.GetOp(pc, opcode, data))
            return 0;
        if (opcode > OP_16)
            return 0;
    }
    const CScript subscript(data.begin(), data.end());
    return GetSigOpCount(subscript, true);
}
