/*
 * Signs transaction inputs, checks input scripts against the outputs they spend, and merges two
 * partly signed input scripts. SignSignature hashes the input, lets Solver produce the pushes for
 * the output's type, repeats both steps for a redeem script, and reports success only when
 * VerifyScript accepts the result. Functions given a previous transaction first go through
 * SpentOutput, which ties it to the input. CombineSignatures evaluates both scripts into stacks
 * and builds one script from their items.
 */
#include "script/sign.h"

#include "crypto/key.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script/keystore.h"
#include "script/sigcache.h"

#include <map>
#include <set>

// Pushes a single signature followed by its hash type. When the key is not held or signing fails,
// scriptSigRet is unchanged, which lets SignN pass over a key and go on.
bool Sign1(const CKeyID& address, const CKeyStore& keystore, const uint256& hash, int nHashType,
           CScript& scriptSigRet)
{
    CKey key;
    if (!keystore.GetKey(address, key))
        return false;
    valtype vchSig;
    if (!key.Sign(hash, vchSig))
        return false;
    // CheckSig reads this byte back as the whole type, while the digest covers all 32 bits, so the
    // two agree only for an nHashType from 0 to 255.
    vchSig.push_back(static_cast<unsigned char>(nHashType));
    scriptSigRet << vchSig;
    return true;
}

// Takes the solution of a multisig output: m, the public keys, then n. Signs in key order, because
// OP_CHECKMULTISIG matches signatures to keys in one ordered pass. For 2 of 3 with only the first
// and third keys held, it signs with the first, skips the second and signs with the third. With
// too few keys it returns false, but the signatures already made stay in scriptSigRet.
bool SignN(const std::vector<valtype>& multisigdata, const CKeyStore& keystore, const uint256& hash, int nHashType,
           CScript& scriptSigRet)
{
    if (multisigdata.size() < 2 || multisigdata.front().empty())
        return false;
    const unsigned int nRequired = multisigdata.front()[0];
    unsigned int nSigned = 0;
    // For 2 of 3 the vector has five elements and i runs at most from 1 to 3, leaving out m at 0
    // and n at 4.
    for (size_t i = 1; i + 1 < multisigdata.size() && nSigned < nRequired; i++) {
        const CKeyID keyID = CPubKey(multisigdata[i]).GetKeyID();
        if (Sign1(keyID, keystore, hash, nHashType, scriptSigRet))
            ++nSigned;
    }
    return nSigned == nRequired;
}

// For a script-hash output the result is the redeem script itself, not a push of it; the caller
// has to solve that script in turn. A multisig output may leave a partial result behind when this
// returns false.
bool Solver(const CKeyStore& keystore, const CScript& scriptPubKey, const uint256& hash, int nHashType,
            CScript& scriptSigRet, txnouttype& whichTypeRet)
{
    // Cleared before scriptPubKey is read, so the two must be different objects; SignSignature
    // therefore passes a copy of the redeem script.
    scriptSigRet.clear();

    std::vector<valtype> vSolutions;
    if (!Solver(scriptPubKey, whichTypeRet, vSolutions))
        return false;

    switch (whichTypeRet) {
    case TXOUT_NONSTANDARD:
        return false;
    case TXOUT_PUBKEY:
        return Sign1(CPubKey(vSolutions[0]).GetKeyID(), keystore, hash, nHashType, scriptSigRet);
    case TXOUT_PUBKEYHASH: {
        const CKeyID keyID(Uint160FromBytes(vSolutions[0]));
        if (!Sign1(keyID, keystore, hash, nHashType, scriptSigRet))
            return false;
        CPubKey vch;
        keystore.GetPubKey(keyID, vch);
        scriptSigRet << vch;
        return true;
    }
    case TXOUT_SCRIPTHASH:
        return keystore.GetCScript(CScriptID(Uint160FromBytes(vSolutions[0])), scriptSigRet);
    case TXOUT_MULTISIG:
        // OP_CHECKMULTISIG pops one item more than its counts, keys and signatures; this empty
        // push supplies it.
        scriptSigRet << OP_0;
        return SignN(vSolutions, keystore, hash, nHashType, scriptSigRet);
    }
    return false;
}

