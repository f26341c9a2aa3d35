// The interpreter's limits, each on both sides of its bound: script size,
// push size (also where nothing runs), counted opcodes (also where nothing
// runs, and the keys of OP_CHECKMULTISIG), and the combined stack size.
#include "primitives/transaction.h"
#include "script/interpreter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

bool RunScript(const CScript& script, std::vector<valtype> stack = {})
{
    const CTransaction tx;
    return EvalScript(stack, script, tx, 0, 0);
}

CScript Repeat(const CScript& part, int n)
{
    CScript script;
    for (int i = 0; i < n; i++)
        script.insert(script.end(), part.begin(), part.end());
    return script;
}

CScript operator+(CScript a, const CScript& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(InterpreterLimitsTest, ScriptSize)
{
    // 19 pushes of 520 bytes (523 bytes each) and one push to fill up.
    const CScript big = Repeat(CScript() << valtype(520, 0x11), 19);
    ASSERT_EQ(big.size(), 9937u);
    const CScript exact = big + (CScript() << valtype(62, 0x22));
    const CScript over = big + (CScript() << valtype(63, 0x22));
    ASSERT_EQ(exact.size(), 10000u);
    ASSERT_EQ(over.size(), 10001u);
    EXPECT_TRUE(RunScript(exact));
    EXPECT_FALSE(RunScript(over));
}

TEST(InterpreterLimitsTest, PushSize)
{
    const CScript push520 = CScript() << valtype(520, 0x01);
    const CScript push521 = CScript() << valtype(521, 0x01);
    EXPECT_TRUE(RunScript(push520));
    EXPECT_FALSE(RunScript(push521));
    EXPECT_TRUE(RunScript((CScript() << OP_0 << OP_IF) + push520 + (CScript() << OP_ENDIF)));
    EXPECT_FALSE(RunScript((CScript() << OP_0 << OP_IF) + push521 + (CScript() << OP_ENDIF)));
    // Results of operations are not pushes: a 520-byte item may be duplicated.
    EXPECT_TRUE(RunScript(push520 + (CScript() << OP_DUP << OP_EQUAL)));
}

TEST(InterpreterLimitsTest, CountedOpcodes)
{
    const CScript nop = CScript() << OP_NOP;
    EXPECT_TRUE(RunScript(Repeat(nop, 201)));
    EXPECT_FALSE(RunScript(Repeat(nop, 202)));

    // Pushes, OP_1NEGATE, OP_RESERVED and OP_1..OP_16 do not count.
    const CScript uncounted = CScript() << OP_0 << valtype(3, 1) << OP_1NEGATE << OP_1 << OP_16
                                        << OP_0 << OP_IF << OP_RESERVED << OP_ENDIF; // IF, ENDIF count
    EXPECT_TRUE(RunScript(Repeat(uncounted, 20) + Repeat(nop, 161)));
    EXPECT_FALSE(RunScript(Repeat(uncounted, 20) + Repeat(nop, 162)));

    // Opcodes in an unexecuted branch count.
    EXPECT_TRUE(RunScript((CScript() << OP_0 << OP_IF) + Repeat(nop, 199) + (CScript() << OP_ENDIF)));
    EXPECT_FALSE(RunScript((CScript() << OP_0 << OP_IF) + Repeat(nop, 200) + (CScript() << OP_ENDIF)));

    // OP_CHECKMULTISIG with k keys counts 1 + k (0 of 20: no signature checked).
    CScript multisig = CScript() << OP_0 << OP_0;
    for (int i = 0; i < 20; i++)
        multisig << valtype(33, 2);
    multisig << CBigNum(20) << OP_CHECKMULTISIG;
    EXPECT_TRUE(RunScript(Repeat(nop, 180) + multisig));
    EXPECT_FALSE(RunScript(Repeat(nop, 181) + multisig));
}

TEST(InterpreterLimitsTest, MultisigKeyCount)
{
    CScript script = CScript() << OP_0 << OP_0;
    for (int i = 0; i < 21; i++)
        script << valtype(33, 2);
    EXPECT_FALSE(RunScript(script + (CScript() << CBigNum(21) << OP_CHECKMULTISIG)));
    EXPECT_FALSE(RunScript(CScript() << OP_0 << OP_0 << OP_1NEGATE << OP_CHECKMULTISIG));
}

TEST(InterpreterLimitsTest, StackSize)
{
    const CScript one = CScript() << OP_1;
    EXPECT_TRUE(RunScript(Repeat(one, 1000)));
    EXPECT_FALSE(RunScript(Repeat(one, 1001)));
    // The alternate stack counts with the main one.
    EXPECT_TRUE(RunScript(Repeat(one, 1000) + (CScript() << OP_TOALTSTACK)));
    EXPECT_FALSE(RunScript(Repeat(one, 1000) + (CScript() << OP_TOALTSTACK << OP_1)));
    // So do the items the caller passed in.
    const std::vector<valtype> full(1000, valtype(1, 1));
    EXPECT_TRUE(RunScript(CScript() << OP_NOP, full));
    EXPECT_FALSE(RunScript(CScript() << OP_1, full));
    // An empty script leaves even an over-full stack alone.
    EXPECT_TRUE(RunScript(CScript(), std::vector<valtype>(1001)));
}

} // namespace
