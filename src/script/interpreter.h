// The script interpreter: the stack machine that runs one script on a stack
// owned by the caller, and the rules for reading stack items as booleans and
// numbers.
//
// Stack items are byte strings. As numbers they use the CBigNum byte form
// (little-endian magnitude, sign in the top bit of the last byte, zero as the
// empty string); number operands may be at most 4 bytes long, non-minimal
// forms are read by value, results are pushed in the minimal form and may be
// longer than 4 bytes.
//
// EvalScript keeps no state between calls and touches no global state except
// the signature cache (through CheckSig); any number of threads may run it at
// once on different stacks. Callers decide the locks.
//
// Implemented by interpreter.cpp and the opcode families
// (interpreter_internal.h) interpreter_stack.cpp, interpreter_arith.cpp and
// interpreter_crypto.cpp.
#ifndef LUMORA_SCRIPT_INTERPRETER_H
#define LUMORA_SCRIPT_INTERPRETER_H

#include "primitives/script.h"
#include "serialize/bignum.h"

#include <cstddef>
#include <vector>

class CTransaction;

using valtype = std::vector<unsigned char>;

// Limits that bound the work of one EvalScript call.
constexpr size_t MAX_SCRIPT_SIZE = 10000;        // bytes of script
constexpr size_t MAX_SCRIPT_ELEMENT_SIZE = 520;  // bytes per push
constexpr int MAX_OPS_PER_SCRIPT = 201;          // counted opcodes (above OP_16, plus multisig keys)
constexpr int MAX_PUBKEYS_PER_MULTISIG = 20;
constexpr size_t MAX_STACK_SIZE = 1000;          // main plus alternate stack items

// False when every byte is 0x00, or when the only non-zero byte is the last
// and it is 0x80 (negative zero of any length); the empty string is false.
bool CastToBool(const valtype& vch);

// The number of a stack item. Throws std::runtime_error
// "CastToBigNum() : overflow" when the item is longer than 4 bytes.
CBigNum CastToBigNum(const valtype& vch);

// Runs script on stack (in and out) for input nIn of txTo. nHashType is passed
// to every signature check (0: each signature's last byte gives its type).
//
// True exactly when every operation succeeded and every OP_IF/OP_NOTIF was
// closed; the top of the stack is not tested here. False for a script over
// MAX_SCRIPT_SIZE bytes, a push over MAX_SCRIPT_ELEMENT_SIZE bytes or a
// disabled or reserved opcode (in executed and unexecuted branches alike),
// more than MAX_OPS_PER_SCRIPT counted opcodes, more than MAX_STACK_SIZE stack
// items, a malformed push, or any failed operation, including every exception
// the interpreter raises; the stack keeps whatever the run left on it, also
// after a failure. The one exception it lets through is std::bad_alloc
// (logged): an exhausted allocation is a failure of this node, not a verdict
// on the script, so callers must neither score the sender nor mark a block
// invalid for it.
bool EvalScript(std::vector<valtype>& stack, const CScript& script, const CTransaction& txTo,
                unsigned int nIn, int nHashType);

// Test seam: when a hook is set, EvalScript and CheckSig call it on entry,
// inside their exception guards, so a hook that throws stands for a failure
// of that call (std::bad_alloc for an exhausted allocation). nullptr removes
// it. Never set outside tests.
enum class ScriptFaultPoint { EvalScript, CheckSig };
using ScriptFaultHook = void (*)(ScriptFaultPoint point);
void SetScriptFaultHookForTest(ScriptFaultHook hook);
// Calls the hook, if any, for point.
void ScriptFaultPointForTest(ScriptFaultPoint point);

#endif // LUMORA_SCRIPT_INTERPRETER_H
