// The signature hash and FindAndDelete. The pinned digests were computed
// independently: a short script built each pre-image field by field from the
// rules (copy, blank the other signature scripts, cut outputs, zero
// sequences, keep one input, append the type as 4 bytes) and double-hashed it.
#include "crypto/key.h"
#include "debug_log_fixture.h"
#include "hex.h"
#include "primitives/transaction.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Version 1; three inputs (prevout hashes 00..1f, 20..3f, 40..5f; indexes
// 1, 0, 7; scripts deadbe push, empty, OP_1; sequences fffffffe, ffffffff,
// 5); outputs 50 coins to a key hash 11 * 20 and 1234 units to OP_1; lock
// time 100.
const char* const TX_HEX =
    "0100000003000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f010000000403deadbefeffffff"
    "202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f0000000000ffffffff"
    "404142434445464748494a4b4c4d4e4f505152535455565758595a5b5c5d5e5f0700000001510500000002"
    "00f2052a010000001976a914111111111111111111111111111111111111111188acd204000000000000015164000000";

CTransaction FixedTx()
{
    CDataStream ss(ParseHex(TX_HEX), SERIAL_NETWORK, PROTOCOL_VERSION);
    CTransaction tx;
    ss >> tx;
    return tx;
}

// Separators at operation boundaries (first and last) go; the 0xab inside
// the leading push stays. The digests below hash "01ab 76a914 22*20 88ac".
const char* const SCRIPT_CODE_HEX = "ab01ab76a914222222222222222222222222222222222222222288acab";

