// The getwork buffers of a header (layout, read-back, the midstate against
// OpenSSL's SHA-256, the double SHA-256 through hash1) and the check and
// hand-in of found work on the fixture chains.
#include "hex.h"
#include "wallet_chain_fixture.h"

#include "mining/work.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

struct WorkBuffers {
    unsigned char midstate[WORK_MIDSTATE_SIZE];
    unsigned char data[WORK_DATA_SIZE];
    unsigned char hash1[WORK_HASH1_SIZE];
};

WorkBuffers Format(const CBlock& block)
{
    WorkBuffers work;
    // Filled with a pattern first, so that every byte is shown written.
    std::memset(&work, 0xa5, sizeof(work));
    FormatHashBuffers(&block, work.midstate, work.data, work.hash1);
    return work;
}

// The bytes with every 4-byte group reversed.
std::vector<unsigned char> ReverseWords(const unsigned char* p, size_t n)
{
    std::vector<unsigned char> v(p, p + n);
    for (size_t i = 0; i + 4 <= n; i += 4)
        std::reverse(v.begin() + i, v.begin() + i + 4);
    return v;
}

std::array<unsigned char, 32> OpenSslSha256(const unsigned char* p, size_t n)
{
    std::array<unsigned char, 32> digest{};
    unsigned int nLen = 0;
    EXPECT_EQ(EVP_Digest(p, n, digest.data(), &nLen, EVP_sha256(), nullptr), 1);
    return digest;
}

} // namespace

TEST(WorkBuffersTest, DataAndHash1Layout)
{
    const std::vector<CBlock> blocks = ReadFixtureBlocks("main");
    const std::string strDataTail = "00000080" + std::string(80, '0') + "80020000";
    const std::string strHash1 = std::string(64, '0') + "00000080" + std::string(48, '0') + "00010000";
    for (size_t h : {size_t{0}, size_t{17}, blocks.size() - 1}) {
        SCOPED_TRACE(h);
        const CBlock& block = blocks[h];
        const CBlock copy = block;
        const WorkBuffers work = Format(block);

        // The tail of data: end-of-message bit and the length 640, each word
        // byte-reversed.
        EXPECT_EQ(Hex(work.data + 80, 48), strDataTail);
        // The first 80 bytes read back into the header.
        const auto header = block.GetHeaderBytes();
        const std::vector<unsigned char> vBack = ReverseWords(work.data, 80);
        EXPECT_TRUE(std::equal(vBack.begin(), vBack.end(), header.begin()));
        CDataStream ss(std::vector<unsigned char>(vBack.begin(), vBack.end()), SERIAL_NETWORK, PROTOCOL_VERSION);
        CBlockHeader readBack;
        ss >> readBack;
        EXPECT_EQ(readBack.GetHash(), block.GetHash());
        EXPECT_EQ(readBack.nNonce, block.nNonce);

        // hash1 is the same for every block.
        EXPECT_EQ(Hex(work.hash1, sizeof(work.hash1)), strHash1);
        // The block is left as it was.
        EXPECT_EQ(copy.GetHash(), block.GetHash());
    }
}

TEST(WorkBuffersTest, MidstateAndHash1GiveTheBlockHash)
{
    unsigned char init[32];
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 4; j++)
            init[4 * i + j] = static_cast<unsigned char>(pSHA256InitState[i] >> (8 * j));

    for (const CBlock& block : ReadFixtureBlocks("fork4")) {
        SCOPED_TRACE(block.GetHash().ToString());
        WorkBuffers work = Format(block);
        const auto header = block.GetHeaderBytes();

        // The midstate continued over the second half of data (the header's
        // last 16 bytes and the padding) is the SHA-256 state of the whole
        // header; its words written most significant byte first are the
        // digest.
        unsigned char state[32];
        SHA256Transform(state, work.data + 64, work.midstate);
        const std::vector<unsigned char> vDigest = ReverseWords(state, 32);
        const std::array<unsigned char, 32> expected = OpenSslSha256(header.data(), header.size());
        EXPECT_EQ(Hex(vDigest.data(), 32), Hex(expected.data(), 32));

        // That digest in hash1 (in its word-reversed form, which is the
        // state as written) compresses from the initial state into the
        // double SHA-256, the block hash.
        std::memcpy(work.hash1, state, 32);
        unsigned char state2[32];
        SHA256Transform(state2, work.hash1, init);
        const std::vector<unsigned char> vHash = ReverseWords(state2, 32);
        const uint256 hash = block.GetHash();
        EXPECT_EQ(Hex(vHash.data(), 32), Hex(hash.begin(), 32));

        // The output may overwrite the initial state.
        unsigned char inPlace[32];
        std::memcpy(inPlace, work.midstate, 32);
        SHA256Transform(inPlace, work.data + 64, inPlace);
        EXPECT_EQ(Hex(inPlace, 32), Hex(state, 32));
    }
}

