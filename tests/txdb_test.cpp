// The block index database: record bytes as an outside reader sees them,
// the transaction-index operations, and the load of the block records into
// the block tree.
#include "chain_state_fixture.h"
#include "db_fixture.h"
#include "hex.h"

#include "chain/blockfile.h"
#include "chain/chainparams.h"
#include "chain/locator.h"
#include "chain/txdb.h"
#include "primitives/block.h"
#include "util/strencodings.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Checks CTxDB from several sides: records written through it are compared with a raw dump of the
// file, read back through it, or loaded into mapBlockIndex. Writing often happens in an inner
// scope, so that the writing CTxDB is gone before a dump or a second handle opens the database.
// LoadBlockIndexTest builds on this fixture with a prepared set of records, which its tests load
// under cs_main. The load also depends on globals, hashGenesisBlock and fRequestShutdown, which
// have to be set before it starts.
class TxDbTest : public DbEnvTest
{
protected:
    void SetUp() override
    {
        DbEnvTest::SetUp();
        LOCK(cs_main);
        nCurrentBlockFile = 1;
    }
    void TearDown() override
    {
        // ShutdownRequestEndsTheWalk sets this flag; if it stayed true, a later load in the same
        // process would end without building anything.
        fRequestShutdown = false;
        DbEnvTest::TearDown();
    }

    // Closes the environment cleanly and returns the records of
    // blkindex.dat as db5.3_dump prints them: hex key -> hex value.
    std::map<std::string, std::string> DumpRecords()
    {
        // The environment has to be closed before the dump reads the file from disk, and the check
        // after the flush confirms that it is. Callers end the scope of their own CTxDB first.
        drvdb.SetDetachFiles(true);
        drvdb.Flush(true);
        EXPECT_FALSE(drvdb.IsOpen());
        return VerifiedDump((m_dir / TXDB_FILE_NAME).string());
    }

    // Built before SetUp and destroyed after TearDown, so its lifetime encloses every change a
    // test makes to the chain globals.
    ChainStateGuard m_guard;
};

// An entry with every stored field distinct; pprev/pnext per the hashes.
CDiskBlockIndex SampleDiskIndex()
{
    CDiskBlockIndex diskindex;
    diskindex.hashNextBlock = PatternHash(0x40);
    diskindex.nFile = 3;
    // Four different bytes, so a wrong byte order shows in the dump: the record holds 04 03 02 01.
    diskindex.nBlockPos = 0x01020304;
    diskindex.nBlockHeight = 77;
    diskindex.nBlockVersion = 1;
    diskindex.hashPrevBlock = PatternHash(0x80);
    diskindex.hashMerkleRoot = PatternHash(0xa0);
    diskindex.nTime = 1392087548;
    diskindex.nBits = 0x1e0ffff0;
    diskindex.nNonce = 1559378;
    return diskindex;
}

