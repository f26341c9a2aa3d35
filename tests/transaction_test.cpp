// Transaction records: serialized forms, the transaction id, sizes, text
// forms and equality. Expected bytes and ids computed with Python's hashlib.
#include "debug_log_fixture.h"
#include "hex.h"
#include "primitives/transaction.h"
#include "serialize/streams.h"
#include "util/amount.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <ios>
#include <string>
#include <vector>

namespace {

// Version 1; input spending output 1 of the transaction whose id bytes are
// 00 01 .. 1f, script "03 deadbe", sequence 0xfffffffe; one output of 50
// coins to a pay-to-key-hash script with key hash 11 * 20; lock time 100.
const char* const FIXED_TX_HEX =
    "01000000"
    "01"
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
    "01000000"
    "0403deadbe"
    "feffffff"
    "01"
    "00f2052a01000000"
    "1976a914111111111111111111111111111111111111111188ac"
    "64000000";
// The id text starts with the last stored byte of the hash, in the same way as the bytes 00 to 1f
// of the previous hash print from 1f downwards in TextForms.
const char* const FIXED_TX_ID = "1d3ee4a1a1e8388ffdec87ddf5a1e1e466e36b00eef196a586023f98927ab34d";

// Builds the record whose bytes FIXED_TX_HEX spells out. A change here must be matched in that
// string, in FIXED_TX_ID and in the text that TextForms expects.
CTransaction MakeFixedTx()
{
    CTransaction tx;
    uint256 hashPrev;
    for (unsigned int i = 0; i < 32; i++)
        hashPrev.begin()[i] = static_cast<unsigned char>(i);
    // The script is four bytes long, which gives the prefix 04 in the hex, and the sequence is
    // stored low byte first as feffffff. It is one below the final value, so the text form shows
    // it.
    tx.vin.push_back(CTxIn(hashPrev, 1, ScriptFromHex("03deadbe"), 0xfffffffe));
    // 50 coins are 5000000000 units, 0x12a05f200, stored as 00f2052a01000000. Forty digits make
    // the 20-byte key hash, so the script has 25 bytes and the prefix 19.
    tx.vout.push_back(CTxOut(50 * UNITS_PER_COIN, ScriptFromHex("76a914" + std::string(40, '1') + "88ac")));
    tx.nLockTime = 100;
    return tx;
}

} // namespace

TEST(TransactionTest, MinimalTransactionIsSixtyBytes)
{
    CTransaction tx;
    tx.vin.resize(1);
    tx.vout.resize(1);
    for (int nType : {SERIAL_NETWORK, SERIAL_DISK, SERIAL_HASH}) {
        // The 60 bytes are version 4, input count 1, outpoint 36, script length 1, sequence 4,
        // output count 1, value 8, script length 1 and lock time 4.
        CDataStream ss(nType, PROTOCOL_VERSION);
        ss << tx;
        EXPECT_EQ(ss.size(), 60u) << nType;
        EXPECT_EQ(tx.GetSerializeSize(nType, PROTOCOL_VERSION), 60u) << nType;
    }
}

TEST(TransactionTest, FixedTransactionBytesAndId)
{
    const CTransaction tx = MakeFixedTx();
    // The form is the same for every type and stream version.
    EXPECT_EQ(SerializedHex(tx), FIXED_TX_HEX);
    EXPECT_EQ(SerializedHex(tx, SERIAL_DISK, CLIENT_VERSION_NUMBER), FIXED_TX_HEX);
    EXPECT_EQ(SerializedHex(tx, SERIAL_HASH, 0), FIXED_TX_HEX);
    // The minimal 60 bytes plus the two scripts of 4 and 25 bytes. Both lengths still fit in the
    // one-byte prefixes that the 60 already include.
    EXPECT_EQ(tx.GetSerializeSize(SERIAL_NETWORK, PROTOCOL_VERSION), 89u);
    EXPECT_EQ(tx.GetHash().GetHex(), FIXED_TX_ID);

    const std::vector<unsigned char> vch = ParseHex(FIXED_TX_HEX);
    CDataStream ss(vch, SERIAL_NETWORK, PROTOCOL_VERSION);
    CTransaction txRead;
    ss >> txRead;
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(txRead, tx);
    EXPECT_EQ(txRead.GetHash().GetHex(), FIXED_TX_ID);

    // Every strict prefix runs out of data.
    for (size_t n = 0; n < vch.size(); n++) {
        // The first pass has an empty stream, and the last has 88 of the 89 bytes, so that only
        // the final byte of the lock time is lacking.
        CDataStream ssShort(vch.data(), vch.data() + n, SERIAL_NETWORK, PROTOCOL_VERSION);
        CTransaction txShort;
        try {
            ssShort >> txShort;
            ADD_FAILURE() << "prefix of " << n << " bytes parsed";
        } catch (const std::ios_base::failure& e) {
            // The message is checked as well as the type, so that a stream failure of another kind
            // does not count as running out of data.
            EXPECT_NE(std::string(e.what()).find("end of data"), std::string::npos) << e.what();
        }
    }
}

