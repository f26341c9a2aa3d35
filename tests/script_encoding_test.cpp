// Script byte format: push forms, the operation reader, the text form and
// the opcode names.
#include "hex.h"

#include "crypto/key.h"
#include "primitives/script.h"
#include "script/interpreter.h"
#include "script/sigcache.h"
#include "script/sighash.h"
#include "script/sign.h"
#include "script/standard.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// Each length gets the shortest push form, and the reader gives the data back.
TEST(ScriptEncodingTest, PushUsesShortestLengthForm)
{
    // For a direct push the opcode is the data length itself, so it equals the single prefix byte.
    struct Case {
        size_t nSize;
        std::vector<unsigned char> vchPrefix;
        opcodetype opcode;
    };
    // The sizes sit on both sides of each change of form: 75 and 76, 255 and 256, 65535 and 65536.
    // Lengths after the opcode are little-endian, so 256 is written 4d 00 01.
    const Case cases[] = {
        {0, {0x00}, OP_0},
        {1, {0x01}, static_cast<opcodetype>(0x01)},
        {75, {0x4b}, static_cast<opcodetype>(0x4b)},
        {76, {0x4c, 0x4c}, OP_PUSHDATA1},
        {255, {0x4c, 0xff}, OP_PUSHDATA1},
        {256, {0x4d, 0x00, 0x01}, OP_PUSHDATA2},
        {65535, {0x4d, 0xff, 0xff}, OP_PUSHDATA2},
        {65536, {0x4e, 0x00, 0x00, 0x01, 0x00}, OP_PUSHDATA4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nSize);
        std::vector<unsigned char> vchData(c.nSize);
        // Multiplying by 7 gives 256 different bytes before the pattern repeats, so shifted data
        // would show. The one-byte case holds 3 and must still become 01 03, not the small-number
        // opcode for 3.
        for (size_t i = 0; i < c.nSize; i++)
            vchData[i] = static_cast<unsigned char>(i * 7 + 3);
        CScript script;
        script << vchData;
        // This has to stop the test on failure, because the comparisons below read the script at
        // offsets that rely on its size.
        ASSERT_EQ(script.size(), c.vchPrefix.size() + c.nSize);
        EXPECT_TRUE(std::equal(c.vchPrefix.begin(), c.vchPrefix.end(), script.begin()));
        EXPECT_TRUE(std::equal(vchData.begin(), vchData.end(), script.begin() + c.vchPrefix.size()));

        CScript::const_iterator pc = script.begin();
        opcodetype opcode;
        std::vector<unsigned char> vchRead;
        ASSERT_TRUE(script.GetOp(pc, opcode, vchRead));
        EXPECT_EQ(opcode, c.opcode);
        EXPECT_EQ(vchRead, vchData);
        EXPECT_TRUE(pc == script.end());
    }
}

// Pins the exact bytes of each numeric push. Signed and unsigned integers use the small-number
// opcodes where they can, whereas CBigNum values and public keys go in as data.
TEST(ScriptEncodingTest, NumberAndKeyPushes)
{
    struct IntCase {
        int64_t n;
        const char* pszHex;
    };
    // -1 becomes 4f and 1 to 16 become 51 to 60. Other values are little-endian magnitudes with
    // the sign in the top bit: -2 is 82, and 128 needs an extra 00 to stay positive. The minimum
    // has magnitude 2^63, which fills eight bytes, so its sign takes a ninth.
    const IntCase intCases[] = {
        {-1, "4f"}, {0, "00"}, {1, "51"}, {16, "60"}, {17, "0111"}, {-2, "0182"}, {128, "028000"},
        {std::numeric_limits<int64_t>::min(), "09000000000000008080"},
    };
    for (const IntCase& c : intCases) {
        CScript script;
        script.push_int64(c.n);
        EXPECT_EQ(Hex(script), c.pszHex) << c.n;
    }

    struct UintCase {
        uint64_t n;
        const char* pszHex;
    };
    // The largest value has its top bit set, so a ninth byte 00 keeps it from reading as negative.
    const UintCase uintCases[] = {
        {0, "00"}, {1, "51"}, {16, "60"}, {17, "0111"}, {std::numeric_limits<uint64_t>::max(), "09ffffffffffffffff00"},
    };
    for (const UintCase& c : uintCases) {
        CScript script;
        script.push_uint64(c.n);
        EXPECT_EQ(Hex(script), c.pszHex) << c.n;
    }

    CScript script;
    // -1 is pushed here as the data byte 81, not as opcode 4f, and 255 takes a trailing 00 to stay
    // positive.
    script << CBigNum(0) << CBigNum(-1) << CBigNum(255);
    EXPECT_EQ(Hex(script), "00018102ff00");

    std::vector<unsigned char> vchKey(33, 0xab);
    // With 33 bytes the key gets the direct push length 0x21, followed by ac for OP_CHECKSIG.
    vchKey[0] = 0x02;
    CScript scriptKey;
    scriptKey << CPubKey(vchKey) << OP_CHECKSIG;
    EXPECT_EQ(Hex(scriptKey), "21" + HexStr(vchKey) + "ac");
}