// Compares the complete dump with a map built by hand, so an extra, missing or renamed record
// fails the test just as a changed byte does.
TEST_F(TxDbTest, RecordBytesAreTheDocumentedLayout)
{
    const CDiskBlockIndex diskindex = SampleDiskIndex();
    const uint256 hashTx = PatternHash(0x10);
    // Two outputs: slot 0 stays unspent and must be written as a null position, slot 1 is marked
    // as spent at (2, 300, 400).
    CTxIndex txindex(CDiskTxPos(1, 8, 89), 2);
    txindex.vSpent[1] = CDiskTxPos(2, 300, 400);
    {
        CTxDB txdb("cr+");
        ASSERT_TRUE(txdb.WriteBlockIndex(diskindex));
        ASSERT_TRUE(txdb.UpdateTxIndex(hashTx, txindex));
        ASSERT_TRUE(txdb.WriteHashBestChain(PatternHash(0x20)));
        ASSERT_TRUE(txdb.WriteBestInvalidWork(CBigNum(0x1234)));
    }
    const std::map<std::string, std::string> mapRecords = DumpRecords();

    // Written as a number, not taken from a constant, so that a change of the stored version is
    // noticed. 1030001 is 0x000fb771, which gives the bytes 71 b7 0f 00.
    const std::string strVersion = LeHex(1030001, 4);
    const std::string strBlockValue = strVersion + Hex(PatternHash(0x40)) + LeHex(3, 4) + LeHex(0x01020304, 4) +
                                      LeHex(77, 4) + LeHex(1, 4) + Hex(PatternHash(0x80)) + Hex(PatternHash(0xa0)) +
                                      LeHex(1392087548, 4) + LeHex(0x1e0ffff0, 4) + LeHex(1559378, 4);
    // Eight 4-byte fields and three 32-byte hashes make 128 bytes, or 256 hex digits. The block's
    // own hash is not among them; it appears only in the key.
    ASSERT_EQ(strBlockValue.size(), 2u * DISK_BLOCK_INDEX_SIZE);
    // A string in a key starts with its length, hence 02 before "tx" and 0a before the ten letters
    // of "blockindex". In the transaction record the 02 after the position counts the vSpent
    // slots, and the null slot is 0xFFFFFFFF, 0, 0. The number 0x1234 is stored as length 02, then
    // 34 12. The "version" record is expected although this test never writes it: it comes with
    // opening the database in create mode.
    const std::map<std::string, std::string> mapExpected = {
        {"02" + Hex(std::string("tx")) + Hex(hashTx),
         strVersion + LeHex(1, 4) + LeHex(8, 4) + LeHex(89, 4) + "02" + LeHex(0xFFFFFFFF, 4) + LeHex(0, 4) +
             LeHex(0, 4) + LeHex(2, 4) + LeHex(300, 4) + LeHex(400, 4)},
        {"0a" + Hex(std::string("blockindex")) + Hex(diskindex.GetBlockHash()), strBlockValue},
        {"0d" + Hex(std::string("hashBestChain")), Hex(PatternHash(0x20))},
        {"11" + Hex(std::string("bnBestInvalidWork")), "023412"},
        {"07" + Hex(std::string("version")), strVersion},
    };
    EXPECT_EQ(mapRecords, mapExpected);
}