// Size grows by the compact-size prefix of each script length.
TEST(TransactionTest, SerializeSizeFollowsScriptLengths)
{
    struct Case {
        size_t nScriptSig;
        size_t nScriptPubKey;
        size_t nExpected;
    };
    // A length takes one byte up to 252, three bytes from 253 to 65535 and five from 65536. One
    // byte per script is already in the 60, so the longer forms add 2 and 4.
    const Case cases[] = {
        {252, 0, 60 + 252},
        {253, 0, 60 + 253 + 2},
        {0, 65535, 60 + 65535 + 2},
        {0, 65536, 60 + 65536 + 4},
    };
    for (const Case& c : cases) {
        CTransaction tx;
        tx.vin.resize(1);
        tx.vout.resize(1);
        tx.vin[0].scriptSig.assign(c.nScriptSig, 0x51);
        tx.vout[0].scriptPubKey.assign(c.nScriptPubKey, 0x51);
        CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
        ss << tx;
        EXPECT_EQ(ss.size(), c.nExpected);
        EXPECT_EQ(tx.GetSerializeSize(SERIAL_NETWORK, PROTOCOL_VERSION), c.nExpected);
    }
}

TEST(TransactionTest, TextForms)
{
    const COutPoint outNull;
    EXPECT_TRUE(outNull.IsNull());
    EXPECT_EQ(outNull.ToString(), "COutPoint(0000000000, -1)");

    // A coinbase input shows its whole script as hex, never the script text.
    CTxIn txinCoinbase(outNull, ScriptFromHex("04ffff001d0104"));
    EXPECT_EQ(txinCoinbase.ToString(), "CTxIn(COutPoint(0000000000, -1), coinbase 04ffff001d0104)");
    // The sequence is printed only when it differs from the final value, so the text above has
    // none.
    txinCoinbase.nSequence = 7;
    EXPECT_EQ(txinCoinbase.ToString(), "CTxIn(COutPoint(0000000000, -1), coinbase 04ffff001d0104, nSequence=7)");

    // The script text is cut to 24 characters.
    CTxIn txin(uint256(0x1234), 3, ScriptFromHex("76a914" + std::string(40, 'a') + "88ac"));
    // The ten digits come from the high end of the hash, where 0x1234 has only zeros. The script
    // text is cut after 24 characters: 18 up to the second space, then 6 digits.
    EXPECT_EQ(txin.ToString(), "CTxIn(COutPoint(0000000000, 3), scriptSig=OP_DUP OP_HASH160 aaaaaa)");

    // This script has five bytes and prints as an error, while the six-byte one below prints its
    // data. The pair marks the boundary, and an empty script falls on the error side.
    EXPECT_EQ(CTxOut(1, ScriptFromHex("0400000000")).ToString(), "CTxOut(error)");
    EXPECT_EQ(CTxOut(1, CScript()).ToString(), "CTxOut(error)");
    EXPECT_EQ(CTxOut(123456789, ScriptFromHex("76a914" + std::string(40, '1') + "88ac")).ToString(),
              "CTxOut(nValue=1.23456789, scriptPubKey=OP_DUP OP_HASH160 111111111111)");
    EXPECT_EQ(CTxOut(5, ScriptFromHex("050102030405")).ToString(),
              "CTxOut(nValue=0.00000005, scriptPubKey=0102030405)");

    // A push of up to four bytes is shown as a number. The bytes de ad be read low byte first give
    // 0xbeadde; the top bit is the sign, and the remaining 0x3eadde is 4107742, hence -4107742.
    EXPECT_EQ(MakeFixedTx().ToString(),
              "CTransaction(hash=1d3ee4a1a1, ver=1, vin.size=1, vout.size=1, nLockTime=100)\n"
              "    CTxIn(COutPoint(1f1e1d1c1b, 1), scriptSig=-4107742, nSequence=4294967294)\n"
              "    CTxOut(nValue=50.00000000, scriptPubKey=OP_DUP OP_HASH160 111111111111)\n");

    CDiskTxPos pos;
    EXPECT_TRUE(pos.IsNull());
    EXPECT_EQ(pos.ToString(), "null");
    EXPECT_EQ(CDiskTxPos(1, 2, 3).ToString(), "(nFile=1, nBlockPos=2, nTxPos=3)");
    // IsNull looks at nFile alone.
    EXPECT_TRUE(CDiskTxPos(0xFFFFFFFFu, 5, 6).IsNull());
    EXPECT_FALSE(CDiskTxPos(0, 0, 0).IsNull());
}

