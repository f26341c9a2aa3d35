// Wire messages: the header (validity, command text, size limit, layout),
// payload checksums, the "version" payload at the handshake version, the
// three forms of CAddress, inventory items (types, order, texts, exceptions),
// and forged counts in payload vectors.
#include "net/protocol.h"

#include "chain/chainparams.h"
#include "debug_log_fixture.h"
#include "failure_of.h"
#include "hex.h"
#include "netbase/lookup.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using ::testing::HasSubstr;

namespace {

// Puts raw bytes into the command field after construction, which allows forms a C string can't
// carry, such as a NUL in the middle. The caller must pass no more than the field's 12 bytes.
CMessageHeader HeaderWithCommand(const std::vector<unsigned char>& vchCommand, uint32_t nSize = 0)
{
    CMessageHeader hdr("", nSize);
    std::memset(hdr.pchCommandName, 0, sizeof(hdr.pchCommandName));
    std::copy(vchCommand.begin(), vchCommand.end(), hdr.pchCommandName);
    return hdr;
}

// Made from a literal, the string ends at the first NUL, so commands with an inner NUL are spelled
// out as byte lists instead.
std::vector<unsigned char> Chars(const std::string& str)
{
    return std::vector<unsigned char>(str.begin(), str.end());
}

// Sets the first and last four bytes of the hash. The last ones are the most significant, so nHigh
// outweighs nLow in a comparison.
uint256 HashWithWords(uint32_t nLow, uint32_t nHigh)
{
    uint256 hash;
    std::memcpy(hash.begin(), &nLow, 4);
    std::memcpy(hash.begin() + 28, &nHigh, 4);
    return hash;
}

class MessageHeaderTest : public DebugLogTest
{
};

} // namespace