TEST(WorkBuffersTest, MidstateFollowsTheFirst64HeaderBytesOnly)
{
    const CBlock base = ReadFixtureBlocks("main")[5];
    const std::string strBase = Hex(Format(base).midstate, WORK_MIDSTATE_SIZE);
    struct Case {
        const char* pszField;
        std::function<void(CBlock&)> fnChange;
        bool fChanges;
    } cases[] = {
        {"version", [](CBlock& b) { b.nBlockVersion = 2; }, true},
        {"previous hash", [](CBlock& b) { b.hashPrevBlock = uint256(7); }, true},
        {"Merkle root byte 27", [](CBlock& b) { b.hashMerkleRoot.begin()[27] ^= 1; }, true},
        {"Merkle root byte 28", [](CBlock& b) { b.hashMerkleRoot.begin()[28] ^= 1; }, false},
        {"Merkle root byte 31", [](CBlock& b) { b.hashMerkleRoot.begin()[31] ^= 0x80; }, false},
        {"time", [](CBlock& b) { b.nTime += 1; }, false},
        {"bits", [](CBlock& b) { b.nBits = 0x1d00ffff; }, false},
        {"nonce", [](CBlock& b) { b.nNonce ^= 0xffffffffu; }, false},
    };
    for (const Case& c : cases) {
        CBlock block = base;
        c.fnChange(block);
        EXPECT_EQ(Hex(Format(block).midstate, WORK_MIDSTATE_SIZE) != strBase, c.fChanges) << c.pszField;
    }

    // The midstate itself: SHA-256 from H(0) over header bytes 0..63, with
    // the standard padding block it gives the digest of those 64 bytes.
    const auto header = base.GetHeaderBytes();
    unsigned char pad[64] = {};
    pad[0] = 0x80;
    pad[62] = 0x02; // 512 bits
    const std::vector<unsigned char> vPad = ReverseWords(pad, 64);
    unsigned char state[32];
    SHA256Transform(state, vPad.data(), Format(base).midstate);
    const std::vector<unsigned char> vDigest = ReverseWords(state, 32);
    const std::array<unsigned char, 32> expected = OpenSslSha256(header.data(), 64);
    EXPECT_EQ(Hex(vDigest.data(), 32), Hex(expected.data(), 32));
}

