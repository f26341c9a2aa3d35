// Blocks: header and full forms, the two header hashes, the Merkle tree and
// branches, transactions tied to blocks, locators and block tree nodes.
// Pinned hashes computed with Python's hashlib (sha256, scrypt).
#include "chain/blockindex.h"
#include "chain/locator.h"
#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "debug_log_fixture.h"
#include "hex.h"
#include "primitives/block.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Builds small, repeatable blocks around one fixed header and checks their bytes, hashes, Merkle
// data and index entries against pinned strings and hand-combined trees. Blocks are filled with
// transactions that differ by number, so a test can name an expected leaf and join leaves into an
// expected root. The Merkle root in the header stays zero until a test assigns it, which is why
// blocks with different transactions share one header hash. Building the tree fills a cache, even
// on a const block, and reading a branch uses that cache, so the order of those calls matters.
const char* const HEADER_HEX =
    "01000000"
    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"
    "0000000000000000000000000000000000000000000000000000000000000000"
    "00f15365"
    "f0ff0f1e"
    "2a000000";
// Literal values catch a change that would shift both sides of a computed comparison at once. They
// hold for exactly the bytes in HEADER_HEX, so changing a field in MakeHeader means recomputing
// both hashes.
const char* const HEADER_HASH = "e4427e7c83ca9eb11a6eb7c29e3b76e8b395e35cf4af21c755f40d164afc93f6";
const char* const HEADER_POW_HASH = "d0894d761183f69ee58c3fbe30ea39aa66f907e4371964ae280b1d4e2f364776";

// Sets the fields that HEADER_HEX spells out and leaves version 1 and the zero Merkle root to the
// default constructor.
CBlock MakeHeader()
{
    CBlock block;
    // Byte i holds the value i, so a reversed or shifted hash shows up in the serialized form.
    for (unsigned int i = 0; i < 32; i++)
        block.hashPrevBlock.begin()[i] = static_cast<unsigned char>(i);
    // 1700000000 is 0x6553f100, written low byte first as 00f15365 in HEADER_HEX.
    block.nTime = 1700000000;
    block.nBits = 0x1e0ffff0;
    block.nNonce = 42;
    return block;
}

// Transaction k: version 1, no inputs or outputs, lock time k.
CTransaction MakeTx(uint32_t k)
{
    CTransaction tx;
    // The lock time is the sole difference between these transactions. Without it they would share
    // one id, and swapped leaves would go unnoticed in the Merkle tests.
    tx.nLockTime = k;
    return tx;
}

// Adds transactions 0 to nTx - 1 without touching hashMerkleRoot or building the tree. The header
// hash is therefore the same whatever nTx is, and 0 gives a bare header.
CBlock MakeBlock(size_t nTx)
{
    CBlock block = MakeHeader();
    for (size_t k = 0; k < nTx; k++)
        block.vtx.push_back(MakeTx(static_cast<uint32_t>(k)));
    return block;
}

