// printf-style formatting into strings: strprintf, real_strprintf, vstrprintf.
#include "util/log.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cwchar>
#include <string>

namespace {

TEST(StrprintfTest, FormatsEveryLengthCompletely)
{
    // Around the 50,000-byte stack buffer and well past it.
    const size_t vLengths[] = {0, 1, 49998, 49999, 50000, 50001, 100000, 100001, 250000};
    for (size_t nLen : vLengths) {
        std::string strIn(nLen, 'x');
        std::string strOut = strprintf("%s", strIn.c_str());
        EXPECT_EQ(strOut.size(), nLen);
        EXPECT_EQ(strOut, strIn) << "length " << nLen;
    }
}

TEST(StrprintfTest, LongMessageKeepsEveryArgument)
{
    // The retry after the stack buffer must see the same arguments again.
    std::string strHead(30000, 'h');
    std::string strTail(40000, 't');
    std::string strOut = strprintf("%s|%d|%s|%lld|%.3f", strHead.c_str(), -17, strTail.c_str(), 1234567890123LL, 2.5);
    EXPECT_EQ(strOut, strHead + "|-17|" + strTail + "|1234567890123|2.500");
}

TEST(StrprintfTest, EmbeddedZeroBytesAreKept)
{
    std::string strOut = strprintf("a%cb", '\0');
    EXPECT_EQ(strOut, std::string("a\0b", 3));
}

TEST(StrprintfTest, RejectedFormatYieldsEmptyString)
{
    // In the C locale a non-ASCII wide character cannot be converted: the C
    // library reports a negative length, which must end the formatting
    // instead of growing the buffer forever.
    EXPECT_EQ(strprintf("%ls", L"caf\u00e9"), "");
    EXPECT_EQ(strprintf("%s %ls", std::string(60000, 'y').c_str(), L"\u00e9"), "");
    // The same conversion of plain ASCII is fine.
    EXPECT_EQ(strprintf("%ls", L"cafe"), "cafe");
}

std::string CallVstrprintf(const char* format, ...) LUMORA_PRINTF(1, 2);
std::string CallVstrprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string str = vstrprintf(format, args);
    va_end(args);
    return str;
}

TEST(StrprintfTest, VstrprintfMatchesStrprintf)
{
    std::string strLong(70000, 'v');
    EXPECT_EQ(CallVstrprintf("%d-%s-%u", 5, strLong.c_str(), 9u), "5-" + strLong + "-9");
    EXPECT_EQ(real_strprintf("%08.2f", 0, 3.14159), "00003.14");
}

} // namespace
