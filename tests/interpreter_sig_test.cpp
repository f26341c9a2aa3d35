// OP_CHECKSIG and OP_CHECKMULTISIG with real keys over real signature
// hashes: the pay-to-key-hash and pay-to-key shapes, hash types, code
// separators, the removal of the signature from the signed code, key order
// in multisignatures and the unchecked extra item.
#include "crypto/key.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "script_asm.h"

#include <gtest/gtest.h>

#include <vector>

using scriptasm::StackText;

namespace {

class InterpreterSigTest : public ::testing::Test
{
protected:
    static CKey NewKey(bool fCompressed)
    {
        CKey key;
        key.MakeNewKey(fCompressed);
        return key;
    }

    // One input spending output 0 of a made-up transaction, one output.
    static CTransaction MakeSpend()
    {
        CTransaction tx;
        tx.vin.push_back(CTxIn(uint256(0x1234), 0));
        tx.vout.push_back(CTxOut(5000, CScript() << OP_DUP << OP_HASH160 << valtype(20, 0x33)
                                                 << OP_EQUALVERIFY << OP_CHECKSIG));
        return tx;
    }

    // DER signature by key over the signature hash, followed by the type byte.
    static valtype Sign(const CKey& key, const CScript& scriptCode, const CTransaction& tx,
                        int nHashType = HASHTYPE_ALL, unsigned int nIn = 0)
    {
        valtype vchSig;
        EXPECT_TRUE(key.Sign(SignatureHash(scriptCode, tx, nIn, nHashType), vchSig));
        vchSig.push_back(static_cast<unsigned char>(nHashType));
        return vchSig;
    }

    static CScript PayToKeyHash(const CKey& key)
    {
        const CKeyID id = key.GetPubKey().GetKeyID();
        return CScript() << OP_DUP << OP_HASH160 << valtype(id.begin(), id.end()) << OP_EQUALVERIFY
                         << OP_CHECKSIG;
    }

