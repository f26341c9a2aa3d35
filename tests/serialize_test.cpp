// Encodings of the primitive and container types, compact sizes, the
// allocation bound of readers, and record field lists.
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "serialize/uint256.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "failure_of.h"
#include "hex.h"

#include <cstdint>
#include <ios>
#include <map>
#include <string>
#include <vector>

using ::testing::HasSubstr;

// Each value goes out through WriteCompactSize, is compared byte for byte, and comes back through
// ReadCompactSize. The rows sit on both sides of the width changes: 252 is the last one-byte form,
// 253 the first with a marker byte and two value bytes, 0x10000 the first with four and
// 0x100000000 the first with eight.
TEST(SerializeTest, CompactSizeEncodingsAndLengths)
{
    struct Case {
        uint64_t n;
        const char* hex;
    };
    const Case cases[] = {
        {0, "00"},
        {252, "fc"},
        {253, "fdfd00"},
        {0xffff, "fdffff"},
        {0x10000, "fe00000100"},
        {0xffffffff, "feffffffff"},
        {0x100000000, "ff0000000001000000"},
        {0xffffffffffffffff, "ffffffffffffffffff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
        WriteCompactSize(ss, c.n);
        EXPECT_EQ(Hex(ss), c.hex);
        EXPECT_EQ(GetSizeOfCompactSize(c.n), ss.size());
        // Writing has no upper limit but reading does, so the rows from 0xffffffff up encode
        // correctly and are then refused on the way back in.
        if (c.n <= MAX_SIZE) {
            EXPECT_EQ(ReadCompactSize(ss), c.n);
            EXPECT_TRUE(ss.empty());
        } else {
            EXPECT_THAT(FailureOf([&] { ReadCompactSize(ss); }), HasSubstr("ReadCompactSize() : size too large"));
        }
    }
}

TEST(SerializeTest, CompactSizeMaxSizeBoundary)
{
    struct Case {
        const char* hex;
        uint64_t expected; // 0 with fTooLarge
        bool fTooLarge;
    };
    // The bytes after the marker are little-endian: fe00000002 is 0x02000000, the largest size
    // accepted, and fe01000002 is 0x02000001, one too many. The ff rows repeat the pair in the
    // eight-byte form, so the limit applies to the value and not to its width.
    const Case cases[] = {
        {"fe00000002", 0x02000000, false},
        {"fe01000002", 0, true},
        {"ff0000000200000000", 0x02000000, false},
        {"ff0100000200000000", 0, true},
        {"ff0000000000000001", 0, true},   // top byte set: far above the limit
        {"fd0000", 0, false},               // not minimal, still accepted
        {"fe00000000", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        CDataStream ss = StreamFromHex(c.hex);
        if (c.fTooLarge) {
            // Thrown directly, even with an exception mask that lets failures pass.
            ss.exceptions(0);
            EXPECT_THAT(FailureOf([&] { ReadCompactSize(ss); }), HasSubstr("ReadCompactSize() : size too large"));
        } else {
            EXPECT_EQ(ReadCompactSize(ss), c.expected);
        }
    }
}

TEST(SerializeTest, IntegersAreLittleEndian)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << uint8_t(0xab) << int16_t(-2) << uint32_t(0x01020304) << int64_t(-1) << uint64_t(0x1122334455667788) << true
       << false;
    // One literal per field, in writing order. -2 as a 16-bit integer is 0xfffe, so its low byte
    // fe comes first; a bool takes one whole byte.
    EXPECT_EQ(Hex(ss), "ab" "feff" "04030201" "ffffffffffffffff" "8877665544332211" "01" "00");

    uint8_t a;
    int16_t b;
    uint32_t c;
    int64_t d;
    uint64_t e;
    bool f, g;
    // The stream carries no type tags, so the variables must have the same types and order as the
    // values written above.
    ss >> a >> b >> c >> d >> e >> f >> g;
    EXPECT_EQ(a, 0xab);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x01020304u);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(e, 0x1122334455667788u);
    EXPECT_TRUE(f);
    EXPECT_FALSE(g);
    EXPECT_TRUE(ss.empty());
}

