// The script interpreter opcode by opcode: a table of scripts with their
// result and the stack they leave (bottom first, hex items, '' for empty).
// Hash digests are the published test vectors of each hash.
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script_asm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using scriptasm::Asm;
using scriptasm::StackText;

namespace {

// One row of the opcode tables. In the expected stack, "" means no items at all, '' means one
// empty item, and nullptr means the leftover is not compared.
struct ScriptCase {
    const char* script;
    // Only the return value of EvalScript, not the truth of the top item: the row "0" expects true
    // although it leaves a false value.
    bool fResult;
    const char* stack; // expected stack afterwards; nullptr: not checked
};

// Each row gets a fresh stack, so rows are independent and can be added or reordered freely. The
// EXPECT macros let the remaining rows run after a mismatch, and the script text in the message
// tells which row failed.
void RunTable(const std::vector<ScriptCase>& cases)
{
    // A default transaction is enough because no table row executes a signature opcode. Rows that
    // need a signature hash belong with tests that build a real transaction.
    const CTransaction tx;
    for (const ScriptCase& c : cases) {
        std::vector<valtype> stack;
        EXPECT_EQ(EvalScript(stack, Asm(c.script), tx, 0, 0), c.fResult) << c.script;
        // The stack is compared after failures too, which pins down how far an opcode got before
        // it gave up. The null test must stay, since a std::string cannot be compared with a null
        // pointer.
        if (c.stack != nullptr) {
            EXPECT_EQ(StackText(stack), c.stack) << c.script;
        }
    }
}

TEST(InterpreterTest, PushesAndConstants)
{
    // Bare numbers are pushed as script numbers, brackets hold the hex bytes of one pushed item,
    // and 0x gives raw script bytes. So 0x4c00 is a push opcode with a one-byte length of zero,
    // while 0x4d and 0x4e take two and four length bytes. 0x4c0201 announces two bytes but only
    // one follows.
    RunTable({
        {"", true, ""},
        {"0", true, "''"},
        {"-1 1 16", true, "81 01 10"},
        {"[0102] [00]", true, "0102 00"},
        {"0x4c00 0x4d0000 0x4e00000000", true, "'' '' ''"}, // empty pushes in every length form
        {"0x4c0201", false, nullptr},                         // data runs past the end
        {"0x4d01", false, nullptr},                           // length field runs past the end
        {"OP_NOP OP_NOP1 OP_NOP2 OP_NOP3 OP_NOP4 OP_NOP5 OP_NOP6 OP_NOP7 OP_NOP8 OP_NOP9 OP_NOP10", true, ""},
    });
}

TEST(InterpreterTest, Conditionals)
{
    // Every open OP_IF keeps its own condition, and code runs only while all of them are true. In
    // the nested row the inner OP_ELSE flips only the inner condition, so 3 is still skipped under
    // the false outer one; the outer OP_ELSE then lets 4 run. A skipped OP_IF still needs its own
    // OP_ENDIF. OP_VERIFY pops its item only on success, hence the '' left by "0 OP_VERIFY".
    RunTable({
        {"1 OP_IF 2 OP_ENDIF", true, "02"},
        {"0 OP_IF 2 OP_ENDIF", true, ""},
        {"[80] OP_IF 2 OP_ENDIF", true, ""}, // negative zero is false
        {"0 OP_NOTIF 2 OP_ENDIF", true, "02"},
        {"1 OP_NOTIF 2 OP_ENDIF", true, ""},
        {"1 OP_IF 2 OP_ELSE 3 OP_ENDIF", true, "02"},
        {"0 OP_IF 2 OP_ELSE 3 OP_ENDIF", true, "03"},
        // A second OP_ELSE flips again: first and third parts run.
        {"1 OP_IF 2 OP_ELSE 3 OP_ELSE 4 OP_ENDIF", true, "02 04"},
        {"0 OP_IF 2 OP_ELSE 3 OP_ELSE 4 OP_ENDIF", true, "03"},
        // An OP_ELSE inside an unexecuted branch does not start execution.
        {"0 OP_IF 0 OP_IF 2 OP_ELSE 3 OP_ENDIF OP_ELSE 4 OP_ENDIF", true, "04"},
        // An unexecuted OP_IF takes nothing from the stack.
        {"0 OP_IF OP_IF OP_ENDIF OP_ENDIF", true, ""},
        {"1 OP_IF", false, nullptr}, // never closed, although the top is true
        {"1 1 OP_IF", false, nullptr},
        {"OP_ELSE", false, nullptr},
        {"OP_ENDIF", false, nullptr},
        {"1 OP_IF OP_ENDIF OP_ENDIF", false, nullptr},
        {"OP_IF 1 OP_ENDIF", false, nullptr}, // needs a condition
        {"OP_NOTIF 1 OP_ENDIF", false, nullptr},
        {"1 OP_VERIFY", true, ""},
        {"2 1 OP_VERIFY", true, "02"},
        {"0 OP_VERIFY", false, "''"},
        {"OP_VERIFY", false, ""},
        {"OP_RETURN", false, nullptr},
        {"0 OP_IF OP_RETURN OP_ENDIF", true, ""},
        {"1 OP_IF OP_RETURN OP_ENDIF", false, nullptr},
        // OP_VERIF and OP_VERNOTIF fail even where nothing runs.
        {"OP_VERIF", false, nullptr},
        {"0 OP_IF OP_VERIF OP_ENDIF", false, nullptr},
        {"0 OP_IF OP_VERNOTIF OP_ENDIF", false, nullptr},
    });
}

TEST(InterpreterTest, StackOperations)
{
    // OP_PICK and OP_ROLL pop their index first and then count from the top, starting at 0. With 1
    // 2 3 and index 2 they reach the 1: OP_PICK copies it, OP_ROLL moves it. The index must be
    // below the number of items left, so "1 2 2 OP_PICK" fails with the index already gone,
    // whereas an index that cannot be read as a number fails before the pop.
    RunTable({
        {"1 OP_TOALTSTACK 2 OP_FROMALTSTACK", true, "02 01"},
        {"OP_TOALTSTACK", false, nullptr},
        {"1 OP_FROMALTSTACK", false, "01"},
        {"1 2 3 OP_2DROP", true, "01"},
        {"1 OP_2DROP", false, "01"},
        {"1 2 OP_2DUP", true, "01 02 01 02"},
        {"1 OP_2DUP", false, nullptr},
        {"1 2 3 OP_3DUP", true, "01 02 03 01 02 03"},
        {"1 2 OP_3DUP", false, nullptr},
        {"1 2 3 4 OP_2OVER", true, "01 02 03 04 01 02"},
        {"1 2 3 OP_2OVER", false, nullptr},
        {"1 2 3 4 5 6 OP_2ROT", true, "03 04 05 06 01 02"},
        {"1 2 3 4 5 OP_2ROT", false, nullptr},
        {"1 2 3 4 OP_2SWAP", true, "03 04 01 02"},
        {"1 2 3 OP_2SWAP", false, nullptr},
        {"0 OP_IFDUP", true, "''"},
        {"[0080] OP_IFDUP", true, "0080"},
        {"1 OP_IFDUP", true, "01 01"},
        {"OP_IFDUP", false, nullptr},
        {"OP_DEPTH", true, "''"},
        {"1 1 OP_DEPTH", true, "01 01 02"},
        {"1 OP_DROP", true, ""},
        {"OP_DROP", false, nullptr},
        {"1 OP_DUP", true, "01 01"},
        {"OP_DUP", false, nullptr},
        {"1 2 OP_NIP", true, "02"},
        {"1 OP_NIP", false, nullptr},
        {"1 2 OP_OVER", true, "01 02 01"},
        {"1 OP_OVER", false, nullptr},
        {"1 2 3 2 OP_PICK", true, "01 02 03 01"},
        {"1 2 0 OP_PICK", true, "01 02 02"},
        {"1 2 2 OP_PICK", false, "01 02"}, // n equal to the items left
        {"1 2 -1 OP_PICK", false, nullptr},
        {"1 OP_PICK", false, nullptr},
        {"1 [0000000000] OP_PICK", false, "01 0000000000"}, // 5-byte index: nothing popped
        {"1 2 3 2 OP_ROLL", true, "02 03 01"},
        {"1 2 0 OP_ROLL", true, "01 02"},
        {"1 2 2 OP_ROLL", false, nullptr},
        {"1 2 3 OP_ROT", true, "02 03 01"},
        {"1 2 OP_ROT", false, nullptr},
        {"1 2 OP_SWAP", true, "02 01"},
        {"1 OP_SWAP", false, nullptr},
        {"1 2 OP_TUCK", true, "02 01 02"},
        {"1 OP_TUCK", false, nullptr},
        {"[010203] OP_SIZE", true, "010203 03"},
        {"0 OP_SIZE", true, "'' ''"},
        {"OP_SIZE", false, nullptr},
        {"[0102] [0102] OP_EQUAL", true, "01"},
        {"[01] [0100] OP_EQUAL", true, "''"}, // bytes, not values
        {"0 [] OP_EQUAL", true, "01"},
        {"1 OP_EQUAL", false, nullptr},
        {"1 1 OP_EQUALVERIFY", true, ""},
        {"1 2 OP_EQUALVERIFY", false, "''"},
    });
}

TEST(InterpreterTest, Arithmetic)
{
    // Numbers are little-endian with the sign in the top bit of the last byte, and zero is the
    // empty item. 128 therefore needs a second byte: 80 alone would be negative zero, so 127 + 1
    // gives 8000 and -127 - 1 gives 8080. The 4-byte limit binds operands, not results: 2147483647
    // + 1 is stored as five bytes, and only the next arithmetic opcode rejects it. All operands
    // are read before any is popped, so a bad one leaves the stack whole wherever it stands.
    RunTable({
        {"1 OP_1ADD", true, "02"},
        {"0 OP_1SUB", true, "81"},
        {"5 OP_NEGATE", true, "85"},
        {"0 OP_NEGATE", true, "''"},
        {"-1 OP_ABS", true, "01"},
        {"5 OP_ABS", true, "05"},
        {"0 OP_NOT", true, "01"},
        {"2 OP_NOT", true, "''"},
        {"0 OP_0NOTEQUAL", true, "''"},
        {"-5 OP_0NOTEQUAL", true, "01"},
        {"OP_1ADD", false, nullptr},
        // Non-minimal operands are read by value.
        {"[0100] OP_1ADD", true, "02"},
        {"[80] OP_NOT", true, "01"},
        {"[000080] OP_0NOTEQUAL", true, "''"},
        {"2 3 OP_ADD", true, "05"},
        {"127 1 OP_ADD", true, "8000"},
        {"-127 -1 OP_ADD", true, "8080"},
        {"5 3 OP_SUB", true, "02"},
        {"3 5 OP_SUB", true, "82"},
        {"1 OP_ADD", false, nullptr},
        {"1 0 OP_BOOLAND", true, "''"},
        {"1 -2 OP_BOOLAND", true, "01"},
        {"0 0 OP_BOOLOR", true, "''"},
        {"0 3 OP_BOOLOR", true, "01"},
        {"[0100] 1 OP_NUMEQUAL", true, "01"},
        {"1 2 OP_NUMEQUAL", true, "''"},
        {"2 2 OP_NUMEQUALVERIFY", true, ""},
        {"1 2 OP_NUMEQUALVERIFY", false, "''"},
        {"1 2 OP_NUMNOTEQUAL", true, "01"},
        {"3 5 OP_LESSTHAN", true, "01"},
        {"5 3 OP_LESSTHAN", true, "''"},
        {"5 3 OP_GREATERTHAN", true, "01"},
        {"3 3 OP_LESSTHANOREQUAL", true, "01"},
        {"2 3 OP_GREATERTHANOREQUAL", true, "''"},
        {"5 3 OP_MIN", true, "03"},
        {"-1 0 OP_MIN", true, "81"},
        {"5 3 OP_MAX", true, "05"},
        {"2 2 5 OP_WITHIN", true, "01"},
        {"5 2 5 OP_WITHIN", true, "''"}, // the upper bound is excluded
        {"1 2 5 OP_WITHIN", true, "''"},
        {"2 5 OP_WITHIN", false, nullptr},
        // The largest operand; its successor is five bytes long.
        {"[ffffff7f] OP_1ADD", true, "0000008000"},
        {"[ffffff7f] OP_1ADD OP_SIZE", true, "0000008000 05"},
        {"[ffffff7f] OP_1ADD OP_1ADD", false, "0000008000"},
        {"[ffffffff] OP_1SUB", true, "0000008080"},
        // A 5-byte operand fails before anything is popped.
        {"1 [0000000000] OP_ADD", false, "01 0000000000"},
        {"[0000000000] 1 OP_ADD", false, "0000000000 01"},
        {"[0000000000] 0 1 OP_WITHIN", false, "0000000000 '' 01"},
        // A 5-byte item may still be compared, hashed and tested.
        {"[0000000000] [0000000000] OP_EQUAL", true, "01"},
        {"[0000000001] OP_IF 1 OP_ENDIF", true, "01"},
    });
}

TEST(InterpreterTest, Hashes)
{
    // OP_HASH160 is RIPEMD-160 over SHA-256 and OP_HASH256 is SHA-256 applied twice; 616263 is
    // "abc". Hashing an empty item is valid, but hashing with no item on the stack fails, as the
    // last two rows show.
    RunTable({
        {"0 OP_RIPEMD160", true, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"0 OP_SHA1", true, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"0 OP_SHA256", true, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"0 OP_HASH160", true, "b472a266d0bd89c13706a4132ccfb16f7c3b9fcb"},
        {"0 OP_HASH256", true, "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456"},
        {"[616263] OP_RIPEMD160", true, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"[616263] OP_SHA1", true, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"[616263] OP_SHA256", true, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"[616263] OP_HASH160", true, "bb1be98c142444d7a56aa3981c3942a978e4dc33"},
        {"[616263] OP_HASH256", true, "4f8b42c22dd3729b519ba6f68d2da7cc5b2d606d05daed5ad5128cc03e6c6358"},
        {"OP_SHA256", false, nullptr},
        {"OP_HASH160", false, nullptr},
    });
}

// Opcodes without behaviour: disabled ones fail wherever they stand; the
// reserved and unknown ones fail only when executed.
TEST(InterpreterTest, DisabledReservedAndUnknownOpcodes)
{
    const CTransaction tx;
    const std::vector<int> vDisabled = {0x7e, 0x7f, 0x80, 0x81, 0x83, 0x84, 0x85, 0x86,
                                        0x8d, 0x8e, 0x95, 0x96, 0x97, 0x98, 0x99};
    std::vector<int> vReserved = {0x50, 0x62, 0x6a, 0x89, 0x8a};
    // The counter is an int so that the loop can pass 0xff and end; an unsigned char would wrap to
    // 0.
    for (int op = 0xba; op <= 0xff; op++)
        vReserved.push_back(op);

    // A new stack per call keeps items of one script from serving as operands of the next.
    auto run = [&](const CScript& script) {
        std::vector<valtype> stack;
        return EvalScript(stack, script, tx, 0, 0);
    };
    for (int op : vDisabled) {
        const opcodetype opcode = static_cast<opcodetype>(op);
        // Two operands are supplied so that a unary or binary operation would not fail merely for
        // lack of items.
        EXPECT_FALSE(run(CScript() << OP_2 << OP_2 << opcode)) << op;
        EXPECT_FALSE(run(CScript() << OP_0 << OP_IF << opcode << OP_ENDIF)) << op;
        // Here the opcode is skipped through OP_ELSE after a true condition, the other way for a
        // branch not to run.
        EXPECT_FALSE(run(CScript() << OP_1 << OP_IF << OP_ELSE << opcode << OP_ENDIF)) << op;
    }
    for (int op : vReserved) {
        // The cast makes the stream operator append the opcode byte itself instead of treating the
        // value as a number to push.
        const opcodetype opcode = static_cast<opcodetype>(op);
        EXPECT_FALSE(run(CScript() << OP_1 << opcode)) << op;
        // Success also shows that parsing continues right behind the opcode, since OP_ENDIF must
        // still be found to close the branch.
        EXPECT_TRUE(run(CScript() << OP_0 << OP_IF << opcode << OP_ENDIF)) << op;
    }
}

TEST(InterpreterTest, CastToBool)
{
    // An item is false when all its bytes are zero, except that the last may be 80. So 0080 is
    // false but 8000 is true, because there the 80 is not last. The 8-byte row shows that the
    // 4-byte limit of numbers does not apply.
    const struct {
        const char* hex;
        bool f;
    } cases[] = {
        {"", false},   {"00", false},   {"0000", false}, {"80", false},  {"0080", false},
        {"000080", false}, {"01", true}, {"8000", true},  {"0001", true}, {"81", true},
        {"ff", true},  {"0000000000000001", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CastToBool(ParseHex(c.hex)), c.f) << c.hex;
}

// Script numbers: operands of at most 4 bytes, read by value whatever their
// form; five bytes throw the overflow exception.
TEST(InterpreterTest, CastToBigNum)
{
    // In ff the top bit is the sign and 7f the magnitude, giving -127; ff00 moves the sign to a
    // second byte and gives 255. Four bytes span -2147483647 to 2147483647, so each expected value
    // fits an int.
    const struct {
        const char* hex;
        int n;
    } cases[] = {
        {"", 0},           {"00", 0},        {"80", 0},          {"0000", 0},       {"01", 1},
        {"0100", 1},       {"81", -1},       {"0180", -1},       {"7f", 127},       {"ff", -127},
        {"8000", 128},     {"8080", -128},   {"ff00", 255},      {"0001", 256},     {"ffff", -32767},
        {"ffff7f", 8388607}, {"ffffff7f", 2147483647}, {"ffffffff", -2147483647},
        {"00000080", 0},   {"01000000", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CastToBigNum(ParseHex(c.hex)).getint32(), c.n) << c.hex;

    // The exception is caught by hand because its text is checked as well as its type. The input
    // has the value zero, so the length alone must trigger it.
    try {
        CastToBigNum(ParseHex("0000000000"));
        ADD_FAILURE() << "no exception for a 5-byte number";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CastToBigNum() : overflow");
    }
}

} // namespace
