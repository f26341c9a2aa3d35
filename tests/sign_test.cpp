// Signing real transactions for every standard shape, verification with and
// without the script-hash rules, and combining partial signatures.
#include "script/sign.h"

#include "crypto/key.h"
#include "primitives/transaction.h"
#include "script/interpreter.h"
#include "script/keystore.h"
#include "script/standard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using valtype = std::vector<unsigned char>;

// The data of each operation (empty for OP_0 and non-push opcodes); the
// script must parse.
std::vector<valtype> Pushes(const CScript& script)
{
    std::vector<valtype> result;
    CScript::const_iterator pc = script.begin();
    opcodetype opcode;
    valtype vch;
    // GetOp moves pc past one operation at a time, so the result has one entry per operation: OP_0
    // followed by a signature gives two entries, the first one empty.
    while (pc < script.end()) {
        EXPECT_TRUE(script.GetOp(pc, opcode, vch));
        result.push_back(vch);
    }
    return result;
}

// The output holds only the key's ID, so a spender has to push the public key as well as the
// signature.
CScript P2PKH(const CKey& key)
{
    CScript s;
    SetDestination(s, key.GetPubKey().GetKeyID());
    return s;
}

// The output holds only the hash of the redeem script. A signer must therefore find the script
// itself in its key store, and the spender must push it last.
CScript P2SH(const CScript& redeem)
{
    CScript s;
    SetDestination(s, GetScriptID(redeem));
    return s;
}

CScript Multi(int nRequired, const std::vector<CKey>& keys)
{
    CScript s;
    // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(SetMultisig(s, nRequired, keys));
    return s;
}

// Converting to valtype makes the whole script a single data push, the form in which a redeem
// script travels in a signature script, instead of a run of operations.
CScript PushOf(const CScript& script) { return CScript() << valtype(script.begin(), script.end()); }

// Signs with storeAll where signing should succeed and with the one-key stores where it should
// stay partial. gtest builds a new fixture for each test, so redeem scripts added to a store in
// one test are not seen by the next.
class SignTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 3; i++) {
            key[i].MakeNewKey(i != 1);  // key 1 uncompressed
            ASSERT_TRUE(storeAll.AddKey(key[i]));
            ASSERT_TRUE(store[i].AddKey(key[i]));
        }
    }

    // A transaction paying one coin to each script.
    static CTransaction Funding(const std::vector<CScript>& scripts)
    {
        // The single input is filler that no test verifies. What counts is that output i pays
        // scripts[i], since Spending refers to outputs by position.
        CTransaction tx;
        tx.vin.resize(1);
        tx.vin[0].scriptSig = CScript() << OP_1 << OP_2;
        for (const CScript& script : scripts)
            tx.vout.push_back(CTxOut(100000000, script));
        return tx;
    }

    // A transaction spending the first nInputs outputs of txFrom.
    CTransaction Spending(const CTransaction& txFrom, unsigned int nInputs) const
    {
        CTransaction tx;
        // The input records the hash of txFrom as it is now. Changing txFrom afterwards would
        // break the link that SignSignature and VerifySignature check.
        for (unsigned int i = 0; i < nInputs; i++)
            tx.vin.push_back(CTxIn(txFrom.GetHash(), i));
        // There is one output however many inputs there are, so HASHTYPE_SINGLE has a matching
        // output only for input 0.
        tx.vout.push_back(CTxOut(90000000, P2PKH(key[0])));
        return tx;
    }

    // With key 1 uncompressed and the others compressed, the tests cover both public key
    // encodings, also mixed within one multisig script.
    CKey key[3];
    CBasicKeyStore storeAll;
    CBasicKeyStore store[3];  // store[i] holds key[i] only
};

} // namespace

