// Double SHA-256 of byte ranges, of two concatenated ranges and of
// serialized objects. Expected values computed with Python's hashlib.
#include "crypto/hash.h"
#include "serialize/streams.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// GetHex shows the digest bytes reversed (most significant byte first).
const char* const HASH_EMPTY = "56944c5d3f98413ef45cf54545538103cc9f298e0575820ad3591376e2e0f65d";
const char* const HASH_ABC = "58636c3ec08c12d55aedda056d602d5bcca72d8df6a69b519b72d32dc2428b4f";
// This is the digest of the ten bytes "helloworld", with nothing between the two words.
const char* const HASH_HELLOWORLD = "5e6dd3e0ec5c8c615848cdc68b6d89f6e3bdfc500ba5e0a971408139d2ed4b36";
const char* const HASH_80_ZEROS = "14508459b221041eab257d2baaa7459775ba748246c8403609eb708f0e57e74b";

} // namespace

TEST(HashTest, KnownVectors)
{
    const std::string empty, abc = "abc";
    const std::vector<unsigned char> zeros(80, 0);
    // An empty range is valid input with a digest of its own, not an error or a zero hash.
    EXPECT_EQ(Hash(empty.begin(), empty.end()).GetHex(), HASH_EMPTY);
    EXPECT_EQ(Hash(abc.begin(), abc.end()).GetHex(), HASH_ABC);
    EXPECT_EQ(Hash(zeros.begin(), zeros.end()).GetHex(), HASH_80_ZEROS);
    // Raw pointers must work like iterators; the second one points just past the last of the 80
    // bytes.
    EXPECT_EQ(Hash(&zeros[0], &zeros[0] + 80).GetHex(), HASH_80_ZEROS);
    // The digest's first byte is the number's least significant byte.
    EXPECT_EQ(Hash(abc.begin(), abc.end()).begin()[0], 0x4f);
}

TEST(HashTest, TwoRangesHashTheirConcatenation)
{
    const std::string a = "hello", b = "world", empty;
    EXPECT_EQ(Hash(a.begin(), a.end(), b.begin(), b.end()).GetHex(), HASH_HELLOWORLD);
    // An empty range on either side adds no bytes, not even a separator or a length.
    EXPECT_EQ(Hash(empty.begin(), empty.end(), a.begin(), a.end()), Hash(a.begin(), a.end()));
    EXPECT_EQ(Hash(a.begin(), a.end(), empty.begin(), empty.end()), Hash(a.begin(), a.end()));
    // Merkle node: two 32-byte hashes.
    const uint256 h1 = Hash(a.begin(), a.end()), h2 = Hash(b.begin(), b.end());
    // A uint256 is serialized as its 32 raw bytes, so the stream holds 64 bytes, the same as the
    // two ranges back to back.
    CDataStream joined(SERIAL_HASH, PROTOCOL_VERSION);
    joined << h1 << h2;
    EXPECT_EQ(Hash(h1.begin(), h1.end(), h2.begin(), h2.end()), Hash(joined.begin(), joined.end()));
}

TEST(HashTest, WriterHashesTheSerializedForm)
{
    const std::vector<unsigned char> v = {'a', 'b', 'c'};
    CDataStream ss(SERIAL_HASH, PROTOCOL_VERSION);
    // The vector takes 4 bytes (a length byte and three characters), the integer 4 and the string
    // 2, so the stream is 10 bytes long.
    ss << v << uint32_t(7) << std::string("x");

    CHashWriter hw(SERIAL_HASH, PROTOCOL_VERSION);
    hw << v << uint32_t(7) << std::string("x");
    const uint256 h = hw.GetHash();
    EXPECT_EQ(h, Hash(ss.begin(), ss.end()));
    // Asking again gives the same hash, so reading the result must not disturb the writer's state.
    EXPECT_EQ(hw.GetHash(), h);

    CHashWriter raw(SERIAL_HASH, PROTOCOL_VERSION);
    // write() feeds bytes without a length prefix, unlike the vector above, so the result is the
    // plain digest of "abc".
    raw.write("abc", 3);
    EXPECT_EQ(raw.GetHash().GetHex(), HASH_ABC);
    CHashWriter none(SERIAL_HASH, PROTOCOL_VERSION);
    EXPECT_EQ(none.GetHash().GetHex(), HASH_EMPTY);

    // The first 4 bytes of the stream are the vector's serialized form, its length byte included.
    EXPECT_EQ(SerializeHash(v), Hash(ss.begin(), ss.begin() + 4));
    // A hash has a fixed size and gets no length prefix, so its serialized form equals its bytes
    // in memory.
    const uint256 h3 = 3;
    EXPECT_EQ(SerializeHash(h3), Hash(h3.begin(), h3.end()));
}