    // Runs the input's script, then the output's on the resulting stack;
    // true when both succeed and the top is true.
    static bool Verify(const CScript& scriptSig, const CScript& scriptPubKey, const CTransaction& tx,
                       int nHashType = 0)
    {
        std::vector<valtype> stack;
        if (!EvalScript(stack, scriptSig, tx, 0, nHashType))
            return false;
        if (!EvalScript(stack, scriptPubKey, tx, 0, nHashType))
            return false;
        return !stack.empty() && CastToBool(stack.back());
    }
};

TEST_F(InterpreterSigTest, PayToKeyHash)
{
    const CKey key = NewKey(true);
    const CKey other = NewKey(true);
    const CScript scriptPubKey = PayToKeyHash(key);
    CTransaction tx = MakeSpend();

    const valtype vchSig = Sign(key, scriptPubKey, tx);
    const valtype vchPub = key.GetPubKey().Raw();
    EXPECT_TRUE(Verify(CScript() << vchSig << vchPub, scriptPubKey, tx));
    EXPECT_TRUE(Verify(CScript() << vchSig << vchPub, scriptPubKey, tx, HASHTYPE_ALL));

    // Another key's signature, or another key altogether.
    EXPECT_FALSE(Verify(CScript() << Sign(other, scriptPubKey, tx) << vchPub, scriptPubKey, tx));
    EXPECT_FALSE(Verify(CScript() << Sign(other, scriptPubKey, tx) << other.GetPubKey().Raw(), scriptPubKey, tx));
    // The type byte selects the digest: relabelled as NONE it no longer verifies.
    valtype vchRelabelled = vchSig;
    vchRelabelled.back() = HASHTYPE_NONE;
    EXPECT_FALSE(Verify(CScript() << vchRelabelled << vchPub, scriptPubKey, tx));
    // A signature over another script code.
    EXPECT_FALSE(Verify(CScript() << Sign(key, CScript() << OP_NOP, tx) << vchPub, scriptPubKey, tx));

    // Changing the transaction after signing: OP_CHECKSIG pushes false.
    tx.vout[0].nValue += 1;
    std::vector<valtype> stack;
    ASSERT_TRUE(EvalScript(stack, CScript() << vchSig << vchPub, tx, 0, 0));
    EXPECT_TRUE(EvalScript(stack, scriptPubKey, tx, 0, 0));
    EXPECT_EQ(StackText(stack), "''");
}

TEST_F(InterpreterSigTest, PayToKeyUncompressedAndVerifyForm)
{
    const CKey key = NewKey(false);
    ASSERT_EQ(key.GetPubKey().Raw().size(), 65u);
    const CTransaction tx = MakeSpend();

    const CScript scriptPubKey = CScript() << key.GetPubKey() << OP_CHECKSIG;
    EXPECT_TRUE(Verify(CScript() << Sign(key, scriptPubKey, tx), scriptPubKey, tx));

    const CScript scriptVerify = CScript() << key.GetPubKey() << OP_CHECKSIGVERIFY << OP_1;
    EXPECT_TRUE(Verify(CScript() << Sign(key, scriptVerify, tx), scriptVerify, tx));
    std::vector<valtype> stack{valtype(71, 0x30)};
    EXPECT_FALSE(EvalScript(stack, scriptVerify, tx, 0, 0));

    // Malformed public keys and empty signatures are false, not errors.
    const CScript scriptBadKey = CScript() << valtype(33, 0x07) << OP_CHECKSIG;
    EXPECT_FALSE(Verify(CScript() << Sign(key, scriptBadKey, tx), scriptBadKey, tx));
    EXPECT_FALSE(Verify(CScript() << OP_0, scriptPubKey, tx));
    stack.clear();
    EXPECT_FALSE(EvalScript(stack, CScript() << OP_1 << OP_CHECKSIG, tx, 0, 0)); // needs 2
}

TEST_F(InterpreterSigTest, HashTypeArgument)
{
    const CKey key = NewKey(true);
    const CTransaction tx = MakeSpend();
    const CScript scriptCode = PayToKeyHash(key);
    const valtype vchPub = key.GetPubKey().Raw();
    const valtype vchNone = Sign(key, scriptCode, tx, HASHTYPE_NONE);

    EXPECT_FALSE(CheckSig(vchNone, vchPub, scriptCode, tx, 0, HASHTYPE_ALL)); // 0x02 is not 1
    EXPECT_TRUE(CheckSig(vchNone, vchPub, scriptCode, tx, 0, 0));            // its own byte
    EXPECT_TRUE(CheckSig(vchNone, vchPub, scriptCode, tx, 0, HASHTYPE_NONE));
    EXPECT_FALSE(CheckSig(valtype(), vchPub, scriptCode, tx, 0, 0));
    EXPECT_FALSE(CheckSig(valtype(1, HASHTYPE_ALL), vchPub, scriptCode, tx, 0, 0));
}

// The signed code starts after the last executed OP_CODESEPARATOR.
TEST_F(InterpreterSigTest, CodeSeparator)
{
    const CKey key = NewKey(true);
    const CTransaction tx = MakeSpend();
    const CScript tail = CScript() << key.GetPubKey() << OP_CHECKSIG;
    CScript scriptPubKey = CScript() << valtype(4, 0x99) << OP_DROP << OP_CODESEPARATOR;
    scriptPubKey.insert(scriptPubKey.end(), tail.begin(), tail.end());

    EXPECT_TRUE(Verify(CScript() << Sign(key, tail, tx), scriptPubKey, tx));
    // Separators are not part of the digest, but the code before one is.
    EXPECT_FALSE(Verify(CScript() << Sign(key, scriptPubKey, tx), scriptPubKey, tx));

    // A separator in an unexecuted branch moves nothing.
    CScript scriptSkip = CScript() << OP_0 << OP_IF << OP_CODESEPARATOR << OP_ENDIF;
    scriptSkip.insert(scriptSkip.end(), tail.begin(), tail.end());
    EXPECT_TRUE(Verify(CScript() << Sign(key, scriptSkip, tx), scriptSkip, tx));
}

// The signature is removed from the signed code only in its shortest push
// form: a script that carries its own signature verifies only then.
TEST_F(InterpreterSigTest, SignatureRemovedFromSignedCodeInShortestFormOnly)
{
    const CKey key = NewKey(true);
    const CTransaction tx = MakeSpend();
    const CScript tail = CScript() << key.GetPubKey() << OP_CHECKSIG;
    const valtype vchSig = Sign(key, tail, tx);
    ASSERT_LT(vchSig.size(), 76u);

    CScript scriptMinimal = CScript() << vchSig;
    scriptMinimal.insert(scriptMinimal.end(), tail.begin(), tail.end());
    std::vector<valtype> stack;
    EXPECT_TRUE(EvalScript(stack, scriptMinimal, tx, 0, 0));
    EXPECT_EQ(StackText(stack), "01");

    CScript scriptLong = CScript() << OP_PUSHDATA1;
    scriptLong.push_back(static_cast<unsigned char>(vchSig.size()));
    scriptLong.insert(scriptLong.end(), vchSig.begin(), vchSig.end());
    scriptLong.insert(scriptLong.end(), tail.begin(), tail.end());
    stack.clear();
    EXPECT_TRUE(EvalScript(stack, scriptLong, tx, 0, 0));
    EXPECT_EQ(StackText(stack), "''");
}

TEST_F(InterpreterSigTest, MultiSig)
{
    const CKey k1 = NewKey(true), k2 = NewKey(false), k3 = NewKey(true);
    const CTransaction tx = MakeSpend();
    const CScript scriptPubKey = CScript() << OP_2 << k1.GetPubKey() << k2.GetPubKey() << k3.GetPubKey() << OP_3
                                           << OP_CHECKMULTISIG;
    const valtype s1 = Sign(k1, scriptPubKey, tx), s2 = Sign(k2, scriptPubKey, tx), s3 = Sign(k3, scriptPubKey, tx);

    const struct {
        CScript scriptSig;
        bool fValid;
        const char* why;
    } cases[] = {
        {CScript() << OP_0 << s1 << s2, true, "1 and 2"},
        {CScript() << OP_0 << s1 << s3, true, "1 and 3"},
        {CScript() << OP_0 << s2 << s3, true, "2 and 3"},
        {CScript() << valtype(3, 0xee) << s1 << s2, true, "the extra item is not inspected"},
        {CScript() << OP_0 << s2 << s1, false, "out of key order"},
        {CScript() << OP_0 << s1 << s1, false, "one key used twice"},
        {CScript() << OP_0 << s1 << OP_0, false, "empty second signature"},
        {CScript() << s1 << s2, false, "no extra item"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Verify(c.scriptSig, scriptPubKey, tx), c.fValid) << c.why;

    // The VERIFY form: pops on success, fails otherwise.
    const CScript scriptVerify = CScript() << OP_1 << k1.GetPubKey() << OP_1 << OP_CHECKMULTISIGVERIFY;
    std::vector<valtype> stack;
    ASSERT_TRUE(EvalScript(stack, CScript() << OP_0 << Sign(k1, scriptVerify, tx), tx, 0, 0));
    EXPECT_TRUE(EvalScript(stack, scriptVerify, tx, 0, 0));
    EXPECT_TRUE(stack.empty());
    stack = {valtype(), s1};
    EXPECT_FALSE(EvalScript(stack, scriptVerify, tx, 0, 0));
}

TEST_F(InterpreterSigTest, MultiSigCounts)
{
    const CTransaction tx;
    const struct {
        const char* script;
        bool fResult;
        const char* stack;
    } cases[] = {
        {"7 0 0 OP_CHECKMULTISIG", true, "01"}, // 0 of 0: all three items popped
        {"0 0 OP_CHECKMULTISIG", false, nullptr},
        {"OP_CHECKMULTISIG", false, nullptr},
        {"0 1 [02] 1 OP_CHECKMULTISIG", false, nullptr},       // m = 1 needs a signature and the extra
        {"0 0 [02] 1 OP_CHECKMULTISIG", true, "01"},           // 0 of 1: no check
        {"0 2 [02] 1 OP_CHECKMULTISIG", false, nullptr},       // m > k
        {"0 -1 [02] 1 OP_CHECKMULTISIG", false, nullptr},      // m < 0
        {"0 [30] 1 [02] 1 OP_CHECKMULTISIG", true, "''"},      // a bad signature is false
        {"0 [30] 1 [02] 1 OP_CHECKMULTISIGVERIFY", false, nullptr},
        {"0 0 [0000000000] OP_CHECKMULTISIG", false, nullptr}, // 5-byte key count
    };
    for (const auto& c : cases) {
        std::vector<valtype> stack;
        EXPECT_EQ(EvalScript(stack, scriptasm::Asm(c.script), tx, 0, 0), c.fResult) << c.script;
        if (c.stack != nullptr) {
            EXPECT_EQ(StackText(stack), c.stack) << c.script;
        }
    }
}

} // namespace