// Cut down to one byte, -1 would turn into ff and 256 into 00, both of them accepted opcodes, so
// the range must be checked on the full value.
TEST(ScriptEncodingTest, OpcodeOutsideByteRangeThrows)
{
    for (int n : {-1, 256, 0x7fffffff}) {
        CScript script;
        try {
            script << static_cast<opcodetype>(n);
            ADD_FAILURE() << "no exception for " << n;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "CScript::operator<<() : invalid opcode");
        }
        // The refusal must come before anything is appended, leaving the script as it was.
        EXPECT_TRUE(script.empty());
    }
    CScript script;
    // Both ends of the byte range are accepted, even the value named invalid.
    script << OP_0 << OP_INVALIDOPCODE;
    EXPECT_EQ(Hex(script), "00ff");
}

TEST(ScriptEncodingTest, ToStringForms)
{
    const std::string strKeyHash(40, '1');
    struct Case {
        std::string strHex;
        std::string strText;
    };
    // Pushes of up to four bytes print as signed numbers, so 04ffffffff is sign plus 31 bits,
    // -2147483647; five bytes or more print as hex. A push that cannot be read ends the text with
    // [error], keeping what was printed before it: 7602ab wants two bytes after OP_DUP and finds
    // one.
    const Case cases[] = {
        {"", ""},
        {"4c0501", "[error]"},
        {"00", "0"},
        {"0a0b0c0d0e0f", "[error]"},
        {"050102030405", "0102030405"},
        {"0181", "-1"},
        {"0102", "2"},
        {"04ffffff7f", "2147483647"},
        {"04ffffffff", "-2147483647"},
        {"4c00", "0"},
        {"4f5160", "-1 1 16"},
        {"76a914" + strKeyHash + "88ac", "OP_DUP OP_HASH160 " + strKeyHash + " OP_EQUALVERIFY OP_CHECKSIG"},
        {"7602ab", "OP_DUP [error]"},
        {"ba4e", "OP_UNKNOWN [error]"},
        {"fdfeff", "OP_PUBKEYHASH OP_PUBKEY OP_INVALIDOPCODE"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScriptFromHex(c.strHex).ToString(), c.strText) << c.strHex;
}

// A push whose length field or data runs past the end fails; the position
// has moved past what could be read, and the outputs are reset.
TEST(ScriptEncodingTest, GetOp2RejectsTruncatedPushes)
{
    struct Case {
        const char* pszHex;
        ptrdiff_t nPosAfter;
    };
    // The opcode is always consumed if there is one, the length field only when it is whole, and
    // short data never. So 4d01 stops at 1, while 4d0100 reads a length of 1 and stops at 3.
    const Case cases[] = {
        {"", 0},                // end of script
        {"01", 1},              // direct push, no data
        {"050102", 1},          // direct push, short data
        {"4c", 1},              // PUSHDATA1 without its length byte
        {"4c0501", 2},          // PUSHDATA1, short data
        {"4d01", 1},            // PUSHDATA2, one of two length bytes
        {"4d0100", 3},          // PUSHDATA2, no data
        {"4e010000", 1},        // PUSHDATA4, three of four length bytes
        {"4e0200000001", 5},    // PUSHDATA4, short data
        {"4effffffff00", 5},    // PUSHDATA4, length near 2^32
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszHex);
        const CScript script = ScriptFromHex(c.pszHex);
        CScript::const_iterator pc = script.begin();
        // The outputs start with values that a failed read must replace, otherwise a missing reset
        // would go unnoticed.
        opcodetype opcode = OP_DUP;
        std::vector<unsigned char> vch = {1, 2, 3};
        EXPECT_FALSE(script.GetOp2(pc, opcode, &vch));
        EXPECT_EQ(pc - script.begin(), c.nPosAfter);
        EXPECT_EQ(opcode, OP_INVALIDOPCODE);
        EXPECT_TRUE(vch.empty());

        // The first read moved pc, so it is set back. Passing null for the data must not change
        // where the reader stops.
        pc = script.begin();
        EXPECT_FALSE(script.GetOp2(pc, opcode, nullptr));
        EXPECT_EQ(pc - script.begin(), c.nPosAfter);
    }

    // The exact length succeeds; a non-push opcode leaves the data empty.
    const CScript script = ScriptFromHex("4e0100000077ac");
    // One data byte would fit a direct push, but the reader accepts the longer form and reports
    // the opcode as written.
    CScript::const_iterator pc = script.begin();
    opcodetype opcode;
    std::vector<unsigned char> vch;
    ASSERT_TRUE(script.GetOp(pc, opcode, vch));
    EXPECT_EQ(opcode, OP_PUSHDATA4);
    EXPECT_EQ(vch, std::vector<unsigned char>{0x77});
    ASSERT_TRUE(script.GetOp(pc, opcode, vch));
    EXPECT_EQ(opcode, OP_CHECKSIG);
    // The 77 from the previous read must be gone, so a caller can reuse one vector across
    // operations.
    EXPECT_TRUE(vch.empty());
    EXPECT_FALSE(script.GetOp(pc, opcode, vch));

    // The mutable-iterator form moves the caller's iterator alike.
    CScript scriptMut = ScriptFromHex("0201");
    CScript::iterator it = scriptMut.begin();
    EXPECT_FALSE(scriptMut.GetOp(it, opcode));
    EXPECT_EQ(it - scriptMut.begin(), 1);
}

