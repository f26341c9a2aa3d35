/*
 * Computes the digest that a script signature commits to, and strips byte patterns from script
 * code. SignatureHash edits its own copies of the script and the transaction, so the caller's
 * objects stay as they were. Inputs are cut down to one last, because the earlier steps still use
 * nIn as an index.
 */
#include "script/sighash.h"

#include "crypto/hash.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "util/log.h"

#include <algorithm>
#include <cstdint>

int FindAndDelete(CScript& script, const CScript& b)
{
    if (b.empty())
        return 0;
    int nFound = 0;
    size_t nPos = 0; // always at an operation boundary
    for (;;) {
        // Repeats at the same position, so adjacent matches all go. For the bytes ab ab 51 and b =
        // ab, nPos stays 0 for two removals, then the walk steps over 51 and the result is 2.
        while (script.size() - nPos >= b.size() &&
               std::equal(b.begin(), b.end(), script.begin() + static_cast<std::ptrdiff_t>(nPos))) {
            const auto first = script.begin() + static_cast<std::ptrdiff_t>(nPos);
            script.erase(first, first + static_cast<std::ptrdiff_t>(b.size()));
            ++nFound;
        }
        // Rebuilt from the offset in each round, because erase invalidates iterators.
        CScript::const_iterator pc = script.cbegin() + static_cast<std::ptrdiff_t>(nPos);
        opcodetype opcode;
        if (!script.GetOp2(pc, opcode, nullptr))
            break;
        nPos = static_cast<size_t>(pc - script.cbegin());
    }
    return nFound;
}

uint256 SignatureHash(CScript scriptCode, const CTransaction& txTo, unsigned int nIn, int nHashType)
{
    if (nIn >= txTo.vin.size()) {
        error("SignatureHash() : nIn=%d out of range", static_cast<int>(nIn));
        return uint256(1);
    }
    CTransaction txTmp(txTo);

    FindAndDelete(scriptCode, CScript() << OP_CODESEPARATOR);

    for (CTxIn& txin : txTmp.vin)
        txin.scriptSig = CScript();
    txTmp.vin[nIn].scriptSig = scriptCode;

    const int nMode = nHashType & 0x1f;
    if (nMode == HASHTYPE_NONE) {
        txTmp.vout.clear();
        for (unsigned int i = 0; i < txTmp.vin.size(); i++)
            if (i != nIn)
                txTmp.vin[i].nSequence = 0;
    } else if (nMode == HASHTYPE_SINGLE) {
        const unsigned int nOut = nIn;
        if (nOut >= txTmp.vout.size()) {
            error("SignatureHash() : nOut=%d out of range", static_cast<int>(nOut));
            return uint256(1);
        }
        // With nIn = 2 and four outputs, three remain: 0 and 1 become null and 2 is covered
        // unchanged.
        txTmp.vout.resize(nOut + 1);
        for (unsigned int i = 0; i < nOut; i++)
            txTmp.vout[i].SetNull();
        for (unsigned int i = 0; i < txTmp.vin.size(); i++)
            if (i != nIn)
                txTmp.vin[i].nSequence = 0;
    }

    if (nHashType & HASHTYPE_ANYONECANPAY) {
        txTmp.vin[0] = txTmp.vin[nIn];
        txTmp.vin.resize(1);
    }

    CDataStream ss(SERIAL_HASH, 0);
    ss.reserve(10000);
    ss << txTmp << static_cast<int32_t>(nHashType);
    return Hash(ss.begin(), ss.end());
}