TEST(SighashTest, PinnedDigests)
{
    const CTransaction tx = FixedTx();
    ASSERT_EQ(tx.vin.size(), 3u);
    const CScript scriptCode = ScriptFromHex(SCRIPT_CODE_HEX);
    const struct {
        unsigned int nIn;
        int nHashType;
        const char* digest;
    } cases[] = {
        {0, HASHTYPE_ALL, "c9930947e928a9bd60b9cf70f2181e2171c3973eff6b0ca01fa8ea7b4809391e"},
        {1, HASHTYPE_NONE, "97d5a75058ea5eb427c152128de13bfb7aa9a78dcfe180ea67f5966ffeeca534"},
        {1, HASHTYPE_SINGLE, "307b5ccd3d2d4f2da7fc78a80d672e8b2fcf52c97f5b6ff6b36dce799e2b9f51"},
        {2, HASHTYPE_ALL | HASHTYPE_ANYONECANPAY, "1a218c51525641e7b708ecd885093eb3080f1f0491a8cc931fdd707a1334aaf5"},
        {2, HASHTYPE_NONE | HASHTYPE_ANYONECANPAY, "4e62d1640519462bcc3783f273618349d096e668deede03f10b2906b65d05430"},
        {0, HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY, "0eb0aad18970fe91a99b7f0a9e47831adb51a5e943c34b3b497e01d07fc26e04"},
        {0, 0x21, "92e48e7c075e1d0ba9b315570a0f059217ca809b511b1266013a5dc965817e38"},
        {0, 0, "7f4b1574abdb56c6340a63b18e6cb94f831f469d51cd5667ad2bceddba77de28"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hex(SignatureHash(scriptCode, tx, c.nIn, c.nHashType)), c.digest)
            << "nIn " << c.nIn << " type " << c.nHashType;
}

// ALL-mode types differ only by the hashed type value.
TEST(SighashTest, AllModeTypesHashTheirValue)
{
    const CTransaction tx = FixedTx();
    const CScript scriptCode = ScriptFromHex(SCRIPT_CODE_HEX);
    std::vector<uint256> v;
    for (int t : {1, 0, 4, 0x21, 0x41, 0x1f})
        v.push_back(SignatureHash(scriptCode, tx, 0, t));
    for (size_t i = 0; i < v.size(); i++)
        for (size_t j = i + 1; j < v.size(); j++)
            EXPECT_NE(v[i], v[j]) << i << " " << j;
}

// What each mode covers, shown by changing one thing and watching the digest.
TEST(SighashTest, CoverageOfEachMode)
{
    const CTransaction tx = FixedTx();
    const CScript scriptCode = ScriptFromHex(SCRIPT_CODE_HEX);
    auto changed = [&](unsigned int nIn, int t, auto&& mutate) {
        CTransaction txChanged = tx;
        mutate(txChanged);
        return SignatureHash(scriptCode, tx, nIn, t) != SignatureHash(scriptCode, txChanged, nIn, t);
    };
    auto otherSequence = [](CTransaction& t) { t.vin[2].nSequence = 77; };
    auto ownSequence = [](CTransaction& t) { t.vin[1].nSequence = 77; };
    auto otherScriptSig = [](CTransaction& t) { t.vin[2].scriptSig = CScript() << OP_2; };
    auto output0 = [](CTransaction& t) { t.vout[0].nValue = 1; };
    auto output1 = [](CTransaction& t) { t.vout[1].nValue = 1; };
    auto addOutput = [](CTransaction& t) { t.vout.push_back(CTxOut(1, CScript())); };
    auto addInput = [](CTransaction& t) { t.vin.push_back(CTxIn(uint256(9), 9)); };
    auto otherPrevout = [](CTransaction& t) { t.vin[2].prevout.n = 8; };

    EXPECT_TRUE(changed(1, HASHTYPE_ALL, otherSequence));
    EXPECT_FALSE(changed(1, HASHTYPE_NONE, otherSequence));
    EXPECT_FALSE(changed(1, HASHTYPE_SINGLE, otherSequence));
    EXPECT_TRUE(changed(1, HASHTYPE_NONE, ownSequence));
    EXPECT_FALSE(changed(1, HASHTYPE_ALL, otherScriptSig)); // signature scripts are blanked

    EXPECT_FALSE(changed(1, HASHTYPE_NONE, output0));
    EXPECT_FALSE(changed(1, HASHTYPE_NONE, addOutput));
    EXPECT_TRUE(changed(1, HASHTYPE_NONE, otherPrevout));
    EXPECT_FALSE(changed(1, HASHTYPE_SINGLE, output0)); // before the index: null output
    EXPECT_TRUE(changed(1, HASHTYPE_SINGLE, output1));
    EXPECT_FALSE(changed(0, HASHTYPE_SINGLE, output1)); // after the index: cut
    EXPECT_TRUE(changed(0, HASHTYPE_ALL, output1));

    EXPECT_TRUE(changed(0, HASHTYPE_ALL, addInput));
    EXPECT_FALSE(changed(0, HASHTYPE_ALL | HASHTYPE_ANYONECANPAY, addInput));
    EXPECT_FALSE(changed(0, HASHTYPE_ALL | HASHTYPE_ANYONECANPAY, otherPrevout));
    EXPECT_TRUE(changed(0, HASHTYPE_ALL | HASHTYPE_ANYONECANPAY, output1));
}

class SighashLogTest : public DebugLogTest
{
};

// Out of range: the value 1, and the log line; not an error to the caller.
TEST_F(SighashLogTest, OutOfRangeGivesOne)
{
    const CTransaction tx = FixedTx();
    const CScript scriptCode = ScriptFromHex(SCRIPT_CODE_HEX);
    const uint256 one(1);
    ASSERT_EQ(Hex(one), "01" + std::string(62, '0'));

    EXPECT_EQ(SignatureHash(scriptCode, tx, 3, HASHTYPE_ALL), one);
    EXPECT_EQ(SignatureHash(scriptCode, tx, 2, HASHTYPE_SINGLE), one); // two outputs
    EXPECT_EQ(SignatureHash(scriptCode, tx, 2, HASHTYPE_SINGLE | HASHTYPE_ANYONECANPAY), one);
    EXPECT_NE(SignatureHash(scriptCode, tx, 2, HASHTYPE_NONE), one);
    CloseDebugLog();
    const std::string strLog = ReadFile(LogPath());
    EXPECT_NE(strLog.find("ERROR: SignatureHash() : nIn=3 out of range\n"), std::string::npos) << strLog;
    EXPECT_NE(strLog.find("ERROR: SignatureHash() : nOut=2 out of range\n"), std::string::npos) << strLog;

    // A SINGLE signature over the digest 1 verifies, as the network has
    // always accepted.
    CKey key;
    key.MakeNewKey(true);
    std::vector<unsigned char> vchSig;
    ASSERT_TRUE(key.Sign(one, vchSig));
    vchSig.push_back(HASHTYPE_SINGLE);
    EXPECT_TRUE(CheckSig(vchSig, key.GetPubKey().Raw(), scriptCode, tx, 2, 0));
}

TEST(FindAndDeleteTest, Table)
{
    const std::vector<unsigned char> vchSig(5, 0x30);
    const CScript sigPush = CScript() << vchSig;
    const struct {
        const char* script;
        const char* remove;
        const char* result;
        int nFound;
    } cases[] = {
        {"ab51ab", "ab", "51", 2},
        {"abab51ab", "ab", "51", 3},           // again at the same position
        {"02abab51", "ab", "02abab51", 0},     // inside a push: kept
        {"51ab", "", "51ab", 0},               // nothing to remove
        {"", "ab", "", 0},
        {"ab4c", "ab", "4c", 1},               // stops at a malformed push
        {"4cab", "ab", "4cab", 0},
        {"0530303030300530303030305105303030303075", "053030303030", "5175", 3},
        // The same bytes in a longer push form stay.
        {"4c053030303030", "053030303030", "4c053030303030", 0},
        // A match that starts inside a push is not at a boundary.
        {"0605303030303051", "053030303030", "0605303030303051", 0},
    };
    for (const auto& c : cases) {
        CScript script = ScriptFromHex(c.script);
        EXPECT_EQ(FindAndDelete(script, ScriptFromHex(c.remove)), c.nFound) << c.script << " - " << c.remove;
        EXPECT_EQ(HexStr(script.begin(), script.end()), c.result) << c.script << " - " << c.remove;
    }
    CScript twice = sigPush;
    twice.insert(twice.end(), sigPush.begin(), sigPush.end());
    EXPECT_EQ(FindAndDelete(twice, sigPush), 2);
    EXPECT_TRUE(twice.empty());
}

} // namespace
