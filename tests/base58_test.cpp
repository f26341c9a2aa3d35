// Base58 and Base58Check text, addresses and private-key texts on both
// networks. Expected texts were computed independently of this code.
#include "script/base58.h"

#include "crypto/key.h"
#include "util/flags.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Fixed literal texts are checked in both directions: bytes are encoded and compared, then the
// text is decoded and compared with the bytes. The checksum form, the address type and the secret
// type follow on top of that. The last two read the global fTestNet when they build a text and
// again when they judge one, so each network test sets the flag before constructing a value.
// Several then flip it on the same object to show that validity is worked out at the call and not
// stored. Decode targets and output flags are often preloaded with a wrong value, so that an
// untouched output fails the check.
std::vector<unsigned char> Bytes(const std::string& hex) { return ParseHex(hex); }

// Restores the network flag that the address and secret types read.
class Base58NetTest : public ::testing::Test
{
protected:
    // The flag is global to the process, so a value left behind would change the result of later
    // tests. TearDown also runs when an ASSERT leaves the test body early.
    void SetUp() override { fSavedTestNet = fTestNet; }
    void TearDown() override { fTestNet = fSavedTestNet; }

private:
    bool fSavedTestNet = false;
};

// Exposes the protected setter, to build values with any version and payload.
class TestBase58Data : public CBase58Data
{
public:
    TestBase58Data(unsigned char nVersionIn, const std::vector<unsigned char>& vch)
    {
        // An empty vector passes size 0 with a data pointer that may be null, so here the size
        // alone says that there is nothing to copy.
        SetData(nVersionIn, vch.data(), vch.size());
    }
};

// 20 bytes 00 01 .. 13, and a0 .. b3.
uint160 KeyIdBytes()
{
    uint160 id;
    // Ascending bytes make every position distinct, so a reversed or shifted id gives another
    // text. The bound must match the 20-byte width of uint160.
    for (int i = 0; i < 20; i++)
        id.begin()[i] = static_cast<unsigned char>(i);
    return id;
}
uint160 ScriptIdBytes()
{
    // The values share no byte with KeyIdBytes, so taking a key id for a script id cannot pass
    // unnoticed.
    uint160 id;
    for (int i = 0; i < 20; i++)
        id.begin()[i] = static_cast<unsigned char>(0xa0 + i);
    return id;
}

} // namespace

