// Hash and signature opcodes of the interpreter.
#include "script/interpreter_internal.h"

#include "crypto/hash.h"
#include "script/sigcache.h"
#include "script/sighash.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace interp {

namespace {

// The digest of vch by md, bytes in the order the hash produces them.
valtype DigestOf(const EVP_MD* md, const valtype& vch)
{
    valtype out(static_cast<size_t>(EVP_MD_get_size(md)));
    unsigned int nLen = 0;
    static const unsigned char empty = 0;
    if (EVP_Digest(vch.empty() ? &empty : vch.data(), vch.size(), out.data(), &nLen, md, nullptr) != 1 ||
        nLen != out.size())
        throw std::runtime_error("DigestOf() : EVP_Digest failed");
    return out;
}

bool EvalHash(opcodetype opcode, Stack& stack)
{
    if (!HasItems(stack, 1))
        return false;
    const valtype& vch = stacktop(stack, -1);
    valtype vchHash;
    switch (opcode) {
    case OP_RIPEMD160: vchHash = DigestOf(GetRIPEMD160Digest(), vch); break;
    case OP_SHA1: vchHash = DigestOf(GetSHA1Digest(), vch); break;
    case OP_SHA256: vchHash = DigestOf(GetSHA256Digest(), vch); break;
    case OP_HASH160: {
        const uint160 h = Hash160(vch);
        vchHash.assign(h.begin(), h.end());
        break;
    }
    case OP_HASH256: {
        const uint256 h = Hash(vch.begin(), vch.end());
        vchHash.assign(h.begin(), h.end());
        break;
    }
    default: return false;
    }
    popstack(stack);
    stack.push_back(std::move(vchHash));
    return true;
}

// The signed code (from the last executed OP_CODESEPARATOR to the end).
CScript SignedCode(const SigContext& ctx) { return CScript(ctx.pbegincodehash, ctx.script.end()); }

bool EvalCheckSig(opcodetype opcode, Stack& stack, const SigContext& ctx)
{
    if (!HasItems(stack, 2)) // sig pubkey
        return false;
    const valtype& vchSig = stacktop(stack, -2);
    const valtype& vchPubKey = stacktop(stack, -1);

    // A signature cannot sign itself: drop its push from the signed code.
    CScript scriptCode = SignedCode(ctx);
    FindAndDelete(scriptCode, CScript() << vchSig);

    const bool fSuccess = CheckSig(vchSig, vchPubKey, scriptCode, ctx.txTo, ctx.nIn, ctx.nHashType);

    popstack(stack);
    popstack(stack);
    stack.push_back(fSuccess ? vchTrue : vchFalse);
    if (opcode == OP_CHECKSIGVERIFY) {
        if (!fSuccess)
            return false;
        popstack(stack);
    }
    return true;
}

// Stack, top last: extra sig_1 .. sig_m m key_1 .. key_k k. The extra item
// is consumed unchecked.
bool EvalCheckMultiSig(opcodetype opcode, Stack& stack, const SigContext& ctx, int& nOpCount)
{
    int i = 1;
    if (!HasItems(stack, static_cast<size_t>(i)))
        return false;

    int nKeysCount = CastToBigNum(stacktop(stack, -i)).getint32();
    if (nKeysCount < 0 || nKeysCount > MAX_PUBKEYS_PER_MULTISIG)
        return false;
    nOpCount += nKeysCount;
    if (nOpCount > MAX_OPS_PER_SCRIPT)
        return false;
    int ikey = ++i;
    i += nKeysCount;
    if (!HasItems(stack, static_cast<size_t>(i)))
        return false;

    int nSigsCount = CastToBigNum(stacktop(stack, -i)).getint32();
    if (nSigsCount < 0 || nSigsCount > nKeysCount)
        return false;
    int isig = ++i;
    i += nSigsCount;
    // The signatures and the one further item below them.
    if (!HasItems(stack, static_cast<size_t>(i)))
        return false;

    CScript scriptCode = SignedCode(ctx);
    for (int k = 0; k < nSigsCount; k++)
        FindAndDelete(scriptCode, CScript() << stacktop(stack, -isig - k));

    // Signatures must come in the order of their keys; each key is tried once.
    bool fSuccess = true;
    while (fSuccess && nSigsCount > 0) {
        const valtype& vchSig = stacktop(stack, -isig);
        const valtype& vchPubKey = stacktop(stack, -ikey);
        if (CheckSig(vchSig, vchPubKey, scriptCode, ctx.txTo, ctx.nIn, ctx.nHashType)) {
            isig++;
            nSigsCount--;
        }
        ikey++;
        nKeysCount--;
        if (nSigsCount > nKeysCount)
            fSuccess = false;
    }

    while (i-- > 0)
        popstack(stack);
    stack.push_back(fSuccess ? vchTrue : vchFalse);
    if (opcode == OP_CHECKMULTISIGVERIFY) {
        if (!fSuccess)
            return false;
        popstack(stack);
    }
    return true;
}

} // namespace

bool EvalCryptoOp(opcodetype opcode, Stack& stack, const SigContext& ctx, int& nOpCount)
{
    switch (opcode) {
    case OP_RIPEMD160:
    case OP_SHA1:
    case OP_SHA256:
    case OP_HASH160:
    case OP_HASH256:
        return EvalHash(opcode, stack);

    case OP_CHECKSIG:
    case OP_CHECKSIGVERIFY:
        return EvalCheckSig(opcode, stack, ctx);

    case OP_CHECKMULTISIG:
    case OP_CHECKMULTISIGVERIFY:
        return EvalCheckMultiSig(opcode, stack, ctx, nOpCount);

    default:
        return false;
    }
}

} // namespace interp
