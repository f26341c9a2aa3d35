// The genesis blocks of both networks against their recorded constants, and
// the chain globals' start values.
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/pow.h"
#include "crypto/hash.h"
#include "crypto/key.h"
#include "debug_log_fixture.h"
#include "util/amount.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

namespace {

// Logs of a failing CheckProofOfWork go to a temporary data directory.
using GenesisTest = DebugLogTest;

// Rebuilds the main network's block and compares it with literals written out here as well as with
// the chain parameters' own constants, so a constant changed together with the code that uses it
// still fails. The coinbase and test network cases below check the same construction from other
// sides.
TEST_F(GenesisTest, MainNetworkBlock)
{
    const CBlock block = CreateGenesisBlock(false);
    EXPECT_EQ(block.nBlockVersion, 1);
    EXPECT_EQ(block.hashPrevBlock, uint256(0));
    EXPECT_EQ(block.nTime, 1392087548u);
    EXPECT_EQ(block.nBits, 0x1E0FFFF0u);
    EXPECT_EQ(block.nNonce, 1559378u);

    EXPECT_EQ(block.hashMerkleRoot, GetGenesisMerkleRoot());
    EXPECT_EQ(block.hashMerkleRoot.GetHex(), "423857410184f72a76c4c4d2c74cdecd2edd52469978977ad6bd09c0e4f72c2d");
    EXPECT_EQ(block.GetHash(), GetGenesisHash(false));
    EXPECT_EQ(block.GetHash().GetHex(), "3cebc7b331fe326028ee3194770413aede0e6ff2a29b906540a455ef42fc7499");
    EXPECT_EQ(block.GetHash(), hashGenesisBlockOfficial);
    // Proof of work is checked on its own hash, separate from the GetHash value that identifies
    // the block.
    EXPECT_TRUE(CheckProofOfWork(block.GetProofOfWorkHash(), block.nBits));
}

TEST_F(GenesisTest, CoinbaseTransaction)
{
    const CBlock block = CreateGenesisBlock(false);
    ASSERT_EQ(block.vtx.size(), 1u);
    const CTransaction& tx = block.vtx[0];
    EXPECT_EQ(tx.nTxVersion, 1);
    EXPECT_TRUE(tx.IsCoinbase());
    EXPECT_TRUE(tx.vin[0].IsFinal());
    EXPECT_EQ(tx.nLockTime, 0u);
    // 486604799, the number 4, the 16 bytes of the text.
    const std::string strText = "Fast as the rain";
    // 04 pushes the four bytes ffff001d, which is 0x1d00ffff = 486604799 in little-endian; 01
    // pushes the single byte 04, and 10 (16) pushes the text.
    EXPECT_EQ(HexStr(tx.vin[0].scriptSig), "04ffff001d010410" + HexStr(strText.begin(), strText.end()));

    ASSERT_EQ(tx.vout.size(), 1u);
    EXPECT_EQ(tx.vout[0].nValue, 88 * UNITS_PER_COIN);
    const std::string strPubKey = GENESIS_OUTPUT_PUBKEY_HEX;
    // 41 pushes 65 bytes, the length of an uncompressed public key, and ac is OP_CHECKSIG.
    EXPECT_EQ(HexStr(tx.vout[0].scriptPubKey), "41" + strPubKey + "ac");

    // The key is the one the search names: secret SHA-256(seed || index).
    std::vector<unsigned char> vchInput;
    // Going through std::string leaves out the literal's terminating zero, which would change the
    // digest.
    for (char c : std::string("lumora-genesis-output-key"))
        vchInput.push_back(static_cast<unsigned char>(c));
    const uint64_t nIndex = 2030132;
    // The index is appended as 8 little-endian bytes: 2030132 is 0x1efa34, giving 34 fa 1e and
    // five zeros.
    for (int i = 0; i < 8; i++)
        vchInput.push_back(static_cast<unsigned char>(nIndex >> (8 * i)));
    CKeySecret vchSecret(32);
    unsigned int nLen = 0;
    ASSERT_EQ(EVP_Digest(vchInput.data(), vchInput.size(), vchSecret.data(), &nLen, GetSHA256Digest(), nullptr), 1);
    CKey key;
    // The key must come out uncompressed to match the 65-byte push in the output script.
    key.SetSecret(vchSecret, false);
    EXPECT_EQ(HexStr(key.GetPubKey().Raw()), strPubKey);
}

TEST_F(GenesisTest, TestNetworkBlock)
{
    const CBlock block = CreateGenesisBlock(true);
    EXPECT_EQ(block.nTime, 1392087600u);
    EXPECT_EQ(block.nNonce, 93176u);
    EXPECT_EQ(block.nBits, 0x1E0FFFF0u);
    EXPECT_EQ(block.hashMerkleRoot, GetGenesisMerkleRoot());
    // Both networks share one coinbase and so one Merkle root; the block hashes differ through the
    // header's time and nonce.
    EXPECT_EQ(block.vtx[0].GetHash(), CreateGenesisBlock(false).vtx[0].GetHash());
    EXPECT_EQ(block.GetHash(), GetGenesisHash(true));
    EXPECT_EQ(block.GetHash().GetHex(), "53a4cedfd8a99baa523bfa3b3651cb80d23948289f4eb88de90dc8e1678333ed");
    EXPECT_TRUE(CheckProofOfWork(block.GetProofOfWorkHash(), block.nBits));
}

// Reads process-wide globals, so the result depends on what ran earlier in the same process.
TEST(ChainGlobalsTest, StartValues)
{
    LOCK(cs_main);
    // No test changes these without restoring them.
    EXPECT_EQ(hashGenesisBlock, hashGenesisBlockOfficial);
    // SetTestNetwork overwrites pchMessageStart, so a test that left the test network on would
    // show fcc1b7dc here.
    EXPECT_EQ(HexStr(pchMessageStart, pchMessageStart + 4), "c0c0c0c0");
    EXPECT_EQ(HexStr(TESTNET_MESSAGE_START, TESTNET_MESSAGE_START + 4), "fcc1b7dc");
    EXPECT_FALSE(fClient);
    EXPECT_EQ(cPeerBlockCounts.median(), 0);
}

} // namespace