TEST(ScriptEncodingTest, OpcodeNames)
{
    struct Case {
        int nOpcode;
        const char* pszName;
    };
    // Opcodes for small numbers are named by their value, and direct pushes have no name of their
    // own. The field is an int so that 0x100 and -1 can be tried too; they give OP_UNKNOWN instead
    // of failing.
    const Case cases[] = {
        {0x00, "0"}, {0x01, "OP_UNKNOWN"}, {0x4b, "OP_UNKNOWN"}, {0x4c, "OP_PUSHDATA1"},
        {0x4d, "OP_PUSHDATA2"}, {0x4e, "OP_PUSHDATA4"}, {0x4f, "-1"}, {0x50, "OP_RESERVED"},
        {0x51, "1"}, {0x5a, "10"}, {0x60, "16"}, {0x61, "OP_NOP"}, {0x6a, "OP_RETURN"},
        {0x76, "OP_DUP"}, {0x7e, "OP_CAT"}, {0x87, "OP_EQUAL"}, {0x89, "OP_RESERVED1"},
        {0x92, "OP_0NOTEQUAL"}, {0xa5, "OP_WITHIN"}, {0xa7, "OP_SHA1"}, {0xa9, "OP_HASH160"},
        {0xab, "OP_CODESEPARATOR"}, {0xac, "OP_CHECKSIG"}, {0xaf, "OP_CHECKMULTISIGVERIFY"},
        {0xb0, "OP_NOP1"}, {0xb9, "OP_NOP10"}, {0xba, "OP_UNKNOWN"}, {0xfa, "OP_UNKNOWN"},
        {0xfb, "OP_UNKNOWN"}, {0xfc, "OP_UNKNOWN"}, {0xfd, "OP_PUBKEYHASH"}, {0xfe, "OP_PUBKEY"},
        {0xff, "OP_INVALIDOPCODE"}, {0x100, "OP_UNKNOWN"}, {-1, "OP_UNKNOWN"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetOpName(static_cast<opcodetype>(c.nOpcode)), c.pszName) << c.nOpcode;

    // 0x61..0xb9 is a run of 89 distinct "OP_" names: none missing or repeated.
    std::set<std::string> setNames;
    for (int n = 0x61; n <= 0xb9; n++) {
        const std::string strName = GetOpName(static_cast<opcodetype>(n));
        EXPECT_EQ(strName.rfind("OP_", 0), 0u) << n;
        EXPECT_NE(strName, "OP_UNKNOWN") << n;
        setNames.insert(strName);
    }
    // The range has 0xb9 - 0x61 + 1 = 89 values, and a set drops duplicates, so a repeated name
    // would make it smaller.
    EXPECT_EQ(setNames.size(), 89u);
}

TEST(ScriptEncodingTest, SerializesAsByteVector)
{
    CScript script;
    script << OP_DUP << std::vector<unsigned char>(300, 0x5a);
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << script;
    // The script is 1 + 3 + 300 = 304 bytes: OP_DUP, the 4d 2c 01 prefix and the data. A length of
    // 253 or more takes three bytes in the stream, here fd 30 01.
    ASSERT_EQ(ss.size(), 3 + script.size());
    EXPECT_EQ(HexStr(ss.begin(), ss.begin() + 6), "fd3001764d2c");
    EXPECT_EQ(GetSerializeSize(script, SERIAL_NETWORK, PROTOCOL_VERSION), ss.size());

    // It starts with other content so that the read is seen to replace the old bytes, not append
    // to them.
    CScript scriptRead = ScriptFromHex("51");
    ss >> scriptRead;
    EXPECT_EQ(scriptRead, script);
    EXPECT_TRUE(ss.empty());
}
