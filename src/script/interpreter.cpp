// The interpreter's main loop: the limits, pushes, conditionals and the
// dispatch of the other opcodes to their families (interpreter_*.cpp).
#include "script/interpreter.h"

#include "script/interpreter_internal.h"
#include "util/log.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>

namespace interp {

// The empty item is also the byte form of the number zero, and the single byte 0x01 that of one,
// so boolean results can be used as number operands.
const valtype vchFalse;
const valtype vchTrue(1, 1);
const CBigNum bnZero(0);
const CBigNum bnOne(1);

void popstack(Stack& stack)
{
    // pop_back on an empty vector is undefined. The exception instead ends the run, and EvalScript
    // turns it into false.
    if (stack.empty())
        throw std::runtime_error("popstack() : stack empty");
    stack.pop_back();
}

} // namespace interp

using namespace interp;

// Decided by the first non-zero byte: {0x00, 0x80} is false because 0x80 is last, while {0x80,
// 0x00} is true because there it is part of the magnitude.
bool CastToBool(const valtype& vch)
{
    for (size_t i = 0; i < vch.size(); i++) {
        if (vch[i] != 0) {
            // Negative zero: only the sign bit, in the last byte.
            if (i == vch.size() - 1 && vch[i] == 0x80)
                return false;
            return true;
        }
    }
    return false;
}

CBigNum CastToBigNum(const valtype& vch)
{
    // Tests length, not value. Adding 1 to 2147483647 pushes a 5-byte result, which may stay on
    // the stack but fails here once it is read as an operand.
    if (vch.size() > 4)
        throw std::runtime_error("CastToBigNum() : overflow");
    return CBigNum(vch);
}