TEST(TransactionTest, EqualityIgnoresScoreAndCopiesCarryIt)
{
    CTransaction a = MakeFixedTx();
    a.nDoSScore = 20;
    CTransaction b = a;
    EXPECT_EQ(b.nDoSScore, 20);
    b.nDoSScore = 0;
    EXPECT_TRUE(a == b);

    // Each serialized field takes part in equality.
    const auto mutators = {
        +[](CTransaction& tx) { tx.nTxVersion = 2; },
        +[](CTransaction& tx) { tx.vin[0].prevout.n = 0; },
        +[](CTransaction& tx) { tx.vin[0].prevout.hash = 1; },
        +[](CTransaction& tx) { tx.vin[0].scriptSig.push_back(0x51); },
        +[](CTransaction& tx) { tx.vin[0].nSequence = 0; },
        +[](CTransaction& tx) { tx.vout[0].nValue = 1; },
        +[](CTransaction& tx) { tx.vout[0].scriptPubKey.clear(); },
        +[](CTransaction& tx) { tx.vout.push_back(CTxOut()); },
        +[](CTransaction& tx) { tx.nLockTime = 0; },
    };
    // The unary plus on each lambda turns it into a plain function pointer, which gives the list a
    // single element type.
    for (auto mutate : mutators) {
        // Each mutation starts from a new copy of a, so a difference comes from one field alone.
        CTransaction c = a;
        mutate(c);
        EXPECT_FALSE(a == c) << c.ToString();
        EXPECT_NE(a.GetHash(), c.GetHash());
    }

    // The version goes back to 1, not to 0, and the score is cleared although equality ignores it.
    a.SetNull();
    EXPECT_EQ(a.nTxVersion, 1);
    EXPECT_TRUE(a.vin.empty() && a.vout.empty());
    EXPECT_EQ(a.nLockTime, 0u);
    EXPECT_EQ(a.nDoSScore, 0);
}

TEST(TransactionTest, CoinbaseAndNullForms)
{
    CTransaction tx;
    // A coinbase has exactly one input and its outpoint is null. No input, an index of 0 or a
    // second input each break the rule.
    EXPECT_FALSE(tx.IsCoinbase());
    tx.vin.resize(1);
    EXPECT_TRUE(tx.IsCoinbase());
    tx.vin[0].prevout.n = 0;
    EXPECT_FALSE(tx.IsCoinbase());
    tx.vin[0].prevout.SetNull();
    tx.vin.resize(2);
    EXPECT_FALSE(tx.IsCoinbase());

    CTxOut txout;
    EXPECT_TRUE(txout.IsNull());
    // The null mark is the value -1, so an output worth 0 is a real output.
    EXPECT_EQ(txout.nValue, -1);
    txout.nValue = 0;
    EXPECT_FALSE(txout.IsNull());

    EXPECT_TRUE(CTxIn().IsFinal());
    EXPECT_FALSE(CTxIn(COutPoint(), CScript(), 0).IsFinal());
}

TEST(TransactionTest, OutPointOrderIsHashThenIndex)
{
    // c has the lowest index but the highest hash, so its place after b shows that the index only
    // breaks ties.
    const COutPoint a(uint256(1), 5), b(uint256(1), 6), c(uint256(2), 0);
    EXPECT_TRUE(a < b && b < c && a < c);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a == COutPoint(uint256(1), 5));
    EXPECT_FALSE(a == b);
    // uint256 order is numeric, not by the first stored byte.
    EXPECT_TRUE(COutPoint(uint256(0x100), 0) > COutPoint(uint256(0xff), 9));
}

TEST(TransactionTest, DiskTxPosIsTwelveBytes)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << CDiskTxPos(1, 0x0203, 0x04050607) << CDiskTxPos();
    // Three 32-bit fields, low byte first: 0x0203 becomes 03020000. A null position is written as
    // ffffffff followed by two zero fields.
    EXPECT_EQ(HexStr(ss.begin(), ss.end()), "010000000302000007060504ffffffff0000000000000000");
    CDiskTxPos pos;
    ss >> pos;
    EXPECT_TRUE(pos == CDiskTxPos(1, 0x0203, 0x04050607));
    ss >> pos;
    EXPECT_TRUE(pos.IsNull());
}

// A fixture of its own is needed because GoogleTest does not let TEST and TEST_F share one suite
// name.
class TransactionLogTest : public DebugLogTest
{
};

TEST_F(TransactionLogTest, PrintWritesTextToDebugLog)
{
    const CTransaction tx = MakeFixedTx();
    tx.print();
    CloseDebugLog();
    EXPECT_NE(ReadFile(LogPath()).find(tx.ToString()), std::string::npos);
}
