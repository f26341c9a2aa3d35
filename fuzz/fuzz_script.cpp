// Arbitrary bytes as a pair of scripts (input script, then output script on
// the stack it leaves), run by the interpreter for a fixed transaction:
// nothing may throw or crash, and every run must respect the limits: a
// script over 10000 bytes fails, no stack item exceeds 520 bytes, and a
// script that succeeded left at most 1000 items (the caller's stack aside).
//
// Input layout: byte 0 the hash type, bytes 1..2 the input script's length
// (little-endian, cut to what is there), then the input script, then the
// output script.
#include "primitives/transaction.h"
#include "script/interpreter.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Require(bool f)
{
    if (!f)
        std::abort();
}

const CTransaction& Tx()
{
    static const CTransaction tx = [] {
        CTransaction t;
        t.vin.push_back(CTxIn(uint256(1), 0));
        t.vin.push_back(CTxIn(uint256(2), 1));
        t.vout.push_back(CTxOut(1, CScript() << OP_1));
        return t;
    }();
    return tx;
}

void CheckRun(std::vector<valtype>& stack, const CScript& script, int nHashType)
{
    const size_t nBefore = stack.size();
    bool fOk = false;
    try {
        fOk = EvalScript(stack, script, Tx(), 0, nHashType);
    } catch (...) {
        std::abort(); // consensus code must never throw
    }
    if (script.size() > MAX_SCRIPT_SIZE)
        Require(!fOk && stack.size() == nBefore);
    if (fOk && !script.empty())
        Require(stack.size() <= MAX_STACK_SIZE);
    for (const valtype& item : stack)
        Require(item.size() <= MAX_SCRIPT_ELEMENT_SIZE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int nHashType = data[0];
    size_t nSig = static_cast<size_t>(data[1]) | (static_cast<size_t>(data[2]) << 8);
    data += 3;
    size -= 3;
    if (nSig > size)
        nSig = size;
    const CScript scriptSig(data, data + nSig);
    const CScript scriptPubKey(data + nSig, data + size);

    std::vector<valtype> stack;
    CheckRun(stack, scriptSig, nHashType);
    CheckRun(stack, scriptPubKey, nHashType);
    // Each script alone, too, from an empty stack.
    std::vector<valtype> stack2;
    CheckRun(stack2, scriptPubKey, nHashType);
    return 0;
}
