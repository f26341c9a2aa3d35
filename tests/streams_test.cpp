// CDataStream read-offset semantics and CAutoFile file handling.
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "failure_of.h"

#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <ios>
#include <string>
#include <unistd.h>
#include <vector>

using ::testing::HasSubstr;

namespace {


// Checks the byte stream and the file wrapper through what a caller can see: sizes, contents,
// state bits and exception messages. The stream tests build their input from a literal with this
// helper, then move the read position and compare what is left. FailureOf runs a lambda and hands
// back text that is matched against the expected message. The file tests work in a temporary
// directory of their own, writing with one wrapper and reading the bytes back through plain stdio
// or a second wrapper.
CDataStream StreamOf(const std::string& bytes)
{
    return CDataStream(bytes.begin(), bytes.end(), SERIAL_NETWORK, PROTOCOL_VERSION);
}

} // namespace

TEST(DataStreamTest, ReadAndIgnoreAtTheEnd)
{
    // Exactly the remaining bytes: the stream is emptied and refillable.
    CDataStream ss = StreamOf("abcdef");
    char buf[8] = {};
    ss.read(buf, 2);
    EXPECT_EQ(ss.size(), 4u);
    ss.read(buf, 4);
    EXPECT_EQ(std::string(buf, 4), "cdef");
    EXPECT_TRUE(ss.empty());
    ss << uint8_t('z');
    EXPECT_EQ(ss.str(), "z");

    // Zero bytes from an empty stream.
    CDataStream empty(SERIAL_NETWORK, PROTOCOL_VERSION);
    EXPECT_NO_THROW(empty.read(buf, 0));
    EXPECT_NO_THROW(empty.ignore(0));

    // One byte more than there is.
    CDataStream s2 = StreamOf("abc");
    // Four bytes are asked of three. The failure throws, sets the fail bit and also discards the
    // unread bytes, so a caller cannot retry with a smaller count.
    EXPECT_THAT(FailureOf([&] { s2.read(buf, 4); }), HasSubstr("CDataStream::read() : end of data"));
    EXPECT_EQ(s2.rdstate(), STREAM_FAILBIT);
    EXPECT_TRUE(s2.empty());

    CDataStream s3 = StreamOf("abc");
    s3.ignore(1);
    EXPECT_EQ(s3.str(), "bc");
    // After the first ignore two bytes are left, so skipping three must be judged by the unread
    // bytes, not by the three the stream was built with.
    EXPECT_THAT(FailureOf([&] { s3.ignore(3); }), HasSubstr("CDataStream::ignore() : end of data"));
    EXPECT_TRUE(s3.empty());
}

TEST(DataStreamTest, FailedReadWithPermissiveMaskZeroFillsAndEmpties)
{
    CDataStream ss = StreamOf("abcXY");
    // Puts the read position at 3 of 5, so only XY can be delivered and the other three bytes of
    // the request must come back as zeros.
    ss.ignore(3);
    ss.exceptions(0);
    // Filled with non-zero characters so that the zero fill shows.
    char buf[5] = {'1', '2', '3', '4', '5'};
    EXPECT_NO_THROW(ss.read(buf, 5));
    EXPECT_EQ(std::string(buf, 5), std::string("XY\0\0\0", 5));
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(ss.rdstate() & STREAM_FAILBIT, STREAM_FAILBIT);
    // The fail bit stays set; reads that succeed do not consult it.
    ss.exceptions(STREAM_DEFAULT_EXCEPTMASK);
    ss << uint8_t(1);
    EXPECT_NO_THROW(ss.ignore(1));
}

TEST(DataStreamTest, InsertAtReadPositionReusesConsumedSpace)
{
    std::string data(40, '\0');
    for (int i = 0; i < 40; i++)
        data[i] = static_cast<char>('A' + i % 26);
    CDataStream ss = StreamOf(data);
    ss.ignore(30);
    const std::string ins(24, '*');
    // Ten unread bytes remain behind 30 consumed ones; the 24 new bytes fit into the consumed
    // space, giving 24 + 10 = 34.
    ss.insert(ss.begin(), ins.data(), ins.data() + ins.size());
    EXPECT_EQ(ss.size(), 34u);
    EXPECT_EQ(ss.str(), ins + data.substr(30));
    // The consumed part left in front is 6 bytes: compaction drops exactly those.
    ss.Compact();
    EXPECT_EQ(ss.str(), ins + data.substr(30));

    // A range longer than the read offset is an ordinary insertion.
    CDataStream s2 = StreamOf("abcdef");
    s2.ignore(2);
    const std::string big = "12345";
    // Only 2 consumed bytes lie in front, too few for these 5, and the consumed "ab" must not
    // reappear.
    s2.insert(s2.begin(), big.begin(), big.end());
    EXPECT_EQ(s2.str(), "12345cdef");
    // Insertion elsewhere.
    s2.insert(s2.end(), big.data(), big.data() + 1);
    EXPECT_EQ(s2.str(), "12345cdef1");
}