TEST(Base58Test, EncodeDecodeKnownVectors)
{
    struct Case {
        const char* hex;
        const char* text;
    };
    // Leading zero bytes carry no numeric value, so each is written as one '1': 000001 gives "11"
    // for the two zeros and '2' for the value 1. The rest is one big number in base 58: 0x61 is 97
    // = 1 * 58 + 39, and digits 1 and 39 are '2' and 'g'.
    const Case cases[] = {
        {"", ""},
        {"00", "1"},
        {"0000", "11"},
        {"000001", "112"},
        {"00000000000000000000", "1111111111"},
        {"61", "2g"},
        {"626262", "a3gV"},
        {"636363", "aPEr"},
        {"10c8511e", "Rt5zm"},
        {"516b6fcd0f", "ABnLTmg"},
        {"ffffffffffffffff", "jpXCZedGfVQ"},
        {"ecac89cad93923c02321", "EJDM8drfXA6uyA"},
        {"73696d706c792061206c6f6e6720737472696e67", "2cFupjhnEsSn59qHXstmK2ffpLv2"},
        {"00eb15231dfceb60925886b67d065299925915aeb172c06647", "1NS17iag9jJgTHD1VXjvLCEnZuQ3rJDE9L"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const std::vector<unsigned char> vch = Bytes(c.hex);
        EXPECT_EQ(EncodeBase58(vch), c.text);
        // The stray byte matters most in the first case, where decoding the empty text must
        // succeed and still clear the output.
        std::vector<unsigned char> decoded = {0xee};
        ASSERT_TRUE(DecodeBase58(c.text, decoded));
        EXPECT_EQ(HexStr(decoded), c.hex);
    }
}

TEST(Base58Test, WhiteSpaceOnlyAroundTheDigits)
{
    std::vector<unsigned char> vch;
    ASSERT_TRUE(DecodeBase58(" \t\n112 \r\n", vch));
    EXPECT_EQ(HexStr(vch), "000001");
    // Blanks alone count as the empty text, so this succeeds. The vector still holds three bytes
    // from the call above, so the next check also proves that it was cleared.
    ASSERT_TRUE(DecodeBase58("   ", vch));
    EXPECT_TRUE(vch.empty());

    // A blank between digits, a character outside the alphabet, or a NUL
    // inside a string: false with an empty output.
    const std::string bad[] = {"11 2", "a3g V", "0", "O", "I", "l", "a3gV0", "2g+", "a3\xffgV",
                               std::string("a3gV\0zz", 7), std::string("\0", 1)};
    // The two NUL entries are built with explicit lengths. As plain literals they would stop at
    // the NUL, leaving "a3gV" and "", which both decode.
    for (const std::string& text : bad) {
        // The trace is in hex because some of these texts hold bytes that do not print.
        SCOPED_TRACE(HexStr(std::vector<unsigned char>(text.begin(), text.end())));
        vch = {1, 2, 3};
        EXPECT_FALSE(DecodeBase58(text, vch));
        EXPECT_TRUE(vch.empty());
    }
}

TEST(Base58Test, CheckFormRejectsShortAndCorruptText)
{
    std::vector<unsigned char> vch;
    // The checksum of nothing alone decodes to an empty payload.
    EXPECT_EQ(EncodeBase58Check({}), "3QJmnh");
    ASSERT_TRUE(DecodeBase58Check("3QJmnh", vch));
    EXPECT_TRUE(vch.empty());

    // Fewer than 4 bytes: no room for a checksum.
    vch = {9};
    // "a3gV" decodes to the three bytes 62 62 62, one short of a checksum. The preloaded 9 shows
    // that failure clears the output too.
    EXPECT_FALSE(DecodeBase58Check("a3gV", vch));
    EXPECT_TRUE(vch.empty());

    // 0x3c is version 60 and the other 20 bytes are those of KeyIdBytes, so the text below has the
    // form of a main-network key address and can be fed to CDravelAddress.
    const std::vector<unsigned char> payload = Bytes("3c000102030405060708090a0b0c0d0e0f10111213");
    const std::string text = EncodeBase58Check(payload);
    ASSERT_TRUE(DecodeBase58Check(text, vch));
    EXPECT_EQ(vch, payload);

    // Every single-character change of the text breaks the checksum (or the
    // alphabet) and SetString leaves the value empty with version 0.
    int nChanged = 0;
    for (size_t i = 0; i < text.size(); i++) {
        // '1', 'z' and 'Q' are valid digits, so only the checksum can catch them, while '0' fails
        // in the alphabet. Putting in the character already there would leave the text correct, so
        // that case is skipped.
        for (char c : {'1', 'z', 'Q', '0'}) {
            if (text[i] == c)
                continue;
            std::string corrupt = text;
            corrupt[i] = c;
            CDravelAddress addr;
            EXPECT_FALSE(addr.SetString(corrupt)) << corrupt;
            EXPECT_EQ(addr, CDravelAddress()) << corrupt;
            EXPECT_EQ(addr.ToString(), CDravelAddress().ToString());
            ++nChanged;
        }
    }
    // Guards against a loop that passes because it tested nothing, as it would with an empty text.
    EXPECT_GT(nChanged, 0);
}

TEST_F(Base58NetTest, KeyAndScriptAddressesOnBothNetworks)
{
    struct Case {
        bool fTest;
        bool fScript;
        const char* text;
    };
    const Case cases[] = {
        {false, false, "R9HDHYTuwAr3PyRkXrhYgwycrxC7Xja8zs"},   // version 60
        {true, false, "nUCBUJGBZjQUjwpLq6MSPbQKDgr7DPLQiL"},    // version 113
        {false, true, "A75cQhbjZFZtKhMVcohiQjVS5uPQfzjYiB"},    // version 22
        {true, true, "2N7tZjbTs6eCLd7cZsofAnYrKbgDYKURgQa"},   // version 196
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // This has to come before the address is built, since the version byte is picked from the
        // flag then: the same key id gives version 60 here and 113 on the test network.
        fTestNet = c.fTest;
        const CDestination dest = c.fScript ? CDestination(CScriptID(ScriptIdBytes())) : CDestination(CKeyID(KeyIdBytes()));
        const CDravelAddress addr(dest);
        EXPECT_EQ(addr.ToString(), c.text);
        EXPECT_TRUE(addr.IsValid());
        EXPECT_EQ(addr.IsScriptHash(), c.fScript);

        CDravelAddress parsed;
        ASSERT_TRUE(parsed.SetString(c.text));
        EXPECT_EQ(parsed, addr);
        EXPECT_TRUE(parsed.Get() == dest);
        CKeyID keyID;
        // GetKeyHash succeeds only for the key rows, so keyID is compared only there.
        EXPECT_EQ(parsed.GetKeyHash(keyID), !c.fScript);
        if (!c.fScript) {
            EXPECT_EQ(keyID, CKeyID(KeyIdBytes()));
        }

        // The same text is not an address of the other network.
        fTestNet = !c.fTest;
        EXPECT_FALSE(parsed.IsValid());
        EXPECT_FALSE(parsed.IsScriptHash());
        EXPECT_TRUE(parsed.Get() == CDestination(CNoDestination()));
        EXPECT_FALSE(parsed.GetKeyHash(keyID));
    }
}

TEST_F(Base58NetTest, AddressRejectsForeignPayloadsAndEmptyDestination)
{
    fTestNet = false;
    // Correct checksum, version 60, 19-byte payload: well formed, not valid.
    CDravelAddress addr;
    // SetString answers only whether the text and its checksum are well formed. Version and
    // payload size are judged by IsValid, which is why a true result here is followed by a false
    // one.
    ASSERT_TRUE(addr.SetString("6UFYnSFhzax4iTNvN3CTDDuhkVN8ctFLG"));
    EXPECT_FALSE(addr.IsValid());
    EXPECT_TRUE(addr.Get() == CDestination(CNoDestination()));

    // A private-key text is not an address.
    ASSERT_TRUE(addr.SetString("7JaU7QgCvwvixYteA9fPFF6ExX5rPdkLzCnacdxzYqbGcK6FrFf"));
    EXPECT_FALSE(addr.IsValid());

    // CNoDestination leaves the address as it was.
    const CDravelAddress before{CDestination(CKeyID(KeyIdBytes()))};
    // Starting from a valid address makes any partial write by the failed Set visible.
    CDravelAddress after = before;
    EXPECT_FALSE(after.Set(CDestination(CNoDestination())));
    EXPECT_EQ(after, before);
    EXPECT_TRUE(after.IsValid());
}

TEST_F(Base58NetTest, SecretsOnBothNetworks)
{
    const CKeySecret secret(32, 0x11);
    struct Case {
        bool fTest;
        bool fCompressed;
        const char* text;
    };
    // The compressed form appends one byte 0x01 to the 32 secret bytes, giving a payload of 33.
    // Version, payload and 4 checksum bytes then make 37 or 38 bytes in all, hence the longer
    // texts in the compressed rows.
    const Case cases[] = {
        {false, false, "7JaU7QgCvwvixYteA9fPFF6ExX5rPdkLzCnacdxzYqbGcK6FrFf"},    // 188
        {false, true, "UpaifHW3f7S8CBkw1PERBsC8c3nQzuCKDV2BNJA91XUFtRZqr14J"},    // 188, 0x01
        {true, false, "95bvThTu6Vmj72h2CsZLoEsHVZiuqxQkh5YHYaRWEZwpmEcKUuX"},     // 241
        {true, true, "cfK8xqbiwFzQqcTeKQ9kP6Cwo5RzF5Zqqu362NXA2tQyoy4TTpJY"},     // 241, 0x01
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        fTestNet = c.fTest;
        const CDravelSecret vchSecret(secret, c.fCompressed);
        EXPECT_EQ(vchSecret.ToString(), c.text);
        EXPECT_TRUE(vchSecret.IsValid());

        CDravelSecret parsed;
        ASSERT_TRUE(parsed.SetString(c.text));
        EXPECT_TRUE(parsed.IsValid());
        // Set to the opposite of the expected value, so the check after GetSecret fails unless the
        // call writes the flag.
        bool fCompressed = !c.fCompressed;
        EXPECT_TRUE(parsed.GetSecret(fCompressed) == secret);
        EXPECT_EQ(fCompressed, c.fCompressed);

        fTestNet = !c.fTest;
        EXPECT_FALSE(parsed.IsValid());
    }

    // 33 bytes ending in 0x02: well formed, not a valid secret.
    fTestNet = false;
    CDravelSecret bad;
    ASSERT_TRUE(bad.SetString("UpaifHW3f7S8CBkw1PERBsC8c3nQzuCKDV2BNJA91XUFtRbpGgbB"));
    EXPECT_FALSE(bad.IsValid());
    // An address is not a secret, and reading its short payload stays in bounds.
    ASSERT_TRUE(bad.SetString("R9HDHYTuwAr3PyRkXrhYgwycrxC7Xja8zs"));
    EXPECT_FALSE(bad.IsValid());
    bool fCompressed = true;
    // The address payload has 20 bytes, fewer than the 32 of a secret, so GetSecret returns what
    // is there. The flag starts as true to show that it is written as false.
    EXPECT_EQ(bad.GetSecret(fCompressed).size(), 20u);
    EXPECT_FALSE(fCompressed);
}

TEST_F(Base58NetTest, RealKeyRoundTripsThroughItsTexts)
{
    for (bool fTest : {false, true}) {
        for (bool fCompressedKey : {false, true}) {
            fTestNet = fTest;
            CKey key;
            key.MakeNewKey(fCompressedKey);
            bool fCompressed = false;
            // GetSecret also fills fCompressed, so it must run before the export on the next line
            // uses the flag.
            const CKeySecret keySecret = key.GetSecret(fCompressed);
            const CDravelSecret exported(keySecret, fCompressed);
            EXPECT_EQ(fCompressed, fCompressedKey);

            CDravelSecret imported;
            ASSERT_TRUE(imported.SetString(exported.ToString()));
            ASSERT_TRUE(imported.IsValid());
            bool fImportedCompressed = false;
            CKey key2;
            // Kept as its own statement: inside the SetSecret call the flag argument could be
            // evaluated before GetSecret had written it.
            const CKeySecret secret = imported.GetSecret(fImportedCompressed);
            EXPECT_EQ(fImportedCompressed, fCompressedKey);
            // The flag must travel with the secret, because the compressed and uncompressed public
            // keys of one secret are different bytes and so have different key ids and addresses.
            key2.SetSecret(secret, fImportedCompressed);
            EXPECT_TRUE(key2.GetPubKey() == key.GetPubKey());

            const CDravelAddress addr(CDestination(key.GetPubKey().GetKeyID()));
            CKeyID keyID;
            ASSERT_TRUE(CDravelAddress(addr.ToString()).GetKeyHash(keyID));
            EXPECT_EQ(keyID, key.GetPubKey().GetKeyID());
        }
    }
}

TEST(Base58Test, OrderByVersionThenPayloadBytes)
{
    // Each value sorts strictly before the next.
    const TestBase58Data ordered[] = {
        TestBase58Data(0, {}),
        TestBase58Data(0, {0x00}),
        TestBase58Data(0, {0x00, 0x00}),
        TestBase58Data(0, {0x01}),
        TestBase58Data(0, {0x80}),    // unsigned compare: 0x80 above 0x01
        TestBase58Data(0, {0xff}),
        TestBase58Data(22, {}),
        TestBase58Data(60, {0x00}),
        TestBase58Data(196, {0x00}),  // unsigned version
    };
    const size_t n = sizeof(ordered) / sizeof(ordered[0]);
    // All pairs are compared in both orders, including each value with itself. The version decides
    // first, so version 22 with no payload sorts above version 0 with 0xff. Then bytes count
    // before length: 00 00 sorts below 01, and a prefix sorts below its extension.
    for (size_t i = 0; i < n; i++) {
        for (size_t j = 0; j < n; j++) {
            SCOPED_TRACE(testing::Message() << i << " vs " << j);
            EXPECT_EQ(ordered[i] < ordered[j], i < j);
            EXPECT_EQ(ordered[i] == ordered[j], i == j);
            EXPECT_EQ(ordered[i] >= ordered[j], i >= j);
        }
    }
}