namespace {

// Opcodes that fail wherever they appear, executed or not.
bool IsDisabled(opcodetype opcode)
{
    return opcode == OP_CAT || opcode == OP_SUBSTR || opcode == OP_LEFT || opcode == OP_RIGHT ||
           opcode == OP_INVERT || opcode == OP_AND || opcode == OP_OR || opcode == OP_XOR ||
           opcode == OP_2MUL || opcode == OP_2DIV || opcode == OP_MUL || opcode == OP_DIV ||
           opcode == OP_MOD || opcode == OP_LSHIFT || opcode == OP_RSHIFT;
}

bool IsStackFamily(opcodetype opcode)
{
    // The range tests here and in the two functions below rely on the numeric order of opcodetype.
    // OP_SIZE, OP_EQUAL and OP_EQUALVERIFY lie outside the range and are named singly.
    return (opcode >= OP_TOALTSTACK && opcode <= OP_TUCK) || opcode == OP_SIZE || opcode == OP_EQUAL ||
           opcode == OP_EQUALVERIFY;
}

// The range also spans disabled opcodes such as OP_MUL, which the main loop rejects before it
// dispatches.
bool IsNumericFamily(opcodetype opcode) { return opcode >= OP_1ADD && opcode <= OP_WITHIN; }

bool IsCryptoFamily(opcodetype opcode)
{
    // Two ranges, because OP_CODESEPARATOR lies between them and is handled by the main loop
    // itself.
    return (opcode >= OP_RIPEMD160 && opcode <= OP_HASH256) ||
           (opcode >= OP_CHECKSIG && opcode <= OP_CHECKMULTISIGVERIFY);
}

bool EvalScriptInner(Stack& stack, const CScript& script, const CTransaction& txTo, unsigned int nIn,
                     int nHashType)
{
    CScript::const_iterator pc = script.begin();
    const CScript::const_iterator pend = script.end();
    SigContext ctx{script, script.begin(), txTo, nIn, nHashType};
    opcodetype opcode;
    valtype vchPushValue;
    // One entry per open OP_IF or OP_NOTIF, innermost last, telling whether its current branch
    // runs. An opcode executes only if all entries are true.
    std::vector<bool> vfExec;
    // Local to this call, so items left here do not reach a later script.
    Stack altstack;
    int nOpCount = 0;

    if (script.size() > MAX_SCRIPT_SIZE)
        return false;

    while (pc < pend) {
        const bool fExec = std::find(vfExec.begin(), vfExec.end(), false) == vfExec.end();

        // Moves pc past the opcode and its data, which the OP_CODESEPARATOR case below relies on.
        // This and the next three tests come before fExec is looked at, so they also apply in
        // skipped branches.
        if (!script.GetOp2(pc, opcode, &vchPushValue))
            return false;
        if (vchPushValue.size() > MAX_SCRIPT_ELEMENT_SIZE)
            return false;
        // Opcodes up to OP_16 are not counted. The 201st counted opcode still passes and the 202nd
        // fails; EvalCryptoOp gets the same counter by reference and adds multisig keys to it.
        if (opcode > OP_16 && ++nOpCount > MAX_OPS_PER_SCRIPT)
            return false;
        if (IsDisabled(opcode))
            return false;

        if (fExec && opcode >= OP_0 && opcode <= OP_PUSHDATA4) {
            // Conditionals are followed even in skipped code, so that a nested OP_ENDIF closes its
            // own OP_IF and not the outer one.
            stack.push_back(vchPushValue);
        } else if (fExec || (opcode >= OP_IF && opcode <= OP_ENDIF)) {
            switch (opcode) {
            case OP_1NEGATE:
            case OP_1: case OP_2: case OP_3: case OP_4: case OP_5: case OP_6: case OP_7: case OP_8:
            case OP_9: case OP_10: case OP_11: case OP_12: case OP_13: case OP_14: case OP_15: case OP_16:
                // OP_1 - 1 is the zero point of this numbering: OP_1 gives 1, OP_16 gives 16, and
                // OP_1NEGATE, two below OP_1, gives -1.
                stack.push_back(CBigNum(static_cast<int>(opcode) - static_cast<int>(OP_1 - 1)).getvch());
                break;

            case OP_NOP:
            case OP_NOP1: case OP_NOP2: case OP_NOP3: case OP_NOP4: case OP_NOP5:
            case OP_NOP6: case OP_NOP7: case OP_NOP8: case OP_NOP9: case OP_NOP10:
                break;

            case OP_IF:
            case OP_NOTIF: {
                // In a skipped branch the stack is left alone and false is pushed merely to keep
                // the nesting. A nested OP_ELSE may flip it to true, but the false entry outside
                // still blocks execution.
                bool fValue = false;
                if (fExec) {
                    if (!HasItems(stack, 1))
                        return false;
                    fValue = CastToBool(stacktop(stack, -1));
                    if (opcode == OP_NOTIF)
                        fValue = !fValue;
                    popstack(stack);
                }
                vfExec.push_back(fValue);
                break;
            }

            case OP_ELSE:
                if (vfExec.empty())
                    return false;
                // Flips rather than ends the branch, so a second OP_ELSE for the same OP_IF
                // switches back to the first state.
                vfExec.back() = !vfExec.back();
                break;

            case OP_ENDIF:
                if (vfExec.empty())
                    return false;
                vfExec.pop_back();
                break;

            case OP_VERIFY:
                if (!HasItems(stack, 1))
                    return false;
                if (!CastToBool(stacktop(stack, -1)))
                    return false;
                popstack(stack);
                break;

            case OP_CODESEPARATOR:
                // pc is already past the separator, so the code covered by later signature checks
                // starts with the next opcode.
                ctx.pbegincodehash = pc;
                break;

            default:
                if (IsStackFamily(opcode)) {
                    if (!EvalStackOp(opcode, stack, altstack))
                        return false;
                } else if (IsNumericFamily(opcode)) {
                    if (!EvalNumericOp(opcode, stack))
                        return false;
                } else if (IsCryptoFamily(opcode)) {
                    if (!EvalCryptoOp(opcode, stack, ctx, nOpCount))
                        return false;
                } else {
                    // OP_VERIF, OP_VERNOTIF (here even when not executed),
                    // OP_RETURN, OP_RESERVED, OP_VER, OP_RESERVED1,
                    // OP_RESERVED2 and 0xba..0xff.
                    return false;
                }
                break;
            }
        }

        // Checked after each opcode, with the items the caller passed in included: 1000 pass, 1001
        // fail.
        if (stack.size() + altstack.size() > MAX_STACK_SIZE)
            return false;
    }

    return vfExec.empty();
}

} // namespace

bool EvalScript(std::vector<valtype>& stack, const CScript& script, const CTransaction& txTo, unsigned int nIn,
                int nHashType)
{
    try {
        ScriptFaultPointForTest(ScriptFaultPoint::EvalScript);
        return EvalScriptInner(stack, script, txTo, nIn, nHashType);
    } catch (const std::bad_alloc& e) {
        // This handler must stand before the catch-all, which would turn exhausted memory into an
        // ordinary false.
        OutputDebugStringF("ERROR: EvalScript() : %s: resource failure, no verdict\n", e.what());
        throw;
    } catch (...) {
        // Ends script errors raised as exceptions, such as the operand overflow of CastToBigNum.
        return false;
    }
}

namespace {

// Atomic, so a test may set or remove the hook while other threads evaluate scripts.
std::atomic<ScriptFaultHook> scriptFaultHook{nullptr};

} // namespace

void SetScriptFaultHookForTest(ScriptFaultHook hook)
{
    scriptFaultHook.store(hook);
}

void ScriptFaultPointForTest(ScriptFaultPoint point)
{
    // Loaded once into a local: a second load for the call could find nullptr if the hook were
    // removed in between.
    if (const ScriptFaultHook hook = scriptFaultHook.load())
        hook(point);
}