// Writes into input nIn directly and leaves the script there even on failure, so a multisig input
// with too few signatures can still be handed to CombineSignatures.
bool SignSignature(const CKeyStore& keystore, const CScript& fromPubKey, CTransaction& txTo, unsigned int nIn,
                   int nHashType)
{
    if (nIn >= txTo.vin.size())
        return false;
    CTxIn& txin = txTo.vin[nIn];

    const uint256 hash = SignatureHash(fromPubKey, txTo, nIn, nHashType);
    txnouttype whichType;
    if (!Solver(keystore, fromPubKey, hash, nHashType, txin.scriptSig, whichType))
        return false;

    if (whichType == TXOUT_SCRIPTHASH) {
        // scriptSig holds the redeem script: sign for it, then push it.
        const CScript subscript = txin.scriptSig;
        // Signatures inside a script-hash spend cover the redeem script, not the output script.
        // The half-built scriptSig does not matter, since SignatureHash empties the input scripts
        // in its copy.
        const uint256 hash2 = SignatureHash(subscript, txTo, nIn, nHashType);
        txnouttype subType;
        const bool fSolved =
            Solver(keystore, subscript, hash2, nHashType, txin.scriptSig, subType) && subType != TXOUT_SCRIPTHASH;
        // Pushed before the result is tested, so that a partly signed input also ends with its
        // redeem script, where CombineSignatures looks for it.
        txin.scriptSig << valtype(subscript.begin(), subscript.end());
        if (!fSolved)
            return false;
    }

    // Hash type 0 lets each signature's own last byte decide.
    return VerifyScript(txin.scriptSig, fromPubKey, txTo, nIn, true, 0);
}

// The pointer refers into txFrom.vout, so it is valid only while txFrom lives and its outputs are
// not changed.
const CTxOut* SpentOutput(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn)
{
    if (nIn >= txTo.vin.size())
        return nullptr;
    const CTxIn& txin = txTo.vin[nIn];
    if (txin.prevout.n >= txFrom.vout.size() || txin.prevout.hash != txFrom.GetHash())
        return nullptr;
    return &txFrom.vout[txin.prevout.n];
}

bool SignSignature(const CKeyStore& keystore, const CTransaction& txFrom, CTransaction& txTo, unsigned int nIn,
                   int nHashType)
{
    // A signature against another transaction's output script would be
    // reported as made and then be rejected by every node.
    const CTxOut* ptxout = SpentOutput(txFrom, txTo, nIn);
    if (ptxout == nullptr)
        return false;
    return SignSignature(keystore, ptxout->scriptPubKey, txTo, nIn, nHashType);
}

// Runs scriptPubKey on the stack that scriptSig leaves and requires a true top item. For a
// script-hash output that run only compares the redeem script's hash, so a second run executes the
// redeem script itself. With the pushes OP_0 sig1 sig2 redeem, the second run starts from OP_0
// sig1 sig2.
bool VerifyScript(const CScript& scriptSig, const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                  bool fValidatePayToScriptHash, int nHashType)
{
    std::vector<valtype> stack, stackCopy;
    if (!EvalScript(stack, scriptSig, txTo, nIn, nHashType))
        return false;
    // Saved now because running scriptPubKey consumes the redeem script.
    if (fValidatePayToScriptHash)
        stackCopy = stack;
    if (!EvalScript(stack, scriptPubKey, txTo, nIn, nHashType))
        return false;
    if (stack.empty() || !CastToBool(stack.back()))
        return false;

    if (fValidatePayToScriptHash && IsPayToScriptHash(scriptPubKey)) {
        if (!IsPushOnly(scriptSig))
            return false;
        // Not empty: the script-hash output fails on an empty stack.
        if (stackCopy.empty())
            return false;
        const valtype pubKeySerialized = stackCopy.back();
        const CScript pubKey2(pubKeySerialized.begin(), pubKeySerialized.end());
        stackCopy.pop_back();
        if (!EvalScript(stackCopy, pubKey2, txTo, nIn, nHashType))
            return false;
        if (stackCopy.empty())
            return false;
        return CastToBool(stackCopy.back());
    }
    return true;
}

bool VerifySignature(const CTransaction& txFrom, const CTransaction& txTo, unsigned int nIn,
                     bool fValidatePayToScriptHash, int nHashType)
{
    const CTxOut* ptxout = SpentOutput(txFrom, txTo, nIn);
    if (ptxout == nullptr)
        return false;
    return VerifyScript(txTo.vin[nIn].scriptSig, ptxout->scriptPubKey, txTo, nIn, fValidatePayToScriptHash,
                        nHashType);
}