TEST_F(SignTest, SignAndVerifyEveryShape)
{
    struct Case {
        const char* name;
        CScript scriptPubKey;
        CScript redeem;  // added to the store when not empty
    };
    const Case cases[] = {
        {"pubkey compressed", CScript() << key[0].GetPubKey() << OP_CHECKSIG, {}},
        {"pubkey uncompressed", CScript() << key[1].GetPubKey() << OP_CHECKSIG, {}},
        {"pubkeyhash compressed", P2PKH(key[0]), {}},
        {"pubkeyhash uncompressed", P2PKH(key[1]), {}},
        {"1-of-1", Multi(1, {key[2]}), {}},
        {"1-of-2", Multi(1, {key[1], key[2]}), {}},
        {"2-of-2", Multi(2, {key[0], key[1]}), {}},
        {"2-of-3", Multi(2, {key[0], key[1], key[2]}), {}},
        {"3-of-3", Multi(3, {key[2], key[1], key[0]}), {}},
        {"scripthash of pubkeyhash", P2SH(P2PKH(key[1])), P2PKH(key[1])},
        {"scripthash of pubkey", P2SH(CScript() << key[2].GetPubKey() << OP_CHECKSIG),
         CScript() << key[2].GetPubKey() << OP_CHECKSIG},
        {"scripthash of 2-of-3", P2SH(Multi(2, {key[0], key[1], key[2]})), Multi(2, {key[0], key[1], key[2]})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(IsStandard(c.scriptPubKey));
        // The script has to be in the store before signing, because the output alone gives only
        // its hash. Scripts from earlier rows stay in storeAll, which is harmless as they are
        // looked up by hash.
        if (!c.redeem.empty()) {
            ASSERT_TRUE(storeAll.AddCScript(c.redeem));
        }
        EXPECT_TRUE(IsMine(storeAll, c.scriptPubKey));

        const CTransaction txFrom = Funding({c.scriptPubKey});
        CTransaction txTo = Spending(txFrom, 1);
        ASSERT_TRUE(SignSignature(storeAll, txFrom, txTo, 0));
        EXPECT_FALSE(txTo.vin[0].scriptSig.empty());
        EXPECT_TRUE(IsPushOnly(txTo.vin[0].scriptSig));
        // The fourth argument turns the script-hash rules on, and the last one names a required
        // hash type, where 0 accepts whichever type the signature carries.
        EXPECT_TRUE(VerifySignature(txFrom, txTo, 0, true, 0));
        // Without the script-hash rules a script-hash output only compares the hash of the pushed
        // redeem script, so those rows must pass here too.
        EXPECT_TRUE(VerifySignature(txFrom, txTo, 0, false, 0));

        // The signatures cover the outputs.
        CTransaction txChanged = txTo;
        // The signature script was copied along with the transaction, but the amount goes from
        // 90000000 to 90000001 and the digest it signed no longer matches.
        txChanged.vout[0].nValue += 1;
        EXPECT_FALSE(VerifySignature(txFrom, txChanged, 0, true, 0));
    }
}

TEST_F(SignTest, InputsAreSignedIndependently)
{
    // A multisig input sits between two single-key inputs, so the signature scripts at 0 and 2
    // have the same shape but belong to different keys.
    const CTransaction txFrom = Funding({P2PKH(key[0]), Multi(2, {key[1], key[2]}), P2PKH(key[2])});
    CTransaction txTo = Spending(txFrom, 3);
    for (unsigned int i = 0; i < 3; i++)
        ASSERT_TRUE(SignSignature(storeAll, txFrom, txTo, i)) << i;
    // Signing later inputs did not disturb earlier ones.
    for (unsigned int i = 0; i < 3; i++)
        EXPECT_TRUE(VerifySignature(txFrom, txTo, i, true, 0)) << i;
    // A signature script does not verify for another input.
    CTransaction txSwapped = txTo;
    // Both scripts remain well formed, a signature and a public key, but each now offers a key
    // whose ID is not the one its output names.
    std::swap(txSwapped.vin[0].scriptSig, txSwapped.vin[2].scriptSig);
    EXPECT_FALSE(VerifySignature(txFrom, txSwapped, 0, true, 0));
    EXPECT_FALSE(VerifySignature(txFrom, txSwapped, 2, true, 0));
}

TEST_F(SignTest, HashTypesAreCarriedInTheSignature)
{
    const CTransaction txFrom = Funding({P2PKH(key[0])});
    const int types[] = {HASHTYPE_ALL,
                         HASHTYPE_NONE,
                         HASHTYPE_SINGLE,
                         HASHTYPE_ALL | HASHTYPE_ANYONECANPAY,
                         HASHTYPE_NONE | HASHTYPE_ANYONECANPAY,
                         HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY};
    for (int nHashType : types) {
        SCOPED_TRACE(nHashType);
        CTransaction txTo = Spending(txFrom, 1);
        ASSERT_TRUE(SignSignature(storeAll, txFrom, txTo, 0, nHashType));
        const std::vector<valtype> pushes = Pushes(txTo.vin[0].scriptSig);
        ASSERT_EQ(pushes.size(), 2u);
        // The type is the last byte of the signature push. The bytes are unsigned, so a type with
        // the high bit set still compares equal to the int.
        EXPECT_EQ(pushes[0].back(), nHashType);
        EXPECT_TRUE(pushes[1] == key[0].GetPubKey().Raw());
        EXPECT_TRUE(VerifySignature(txFrom, txTo, 0, true, 0));
        EXPECT_TRUE(VerifySignature(txFrom, txTo, 0, true, nHashType));
        // Bit 0x40 is set in none of the six types, so flipping it always asks for a type the
        // signature does not have: 0x01 becomes 0x41.
        EXPECT_FALSE(VerifySignature(txFrom, txTo, 0, true, nHashType ^ 0x40));
    }

    // HASHTYPE_NONE leaves the outputs open to change.
    CTransaction txTo = Spending(txFrom, 1);
    ASSERT_TRUE(SignSignature(storeAll, txFrom, txTo, 0, HASHTYPE_NONE));
    // Changed after signing, from 90000000 to 1. The digest for this type leaves the outputs out,
    // so the signature still holds.
    txTo.vout[0].nValue = 1;
    EXPECT_TRUE(VerifySignature(txFrom, txTo, 0, true, 0));
}

TEST_F(SignTest, MissingKeysFailTheSigning)
{
    CBasicKeyStore empty;
    // The first two scripts fail for want of the key. The third, OP_1 OP_EQUAL, names no key at
    // all and has no standard shape to sign for.
    const CScript scripts[] = {CScript() << key[0].GetPubKey() << OP_CHECKSIG, P2PKH(key[0]),
                               CScript() << OP_1 << OP_EQUAL};
    for (const CScript& script : scripts) {
        SCOPED_TRACE(script.ToString());
        const CTransaction txFrom = Funding({script});
        CTransaction txTo = Spending(txFrom, 1);
        EXPECT_FALSE(SignSignature(empty, txFrom, txTo, 0));
        EXPECT_TRUE(txTo.vin[0].scriptSig.empty());
    }

    // A held redeem script that cannot be signed: false, its push is left at
    // the end of the signature script.
    const CScript redeem = P2PKH(key[2]);
    // store[0] now knows the redeem script but holds only key 0, while the script needs key 2.
    ASSERT_TRUE(store[0].AddCScript(redeem));
    const CTransaction txFrom = Funding({P2SH(redeem)});
    CTransaction txTo = Spending(txFrom, 1);
    EXPECT_FALSE(SignSignature(store[0], txFrom, txTo, 0));
    // A failed signing can therefore leave a signature script that is not empty, so callers must
    // go by the return value and not by whether something was written.
    EXPECT_EQ(txTo.vin[0].scriptSig, PushOf(redeem));
    // An unknown redeem script: nothing.
    txTo = Spending(txFrom, 1);
    // store[1] was never given the redeem script, so the signer cannot get past the hash. txTo was
    // rebuilt first because the previous attempt had left its push there.
    EXPECT_FALSE(SignSignature(store[1], txFrom, txTo, 0));
    EXPECT_TRUE(txTo.vin[0].scriptSig.empty());
}

// The previous-transaction form must be given the transaction the input
// spends: a look-alike with the same output script used to be signed and
// reported as success although the network would reject the spend.
TEST_F(SignTest, PreviousTransactionMustBeTheSpentOne)
{
    const CTransaction txFrom = Funding({P2PKH(key[0])});
    CTransaction txLookAlike = txFrom;
    // The lock time is part of the transaction hash, so the copy gets a different hash while its
    // output script stays identical.
    txLookAlike.nLockTime = 1;
    ASSERT_NE(txLookAlike.GetHash(), txFrom.GetHash());

    CTransaction txTo = Spending(txFrom, 1);
    EXPECT_FALSE(SignSignature(storeAll, txLookAlike, txTo, 0));
    EXPECT_TRUE(txTo.vin[0].scriptSig.empty());

    // Output index or input index out of range: false, nothing written.
    CTransaction txBadOut = txTo;
    // The hash still names txFrom, which has only output 0, so this case reaches the output index
    // check by itself.
    txBadOut.vin[0].prevout.n = 1;
    EXPECT_FALSE(SignSignature(storeAll, txFrom, txBadOut, 0));
    EXPECT_TRUE(txBadOut.vin[0].scriptSig.empty());
    EXPECT_FALSE(SignSignature(storeAll, txFrom, txTo, 1));
    // This form takes the output script instead of the previous transaction. It has no link to
    // compare, but still refuses input 1 of a transaction with one input.
    EXPECT_FALSE(SignSignature(storeAll, txFrom.vout[0].scriptPubKey, txTo, 1));

    // The refused attempts above left txTo unchanged, so it can still be signed with the right
    // transaction.
    ASSERT_TRUE(SignSignature(storeAll, txFrom, txTo, 0));
    EXPECT_TRUE(VerifySignature(txFrom, txTo, 0, true, 0));
    // Verification checks the same link before evaluating anything.
    EXPECT_FALSE(VerifySignature(txLookAlike, txTo, 0, true, 0));
    EXPECT_FALSE(VerifySignature(txFrom, txBadOut, 0, true, 0));
    EXPECT_FALSE(VerifySignature(txFrom, txTo, 1, true, 0));
    // VerifyScript sees only the two scripts and the spending transaction, so the look-alike's
    // equal output script passes. The check that the right transaction is spent belongs to
    // VerifySignature.
    EXPECT_TRUE(VerifyScript(txTo.vin[0].scriptSig, txLookAlike.vout[0].scriptPubKey, txTo, 0, true, 0));
}

TEST_F(SignTest, CombinePartialMultisig)
{
    const CScript multisig = Multi(2, {key[0], key[1], key[2]});
    const CTransaction txFrom = Funding({multisig});
    const CTransaction txTo = Spending(txFrom, 1);

    // Each store holds one key: false, OP_0 and that key's signature left.
    CScript partial[3];
    valtype sig[3];
    for (int i = 0; i < 3; i++) {
        CTransaction tx = txTo;
        EXPECT_FALSE(SignSignature(store[i], txFrom, tx, 0));
        partial[i] = tx.vin[0].scriptSig;
        const std::vector<valtype> pushes = Pushes(partial[i]);
        // Two entries, OP_0 and one signature. The leading OP_0 is there because OP_CHECKMULTISIG
        // takes one item more from the stack than it uses.
        ASSERT_EQ(pushes.size(), 2u);
        EXPECT_TRUE(pushes[0].empty());
        // The empty entry alone does not prove OP_0, since Pushes gives an empty entry for
        // non-push opcodes too; the first byte settles it.
        EXPECT_EQ(partial[i][0], OP_0);
        sig[i] = pushes[1];
    }

    // Works on a copy, so txTo keeps its empty signature script for the cases that follow.
    auto Verifies = [&](const CScript& scriptSig) {
        CTransaction tx = txTo;
        tx.vin[0].scriptSig = scriptSig;
        return VerifySignature(txFrom, tx, 0, true, 0);
    };
    struct Case {
        const char* name;
        CScript a;
        CScript b;
        CScript expected;
        bool fVerifies;
    };
    // The result has OP_0 followed by exactly two signature places, with OP_0 filling a place
    // nobody signed for. Signatures follow the order of the keys in the script, because
    // OP_CHECKMULTISIG matches both lists in one pass. With signatures 2, 1 and 0 on offer, 0 and
    // 1 are therefore taken and 2 is dropped.
    const Case cases[] = {
        {"0 and 2", partial[0], partial[2], CScript() << OP_0 << sig[0] << sig[2], true},
        {"2 and 0: key order", partial[2], partial[0], CScript() << OP_0 << sig[0] << sig[2], true},
        {"1 and 2", partial[1], partial[2], CScript() << OP_0 << sig[1] << sig[2], true},
        {"duplicate", partial[1], partial[1], CScript() << OP_0 << sig[1] << OP_0, false},
        {"missing", partial[2], CScript(), CScript() << OP_0 << sig[2] << OP_0, false},
        {"nothing", CScript(), CScript(), CScript() << OP_0 << OP_0 << OP_0, false},
        {"three signatures: first two by key order", CScript() << OP_0 << sig[2] << sig[1], partial[0],
         CScript() << OP_0 << sig[0] << sig[1], true},
        {"out of order alone is reordered", CScript() << OP_0 << sig[2] << sig[0], CScript(),
         CScript() << OP_0 << sig[0] << sig[2], true},
        {"foreign items ignored", CScript() << OP_0 << valtype(71, 0x30) << sig[0], CScript() << OP_5 << sig[1],
         CScript() << OP_0 << sig[0] << sig[1], true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transaction and input index are needed to recompute the digest: only by checking a
        // signature against each key can it be put in key order.
        const CScript combined = CombineSignatures(multisig, txTo, 0, c.a, c.b);
        EXPECT_EQ(combined, c.expected);
        EXPECT_EQ(Verifies(combined), c.fVerifies);
    }
    // The order of the partial scripts does not matter.
    EXPECT_EQ(CombineSignatures(multisig, txTo, 0, partial[1], partial[0]),
              CombineSignatures(multisig, txTo, 0, partial[0], partial[1]));
}

TEST_F(SignTest, CombinePartialScriptHashMultisig)
{
    const CScript redeem = Multi(2, {key[0], key[1], key[2]});
    const CScript scriptPubKey = P2SH(redeem);
    // Stores 0 and 2 both learn the redeem script, as two separate signers would have to, since
    // the output shows only its hash.
    ASSERT_TRUE(store[0].AddCScript(redeem));
    ASSERT_TRUE(store[2].AddCScript(redeem));
    const CTransaction txFrom = Funding({scriptPubKey});
    const CTransaction txTo = Spending(txFrom, 1);

    CTransaction txA = txTo, txC = txTo;
    // False only means that the second signature is lacking; the partial script left in txA is
    // what gets combined below.
    EXPECT_FALSE(SignSignature(store[0], txFrom, txA, 0));
    EXPECT_FALSE(SignSignature(store[2], txFrom, txC, 0));
    // OP_0, one signature, the redeem script.
    const std::vector<valtype> pushesA = Pushes(txA.vin[0].scriptSig);
    ASSERT_EQ(pushesA.size(), 3u);
    EXPECT_TRUE(pushesA[2] == valtype(redeem.begin(), redeem.end()));

    CTransaction txBoth = txTo;
    // The script signed by key 2 is passed first, yet the signature of key 0 must come out first,
    // which the check of pushes[1] confirms.
    txBoth.vin[0].scriptSig = CombineSignatures(scriptPubKey, txTo, 0, txC.vin[0].scriptSig, txA.vin[0].scriptSig);
    const std::vector<valtype> pushes = Pushes(txBoth.vin[0].scriptSig);
    // OP_0, two signatures and the redeem script once, although both partial scripts carried it.
    ASSERT_EQ(pushes.size(), 4u);
    EXPECT_TRUE(pushes[1] == pushesA[1]);
    EXPECT_TRUE(VerifySignature(txFrom, txBoth, 0, true, 0));

    // With one side empty the other is kept as it is.
    EXPECT_EQ(CombineSignatures(scriptPubKey, txTo, 0, CScript(), txA.vin[0].scriptSig), txA.vin[0].scriptSig);
    // No OP_0 filler is added here, unlike the bare multisig case where one partial script is
    // missing.
    EXPECT_EQ(CombineSignatures(scriptPubKey, txTo, 0, txC.vin[0].scriptSig, CScript()), txC.vin[0].scriptSig);
}

TEST_F(SignTest, CombineSingleKeyAndNonstandard)
{
    const CScript scriptPubKey = P2PKH(key[0]);
    const CTransaction txFrom = Funding({scriptPubKey});
    CTransaction txTo = Spending(txFrom, 1);
    ASSERT_TRUE(SignSignature(storeAll, txFrom, txTo, 0));
    const CScript signedSig = txTo.vin[0].scriptSig;

    EXPECT_EQ(CombineSignatures(scriptPubKey, txTo, 0, CScript(), signedSig), signedSig);
    EXPECT_EQ(CombineSignatures(scriptPubKey, txTo, 0, signedSig, CScript()), signedSig);
    // Both sides have two operations, so the count cannot decide. The first side begins with an
    // empty item, a placeholder where the signature belongs, and gives way to the signed one.
    EXPECT_EQ(CombineSignatures(scriptPubKey, txTo, 0, CScript() << OP_0 << OP_1, signedSig), signedSig);

    // A script without a standard shape gives no hint which items are signatures, so the side with
    // more items is kept whichever argument it is.
    const CScript nonstandard = CScript() << OP_ADD << OP_3 << OP_EQUAL;
    const CScript two = CScript() << valtype{1} << valtype{2};
    const CScript one = CScript() << valtype{3};
    EXPECT_EQ(CombineSignatures(nonstandard, txTo, 0, one, two), two);
    EXPECT_EQ(CombineSignatures(nonstandard, txTo, 0, two, one), two);
    // One item on each side: on a tie the first argument is kept.
    EXPECT_EQ(CombineSignatures(nonstandard, txTo, 0, one, CScript() << valtype{4}), one);
}

TEST_F(SignTest, ScriptHashRulesInVerifyScript)
{
    // The scripts below contain no signature checks, so the content of this transaction has no
    // effect on the results.
    const CTransaction txTo = Spending(Funding({CScript()}), 1);

    // A redeem script that fails, pushed correctly: only the hash is checked
    // without the script-hash rules.
    const CScript failing = CScript() << OP_0;
    EXPECT_TRUE(VerifyScript(PushOf(failing), P2SH(failing), txTo, 0, false, 0));
    // With the rules on, the redeem script itself runs after the hash matches, and OP_0 leaves a
    // false value on the stack.
    EXPECT_FALSE(VerifyScript(PushOf(failing), P2SH(failing), txTo, 0, true, 0));

    // A succeeding redeem script, but a signature script that is not
    // push-only.
    const CScript succeeding = CScript() << OP_1;
    // OP_NOP leaves the stack as it was, so the hash still matches and only the push-only rule can
    // tell this script from PushOf(succeeding).
    const CScript withNop = CScript() << OP_NOP << valtype(succeeding.begin(), succeeding.end());
    EXPECT_TRUE(VerifyScript(PushOf(succeeding), P2SH(succeeding), txTo, 0, true, 0));
    EXPECT_TRUE(VerifyScript(withNop, P2SH(succeeding), txTo, 0, false, 0));
    EXPECT_FALSE(VerifyScript(withNop, P2SH(succeeding), txTo, 0, true, 0));

    // The wrong redeem script fails the hash in both modes; an empty result
    // stack fails too.
    EXPECT_FALSE(VerifyScript(PushOf(failing), P2SH(succeeding), txTo, 0, false, 0));
    EXPECT_FALSE(VerifyScript(CScript(), CScript(), txTo, 0, true, 0));
    // Both scripts run without an error, but OP_DROP removes the only item, and an empty stack
    // does not count as success.
    EXPECT_FALSE(VerifyScript(CScript() << OP_1, CScript() << OP_DROP, txTo, 0, true, 0));
}
