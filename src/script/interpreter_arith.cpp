// Arithmetic and comparison opcodes of the interpreter. Operands are read
// with CastToBigNum (at most 4 bytes, else the overflow exception) before
// anything is popped; results are pushed in the minimal byte form and may be
// longer than 4 bytes. Operand order: x1 (deeper) before x2 (the top).
#include "script/interpreter_internal.h"

namespace interp {

namespace {

CBigNum FromBool(bool f) { return f ? bnOne : bnZero; }

bool EvalUnary(opcodetype opcode, Stack& stack)
{
    if (!HasItems(stack, 1))
        return false;
    CBigNum bn = CastToBigNum(stacktop(stack, -1));
    switch (opcode) {
    case OP_1ADD: bn += bnOne; break;
    case OP_1SUB: bn = bn - bnOne; break;
    case OP_NEGATE: bn = -bn; break;
    case OP_ABS:
        if (bn < bnZero)
            bn = -bn;
        break;
    case OP_NOT: bn = FromBool(bn == bnZero); break;
    case OP_0NOTEQUAL: bn = FromBool(bn != bnZero); break;
    default: return false;
    }
    popstack(stack);
    stack.push_back(bn.getvch());
    return true;
}

bool EvalBinary(opcodetype opcode, Stack& stack)
{
    if (!HasItems(stack, 2))
        return false;
    const CBigNum bn1 = CastToBigNum(stacktop(stack, -2));
    const CBigNum bn2 = CastToBigNum(stacktop(stack, -1));
    CBigNum bn;
    switch (opcode) {
    case OP_ADD: bn = bn1 + bn2; break;
    case OP_SUB: bn = bn1 - bn2; break;
    case OP_BOOLAND: bn = FromBool(bn1 != bnZero && bn2 != bnZero); break;
    case OP_BOOLOR: bn = FromBool(bn1 != bnZero || bn2 != bnZero); break;
    case OP_NUMEQUAL:
    case OP_NUMEQUALVERIFY: bn = FromBool(bn1 == bn2); break;
    case OP_NUMNOTEQUAL: bn = FromBool(bn1 != bn2); break;
    case OP_LESSTHAN: bn = FromBool(bn1 < bn2); break;
    case OP_GREATERTHAN: bn = FromBool(bn1 > bn2); break;
    case OP_LESSTHANOREQUAL: bn = FromBool(bn1 <= bn2); break;
    case OP_GREATERTHANOREQUAL: bn = FromBool(bn1 >= bn2); break;
    case OP_MIN: bn = bn1 < bn2 ? bn1 : bn2; break;
    case OP_MAX: bn = bn1 > bn2 ? bn1 : bn2; break;
    default: return false;
    }
    popstack(stack);
    popstack(stack);
    stack.push_back(bn.getvch());

    if (opcode == OP_NUMEQUALVERIFY) {
        if (!CastToBool(stacktop(stack, -1)))
            return false;
        popstack(stack);
    }
    return true;
}

} // namespace

bool EvalNumericOp(opcodetype opcode, Stack& stack)
{
    switch (opcode) {
    case OP_1ADD:
    case OP_1SUB:
    case OP_NEGATE:
    case OP_ABS:
    case OP_NOT:
    case OP_0NOTEQUAL:
        return EvalUnary(opcode, stack);

    case OP_ADD:
    case OP_SUB:
    case OP_BOOLAND:
    case OP_BOOLOR:
    case OP_NUMEQUAL:
    case OP_NUMEQUALVERIFY:
    case OP_NUMNOTEQUAL:
    case OP_LESSTHAN:
    case OP_GREATERTHAN:
    case OP_LESSTHANOREQUAL:
    case OP_GREATERTHANOREQUAL:
    case OP_MIN:
    case OP_MAX:
        return EvalBinary(opcode, stack);

    case OP_WITHIN: { // x min max -> min <= x < max
        if (!HasItems(stack, 3))
            return false;
        const CBigNum bn1 = CastToBigNum(stacktop(stack, -3));
        const CBigNum bn2 = CastToBigNum(stacktop(stack, -2));
        const CBigNum bn3 = CastToBigNum(stacktop(stack, -1));
        const bool fValue = bn2 <= bn1 && bn1 < bn3;
        popstack(stack);
        popstack(stack);
        popstack(stack);
        stack.push_back(fValue ? vchTrue : vchFalse);
        return true;
    }

    default:
        // The disabled arithmetic opcodes never get here (EvalScript rejects
        // them first); OP_RESERVED1/2 are not part of this family.
        return false;
    }
}

} // namespace interp