TEST_F(TxDbTest, BlockRecordRoundTripsAndHashesToItsKey)
{
    LOCK(cs_main);
    const CDiskBlockIndex diskindex = SampleDiskIndex();
    {
        CTxDB txdb("cr+");
        ASSERT_TRUE(txdb.WriteBlockIndex(diskindex));
    }
    // A second handle, so the record comes from the database and not from the object that was
    // written.
    CTxDB txdb("r");
    CDiskBlockIndex back;
    ASSERT_TRUE(txdb.Read(std::make_pair(std::string("blockindex"), diskindex.GetBlockHash()), back));
    // Comparing the serialized forms brings every stored field into the check at once.
    CDataStream ssA(SERIAL_DISK, CLIENT_VERSION_NUMBER), ssB(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ssA << diskindex;
    ssB << back;
    EXPECT_EQ(ssB.size(), DISK_BLOCK_INDEX_SIZE);
    EXPECT_EQ(ssA.str(), ssB.str());
    EXPECT_EQ(back.GetBlockHash(), diskindex.GetBlockHash());

    // The hash is the header's: the same as the block built from the fields.
    CBlock header;
    header.nBlockVersion = 1;
    header.hashPrevBlock = PatternHash(0x80);
    header.hashMerkleRoot = PatternHash(0xa0);
    header.nTime = 1392087548;
    header.nBits = 0x1e0ffff0;
    header.nNonce = 1559378;
    // The header has no next hash, file, position or height, so equality also shows that these
    // stay out of the block hash.
    EXPECT_EQ(back.GetBlockHash(), header.GetHash());

    // Made from a tree entry: the links become hashes, 0 when null.
    uint256 hashSelf(5), hashPrev(4);
    // An entry holds only a pointer to its hash, so the two local hashes must live as long as the
    // entries that point at them.
    CBlockIndex prev, self;
    prev.pBlockHash = &hashPrev;
    self.pBlockHash = &hashSelf;
    self.pprev = &prev;
    self.nBlockHeight = 9;
    const CDiskBlockIndex fromEntry(&self);
    EXPECT_EQ(fromEntry.hashPrevBlock, hashPrev);
    EXPECT_EQ(fromEntry.hashNextBlock, uint256(0));
    EXPECT_EQ(fromEntry.nBlockHeight, 9);
}

TEST_F(TxDbTest, TransactionIndexOperations)
{
    CTransaction tx;
    // AddTxIndex takes the number of vSpent slots from the outputs; the three here lead to the
    // size 3 expected below.
    tx.vout.resize(3);
    const uint256 hash = tx.GetHash();
    CTxDB txdb("cr+");

    // Filled with a non-null position beforehand, so that the reset by the failed read can be
    // seen.
    CTxIndex txindex(CDiskTxPos(5, 5, 5), 1);
    EXPECT_FALSE(txdb.ReadTxIndex(hash, txindex));
    EXPECT_TRUE(txindex.IsNull()); // reset even when absent
    EXPECT_TRUE(txindex.vSpent.empty());
    EXPECT_FALSE(txdb.ContainsTx(hash));

    ASSERT_TRUE(txdb.AddTxIndex(tx, CDiskTxPos(1, 8, 90), 12));
    ASSERT_TRUE(txdb.ReadTxIndex(hash, txindex));
    EXPECT_EQ(txindex, CTxIndex(CDiskTxPos(1, 8, 90), 3));
    EXPECT_TRUE(txindex.vSpent[2].IsNull());

    // Spending an output means filling its slot and writing the whole record again under the same
    // key.
    txindex.vSpent[2] = CDiskTxPos(1, 500, 600);
    ASSERT_TRUE(txdb.UpdateTxIndex(hash, txindex));
    CTxIndex back;
    ASSERT_TRUE(txdb.ReadTxIndex(hash, back));
    EXPECT_EQ(back, txindex);
    EXPECT_TRUE(txdb.ContainsTx(hash));

    EXPECT_TRUE(txdb.EraseTxIndex(tx));
    EXPECT_TRUE(txdb.EraseTxIndex(tx)); // already gone
    EXPECT_FALSE(txdb.ContainsTx(hash));

    uint256 hashBest;
    CBigNum bnWork;
    // An absent record makes the read return false; only after the writes below do the same reads
    // succeed.
    EXPECT_FALSE(txdb.ReadHashBestChain(hashBest));
    EXPECT_FALSE(txdb.ReadBestInvalidWork(bnWork));
    ASSERT_TRUE(txdb.WriteHashBestChain(uint256(77)));
    ASSERT_TRUE(txdb.WriteBestInvalidWork(CBigNum(123456789)));
    ASSERT_TRUE(txdb.ReadHashBestChain(hashBest));
    ASSERT_TRUE(txdb.ReadBestInvalidWork(bnWork));
    EXPECT_EQ(hashBest, uint256(77));
    EXPECT_EQ(bnWork, CBigNum(123456789));
}

TEST_F(TxDbTest, DiskTransactionsAndTheirDepth)
{
    CBlock genesis = CreateGenesisBlock();
    unsigned int nFile = 0, nBlockPos = 0;
    {
        LOCK(cs_main);
        ASSERT_TRUE(WriteToDisk(genesis, nFile, nBlockPos));
    }
    const CTransaction& coinbase = genesis.vtx[0];
    // The transaction follows the 80-byte header and a one-byte transaction count. A block at
    // position 8 thus has its first transaction at 89, the number used elsewhere in these tests.
    const CDiskTxPos pos(nFile, nBlockPos, nBlockPos + 80 + 1);
    {
        CTxDB txdb("cr+");
        ASSERT_TRUE(txdb.AddTxIndex(coinbase, pos, 0));
    }
    CTxDB txdb("r");
    CTransaction tx;
    CTxIndex txindex;
    ASSERT_TRUE(txdb.ReadDiskTx(coinbase.GetHash(), tx, txindex));
    EXPECT_EQ(tx, coinbase);
    EXPECT_EQ(txindex.posTx, pos);
    tx.SetNull();
    ASSERT_TRUE(txdb.ReadDiskTx(COutPoint(coinbase.GetHash(), 0), tx));
    EXPECT_EQ(tx, coinbase);
    // Filled again so that the failed lookup has something to clear.
    tx = coinbase;
    EXPECT_FALSE(txdb.ReadDiskTx(uint256(99), tx));
    EXPECT_EQ(tx, CTransaction()); // reset first
    txdb.Close();

    LOCK(cs_main);
    // Not on a chain yet: depth 0 everywhere.
    CMerkleTx mtx(coinbase);
    EXPECT_EQ(mtx.SetMerkleBranch(nullptr), 0);
    EXPECT_EQ(txindex.GetDepthInMainChain(), 0);

    // The genesis block as the tip and, after it, two more blocks.
    std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain({genesis.GetHash()});
    // With no block passed in, the block is found through the transaction's index record, and that
    // also fills hashBlock and nIndexInBlock.
    EXPECT_EQ(mtx.SetMerkleBranch(nullptr), 1);
    EXPECT_EQ(mtx.hashBlock, genesis.GetHash());
    EXPECT_EQ(mtx.nIndexInBlock, 0);
    EXPECT_EQ(txindex.GetDepthInMainChain(), 1);
    CBlockIndex* p1 = ChainStateGuard::AddEntry(uint256(1), vChain[0]);
    CBlockIndex* p2 = ChainStateGuard::AddEntry(uint256(2), p1);
    vChain[0]->pnextInChain = p1;
    p1->pnextInChain = p2;
    pindexBest = p2;
    nBestHeight = 2;
    // Depth counts the block itself: best height 2, minus the block's height 0, plus 1, is 3.
    EXPECT_EQ(txindex.GetDepthInMainChain(), 3);
    EXPECT_EQ(mtx.SetMerkleBranch(nullptr), 3);

    // A record that points at no readable block.
    EXPECT_EQ(CTxIndex(CDiskTxPos(1, 1, 1), 1).GetDepthInMainChain(), 0);
}

// Tests call WriteTree themselves, since SetUp does not, and then open their own handle. Index i
// in vHash and vDisk is the block at height i.
class LoadBlockIndexTest : public TxDbTest
{
protected:
    // Writes records for a best chain of three blocks, a side block whose
    // predecessor has no record, a transaction and the best-chain hash.
    void WriteTree()
    {
        CTxDB txdb("cr+");
        uint256 hashPrev(0);
        for (uint32_t nHeight = 0; nHeight < 3; nHeight++) {
            CDiskBlockIndex diskindex;
            diskindex.nFile = 1;
            diskindex.nBlockPos = 8 + 300 * nHeight;
            diskindex.nBlockHeight = static_cast<int32_t>(nHeight);
            diskindex.hashPrevBlock = hashPrev;
            diskindex.hashMerkleRoot = uint256(1000 + nHeight);
            diskindex.nTime = 1392087548 + nHeight;
            diskindex.nBits = 0x1e0ffff0;
            diskindex.nNonce = nHeight;
            // The hash can be taken before hashNextBlock is known because it covers header fields
            // only. It then becomes the predecessor hash of the next round.
            vHash.push_back(diskindex.GetBlockHash());
            vDisk.push_back(diskindex);
            hashPrev = vHash.back();
        }
        // Forward links need all hashes to exist first. Records 0 and 1 get vHash[1] and vHash[2];
        // the last keeps its null link and so ends the chain.
        for (uint32_t nHeight = 0; nHeight < 2; nHeight++)
            vDisk[nHeight].hashNextBlock = vHash[nHeight + 1];
        for (const CDiskBlockIndex& diskindex : vDisk)
            ASSERT_TRUE(txdb.WriteBlockIndex(diskindex));

        CDiskBlockIndex orphan;
        // No record is stored under this hash, so the load must create an entry for it to have
        // something for pprev to point at.
        orphan.hashPrevBlock = uint256(31337);
        orphan.nBlockHeight = 5;
        hashOrphan = orphan.GetBlockHash();
        ASSERT_TRUE(txdb.WriteBlockIndex(orphan));

        // By key bytes the "tx" record (02) sorts before the block records (0a) and the best-chain
        // hash (0d) after them, so there are other records on both sides of the range to load.
        CTransaction tx;
        ASSERT_TRUE(txdb.AddTxIndex(tx, CDiskTxPos(1, 8, 89), 0));
        ASSERT_TRUE(txdb.WriteHashBestChain(vHash[2]));
    }

    // Block hashes for heights 0 to 2, used as keys into mapBlockIndex.
    std::vector<uint256> vHash;
    // The records as written, with their forward links filled in.
    std::vector<CDiskBlockIndex> vDisk;
    // Key of the side block's record.
    uint256 hashOrphan;
};

TEST_F(LoadBlockIndexTest, BuildsTheTreeFromTheBlockRecordsOnly)
{
    WriteTree();
    // Must be set before the load, which sets pindexGenesisBlock only for the block with this
    // hash.
    hashGenesisBlock = vHash[0];
    LOCK(cs_main);
    CTxDB txdb("r");
    ASSERT_TRUE(txdb.LoadBlockIndexGuts());

    // Three blocks, the side block and its missing predecessor; no entry for
    // the transaction or any other record.
    EXPECT_EQ(mapBlockIndex.size(), 5u);
    // The size is checked before this lookup because operator[] would itself add an entry for a
    // hash that is missing.
    ASSERT_EQ(pindexGenesisBlock, mapBlockIndex[vHash[0]]);
    for (size_t i = 0; i < 3; i++) {
        const CBlockIndex* pindex = mapBlockIndex[vHash[i]];
        ASSERT_NE(pindex, nullptr);
        EXPECT_EQ(pindex->GetBlockHash(), vHash[i]);
        EXPECT_EQ(*pindex->pBlockHash, vHash[i]);
        EXPECT_EQ(pindex->pprev, i == 0 ? nullptr : mapBlockIndex[vHash[i - 1]]);
        EXPECT_EQ(pindex->pnextInChain, i == 2 ? nullptr : mapBlockIndex[vHash[i + 1]]);
        EXPECT_EQ(pindex->nFile, 1u);
        EXPECT_EQ(pindex->nBlockPos, vDisk[i].nBlockPos);
        EXPECT_EQ(pindex->nBlockHeight, static_cast<int>(i));
        EXPECT_EQ(pindex->hashMerkleRoot, vDisk[i].hashMerkleRoot);
        EXPECT_EQ(pindex->nTime, vDisk[i].nTime);
        EXPECT_EQ(pindex->nBits, vDisk[i].nBits);
        EXPECT_EQ(pindex->nNonce, vDisk[i].nNonce);
        // Turning the entry back into a record gives the same hash only if the version, merkle
        // root, time, bits, nonce and predecessor were all restored.
        EXPECT_EQ(CDiskBlockIndex(pindex).GetBlockHash(), vHash[i]);
    }
    const CBlockIndex* pmissing = mapBlockIndex[uint256(31337)];
    ASSERT_NE(pmissing, nullptr);
    EXPECT_EQ(mapBlockIndex[hashOrphan]->pprev, pmissing);
    EXPECT_EQ(*pmissing->pBlockHash, uint256(31337));
    EXPECT_EQ(pmissing->pprev, nullptr);
    // The entry was created only by reference, and no record filled it, so its fields keep their
    // zero defaults.
    EXPECT_EQ(pmissing->nFile, 0u);
    EXPECT_EQ(pmissing->nTime, 0u);
}

TEST_F(LoadBlockIndexTest, GenesisOnlyWhenItsHashIsTheOneInUse)
{
    WriteTree();
    // No stored block has this hash. The load still succeeds with the same five entries, but no
    // genesis pointer is set.
    hashGenesisBlock = uint256(4242);
    LOCK(cs_main);
    CTxDB txdb("r");
    ASSERT_TRUE(txdb.LoadBlockIndexGuts());
    EXPECT_EQ(mapBlockIndex.size(), 5u);
    EXPECT_EQ(pindexGenesisBlock, nullptr);
}

TEST_F(LoadBlockIndexTest, ShutdownRequestEndsTheWalk)
{
    WriteTree();
    fRequestShutdown = true;
    LOCK(cs_main);
    CTxDB txdb("r");
    // Stopping on request counts as success, so the return value alone does not tell a finished
    // load from an interrupted one.
    EXPECT_TRUE(txdb.LoadBlockIndexGuts());
    EXPECT_TRUE(mapBlockIndex.empty());
}

TEST_F(LoadBlockIndexTest, UnreadableRecordFailsTheLoad)
{
    WriteTree();
    {
        CTxDB txdb("r+");
        // A valid block key with a 4-byte integer as its value, far short of the 128 bytes of a
        // block record, so decoding runs out of data.
        ASSERT_TRUE(txdb.Write(std::make_pair(std::string("blockindex"), uint256(1)), 7));
    }
    LOCK(cs_main);
    CTxDB txdb("r");
    EXPECT_FALSE(txdb.LoadBlockIndexGuts());
    // The log text ties the false result to decoding and not to some other failure.
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: bool CTxDB::LoadBlockIndexGuts()() : deserialize error"),
              std::string::npos);
}

TEST_F(TxDbTest, EmptyDatabaseLoadsNothing)
{
    LOCK(cs_main);
    CTxDB txdb("cr");
    EXPECT_TRUE(txdb.LoadBlockIndexGuts());
    EXPECT_TRUE(mapBlockIndex.empty());
    // The zero hash means "no block": it gives a null pointer and adds nothing to the map. This is
    // how the first block gets no predecessor and the last no successor.
    EXPECT_EQ(InsertBlockIndex(uint256(0)), nullptr);
    CBlockIndex* pindex = InsertBlockIndex(uint256(8));
    // A repeated hash returns the existing entry, so a block can be referred to before or after
    // its own record is read.
    EXPECT_EQ(InsertBlockIndex(uint256(8)), pindex);
    EXPECT_EQ(mapBlockIndex.size(), 1u);
}

} // namespace