TEST(WorkTargetTest, AHashEqualToItsTargetPasses)
{
    const uint256 hashTarget = CompactToTarget(0x1e0fffff);
    EXPECT_EQ(hashTarget.GetHex(), "00000fffff000000000000000000000000000000000000000000000000000000");
    uint256 above = hashTarget;
    above.begin()[0] = 1; // the lowest byte: one more than the target
    uint256 below = hashTarget;
    below.begin()[27] = 0xfe; // 00000ffffe...: lower in a middle byte
    struct Case {
        const char* pszName;
        uint256 hash;
        bool fMeets;
    } cases[] = {
        {"equal", hashTarget, true}, {"one above", above, false}, {"below", below, true}, {"zero", uint256(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashMeetsTarget(c.hash, hashTarget), c.fMeets) << c.pszName;
}

// CheckWork on the fixture chains: a wallet whose reserved key stands in for
// the key the block's coinbase pays.
class CheckWorkTest : public WalletChainTest
{
protected:
    // The key reservekey holds now.
    static std::string KeyOf(CReserveKey& reservekey)
    {
        const CPubKey key = reservekey.GetReservedKey();
        return HexStr(key.Raw().begin(), key.Raw().end());
    }

    int RequestCount(const uint256& hash)
    {
        LOCK(Wallet().cs_walletData);
        const auto mi = Wallet().mapRequestCounts.find(hash);
        return mi == Wallet().mapRequestCounts.end() ? -1 : mi->second;
    }

    int Height()
    {
        LOCK(cs_main);
        return nBestHeight;
    }
};

TEST_F(CheckWorkTest, NextBlockOfTheChainIsAcceptedAndKeepsTheKey)
{
    ImportMainTo(41);
    SetMockTime(m_main[42].nTime + 60);
    CReserveKey reservekey(&Wallet());
    const std::string strKey = KeyOf(reservekey);
    NewLog();

    CBlock block = m_main[42];
    EXPECT_TRUE(CheckWork(&block, Wallet(), reservekey));
    EXPECT_EQ(Height(), 42);
    EXPECT_EQ(RequestCount(block.GetHash()), 0);

    const std::string strLog = NewLog();
    EXPECT_TRUE(Contains(strLog, "DravelMiner:\nproof-of-work found  \n  hash: " +
                                     block.GetProofOfWorkHash().GetHex() + "  \ntarget: " +
                                     CompactToTarget(block.nBits).GetHex() + "\n"))
        << strLog;
    EXPECT_TRUE(Contains(strLog, "CBlock(hash=")) << strLog;
    EXPECT_TRUE(Contains(strLog, "generated " + FormatMoney(block.vtx[0].vout[0].nValue) + "\n")) << strLog;
    EXPECT_TRUE(Contains(strLog, "keypool keep ")) << strLog;
    // Kept: the next use reserves another key.
    EXPECT_NE(KeyOf(reservekey), strKey);
}

TEST_F(CheckWorkTest, RefusalsAndWhatTheyDoToTheKey)
{
    struct Case {
        const char* pszName;
        int nTip;                               // main imported up to here
        std::function<CBlock(const std::vector<CBlock>& vMain)> fnBlock;
        const char* pszLog;                     // the refusal line; null: nothing logged
        bool fKeyKept;
    };
    // In the order of their tips: the chain grows from case to case.
    const Case cases[] = {
        {"refused by the chain (immature spend)", 29,
         [](const std::vector<CBlock>&) { return ReadFixtureBlocks("immature")[0]; },
         "ERROR: DravelMiner : ProcessBlock, block not accepted\n", true},
        {"above its target", 41,
         [](const std::vector<CBlock>& vMain) {
             CBlock block = vMain[42];
             block.nNonce += 1;
             EXPECT_FALSE(HashMeetsTarget(block.GetProofOfWorkHash(), CompactToTarget(block.nBits)));
             return block;
         },
         nullptr, false},
        {"stale: its parent is no longer the best block", 42,
         [](const std::vector<CBlock>&) { return ReadFixtureBlocks("fork4")[0]; }, "ERROR: DravelMiner : generated block is stale\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        {
            LOCK(cs_main);
            for (int h = nBestHeight + 1; h <= c.nTip; h++)
                ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[h])) << "main block " << h;
            ASSERT_EQ(nBestHeight, c.nTip);
        }
        SetMockTime(m_main[c.nTip].nTime + 60);
        CReserveKey reservekey(&Wallet());
        const std::string strKey = KeyOf(reservekey);
        CBlock block = c.fnBlock(m_main);
        NewLog();

        EXPECT_FALSE(CheckWork(&block, Wallet(), reservekey));
        EXPECT_EQ(Height(), c.nTip);
        const std::string strLog = NewLog();
        if (c.pszLog == nullptr) {
            EXPECT_FALSE(Contains(strLog, "DravelMiner")) << strLog;
        } else {
            EXPECT_TRUE(Contains(strLog, "proof-of-work found")) << strLog;
            EXPECT_TRUE(Contains(strLog, c.pszLog)) << strLog;
        }
        EXPECT_EQ(Contains(strLog, "keypool keep "), c.fKeyKept) << strLog;
        EXPECT_EQ(KeyOf(reservekey) != strKey, c.fKeyKept);
        EXPECT_EQ(RequestCount(block.GetHash()), c.fKeyKept ? 0 : -1);
    }
}
