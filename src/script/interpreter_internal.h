// Shared pieces of the interpreter's opcode families (interpreter_stack.cpp,
// interpreter_arith.cpp, interpreter_crypto.cpp) and interpreter.cpp.
// Not for use outside the interpreter.
//
// Each family function runs one executed opcode of its family on the main
// stack and returns false when the opcode fails (too few items, a failed
// VERIFY, a bad operand). Number operands over 4 bytes and other library
// failures throw; EvalScript turns every exception into false.
#ifndef LUMORA_SCRIPT_INTERPRETER_INTERNAL_H
#define LUMORA_SCRIPT_INTERPRETER_INTERNAL_H

#include "primitives/script.h"
#include "script/interpreter.h"
#include "serialize/bignum.h"

#include <cstddef>
#include <vector>

class CTransaction;

namespace interp {

// Built once at start-up, before any script runs.
extern const valtype vchFalse; // the empty string
extern const valtype vchTrue;  // the single byte 0x01
extern const CBigNum bnZero;
extern const CBigNum bnOne;

using Stack = std::vector<valtype>;

// The item i places from the top: i = -1 is the top, -2 the one below.
// Requires -i <= stack.size().
inline valtype& stacktop(Stack& stack, int i)
{
    return stack[stack.size() - static_cast<size_t>(-i)];
}

// Removes the top item. Throws std::runtime_error "popstack() : stack empty"
// on an empty stack (the callers' size checks keep that from happening).
void popstack(Stack& stack);

inline bool HasItems(const Stack& stack, size_t n) { return stack.size() >= n; }

// Stack manipulation: OP_TOALTSTACK .. OP_TUCK, OP_SIZE, OP_EQUAL,
// OP_EQUALVERIFY.
bool EvalStackOp(opcodetype opcode, Stack& stack, Stack& altstack);

// Arithmetic and comparison: OP_1ADD .. OP_WITHIN (the enabled ones).
bool EvalNumericOp(opcodetype opcode, Stack& stack);

// The state a signature check needs from the running script.
struct SigContext {
    const CScript& script;
    CScript::const_iterator pbegincodehash; // start of the signed code
    const CTransaction& txTo;
    unsigned int nIn;
    int nHashType;
};

// Hashes and signature checks: OP_RIPEMD160 .. OP_HASH256, OP_CHECKSIG ..
// OP_CHECKMULTISIGVERIFY. nOpCount is the script's count of counted opcodes;
// OP_CHECKMULTISIG adds its key count and fails past MAX_OPS_PER_SCRIPT.
bool EvalCryptoOp(opcodetype opcode, Stack& stack, const SigContext& ctx, int& nOpCount);

} // namespace interp

#endif // LUMORA_SCRIPT_INTERPRETER_INTERNAL_H