TEST_F(MessageHeaderTest, Validity)
{
    struct Case {
        std::vector<unsigned char> vchCommand;
        bool fValid;
    };
    // Characters from 0x20 to 0x7e are allowed, and 0x1f and 0x7f lie just outside. After the
    // first NUL only NULs may follow, which is why "vea", NUL, "rack" is refused.
    const Case cases[] = {
        {Chars("verack"), true},
        {{}, true}, // all NULs
        {Chars("abcdefghijkl"), true},
        {{'v', 'e', 'a', 0, 'r', 'a', 'c', 'k'}, false},
        {{'v', 'e', 0x7f}, false},
        {{'v', 'e', 0x80}, false},
        {{'v', 'e', 0x1f}, false},
        {{' ', '~'}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HeaderWithCommand(c.vchCommand).IsValid(), c.fValid) << HexStr(c.vchCommand);

    CMessageHeader wrongMagic("verack", 0);
    // Changes one bit of the last magic byte, so a comparison that stopped early would miss it.
    wrongMagic.pchMagic[3] ^= 1;
    EXPECT_FALSE(wrongMagic.IsValid());

    // The default header names no valid command until one is read into it.
    const CMessageHeader fresh;
    EXPECT_FALSE(fresh.IsValid());
    EXPECT_EQ(fresh.nMessageSize, 0xFFFFFFFFu);
    EXPECT_EQ(std::memcmp(fresh.pchMagic, pchMessageStart, 4), 0);

    // The limit itself, 0x02000000, is still valid; one more byte is not.
    EXPECT_TRUE(CMessageHeader("block", 0x02000000).IsValid());
    EXPECT_FALSE(CMessageHeader("verack", 0x02000001).IsValid());
    // The log must hold this line alone, so the refusals before it wrote nothing. The default
    // header, with its size of 0xFFFFFFFF, is therefore turned away before the size check.
    EXPECT_EQ(ReadFile(LogPath()), "CMessageHeader::IsValid() : (verack, 33554433 bytes) nMessageSize > MAX_SIZE\n");
}

TEST(MessageHeaderLayoutTest, CommandTextAndBytes)
{
    EXPECT_EQ(HeaderWithCommand(Chars("abcdefghijkl")).GetCommand(), "abcdefghijkl");
    // Sixteen characters are cut to the twelve the field holds. A full field has no closing NUL,
    // so GetCommand must stop at the field's end.
    EXPECT_EQ(CMessageHeader("abcdefghijklmnop", 0).GetCommand(), "abcdefghijkl");
    EXPECT_EQ(CMessageHeader("inv", 0).GetCommand(), "inv");

    CMessageHeader hdr("inv", 37);
    hdr.nChecksum = 0x04030201;
    // After four magic bytes come "inv" padded with NULs to twelve bytes, the size 37 as 25000000,
    // and the checksum with its lowest byte first.
    EXPECT_EQ(SerializedHex(hdr, SERIAL_NETWORK, MIN_PEER_VERSION),
              HexStr(pchMessageStart, pchMessageStart + 4) + "696e7600000000000000000025000000" "01020304");
    EXPECT_EQ(CMessageHeader::HEADER_SIZE, 24u);
    EXPECT_EQ(CMessageHeader::CHECKSUM_OFFSET, 20u);

    CDataStream ss(SERIAL_NETWORK, MIN_PEER_VERSION);
    ss << hdr;
    CMessageHeader back;
    ss >> back;
    EXPECT_EQ(back.GetCommand(), "inv");
    EXPECT_EQ(back.nMessageSize, 37u);
    EXPECT_EQ(back.nChecksum, 0x04030201u);
    EXPECT_TRUE(back.IsValid());
}

TEST(MessageChecksumTest, EmptyAndNonEmptyPayloads)
{
    // An empty payload may come with a null pointer; it still has a checksum of its own, which is
    // not zero.
    const uint32_t nEmpty = GetMessageChecksum(nullptr, 0);
    EXPECT_EQ(nEmpty, 0xe2e0f65du);
    unsigned char bytes[4];
    // Looks at the number as it lies in memory, the order in which the bytes go out: 0xe2e0f65d
    // becomes 5df6e0e2.
    std::memcpy(bytes, &nEmpty, 4);
    EXPECT_EQ(HexStr(bytes, bytes + 4), "5df6e0e2");
    const char payload[] = "hello";
    EXPECT_NE(GetMessageChecksum(payload, 5), nEmpty);
}

TEST(VersionPayloadTest, WrittenAtTheHandshakeVersion)
{
    const CAddress addrThem(CService("1.2.3.4:17020"), SERVICE_FULL_NODE);
    const CAddress addrUs(CService("0.0.0.0:0"), 0);
    const std::string strSubVersion = FormatSubVersion(CLIENT_NAME, CLIENT_VERSION_NUMBER, {});
    EXPECT_EQ(strSubVersion, "/Lumora:1.3.0.1/");

    CDataStream ss(SERIAL_NETWORK, MIN_PEER_VERSION);
    // The C++ type of each item decides how many bytes it takes, so the casts are part of the
    // layout.
    ss << PROTOCOL_VERSION << SERVICE_FULL_NODE << int64_t(1700000000) << addrThem << addrUs << uint64_t(0x1122334455667788)
       << strSubVersion << int32_t(1234);
    // 4 for the version, 8 for services, 8 for the time, 26 for each address, 8 for the nonce, 17
    // for the text with its length byte, and 4 for the height make 101.
    ASSERT_EQ(ss.size(), 101u);
    const std::string strHex = HexStr(ss.begin(), ss.end());
    // The receiver's address right after version, services and time: untimed.
    EXPECT_EQ(strHex.substr(40, 52), "0100000000000000" "00000000000000000000ffff01020304" "427c");

    // Read back in order; the addresses keep the unknown time.
    int32_t nVersion;
    uint64_t nServices, nNonce;
    int64_t nTime;
    CAddress addrRecv, addrFrom;
    std::string strSub;
    int32_t nHeight;
    ss >> nVersion >> nServices >> nTime >> addrRecv >> addrFrom >> nNonce >> strSub >> nHeight;
    EXPECT_EQ(nVersion, 60003);
    EXPECT_EQ(addrRecv.ToString(), "1.2.3.4:17020");
    // No time was sent at this version, so the field keeps the default of a fresh CAddress.
    EXPECT_EQ(addrRecv.nSeenTime, 100000000u);
    EXPECT_EQ(addrFrom.nServiceFlags, 0u);
    EXPECT_EQ(strSub, strSubVersion);
    EXPECT_EQ(nHeight, 1234);
    EXPECT_TRUE(ss.empty());
}

TEST(AddressFormTest, DiskTimedAndUntimedForms)
{
    CAddress addr(CService("1.2.3.4:17020"), 5);
    addr.nSeenTime = 1700000000; // 0x6553f100
    addr.nLastTryTime = 77;      // never written

    struct Case {
        int nType;
        int nVersion;
        const char* pszHex;
        uint32_t nTimeRead;
    };
    const char* const pszTail = "0500000000000000" "00000000000000000000ffff01020304" "427c";
    // The time is sent to peers from ADDR_TIME_VERSION on, and the row one below it shows the
    // edge. The disk form has the client version and the time in front; the hash form has neither,
    // even at the current protocol version.
    const Case cases[] = {
        {SERIAL_DISK, CLIENT_VERSION_NUMBER, "71b70f00" "00f15365", 1700000000},
        {SERIAL_NETWORK, ADDR_TIME_VERSION, "00f15365", 1700000000},
        {SERIAL_NETWORK, ADDR_TIME_VERSION - 1, "", 100000000},
        {SERIAL_NETWORK, MIN_PEER_VERSION, "", 100000000},
        {SERIAL_HASH, PROTOCOL_VERSION, "", 100000000},
    };
    for (const Case& c : cases) {
        CDataStream ss(c.nType, c.nVersion);
        ss << addr;
        EXPECT_EQ(HexStr(ss.begin(), ss.end()), std::string(c.pszHex) + pszTail) << c.nType << "/" << c.nVersion;
        // The common tail is 26 bytes; the time adds 4, and on disk the version adds another 4.
        EXPECT_EQ(ss.size(), c.nType == SERIAL_DISK ? 34u : strlen(c.pszHex) ? 30u : 26u);
        CAddress back;
        // A value that must be gone after the read, because this field is in none of the forms and
        // would otherwise survive.
        back.nLastTryTime = 5;
        ss >> back;
        EXPECT_EQ(back.ToString(), "1.2.3.4:17020");
        EXPECT_EQ(back.nServiceFlags, 5u);
        EXPECT_EQ(back.nSeenTime, c.nTimeRead);
        EXPECT_EQ(back.nLastTryTime, 0); // every read starts from the defaults
    }

    // A disk record carries its own version: one written at an old version
    // still reads its time.
    CDataStream ss(SERIAL_DISK, 100);
    ss << addr;
    CDataStream ssRead(ss.begin(), ss.end(), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    CAddress back;
    ssRead >> back;
    EXPECT_EQ(back.nSeenTime, 1700000000u);

    const CAddress def;
    EXPECT_FALSE(def.IsValid());
    EXPECT_EQ(def.nServiceFlags, SERVICE_FULL_NODE);
    EXPECT_EQ(def.nSeenTime, 100000000u);
}

TEST(InventoryTest, TypesOrderAndTexts)
{
    const uint256 hash = HashWithWords(0x11223344, 0xaabbccdd);
    EXPECT_EQ(CInv("tx", hash).nInvType, INV_TX);
    EXPECT_EQ(CInv("block", hash).nInvType, INV_BLOCK);
    EXPECT_EQ(FailureOf<std::out_of_range>([&] { CInv("blocks", hash); }),
              "CInv::CInv(string, uint256) : unknown type 'blocks'");
    // The message names GetCommand because ToString gets its text from there. Both throw for an
    // unknown type, so code that prints items from outside has to test IsKnownType first or be
    // ready to catch.
    EXPECT_EQ(FailureOf<std::out_of_range>([&] { (void)CInv(3, hash).ToString(); }),
              "CInv::GetCommand() : type=3 unknown type");
    EXPECT_EQ(FailureOf<std::out_of_range>([&] { (void)CInv(0, hash).GetCommand(); }),
              "CInv::GetCommand() : type=0 unknown type");
    EXPECT_FALSE(CInv().IsKnownType());
    EXPECT_TRUE(CInv(INV_BLOCK, hash).IsKnownType());
    EXPECT_EQ(CInv(INV_TX, hash).ToString(), "tx " + hash.ToShortString(20));
    EXPECT_EQ(std::string(CInv(INV_BLOCK, hash).GetCommand()), "block");

    // Type as a signed number first, then the hash from its most significant word.
    EXPECT_TRUE(CInv(-1, hash) < CInv(INV_TX, uint256()));
    EXPECT_TRUE(CInv(INV_TX, hash) < CInv(INV_BLOCK, uint256()));
    // Comparing the bytes from the front would give the opposite answer, since the first hash
    // begins with ff and the second with 00.
    EXPECT_TRUE(CInv(INV_TX, HashWithWords(0xffffffff, 1)) < CInv(INV_TX, HashWithWords(0, 2)));
    // An item is not less than itself, which ordered containers need in order to recognise equal
    // keys.
    EXPECT_FALSE(CInv(INV_TX, hash) < CInv(INV_TX, hash));

    EXPECT_EQ(SerializedHex(CInv(INV_BLOCK, hash), SERIAL_NETWORK, PROTOCOL_VERSION),
              "02000000" + HexStr(hash.begin(), hash.end()));
}

TEST(PayloadVectorTest, ForgedCountsFailWithoutAllocatingAhead)
{
    // 33,554,432 items announced, one present.
    CDataStream ssInv(SERIAL_NETWORK, PROTOCOL_VERSION);
    // The count is written by hand as fe and four bytes. It equals the size limit, so it passes
    // that check and the read fails only when the items run out.
    ssInv << uint8_t(0xfe) << uint32_t(0x02000000) << CInv(INV_TX, uint256());
    std::vector<CInv> vInv;
    EXPECT_THAT(FailureOf([&] { ssInv >> vInv; }), HasSubstr("end of data"));
    // At 36 bytes an item the announced count would need about 1.2 GB. The vector must grow only
    // as items arrive, so its capacity stays within the allocation step.
    EXPECT_LE(vInv.capacity() * sizeof(CInv), MAX_VECTOR_ALLOCATE);

    CDataStream ssAddr(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssAddr << uint8_t(0xfe) << uint32_t(0x02000000) << CAddress();
    std::vector<CAddress> vAddr;
    EXPECT_THAT(FailureOf([&] { ssAddr >> vAddr; }), HasSubstr("end of data"));
    EXPECT_LE(vAddr.capacity() * sizeof(CAddress), MAX_VECTOR_ALLOCATE);

    // One above the limit is refused by the count alone, so nothing has to follow it, and the
    // error differs from the one for missing data.
    CDataStream ssHuge(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssHuge << uint8_t(0xfe) << uint32_t(0x02000001);
    EXPECT_THAT(FailureOf([&] { ssHuge >> vAddr; }), HasSubstr("size too large"));
}