namespace {

// A script pushing each item in order (an empty item as OP_0).
CScript PushAll(const std::vector<valtype>& values)
{
    CScript result;
    for (const valtype& v : values) {
        if (v.empty())
            result << OP_0;
        else
            result << v;
    }
    return result;
}

// Signatures do not say which key made them, so each is tried against the keys until one verifies;
// items that match no key are dropped. The output follows key order: for 2 of 3, the third key's
// signature in sigs1 and the first key's in sigs2 give OP_0 sigFirst sigThird.
CScript CombineMultisig(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                        const std::vector<valtype>& vSolutions, const std::vector<valtype>& sigs1,
                        const std::vector<valtype>& sigs2)
{
    // Every distinct non-empty item of both scripts, in byte order.
    std::set<valtype> allsigs;
    for (const valtype& v : sigs1)
        if (!v.empty())
            allsigs.insert(v);
    for (const valtype& v : sigs2)
        if (!v.empty())
            allsigs.insert(v);

    // A multisig solution always holds m and n; guard anyway.
    if (vSolutions.size() < 2 || vSolutions.front().empty())
        return CScript();
    const unsigned int nSigsRequired = vSolutions.front()[0];
    const size_t nPubKeys = vSolutions.size() - 2;

    // Public key bytes -> the signature that checks against it.
    std::map<valtype, valtype> sigs;
    for (const valtype& sig : allsigs) {
        for (size_t i = 0; i < nPubKeys; i++) {
            const valtype& pubkey = vSolutions[i + 1];
            // A key that already has a signature is skipped, so two different signatures by one
            // key count once.
            if (sigs.count(pubkey))
                continue;
            if (CheckSig(sig, pubkey, scriptPubKey, txTo, nIn, 0)) {
                sigs[pubkey] = sig;
                break;
            }
        }
    }

    CScript result;
    result << OP_0;
    unsigned int nSigsHave = 0;
    for (size_t i = 0; i < nPubKeys && nSigsHave < nSigsRequired; i++) {
        const auto it = sigs.find(vSolutions[i + 1]);
        if (it != sigs.end()) {
            result << it->second;
            ++nSigsHave;
        }
    }
    // Fills up to m items: one signature of 2 gives OP_0 sig OP_0. A later merge ignores the empty
    // items, so the gap can still be filled.
    for (unsigned int i = nSigsHave; i < nSigsRequired; i++)
        result << OP_0;
    return result;
}

// Consumes its stacks: the script-hash case pops the redeem script off both. Single-signature
// types take sigs1 unless its first item is missing or empty, without verifying it; for a
// nonstandard output the longer stack wins, sigs1 on a tie.
CScript CombineSignatures(const CScript& scriptPubKey, const CTransaction& txTo, unsigned int nIn,
                          txnouttype txType, const std::vector<valtype>& vSolutions, std::vector<valtype>& sigs1,
                          std::vector<valtype>& sigs2)
{
    switch (txType) {
    case TXOUT_NONSTANDARD:
        return PushAll(sigs1.size() >= sigs2.size() ? sigs1 : sigs2);
    case TXOUT_PUBKEY:
    case TXOUT_PUBKEYHASH:
        if (sigs1.empty() || sigs1[0].empty())
            return PushAll(sigs2);
        return PushAll(sigs1);
    case TXOUT_SCRIPTHASH: {
        if (sigs1.empty() || sigs1.back().empty())
            return PushAll(sigs2);
        if (sigs2.empty() || sigs2.back().empty())
            return PushAll(sigs1);
        // Both carry a redeem script: merge what lies below it.
        const valtype spk = sigs1.back();
        const CScript pubKey2(spk.begin(), spk.end());
        txnouttype txType2 = TXOUT_NONSTANDARD;
        std::vector<valtype> vSolutions2;
        Solver(pubKey2, txType2, vSolutions2);
        sigs1.pop_back();
        sigs2.pop_back();
        // Passes the redeem script as the script code, since that is what the inner signatures
        // cover.
        CScript result = CombineSignatures(pubKey2, txTo, nIn, txType2, vSolutions2, sigs1, sigs2);
        result << spk;
        return result;
    }
    case TXOUT_MULTISIG:
        return CombineMultisig(scriptPubKey, txTo, nIn, vSolutions, sigs1, sigs2);
    }
    return CScript();
}

} // namespace

CScript CombineSignatures(CScript scriptPubKey, const CTransaction& txTo, unsigned int nIn, const CScript& scriptSig1,
                          const CScript& scriptSig2)
{
    txnouttype txType = TXOUT_NONSTANDARD;
    std::vector<valtype> vSolutions;
    Solver(scriptPubKey, txType, vSolutions);

    // The items each script leaves, whatever its evaluation result.
    CTransaction txNull;
    // Plain pushes do not look at the transaction, so an empty one is enough to collect the items.
    txNull.SetNull();
    std::vector<valtype> stack1;
    EvalScript(stack1, scriptSig1, txNull, 0, 0);
    std::vector<valtype> stack2;
    EvalScript(stack2, scriptSig2, txNull, 0, 0);

    return CombineSignatures(scriptPubKey, txTo, nIn, txType, vSolutions, stack1, stack2);
}