// Hashes the bytes of a followed by those of b, so the order of the arguments matters. Nested
// calls state an expected root without relying on BuildMerkleTree.
uint256 HashPair(const uint256& a, const uint256& b)
{
    return Hash(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

TEST(BlockTest, HeaderFormsAreEightyBytes)
{
    CBlock block = MakeBlock(2);
    // The leading 02 is the one-byte transaction count that stands between the header and the
    // transactions.
    const std::string strTxs = "02" + SerializedHex(block.vtx[0], SERIAL_NETWORK, PROTOCOL_VERSION) +
                               SerializedHex(block.vtx[1], SERIAL_NETWORK, PROTOCOL_VERSION);
    EXPECT_EQ(SerializedHex(block, SERIAL_NETWORK, PROTOCOL_VERSION), HEADER_HEX + strTxs);
    EXPECT_EQ(SerializedHex(block, SERIAL_DISK, CLIENT_VERSION_NUMBER), HEADER_HEX + strTxs);
    // Hashing and header-only types must both leave the transactions out, and the header-only flag
    // must win when it is combined with disk or network.
    for (int nType : std::initializer_list<int>{SERIAL_HASH, SERIAL_HEADER_ONLY, SERIAL_HEADER_ONLY | SERIAL_DISK,
                      SERIAL_HEADER_ONLY | SERIAL_NETWORK}) {
        SCOPED_TRACE(nType);
        EXPECT_EQ(SerializedHex(block, nType, PROTOCOL_VERSION), HEADER_HEX);
        EXPECT_EQ(block.GetSerializeSize(nType, PROTOCOL_VERSION), 80u);

        // Reading a full record with a header-only type takes 80 bytes and
        // empties vtx.
        CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
        ss << block;
        // The type changes after the write, so the stream holds a full record while the read sees
        // a header-only one.
        ss.SetType(nType);
        // Starting with three transactions proves that the read clears vtx; a fresh block would
        // pass even if the read left vtx alone.
        CBlock blockRead = MakeBlock(3);
        ss >> blockRead;
        EXPECT_TRUE(blockRead.vtx.empty());
        // strTxs holds two hex digits per byte, so half its length is what must remain once the
        // header has been taken.
        EXPECT_EQ(ss.size(), strTxs.size() / 2);
        EXPECT_EQ(blockRead.GetHash(), block.GetHash());
    }

    CDataStream ss(ParseHex(HEADER_HEX + strTxs), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    CBlock blockRead;
    ss >> blockRead;
    EXPECT_TRUE(ss.empty());
    ASSERT_EQ(blockRead.vtx.size(), 2u);
    // Transaction 1 is compared because its lock time is not the default, unlike that of
    // transaction 0.
    EXPECT_TRUE(blockRead.vtx[1] == block.vtx[1]);
    EXPECT_EQ(SerializedHex(blockRead, SERIAL_NETWORK, PROTOCOL_VERSION), HEADER_HEX + strTxs);
}

TEST(BlockTest, HashesCoverTheHeaderBytes)
{
    const CBlock block = MakeHeader();
    const auto header = block.GetHeaderBytes();
    EXPECT_EQ(HexStr(header.begin(), header.end()), HEADER_HEX);
    EXPECT_EQ(block.GetHash().GetHex(), HEADER_HASH);
    EXPECT_EQ(block.GetProofOfWorkHash().GetHex(), HEADER_POW_HASH);

    uint256 hashScrypt;
    // The call passes no length, so it depends on the header being exactly 80 bytes, as the
    // comparison with HEADER_HEX above confirms.
    scrypt_1024_1_1_256(reinterpret_cast<const char*>(header.data()), reinterpret_cast<char*>(hashScrypt.begin()));
    EXPECT_EQ(block.GetProofOfWorkHash(), hashScrypt);

    // Transactions do not enter either hash; every header field does.
    CBlock blockTx = MakeBlock(4);
    // Four transactions leave the hash alone because they reach the header only through
    // hashMerkleRoot, which is still zero here.
    EXPECT_EQ(blockTx.GetHash().GetHex(), HEADER_HASH);
    blockTx.nNonce++;
    EXPECT_NE(blockTx.GetHash().GetHex(), HEADER_HASH);
    EXPECT_NE(blockTx.GetProofOfWorkHash().GetHex(), HEADER_POW_HASH);
}

TEST(BlockTest, MerkleRoots)
{
    // A block without transactions has the zero root, not the hash of empty input.
    EXPECT_EQ(MakeBlock(0).BuildMerkleTree(), uint256());

    const CBlock block1 = MakeBlock(1);
    // A lone transaction's id is the root itself; it is not hashed again with a copy of itself.
    EXPECT_EQ(block1.BuildMerkleTree(), MakeTx(0).GetHash());
    EXPECT_EQ(block1.BuildMerkleTree().GetHex(), "d21633ba23f70118185227be58a63527675641ad37967e2aa461559f577aec43");

    const uint256 h0 = MakeTx(0).GetHash(), h1 = MakeTx(1).GetHash(), h2 = MakeTx(2).GetHash(),
                  h3 = MakeTx(3).GetHash(), h4 = MakeTx(4).GetHash();
    EXPECT_EQ(MakeBlock(2).BuildMerkleTree(), HashPair(h0, h1));
    EXPECT_EQ(MakeBlock(2).BuildMerkleTree().GetHex(),
              "d509a89780666da0dbfd328d0d04b2197b1bd7c35122f7513ac072eaeaf54f27");

    // The odd last node is paired with itself.
    const CBlock block3 = MakeBlock(3);
    EXPECT_EQ(block3.BuildMerkleTree(), HashPair(HashPair(h0, h1), HashPair(h2, h2)));
    EXPECT_EQ(block3.BuildMerkleTree().GetHex(), "967096e98e166e9f3eacbc287fdd6e177dc9de06795a47051b882abcfa35ee92");
    // The cache keeps the levels one after another, leaves first: 3, then 2, then 1. The copy used
    // to pair the odd node is not stored.
    EXPECT_EQ(block3.vMerkleTree.size(), 3u + 2u + 1u);

    // With five leaves the last node is odd on two levels. h4 pairs with itself to give h44, the
    // three nodes of the next level leave h44 odd again, and HashPair(h44, h44) then joins the
    // left half.
    const uint256 h44 = HashPair(h4, h4);
    EXPECT_EQ(MakeBlock(5).BuildMerkleTree(),
              HashPair(HashPair(HashPair(h0, h1), HashPair(h2, h3)), HashPair(h44, h44)));
    EXPECT_EQ(MakeBlock(5).BuildMerkleTree().GetHex(),
              "a0dc7de994199bbd4201a8ab0d8ba49b674a9648d880c53d698a9a48b148b681");

    // The tree is rebuilt from scratch on every call.
    CBlock block = MakeBlock(3);
    block.BuildMerkleTree();
    block.vtx.pop_back();
    EXPECT_EQ(block.BuildMerkleTree(), HashPair(h0, h1));
    // Two leaves and a root remain; nodes kept from the earlier six-node tree would make this
    // larger.
    EXPECT_EQ(block.vMerkleTree.size(), 3u);
}

TEST(BlockTest, MerkleBranchOfEveryIndexLeadsToRoot)
{
    // The sizes take in powers of two and their neighbours, so levels with and without an odd last
    // node are both walked.
    for (size_t nTx : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17}) {
        SCOPED_TRACE(nTx);
        const CBlock block = MakeBlock(nTx);
        const uint256 root = block.BuildMerkleTree();
        for (size_t i = 0; i < nTx; i++) {
            const std::vector<uint256> branch = block.GetMerkleBranch(static_cast<int>(i));
            const uint256 hash = block.vtx[i].GetHash();
            EXPECT_EQ(CBlock::CheckMerkleBranch(hash, branch, static_cast<int>(i)), root) << i;
            // Another id along the same branch misses the root.
            EXPECT_NE(CBlock::CheckMerkleBranch(MakeTx(1000).GetHash(), branch, static_cast<int>(i)), root) << i;
            // Index -1 stands for a transaction not tied to a block. It gives zero whatever the
            // branch holds, so it cannot match a real root.
            EXPECT_EQ(CBlock::CheckMerkleBranch(hash, branch, -1), uint256()) << i;
        }
    }
    EXPECT_TRUE(MakeBlock(1).GetMerkleBranch(0).empty());
    EXPECT_TRUE(MakeBlock(0).GetMerkleBranch(0).empty());
    // With no siblings to combine, the starting hash comes back unchanged, which fits the empty
    // branch of a one-transaction block.
    EXPECT_EQ(CBlock::CheckMerkleBranch(uint256(5), {}, 0), uint256(5));
}

// The branch comes from the cached tree, built when absent; a tree left from
// other transactions, or a negative index, must not walk outside the cache.
TEST(BlockTest, MerkleBranchBuildsMissingOrMisfitTree)
{
    CBlock block = MakeBlock(5);
    ASSERT_TRUE(block.vMerkleTree.empty());
    // Leaf 4 is its own sibling, and so is its parent, so the branch is h4, then HashPair(h4, h4),
    // then the node over leaves 0 to 3.
    const std::vector<uint256> branch = block.GetMerkleBranch(4);
    EXPECT_EQ(block.vMerkleTree.size(), 5u + 3u + 2u + 1u);
    // The root is the last node in the cache because the levels are stored from the leaves up.
    EXPECT_EQ(CBlock::CheckMerkleBranch(block.vtx[4].GetHash(), branch, 4), block.vMerkleTree.back());

    CBlock blockGrown = MakeBlock(2);
    blockGrown.BuildMerkleTree();
    for (uint32_t k = 2; k < 9; k++)
        blockGrown.vtx.push_back(MakeTx(k));
    // The cache still holds the three nodes of a two-transaction tree, while index 8 needs a tree
    // over nine. The branch leads to the nine-transaction root only if the tree is built anew.
    const std::vector<uint256> branchGrown = blockGrown.GetMerkleBranch(8);
    EXPECT_EQ(CBlock::CheckMerkleBranch(blockGrown.vtx[8].GetHash(), branchGrown, 8), MakeBlock(9).BuildMerkleTree());

    EXPECT_TRUE(block.GetMerkleBranch(-1).empty());
    EXPECT_TRUE(block.GetMerkleBranch(-7).empty());
}

TEST(BlockTest, SetNullEmptiesEverything)
{
    CBlock block = MakeBlock(3);
    block.nBlockVersion = 2;
    block.hashMerkleRoot = block.BuildMerkleTree();
    block.nDoSScore = 100;
    block.SetNull();
    // The version goes back to 1, not 0, unlike the default CBlockIndex, whose version is 0.
    EXPECT_EQ(block.nBlockVersion, 1);
    EXPECT_TRUE(!block.hashPrevBlock && !block.hashMerkleRoot);
    EXPECT_EQ(block.nTime + block.nBits + block.nNonce, 0u);
    EXPECT_TRUE(block.vtx.empty() && block.vMerkleTree.empty());
    EXPECT_EQ(block.nDoSScore, 0);
}

TEST(BlockTest, MerkleTxForm)
{
    const CTransaction tx = MakeTx(7);
    // The score can be set on a const transaction, and the CMerkleTx constructor carries it over.
    tx.nDoSScore = 3;
    CMerkleTx mtx(tx);
    EXPECT_TRUE(static_cast<const CTransaction&>(mtx) == tx);
    EXPECT_EQ(mtx.nDoSScore, 3);
    EXPECT_EQ(mtx.hashBlock, uint256());
    EXPECT_TRUE(mtx.vMerklePath.empty());
    EXPECT_EQ(mtx.nIndexInBlock, -1);
    EXPECT_FALSE(mtx.fMerklePathChecked);

    mtx.hashBlock = uint256(0xaabb);
    mtx.vMerklePath = {uint256(1), uint256(2)};
    mtx.nIndexInBlock = 2;
    mtx.fMerklePathChecked = true;
    const CMerkleTx mtxCopy(mtx);
    EXPECT_TRUE(mtxCopy.fMerklePathChecked);
    // The id covers the transaction form only, not the block tie.
    EXPECT_EQ(mtx.GetHash(), tx.GetHash());

    // The record is the transaction, the block hash, a count with the path hashes, and a four-byte
    // index. Hashes go low byte first: 0xaabb becomes bbaa and 60 zero digits, 32 bytes in total.
    const std::string strExpected = SerializedHex(tx, SERIAL_DISK, CLIENT_VERSION_NUMBER) +
                                    "bbaa" + std::string(60, '0') + "02" + "01" + std::string(62, '0') + "02" +
                                    std::string(62, '0') + "02000000";
    EXPECT_EQ(SerializedHex(mtx, SERIAL_DISK, CLIENT_VERSION_NUMBER), strExpected);
    EXPECT_EQ(mtx.GetSerializeSize(SERIAL_DISK, CLIENT_VERSION_NUMBER), strExpected.size() / 2);

    // A vector of records: count, then each record.
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << std::vector<CMerkleTx>{mtx, CMerkleTx(MakeTx(8))};
    EXPECT_EQ(HexStr(ss.begin(), ss.begin() + 1 + strExpected.size() / 2), "02" + strExpected);
    std::vector<CMerkleTx> vRead;
    ss >> vRead;
    EXPECT_TRUE(ss.empty());
    ASSERT_EQ(vRead.size(), 2u);
    EXPECT_TRUE(static_cast<const CTransaction&>(vRead[0]) == tx);
    EXPECT_EQ(vRead[0].hashBlock, mtx.hashBlock);
    EXPECT_EQ(vRead[0].vMerklePath, mtx.vMerklePath);
    EXPECT_EQ(vRead[0].nIndexInBlock, 2);
    // The checked flag is not part of the record. It survives a copy but comes back false from a
    // stream, so a loaded record counts as unchecked.
    EXPECT_FALSE(vRead[0].fMerklePathChecked);
    EXPECT_EQ(vRead[1].nIndexInBlock, -1);
    EXPECT_EQ(vRead[1].nLockTime, 8u);
}

TEST(BlockTest, LocatorCarriesStreamVersionExceptWhenHashed)
{
    const CBlockLocator locator({uint256(1), uint256(2)});
    const std::string strHashes = "02" "01" + std::string(62, '0') + "02" + std::string(62, '0');
    // 60003 = 0x0000ea63, 1030001 = 0x000fb771
    EXPECT_EQ(SerializedHex(locator, SERIAL_NETWORK, PROTOCOL_VERSION), "63ea0000" + strHashes);
    EXPECT_EQ(SerializedHex(locator, SERIAL_DISK, CLIENT_VERSION_NUMBER), "71b70f00" + strHashes);
    // Hashing leaves the version out, so the result depends on the block hashes alone.
    EXPECT_EQ(SerializedHex(locator, SERIAL_HASH, PROTOCOL_VERSION), strHashes);

    // Reading discards the stored version, whatever it is.
    CDataStream ss(ParseHex("ffffffff" + strHashes), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    CBlockLocator locatorRead;
    ss >> locatorRead;
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(locatorRead.vLocatorHashes, locator.vLocatorHashes);
    // The discarded ffffffff must not leak into the stream's own version, which later reads would
    // use.
    EXPECT_EQ(ss.GetVersion(), CLIENT_VERSION_NUMBER);
}

TEST(BlockTest, BlockIndexConstructors)
{
    const CBlockIndex empty;
    EXPECT_EQ(empty.pBlockHash, nullptr);
    EXPECT_EQ(empty.pprev, nullptr);
    EXPECT_EQ(empty.pnextInChain, nullptr);
    EXPECT_EQ(empty.nFile + empty.nBlockPos + empty.nTime + empty.nBits + empty.nNonce, 0u);
    EXPECT_EQ(empty.nBlockHeight, 0);
    EXPECT_EQ(empty.nBlockVersion, 0);
    EXPECT_TRUE(!empty.hashMerkleRoot);
    EXPECT_TRUE(!empty.bnTotalWork);

    CBlock genesis = MakeBlock(1);
    // Zero matches what GetBlockHeader gives for an entry whose pprev is null, so the rebuilt
    // genesis header hashes the same.
    genesis.hashPrevBlock = 0;
    genesis.hashMerkleRoot = genesis.BuildMerkleTree();
    const uint256 hashGenesis = genesis.GetHash();
    CBlockIndex indexGenesis(1, 8, genesis);
    // The entry holds a pointer to the hash, not a copy, so hashGenesis has to outlive it.
    indexGenesis.pBlockHash = &hashGenesis;

    CBlock block = MakeBlock(2);
    block.nBlockVersion = 3;
    block.hashPrevBlock = hashGenesis;
    block.hashMerkleRoot = block.BuildMerkleTree();
    const uint256 hashBlock = block.GetHash();
    // The constructor takes the file position and the header fields, but leaves pprev, height and
    // total work unset for the caller to fill in.
    CBlockIndex index(2, 300, block);
    EXPECT_EQ(index.nFile, 2u);
    EXPECT_EQ(index.nBlockPos, 300u);
    EXPECT_EQ(index.nBlockVersion, 3);
    EXPECT_EQ(index.hashMerkleRoot, block.hashMerkleRoot);
    EXPECT_EQ(index.nTime, block.nTime);
    EXPECT_EQ(index.nBits, block.nBits);
    EXPECT_EQ(index.nNonce, block.nNonce);
    EXPECT_EQ(index.pprev, nullptr);
    EXPECT_EQ(index.nBlockHeight, 0);
    EXPECT_TRUE(!index.bnTotalWork);
    index.pBlockHash = &hashBlock;
    // The entry has no previous hash of its own. Without this link the rebuilt header would carry
    // zero there and hash to something else.
    index.pprev = &indexGenesis;

    // The header comes back whole: the previous hash from pprev.
    const CBlock header = index.GetBlockHeader();
    EXPECT_TRUE(header.vtx.empty());
    EXPECT_EQ(header.GetHash(), hashBlock);
    EXPECT_EQ(index.GetBlockHash(), hashBlock);
    EXPECT_EQ(indexGenesis.GetBlockHeader().GetHash(), hashGenesis);
    EXPECT_EQ(index.GetBlockTime(), static_cast<int64_t>(block.nTime));
}

// GoogleTest does not allow TEST and TEST_F in one suite, so the test that needs the log fixture
// gets a suite name of its own.
class BlockLogTest : public DebugLogTest
{
};

TEST_F(BlockLogTest, PrintShowsHeaderTransactionsAndCachedTree)
{
    CBlock block = MakeBlock(2);
    // This print comes before the tree is built, so its vMerkleTree line must be empty; the second
    // print lists the cached nodes.
    block.print();
    block.BuildMerkleTree();
    block.print();
    CloseDebugLog();
    const std::string strLog = ReadFile(LogPath());
    // hashMerkleRoot prints as zeros in both passes because BuildMerkleTree returns the root
    // without storing it in the header.
    const std::string strLine =
        "CBlock(hash=" + std::string(HEADER_HASH).substr(0, 20) + ", PoW=" + std::string(HEADER_POW_HASH).substr(0, 20) +
        ", ver=1, hashPrevBlock=" + block.hashPrevBlock.GetHex().substr(0, 20) +
        ", hashMerkleRoot=0000000000, nTime=1700000000, nBits=1e0ffff0, nNonce=42, vtx=2)\n";
    const std::string strTxs = "  " + block.vtx[0].ToString() + "  " + block.vtx[1].ToString();
    std::string strTree = "  vMerkleTree: ";
    for (const uint256& hash : block.vMerkleTree)
        strTree += hash.GetHex().substr(0, 10) + " ";
    EXPECT_EQ(strLog, strLine + strTxs + "  vMerkleTree: \n" + strLine + strTxs + strTree + "\n");
}
