// Stack manipulation opcodes of the interpreter. Positions are counted from
// the top: in "x1 x2 -> x2", x2 is the top.
#include "script/interpreter_internal.h"

#include <utility>

namespace interp {

bool EvalStackOp(opcodetype opcode, Stack& stack, Stack& altstack)
{
    switch (opcode) {
    case OP_TOALTSTACK:
        if (!HasItems(stack, 1))
            return false;
        altstack.push_back(stacktop(stack, -1));
        popstack(stack);
        return true;

    case OP_FROMALTSTACK:
        if (altstack.empty())
            return false;
        stack.push_back(altstack.back());
        popstack(altstack);
        return true;

    case OP_2DROP: // x1 x2 ->
        if (!HasItems(stack, 2))
            return false;
        popstack(stack);
        popstack(stack);
        return true;

    case OP_2DUP: { // x1 x2 -> x1 x2 x1 x2
        if (!HasItems(stack, 2))
            return false;
        valtype vch1 = stacktop(stack, -2);
        valtype vch2 = stacktop(stack, -1);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        return true;
    }

    case OP_3DUP: { // x1 x2 x3 -> x1 x2 x3 x1 x2 x3
        if (!HasItems(stack, 3))
            return false;
        valtype vch1 = stacktop(stack, -3);
        valtype vch2 = stacktop(stack, -2);
        valtype vch3 = stacktop(stack, -1);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        stack.push_back(std::move(vch3));
        return true;
    }

    case OP_2OVER: { // x1 x2 x3 x4 -> x1 x2 x3 x4 x1 x2
        if (!HasItems(stack, 4))
            return false;
        valtype vch1 = stacktop(stack, -4);
        valtype vch2 = stacktop(stack, -3);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        return true;
    }

    case OP_2ROT: { // x1 x2 x3 x4 x5 x6 -> x3 x4 x5 x6 x1 x2
        if (!HasItems(stack, 6))
            return false;
        valtype vch1 = stacktop(stack, -6);
        valtype vch2 = stacktop(stack, -5);
        stack.erase(stack.end() - 6, stack.end() - 4);
        stack.push_back(std::move(vch1));
        stack.push_back(std::move(vch2));
        return true;
    }

    case OP_2SWAP: // x1 x2 x3 x4 -> x3 x4 x1 x2
        if (!HasItems(stack, 4))
            return false;
        std::swap(stacktop(stack, -4), stacktop(stack, -2));
        std::swap(stacktop(stack, -3), stacktop(stack, -1));
        return true;

    case OP_IFDUP: { // x -> x x when x is true
        if (!HasItems(stack, 1))
            return false;
        if (CastToBool(stacktop(stack, -1))) {
            valtype vch = stacktop(stack, -1);
            stack.push_back(std::move(vch));
        }
        return true;
    }

    case OP_DEPTH:
        stack.push_back(CBigNum(static_cast<unsigned long>(stack.size())).getvch());
        return true;

    case OP_DROP:
        if (!HasItems(stack, 1))
            return false;
        popstack(stack);
        return true;

    case OP_DUP: {
        if (!HasItems(stack, 1))
            return false;
        valtype vch = stacktop(stack, -1);
        stack.push_back(std::move(vch));
        return true;
    }

    case OP_NIP: // x1 x2 -> x2
        if (!HasItems(stack, 2))
            return false;
        stack.erase(stack.end() - 2);
        return true;

    case OP_OVER: { // x1 x2 -> x1 x2 x1
        if (!HasItems(stack, 2))
            return false;
        valtype vch = stacktop(stack, -2);
        stack.push_back(std::move(vch));
        return true;
    }

    case OP_PICK:
    case OP_ROLL: { // xn ... x0 n -> xn ... x0 xn (OP_ROLL: xn removed)
        if (!HasItems(stack, 2))
            return false;
        const int n = CastToBigNum(stacktop(stack, -1)).getint32();
        popstack(stack);
        if (n < 0 || static_cast<size_t>(n) >= stack.size())
            return false;
        valtype vch = stacktop(stack, -n - 1);
        if (opcode == OP_ROLL)
            stack.erase(stack.end() - n - 1);
        stack.push_back(std::move(vch));
        return true;
    }

    case OP_ROT: // x1 x2 x3 -> x2 x3 x1
        if (!HasItems(stack, 3))
            return false;
        std::swap(stacktop(stack, -3), stacktop(stack, -2));
        std::swap(stacktop(stack, -2), stacktop(stack, -1));
        return true;

    case OP_SWAP: // x1 x2 -> x2 x1
        if (!HasItems(stack, 2))
            return false;
        std::swap(stacktop(stack, -2), stacktop(stack, -1));
        return true;

    case OP_TUCK: { // x1 x2 -> x2 x1 x2
        if (!HasItems(stack, 2))
            return false;
        valtype vch = stacktop(stack, -1);
        stack.insert(stack.end() - 2, std::move(vch));
        return true;
    }

    case OP_SIZE: // x -> x size
        if (!HasItems(stack, 1))
            return false;
        stack.push_back(CBigNum(static_cast<unsigned long>(stacktop(stack, -1).size())).getvch());
        return true;

    case OP_EQUAL:
    case OP_EQUALVERIFY: { // x1 x2 -> bool
        if (!HasItems(stack, 2))
            return false;
        const bool fEqual = stacktop(stack, -2) == stacktop(stack, -1);
        popstack(stack);
        popstack(stack);
        stack.push_back(fEqual ? vchTrue : vchFalse);
        if (opcode == OP_EQUALVERIFY) {
            if (!fEqual)
                return false;
            popstack(stack);
        }
        return true;
    }

    default:
        return false;
    }
}

} // namespace interp
