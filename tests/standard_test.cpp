// Standard output shapes: recognition, the relay standard test, destinations
// and their scripts, multisig building, signature-operation counts and
// ownership by a key store.
#include "hex.h"

#include "script/standard.h"

#include "crypto/key.h"
#include "script/keystore.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using valtype = std::vector<unsigned char>;

// Appends b's raw bytes to a copy of a, with no push opcode in front of them. That lets a case end
// a well-formed script in a broken push, which operator<< would not produce from data.
CScript Concat(CScript a, const CScript& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// n copies of one byte. The 33- and 65-byte results serve as public keys without being points on
// the curve, because the shapes below are told apart by the length of the push and not by whether
// the key is valid.
valtype Filled(size_t n, unsigned char c = 0x02) { return valtype(n, c); }

// Takes m and n as opcodes and checks neither against the number of keys, so it can also build the
// wrong counts, such as 2-of-1, that SetMultisig would refuse.
CScript Multisig(opcodetype m, const std::vector<valtype>& keys, opcodetype n)
{
    CScript s;
    s << m;
    for (const valtype& k : keys)
        s << k;
    s << n << OP_CHECKMULTISIG;
    return s;
}

} // namespace

TEST(StandardTest, SolverShapesAndStandardness)
{
    const valtype id20 = Filled(20, 0x5a);
    const valtype k33 = Filled(33), k65 = Filled(65, 0x04);
    // A script-hash output whose 20-byte hash is pushed through OP_PUSHDATA1 and a length byte. It
    // pushes the same data as the usual form but is one byte longer, 24 instead of 23, and must
    // not be recognised: the shape is matched by its bytes, not by its effect.
    CScript p2shPushdata1;
    p2shPushdata1 << OP_HASH160;
    // push_back writes the opcode and the length as plain bytes; operator<< given the 20-byte
    // vector would choose the short direct push and lose the point of the case.
    p2shPushdata1.push_back(OP_PUSHDATA1);
    p2shPushdata1.push_back(20);
    p2shPushdata1.insert(p2shPushdata1.end(), id20.begin(), id20.end());
    p2shPushdata1 << OP_EQUAL;

    // fSolved is Solver's result and fStandard that of IsStandard. They are separate because a
    // script can be solved and still not be relayed. type and nSolutions are expected after a
    // failure too.
    struct Case {
        const char* name;
        CScript script;
        bool fSolved;
        txnouttype type;
        size_t nSolutions;
        bool fStandard;
    };
    // For multisig the solutions are m, the keys and n, so 2-of-3 gives 1 + 3 + 1 = 5. When the
    // shape fits but the counts do not, as in 2-of-1, Solver returns false yet leaves
    // TXOUT_MULTISIG and the solutions in place, so callers must look at the result and not just
    // the type. 1-of-4 is solved but not standard, while three keys still are. A key push may be
    // 33 to 120 bytes; 32 and 121 mark both edges.
    const Case cases[] = {
        {"p2sh", CScript() << OP_HASH160 << id20 << OP_EQUAL, true, TXOUT_SCRIPTHASH, 1, true},
        {"p2sh by OP_PUSHDATA1", p2shPushdata1, false, TXOUT_NONSTANDARD, 0, false},
        {"p2sh with 19 bytes", CScript() << OP_HASH160 << Filled(19) << OP_EQUAL, false, TXOUT_NONSTANDARD, 0, false},
        {"pubkey 33", CScript() << k33 << OP_CHECKSIG, true, TXOUT_PUBKEY, 1, true},
        {"pubkey 65", CScript() << k65 << OP_CHECKSIG, true, TXOUT_PUBKEY, 1, true},
        {"pubkey 120", CScript() << Filled(120) << OP_CHECKSIG, true, TXOUT_PUBKEY, 1, true},
        {"pubkey 32", CScript() << Filled(32) << OP_CHECKSIG, false, TXOUT_NONSTANDARD, 0, false},
        {"pubkey 121", CScript() << Filled(121) << OP_CHECKSIG, false, TXOUT_NONSTANDARD, 0, false},
        {"pubkeyhash", CScript() << OP_DUP << OP_HASH160 << id20 << OP_EQUALVERIFY << OP_CHECKSIG, true,
         TXOUT_PUBKEYHASH, 1, true},
        {"pubkeyhash 21 bytes", CScript() << OP_DUP << OP_HASH160 << Filled(21) << OP_EQUALVERIFY << OP_CHECKSIG,
         false, TXOUT_NONSTANDARD, 0, false},
        {"pubkeyhash trailing op",
         CScript() << OP_DUP << OP_HASH160 << id20 << OP_EQUALVERIFY << OP_CHECKSIG << OP_NOP, false,
         TXOUT_NONSTANDARD, 0, false},
        {"1-of-1", Multisig(OP_1, {k33}, OP_1), true, TXOUT_MULTISIG, 3, true},
        {"2-of-3", Multisig(OP_2, {k33, k65, k33}, OP_3), true, TXOUT_MULTISIG, 5, true},
        {"3-of-3", Multisig(OP_3, {k33, k33, k33}, OP_3), true, TXOUT_MULTISIG, 5, true},
        {"1-of-4", Multisig(OP_1, {k33, k33, k33, k33}, OP_4), true, TXOUT_MULTISIG, 6, false},
        {"2-of-1", Multisig(OP_2, {k33}, OP_1), false, TXOUT_MULTISIG, 3, false},
        {"0-of-1", Multisig(OP_0, {k33}, OP_1), false, TXOUT_MULTISIG, 3, false},
        {"n not the key count", Multisig(OP_1, {k33, k33}, OP_3), false, TXOUT_MULTISIG, 4, false},
        {"multisig no keys", Multisig(OP_1, {}, OP_1), false, TXOUT_MULTISIG, 2, false},
        {"multisig short key", Multisig(OP_1, {Filled(32)}, OP_1), false, TXOUT_NONSTANDARD, 0, false},
        {"empty", CScript(), false, TXOUT_NONSTANDARD, 0, false},
        {"truncated push", ScriptFromHex("21020202"), false, TXOUT_NONSTANDARD, 0, false},
        {"pubkey then truncated push", Concat(CScript() << k33 << OP_CHECKSIG, ScriptFromHex("05ff")), false,
         TXOUT_NONSTANDARD, 0, false},
        {"template opcode in script", CScript() << OP_PUBKEY << OP_CHECKSIG, false, TXOUT_NONSTANDARD, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a type that a failing script must not end with, so the TXOUT_NONSTANDARD cases
        // show that Solver writes the type even when it returns false.
        txnouttype type = TXOUT_PUBKEY;
        std::vector<valtype> solutions;
        EXPECT_EQ(Solver(c.script, type, solutions), c.fSolved);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(solutions.size(), c.nSolutions);
        EXPECT_EQ(IsStandard(c.script), c.fStandard);
    }
}

TEST(StandardTest, SolutionsHoldTheScriptData)
{
    const valtype id20 = Filled(20, 0x5a);
    const valtype k33 = Filled(33, 0x03), k65 = Filled(65, 0x04);
    txnouttype type;
    std::vector<valtype> solutions;

    ASSERT_TRUE(Solver(CScript() << OP_HASH160 << id20 << OP_EQUAL, type, solutions));
    EXPECT_EQ(solutions, std::vector<valtype>{id20});

    solutions.clear();
    ASSERT_TRUE(Solver(Multisig(OP_2, {k33, k65}, OP_2), type, solutions));
    // The two counts come back as one-byte vectors around the keys, which keep their script order.
    EXPECT_EQ(solutions, (std::vector<valtype>{{2}, k33, k65, {2}}));
    // Two signatures plus one: OP_CHECKMULTISIG takes an extra element off the stack, so the
    // signature script has to supply m + 1 items.
    EXPECT_EQ(ScriptSigArgsExpected(type, solutions), 3);

    struct ArgsCase {
        txnouttype type;
        std::vector<valtype> solutions;
        int nExpected;
    };
    // A key hash needs a signature and the key, hence 2; a script hash counts just the serialized
    // redeem script, hence 1. For multisig the answer is read from the first solution, so {2}
    // gives 3. With no solutions, or an empty first one, there is no m to read and the result is
    // -1, as it is for a nonstandard or unknown type.
    const ArgsCase args[] = {
        {TXOUT_PUBKEY, {k33}, 1},
        {TXOUT_PUBKEYHASH, {id20}, 2},
        {TXOUT_SCRIPTHASH, {id20}, 1},
        {TXOUT_MULTISIG, {{2}, k33, k33, k33, {3}}, 3},
        {TXOUT_MULTISIG, {}, -1},
        {TXOUT_MULTISIG, {valtype()}, -1},
        {TXOUT_NONSTANDARD, {}, -1},
        {static_cast<txnouttype>(9), {}, -1},
    };
    for (const ArgsCase& a : args)
        EXPECT_EQ(ScriptSigArgsExpected(a.type, a.solutions), a.nExpected) << a.type;

    EXPECT_STREQ(GetTxnOutputType(TXOUT_NONSTANDARD), "nonstandard");
    EXPECT_STREQ(GetTxnOutputType(TXOUT_PUBKEY), "pubkey");
    EXPECT_STREQ(GetTxnOutputType(TXOUT_PUBKEYHASH), "pubkeyhash");
    EXPECT_STREQ(GetTxnOutputType(TXOUT_SCRIPTHASH), "scripthash");
    EXPECT_STREQ(GetTxnOutputType(TXOUT_MULTISIG), "multisig");
    // A value past the named types yields a null pointer and not a text, so it must be checked
    // before it is used as a string.
    EXPECT_EQ(GetTxnOutputType(static_cast<txnouttype>(5)), nullptr);
}

TEST(StandardTest, DestinationsAndTheirScripts)
{
    CKey key;
    key.MakeNewKey(true);
    const CKeyID keyID = key.GetPubKey().GetKeyID();
    const CScriptID scriptID = GetScriptID(CScript() << OP_1);

    // The script starts with an opcode in it so that the exact hex below proves SetDestination
    // replaces the old contents and does not append to them.
    CScript script = CScript() << OP_NOP;
    SetDestination(script, keyID);
    // 76 a9 14 is OP_DUP, OP_HASH160 and a 20-byte push; 88 ac is OP_EQUALVERIFY and OP_CHECKSIG.
    EXPECT_EQ(HexStr(script), "76a914" + HexStr(keyID.begin(), keyID.end()) + "88ac");
    CDestination dest;
    ASSERT_TRUE(ExtractDestination(script, dest));
    EXPECT_TRUE(dest == CDestination(keyID));

    SetDestination(script, scriptID);
    // a9 14 is OP_HASH160 and a 20-byte push, 87 is OP_EQUAL. The longer key-hash script from
    // before must be gone completely.
    EXPECT_EQ(HexStr(script), "a914" + HexStr(scriptID.begin(), scriptID.end()) + "87");
    EXPECT_TRUE(IsPayToScriptHash(script));
    ASSERT_TRUE(ExtractDestination(script, dest));
    EXPECT_TRUE(dest == CDestination(scriptID));

    SetDestination(script, CNoDestination());
    EXPECT_TRUE(script.empty());

    // A pay-to-key output names the key's id.
    ASSERT_TRUE(ExtractDestination(CScript() << key.GetPubKey() << OP_CHECKSIG, dest));
    EXPECT_TRUE(dest == CDestination(keyID));

    // Multisig and nonstandard: false, destination untouched.
    CKey key2;
    key2.MakeNewKey(false);
    CScript multisig;
    ASSERT_TRUE(SetMultisig(multisig, 1, {key, key2}));
    // Set to a value that neither of the next two scripts pays to, so the comparison after them
    // can tell an untouched destination from one that was overwritten or reset.
    dest = scriptID;
    EXPECT_FALSE(ExtractDestination(multisig, dest));
    EXPECT_FALSE(ExtractDestination(CScript() << OP_RETURN, dest));
    EXPECT_TRUE(dest == CDestination(scriptID));

    txnouttype type;
    // The leftover entry and the -1 must both disappear: the call replaces the list and sets the
    // required count, it does not add to what the caller passed in.
    std::vector<CDestination> dests = {CNoDestination()};
    int nRequired = -1;
    ASSERT_TRUE(ExtractDestinations(multisig, type, dests, nRequired));
    EXPECT_EQ(type, TXOUT_MULTISIG);
    EXPECT_EQ(nRequired, 1);
    EXPECT_EQ(dests, (std::vector<CDestination>{keyID, key2.GetPubKey().GetKeyID()}));

    // The new script is assigned inside the argument. dests still holds two ids from the multisig
    // call and must shrink to this one.
    ASSERT_TRUE(ExtractDestinations(script = CScript() << key.GetPubKey() << OP_CHECKSIG, type, dests, nRequired));
    EXPECT_EQ(type, TXOUT_PUBKEY);
    EXPECT_EQ(nRequired, 1);
    EXPECT_EQ(dests, std::vector<CDestination>{keyID});

    // Unlike ExtractDestination, a failing ExtractDestinations does write to its outputs: the type
    // becomes TXOUT_NONSTANDARD and the list is emptied.
    EXPECT_FALSE(ExtractDestinations(CScript() << OP_RETURN, type, dests, nRequired));
    EXPECT_EQ(type, TXOUT_NONSTANDARD);
    EXPECT_TRUE(dests.empty());
}

TEST(StandardTest, SetMultisigRefusesCountsOutsideOpN)
{
    // One key more than OP_16, the highest small-number opcode, can express.
    std::vector<CKey> keys(17);
    for (CKey& key : keys)
        key.MakeNewKey(true);
    const std::vector<CKey> sixteen(keys.begin(), keys.begin() + 16);
    const CScript before = CScript() << OP_NOP;

    struct Case {
        int nRequired;
        const std::vector<CKey>* keys;
        bool fOk;
    };
    // The required count may run from 0 to 16 and is checked apart from the key count, so 1 of 17
    // fails as well as 17 of 16. 0 of 16 is built, although Solver refuses a multisig with m of 0,
    // as the 0-of-1 case above shows; a successful build does not promise a solvable script.
    const Case cases[] = {
        {16, &sixteen, true}, {1, &sixteen, true}, {0, &sixteen, true},
        {17, &sixteen, false}, {-1, &sixteen, false}, {1, &keys, false}, {17, &keys, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nRequired << " of " << c.keys->size());
        CScript script = before;
        EXPECT_EQ(SetMultisig(script, c.nRequired, *c.keys), c.fOk);
        if (!c.fOk) {
            EXPECT_EQ(script, before);
            continue;
        }
        // OP_m, 16 pushes of 33-byte keys, OP_16, OP_CHECKMULTISIG.
        ASSERT_EQ(script.size(), 1 + 16 * 34 + 2u);
        // OP_1 to OP_16 are consecutive, so 16 gives OP_1 + 15 = OP_16. OP_0 lies outside that run
        // and needs its own branch.
        EXPECT_EQ(script[0], c.nRequired == 0 ? OP_0 : OP_1 + c.nRequired - 1);
        EXPECT_EQ(script[script.size() - 2], OP_16);
        EXPECT_EQ(script.back(), OP_CHECKMULTISIG);
    }

    CScript script;
    ASSERT_TRUE(SetMultisig(script, 2, {keys[0], keys[1], keys[2]}));
    txnouttype type;
    std::vector<valtype> solutions;
    ASSERT_TRUE(Solver(script, type, solutions));
    EXPECT_EQ(solutions, (std::vector<valtype>{{2}, keys[0].GetPubKey().Raw(), keys[1].GetPubKey().Raw(),
                                                keys[2].GetPubKey().Raw(), {3}}));

    // A key without a public part: key_error, script unchanged.
    script = before;
    // The bad key comes second, after a usable one, so writing straight into the caller's script
    // would leave it half built when the exception is thrown.
    EXPECT_THROW((void)SetMultisig(script, 1, {keys[0], CKey()}), key_error);
    EXPECT_EQ(script, before);
}

TEST(StandardTest, SigOpCounts)
{
    const valtype k33 = Filled(33);
    const CScript multisig23 = Multisig(OP_2, {k33, k33, k33}, OP_3);
    struct Case {
        const char* name;
        CScript script;
        unsigned int nInexact;
        unsigned int nAccurate;
    };
    // The inexact count takes 20 for each multisig opcode. The accurate one uses the number before
    // it, but only if that is one of OP_1 to OP_16: OP_0 and a data push of the byte 3 both fall
    // back to 20. In the overlong push, 4c 05 announces five bytes and two follow, so counting
    // stops there; the two checksigs before it stay counted and the ac bytes inside it do not.
    const Case cases[] = {
        {"2-of-3", multisig23, 20, 3},
        {"OP_0 before multisig", CScript() << OP_0 << OP_CHECKMULTISIGVERIFY, 20, 20},
        {"OP_16 before multisig", CScript() << OP_16 << OP_CHECKMULTISIG, 20, 16},
        {"push before multisig", CScript() << valtype{3} << OP_CHECKMULTISIG, 20, 20},
        {"checksigs", CScript() << OP_CHECKSIG << OP_CHECKSIGVERIFY << OP_NOP << OP_CHECKSIG, 3, 3},
        {"ends in overlong push", Concat(CScript() << OP_CHECKSIG << OP_CHECKSIG, ScriptFromHex("4c05acac")), 2, 2},
        {"opcodes inside a push do not count", CScript() << valtype{OP_CHECKSIG, OP_CHECKMULTISIG}, 0, 0},
        {"empty", CScript(), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetSigOpCount(c.script, false), c.nInexact);
        EXPECT_EQ(GetSigOpCount(c.script, true), c.nAccurate);
    }

    // Spending a script-hash output counts the redeem script's operations.
    CScript p2sh;
    SetDestination(p2sh, GetScriptID(multisig23));
    const valtype redeem(multisig23.begin(), multisig23.end());
    // The last item pushed is taken as the redeem script and counted accurately: 3 for the 2-of-3,
    // not 20.
    EXPECT_EQ(GetSigOpCount(p2sh, CScript() << OP_0 << Filled(72) << redeem), 3u);
    // An opcode that is not a push makes the count 0, even though the redeem script is still the
    // last item. The next two lines get 0 as well, from a push without its length byte and from a
    // script with nothing to take.
    EXPECT_EQ(GetSigOpCount(p2sh, CScript() << OP_NOP << redeem), 0u);
    EXPECT_EQ(GetSigOpCount(p2sh, ScriptFromHex("4c")), 0u);
    EXPECT_EQ(GetSigOpCount(p2sh, CScript()), 0u);
    // Any other output: its own accurate count, whatever the signature script.
    EXPECT_EQ(GetSigOpCount(multisig23, CScript() << OP_NOP), 3u);
}

TEST(StandardTest, PushOnly)
{
    EXPECT_TRUE(IsPushOnly(CScript()));
    // OP_RESERVED lies between OP_1NEGATE and OP_1 and passes as a push here, though it puts no
    // data on the stack.
    EXPECT_TRUE(IsPushOnly(CScript() << OP_0 << OP_1NEGATE << OP_RESERVED << OP_1 << OP_16 << Filled(300)));
    EXPECT_FALSE(IsPushOnly(CScript() << OP_1 << OP_NOP));
    EXPECT_FALSE(IsPushOnly(ScriptFromHex("0201")));  // truncated push
}

// Ownership of every output shape by a store holding some of the keys.
TEST(StandardTest, IsMineForEveryShape)
{
    // The store gets A and B; C stays out, so any output that needs C tests the refusing side.
    CKey keyA, keyB, keyC;
    keyA.MakeNewKey(true);
    keyB.MakeNewKey(false);
    keyC.MakeNewKey(true);
    CBasicKeyStore store;
    ASSERT_TRUE(store.AddKey(keyA));
    ASSERT_TRUE(store.AddKey(keyB));

    auto P2PKH = [](const CKey& k) {
        CScript s;
        SetDestination(s, k.GetPubKey().GetKeyID());
        return s;
    };
    auto Multi = [](int m, const std::vector<CKey>& keys) {
        CScript s;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // lambda that returns a script.
        EXPECT_TRUE(SetMultisig(s, m, keys));
        return s;
    };
    auto P2SH = [](const CScript& redeem) {
        CScript s;
        SetDestination(s, GetScriptID(redeem));
        return s;
    };

    // Redeem scripts the store holds: one it can spend, one it cannot.
    const CScript redeemMine = Multi(2, {keyA, keyB});
    const CScript redeemOther = P2PKH(keyC);
    // The reverse of redeemOther: the store has the key this script pays to, but is never given
    // the script itself.
    const CScript redeemUnknown = P2PKH(keyA);
    ASSERT_TRUE(store.AddCScript(redeemMine));
    ASSERT_TRUE(store.AddCScript(redeemOther));

    struct Case {
        const char* name;
        CScript script;
        bool fMine;
    };
    // A multisig output is owned only if the store has all of its keys, not just enough to sign:
    // 1-of-3 with two held is refused, since the holder of the third key could spend it too. A
    // script hash needs both the redeem script in the store and ownership of what that script pays
    // to. The last case names a held key but asks for 2 of 1, so it is not solved and not owned.
    const Case cases[] = {
        {"pubkey held", CScript() << keyA.GetPubKey() << OP_CHECKSIG, true},
        {"pubkey not held", CScript() << keyC.GetPubKey() << OP_CHECKSIG, false},
        {"pubkeyhash held", P2PKH(keyB), true},
        {"pubkeyhash not held", P2PKH(keyC), false},
        {"multisig all held", Multi(1, {keyA, keyB}), true},
        {"multisig 2 of 3 held", Multi(2, {keyA, keyB, keyC}), false},
        {"multisig 1-of-3, 2 held", Multi(1, {keyA, keyB, keyC}), false},
        {"scripthash spendable", P2SH(redeemMine), true},
        {"scripthash held, not spendable", P2SH(redeemOther), false},
        {"scripthash not held", P2SH(redeemUnknown), false},
        {"nonstandard", CScript() << OP_1, false},
        {"bad multisig counts", CScript() << OP_2 << keyA.GetPubKey() << OP_1 << OP_CHECKMULTISIG, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsMine(store, c.script), c.fMine);
    }

    // By destination a held redeem script is enough.
    EXPECT_TRUE(IsMine(store, CDestination(GetScriptID(redeemOther))));
    EXPECT_FALSE(IsMine(store, CDestination(GetScriptID(redeemUnknown))));
    EXPECT_TRUE(IsMine(store, CDestination(keyA.GetPubKey().GetKeyID())));
    EXPECT_FALSE(IsMine(store, CDestination(keyC.GetPubKey().GetKeyID())));
    EXPECT_FALSE(IsMine(store, CDestination(CNoDestination())));

    // The missing key sits between the two held ones, so a count that stopped at the first miss
    // would give 1 and not 2.
    const std::vector<valtype> pubkeys = {keyA.GetPubKey().Raw(), keyC.GetPubKey().Raw(), keyB.GetPubKey().Raw()};
    EXPECT_EQ(HaveKeys(pubkeys, store), 2u);
}