TEST(DataStreamTest, EraseFromFrontMovesOffset)
{
    CDataStream ss = StreamOf("abcdef");
    // Erasing from the read position acts like consuming: the two bytes vanish from str() and
    // begin() now stands at "c".
    ss.erase(ss.begin(), ss.begin() + 2);
    EXPECT_EQ(ss.str(), "cdef");
    ss.erase(ss.begin());
    EXPECT_EQ(ss.str(), "def");
    ss.erase(ss.begin() + 1); // not at the front: ordinary
    EXPECT_EQ(ss.str(), "df");
    ss.erase(ss.begin(), ss.end());
    EXPECT_TRUE(ss.empty());
    // The buffer was emptied, so a new insert at the front is an ordinary one.
    const std::string x = "xy";
    ss.insert(ss.begin(), x.data(), x.data() + 2);
    EXPECT_EQ(ss.str(), "xy");
}

class AutoFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the generated name over the X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/lumora_autofile_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string PathOf(const char* name) const { return (dir / name).string(); }
    // Reads the file byte by byte with stdio, independent of the class under test. A file that
    // cannot be opened yields an empty string.
    std::string Contents(const char* name) const
    {
        FILE* f = fopen(PathOf(name).c_str(), "rb");
        std::string s;
        // An int, because fgetc reports end of file as a value outside the range of a byte; in a
        // char, 0xff could be taken for it.
        int c;
        while (f && (c = fgetc(f)) != EOF)
            s += static_cast<char>(c);
        if (f)
            fclose(f);
        return s;
    }
    std::filesystem::path dir;
};

TEST_F(AutoFileTest, WritesAndReadsRecords)
{
    {
        // The block ends before the file is inspected, so the destructor has closed it and stdio's
        // buffer is on disk.
        CAutoFile file(fopen(PathOf("a").c_str(), "wb"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ASSERT_FALSE(file.IsNull());
        file << uint32_t(0x11223344) << std::string("hi");
        // A data stream is written whole, consumed bytes included, without a length.
        CDataStream ss = StreamOf("0123456789");
        ss.ignore(4);
        file << ss;
    }
    // The number takes 4 bytes, lowest first, the string 1 length byte and 2 characters, the
    // stream its 10 bytes despite the ignore: 17 in all.
    EXPECT_EQ(Contents("a"), std::string("\x44\x33\x22\x11\x02hi0123456789", 17));

    CAutoFile file(fopen(PathOf("a").c_str(), "rb"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    uint32_t n;
    std::string s;
    file >> n >> s;
    EXPECT_EQ(n, 0x11223344u);
    EXPECT_EQ(s, "hi");
    char buf[16];
    // Seven bytes are read by now, which leaves 10; asking for 11 meets the end of file.
    EXPECT_THAT(FailureOf([&] { file.read(buf, 11); }), HasSubstr("CAutoFile::read : end of file"));
    EXPECT_EQ(file.rdstate() & STREAM_FAILBIT, STREAM_FAILBIT);
    EXPECT_TRUE(file.fclose());
    EXPECT_TRUE(file.IsNull());
}

TEST_F(AutoFileTest, FailureMessages)
{
    char buf[4] = {};
    uint32_t n = 0;
    CAutoFile null(nullptr, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    null.exceptions(0); // null handles throw whatever the mask
    EXPECT_THAT(FailureOf([&] { null.read(buf, 1); }), HasSubstr("CAutoFile::read : file handle is NULL"));
    EXPECT_THAT(FailureOf([&] { null.write(buf, 1); }), HasSubstr("CAutoFile::write : file handle is NULL"));
    EXPECT_THAT(FailureOf([&] { null >> n; }), HasSubstr("CAutoFile::operator>> : file handle is NULL"));
    EXPECT_THAT(FailureOf([&] { null << n; }), HasSubstr("CAutoFile::operator<< : file handle is NULL"));

    // Writing to a file opened for reading, and reading one opened for writing.
    CAutoFile w(fopen(PathOf("w").c_str(), "wb"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    // A handle in the wrong mode is a stdio error rather than an end of file, hence the other
    // message.
    EXPECT_THAT(FailureOf([&] { w.read(buf, 1); }), HasSubstr("CAutoFile::read : fread failed"));
    // The "wb" open above already created this file, so it can be opened for reading though
    // nothing was written.
    CAutoFile r(fopen(PathOf("w").c_str(), "rb"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    EXPECT_THAT(FailureOf([&] { r << n; }), HasSubstr("CAutoFile::write : write failed"));
}

TEST_F(AutoFileTest, StandardHandlesAreNotClosed)
{
    {
        CAutoFile out(stdout, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        // For a standard handle fclose reports success and lets go of the handle, while the stream
        // itself stays open.
        EXPECT_TRUE(out.fclose());
        EXPECT_TRUE(out.IsNull());
        CAutoFile err(stderr, SERIAL_DISK, CLIENT_VERSION_NUMBER); // closed by destructor
    }
    // F_GETFD gives -1 on a closed descriptor, so this catches a close at that level; the fflush
    // and fprintf below check that stdio can still use stdout.
    EXPECT_NE(fcntl(fileno(stdout), F_GETFD), -1);
    EXPECT_NE(fcntl(fileno(stderr), F_GETFD), -1);
    EXPECT_EQ(fflush(stdout), 0);
    EXPECT_GE(fprintf(stdout, "%s", ""), 0);
}