TEST(SerializeTest, ContainerEncodings)
{
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    std::vector<unsigned char> vch{0xde, 0xad};
    std::string str = "abc";
    std::vector<uint32_t> vn{1, 2};
    std::pair<uint8_t, std::string> pr{7, "x"};
    // Listed out of order on purpose of the check below: std::map iterates by key, so 010a is
    // written before 0214.
    std::map<uint8_t, uint8_t> m{{2, 20}, {1, 10}};
    ss << vch << str << vn << pr << m << std::vector<unsigned char>() << std::string();
    EXPECT_EQ(Hex(ss), "02dead" "03616263" "02" "01000000" "02000000" "07" "0178" "02" "010a" "0214" "00" "00");
    // One count byte plus two 4-byte integers gives 9; the string below is one length byte plus
    // three characters, 4.
    EXPECT_EQ(GetSerializeSize(vn, SERIAL_NETWORK, PROTOCOL_VERSION), 9u);
    EXPECT_EQ(GetSerializeSize(str, SERIAL_NETWORK, PROTOCOL_VERSION), 4u);

    // The targets start with old contents to show that reading replaces them: vch2 must shrink
    // from three bytes to two, and key 5 must vanish from m2.
    std::vector<unsigned char> vch2{9, 9, 9};
    std::string str2 = "old";
    std::vector<uint32_t> vn2;
    std::pair<uint8_t, std::string> pr2;
    std::map<uint8_t, uint8_t> m2{{5, 5}};
    ss >> vch2 >> str2 >> vn2 >> pr2 >> m2;
    EXPECT_EQ(vch2, vch);
    EXPECT_EQ(str2, str);
    EXPECT_EQ(vn2, vn);
    EXPECT_EQ(pr2, pr);
    EXPECT_EQ(m2, m);
}

TEST(SerializeTest, MapWithRepeatedKeyKeepsFirstValue)
{
    // Three entries: (1 -> 10), (1 -> 11), (2 -> 20).
    CDataStream ss = StreamFromHex("03" "010a" "010b" "0214");
    std::map<uint8_t, uint8_t> m;
    ss >> m;
    // Asserted before the lookups, because operator[] would insert a missing key with value 0 and
    // change the map.
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[1], 10);
    EXPECT_EQ(m[2], 20);
}

TEST(SerializeTest, TruncatedContainersFailWithEndOfData)
{
    struct Case {
        const char* hex;
        int kind; // 0 string, 1 vector of uint32, 2 map
    };
    // The data ends at a different point in each row: inside the characters, before the size,
    // after the first of two integers, inside the size itself, after the first of two entries, and
    // between a key and its value.
    const Case cases[] = {
        {"05616263", 0}, {"", 0}, {"0201000000", 1}, {"fd", 1}, {"02" "010a", 2}, {"01" "01", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        CDataStream ss = StreamFromHex(c.hex);
        std::string str;
        std::vector<uint32_t> vn;
        std::map<uint8_t, uint8_t> m;
        const std::string what = FailureOf([&] {
            if (c.kind == 0)
                ss >> str;
            else if (c.kind == 1)
                ss >> vn;
            else
                ss >> m;
        });
        EXPECT_THAT(what, HasSubstr("CDataStream::read() : end of data"));
        // The read that fails still uses up what was left: after 05616263 the three characters are
        // gone, although five were asked for.
        EXPECT_TRUE(ss.empty());
    }
}

// A declared length far beyond the data must not allocate ahead of it by more
// than MAX_VECTOR_ALLOCATE bytes.
TEST(SerializeTest, DeclaredSizesDoNotAllocateAheadOfData)
{
    // This is exactly the largest size ReadCompactSize accepts, so the failure must come from the
    // missing data and not from the size check.
    const std::string huge = "fe00000002"; // 33,554,432
    const std::string tenBytes = "00112233445566778899";

    std::vector<unsigned char> vch;
    CDataStream s1 = StreamFromHex(huge + tenBytes);
    EXPECT_THAT(FailureOf([&] { s1 >> vch; }), HasSubstr("CDataStream::read() : end of data"));
    // Capacity, not size, is what shows how much memory was reserved before the read failed.
    EXPECT_LE(vch.capacity(), MAX_VECTOR_ALLOCATE);
    EXPECT_TRUE(s1.empty());

    std::vector<uint256> vhash;
    CDataStream s2 = StreamFromHex(huge + tenBytes);
    EXPECT_THAT(FailureOf([&] { s2 >> vhash; }), HasSubstr("end of data"));
    // The bound is in bytes, so a vector of 32-byte elements may reserve only 156250 of them,
    // which is 5,000,000 bytes. The ten bytes supplied do not fill even one.
    EXPECT_LE(vhash.capacity(), MAX_VECTOR_ALLOCATE / sizeof(uint256));
    EXPECT_EQ(MAX_VECTOR_ALLOCATE / sizeof(uint256), 156250u);

    std::string str;
    CDataStream s3 = StreamFromHex(huge + tenBytes);
    EXPECT_THAT(FailureOf([&] { s3 >> str; }), HasSubstr("end of data"));
    EXPECT_LE(str.capacity(), MAX_VECTOR_ALLOCATE);
}

TEST(SerializeTest, LongByteVectorAndStringReadAcrossSteps)
{
    // Longer than one growth step: the data must arrive intact.
    const size_t n = MAX_VECTOR_ALLOCATE + 12345;
    std::vector<unsigned char> vch(n);
    // The pattern repeats only after 256 bytes (i = 37 gives 259, stored as 3), so a block joined
    // at a slightly wrong offset would show up as a mismatch.
    for (size_t i = 0; i < n; i++)
        vch[i] = static_cast<unsigned char>(i * 7);
    std::string str(vch.begin(), vch.end());
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << vch << str;
    std::vector<unsigned char> vch2;
    std::string str2;
    ss >> vch2 >> str2;
    // Comparing inside EXPECT_TRUE keeps gtest from printing the huge operands on a mismatch.
    EXPECT_TRUE(vch2 == vch);
    EXPECT_TRUE(str2 == str);
    EXPECT_TRUE(ss.empty());
}

namespace {

// A record that begins with its own version field; the version read governs
// the optional field after it.
struct CVersionedRecord {
    uint32_t nTime = 0;
    std::vector<unsigned char> vchData;
    uint8_t nExtra = 0; // present from version 2 on
    // Not part of the encoding; it keeps the version in force after the version field was read,
    // for the test to inspect.
    int nVersionRead = 0;

    // One field list serves writing, sizing and reading, with ser_action choosing which. The order
    // of the lines is the order of the bytes, so moving one changes the format.
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        // Must come first: on reading it replaces the local nVersion, which the test for nExtra
        // below depends on.
        READWRITE_VERSION();
        if (ser_action.ForRead())
            nVersionRead = nVersion;
        READWRITE(nTime);
        READWRITE(vchData);
        // For version 1 the field is neither written nor read, so a reader keeps the value nExtra
        // already had.
        if (nVersion >= 2)
            READWRITE(nExtra);
    }
    IMPLEMENT_SERIALIZE_METHODS
};

struct CFlatHolder {
    unsigned char magic[4] = {};
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        // The array goes out as its four raw bytes, without the count a vector would get.
        READWRITE(FLATDATA(magic));
    }
    IMPLEMENT_SERIALIZE_METHODS
};

} // namespace

TEST(SerializeTest, RecordFieldListsAndVersionField)
{
    CVersionedRecord rec;
    rec.nTime = 0x01020304;
    rec.vchData = {0xaa};
    rec.nExtra = 0x77;

    struct Case {
        int nType;
        int nVersion;
        const char* hex;
    };
    const Case cases[] = {
        {SERIAL_DISK, 2, "02000000" "04030201" "01aa" "77"},
        {SERIAL_DISK, 1, "01000000" "04030201" "01aa"},
        {SERIAL_HASH, 2, "04030201" "01aa" "77"}, // version field left out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        CDataStream ss(c.nType, c.nVersion);
        ss << rec;
        EXPECT_EQ(Hex(ss), c.hex);
        // The member and the free function must both predict the length actually written, for
        // example 4 + 4 + 2 + 1 = 11 bytes in the first row.
        EXPECT_EQ(rec.GetSerializeSize(c.nType, c.nVersion), ss.size());
        EXPECT_EQ(GetSerializeSize(rec, c.nType, c.nVersion), ss.size());
    }

    // The version stored in the record, not the stream's, decides the layout.
    CDataStream ss = StreamFromHex("01000000" "04030201" "01aa");
    ss.SetType(SERIAL_DISK);
    // Deliberately different from the 1 stored in the data. If this 2 governed the layout, the
    // reader would look for nExtra after 01aa and run out of data.
    ss.SetVersion(2);
    CVersionedRecord back;
    ss >> back;
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(back.nVersionRead, 1);
    EXPECT_EQ(back.nTime, 0x01020304u);
    EXPECT_EQ(back.vchData, rec.vchData);

    CFlatHolder flat;
    CDataStream sf = StreamFromHex("4c554d52");
    sf >> flat;
    EXPECT_EQ(flat.magic[0], 0x4c);
    EXPECT_EQ(flat.magic[3], 0x52);
    CDataStream sf2(SERIAL_NETWORK, PROTOCOL_VERSION);
    // The same four bytes twice, once through the record and once directly, with nothing between
    // them.
    sf2 << flat << FLATDATA(flat.magic);
    EXPECT_EQ(Hex(sf2), "4c554d524c554d52");
}
