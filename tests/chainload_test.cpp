// Chain loading: the genesis block on a first start, reloading, missing
// records, the start-up checks at each level with the best chain moved back
// below a fault, a shutdown during the load, the import of external block
// files, and the block tree print.
#include "net_fixture.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/txdb.h"
#include "validation/chainload.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {


// One block-file record of block: magic, size, the block.
std::string Record(const CBlock& block)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << block;
    CDataStream ssRecord(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ssRecord.write(reinterpret_cast<const char*>(pchMessageStart), 4);
    ssRecord << static_cast<uint32_t>(ss.size());
    return ssRecord.str() + ss.str();
}

std::string RecordHeader(uint32_t nSize)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss.write(reinterpret_cast<const char*>(pchMessageStart), 4);
    ss << nSize;
    return ss.str();
}

// Inverts one byte of the block file that holds the block of pindex, at
// nOffset from the start of the block.
void FlipBlockByte(const CBlockIndex* pindex, unsigned int nOffset)
{
    std::fstream file(BlockFilePath(pindex->nFile), std::ios::in | std::ios::out | std::ios::binary);
    file.seekg(pindex->nBlockPos + nOffset);
    const char ch = static_cast<char>(file.get());
    file.seekp(pindex->nBlockPos + nOffset);
    file.put(static_cast<char>(~ch));
}

// The offset of the first byte of the coinbase's script in a block:
// header, transaction count, version, input count, previous output, length.
constexpr unsigned int COINBASE_SCRIPT_OFFSET = 80 + 1 + 4 + 1 + 36 + 1;

} // namespace

class ChainLoadTest : public PeerTest
{
protected:
    // Forgets the chain in memory and loads it again from the data directory.
    bool Reload(bool fAllowNew = false)
    {
        LOCK(cs_main);
        ResetChainStateForTest();
        return LoadBlockIndex(fAllowNew);
    }

    bool ImportFile(const std::string& strData)
    {
        const std::filesystem::path path = m_dir / "import.dat";
        WriteFile(path, strData);
        return LoadExternalBlockFile(fopen(path.c_str(), "rb"));
    }

    int BestHeight()
    {
        LOCK(cs_main);
        return nBestHeight;
    }

    CTxIndex TxIndexOf(const CTransaction& tx)
    {
        CTxIndex txindex;
        EXPECT_TRUE(txdb().ReadTxIndex(tx.GetHash(), txindex));
        return txindex;
    }
};

// The first start writes the genesis block to file 1 at position 8 and
// makes it the best chain; the next start finds it there.
TEST_F(ChainLoadTest, GenesisOnAFreshDataDirectoryAndReload)
{
    {
        LOCK(cs_main);
        ASSERT_TRUE(LoadBlockIndex(true));
        ASSERT_EQ(mapBlockIndex.size(), 1u);
        EXPECT_EQ(pindexGenesisBlock, pindexBest);
        EXPECT_EQ(hashBestChain, GetGenesisHash(true));
        EXPECT_EQ(pindexBest->nFile, 1u);
        EXPECT_EQ(pindexBest->nBlockPos, 8u);
    }
    EXPECT_TRUE(Contains(Log(), "block.GetHash() = " + GetGenesisHash(true).ToString() + "\n"));
    EXPECT_TRUE(Contains(Log(), "block.hashMerkleRoot = " + GetGenesisMerkleRoot().ToString() + "\n"));

    ASSERT_TRUE(Reload());
    LOCK(cs_main);
    EXPECT_EQ(mapBlockIndex.size(), 1u);
    EXPECT_EQ(hashBestChain, GetGenesisHash(true));
    EXPECT_EQ(nBestHeight, 0);
    EXPECT_TRUE(Contains(Log(), "LoadBlockIndex(): hashBestChain=" + GetGenesisHash(true).ToShortString(20) + "  height=0  date="));
}

TEST_F(ChainLoadTest, MainNetworkGenesisBlock)
{
    SetTestNetwork(false);
    LOCK(cs_main);
    ASSERT_TRUE(LoadBlockIndex(true));
    ASSERT_NE(pindexGenesisBlock, nullptr);
    EXPECT_EQ(hashBestChain, hashGenesisBlockOfficial);
    CBlock block;
    ASSERT_TRUE(ReadFromDisk(block, pindexGenesisBlock));
    EXPECT_EQ(block.nTime, 1392087548u);
    EXPECT_EQ(block.nBits, 0x1E0FFFF0u);
    EXPECT_EQ(block.nNonce, 1559378u);
    ASSERT_EQ(block.vtx.size(), 1u);
    EXPECT_EQ(block.vtx[0].vout.at(0).nValue, 88 * UNITS_PER_COIN);
    EXPECT_EQ(pindexGenesisBlock->nBlockPos, 8u);
}

// An empty database loads with no best chain and, without permission to
// create, no genesis block; block records without a best-chain record fail
// when the genesis block is among them and load without it.
TEST_F(ChainLoadTest, EmptyAndIncompleteDatabases)
{
    {
        LOCK(cs_main);
        EXPECT_FALSE(LoadBlockIndex(false));
        EXPECT_TRUE(mapBlockIndex.empty());
        EXPECT_EQ(pindexBest, nullptr);
        EXPECT_FALSE(std::filesystem::exists(BlockFilePath(1)));
    }

    ImportMainTo(3);
    ASSERT_TRUE(txdb().Erase(std::string(TXDB_KEY_BEST_CHAIN)));
    EXPECT_FALSE(Reload());
    EXPECT_TRUE(Contains(Log(), "ERROR: CTxDB::LoadBlockIndex() : hashBestChain not loaded\n"));

    ASSERT_TRUE(txdb().Erase(std::make_pair(std::string(TXDB_KEY_BLOCKINDEX), m_main[0].GetHash())));
    {
        LOCK(cs_main);
        ResetChainStateForTest();
        CTxDB txdbLoad("r");
        EXPECT_TRUE(LoadBlockIndex(txdbLoad));
        EXPECT_EQ(pindexBest, nullptr);
        EXPECT_EQ(pindexGenesisBlock, nullptr);
    }
}

// Every level finds its own kind of damage and moves the best chain back
// below the lowest damaged block; a lower level misses it. Block 40 spends
// coinbase 10 in its vtx[1], which 41:vtx[2] spends in turn.
TEST_F(ChainLoadTest, StartUpChecksMoveTheBestChainBack)
{
    struct Case {
        int nLevel;
        std::function<void()> fnDamage;
        const char* pszFault; // nullptr: none found
    };
    const std::vector<Case> cases = {
        {1,
         [this] {
             // A byte of the coinbase script: the header (and hash) stay.
             FlipBlockByte(LookupIndex(m_main[40].GetHash()), COINBASE_SCRIPT_OFFSET);
         },
         "LoadBlockIndex() : *** found bad block at 40, hash="},
        {2,
         [this] {
             CTxIndex txindex = TxIndexOf(m_main[40].vtx[1]);
             txindex.posTx = TxIndexOf(m_main[40].vtx[0]).posTx; // same block: not re-read
             txdb().UpdateTxIndex(m_main[40].vtx[1].GetHash(), txindex);
         },
         nullptr},
        {3,
         [this] {
             CTxIndex txindex = TxIndexOf(m_main[40].vtx[1]);
             txindex.posTx = TxIndexOf(m_main[40].vtx[0]).posTx;
             txdb().UpdateTxIndex(m_main[40].vtx[1].GetHash(), txindex);
         },
         "LoadBlockIndex(): *** invalid tx position for "},
        {4,
         [this] {
             CTxIndex txindex = TxIndexOf(m_main[40].vtx[1]);
             txindex.vSpent[0] = TxIndexOf(m_main[5].vtx[0]).posTx; // a block not checked
             txdb().UpdateTxIndex(m_main[40].vtx[1].GetHash(), txindex);
         },
         "LoadBlockIndex(): *** found bad spend at 40, hashBlock="},
        {5,
         [this] {
             CTxIndex txindex = TxIndexOf(m_main[10].vtx[0]);
             txindex.vSpent[0].SetNull();
             txdb().UpdateTxIndex(m_main[10].vtx[0].GetHash(), txindex);
         },
         "LoadBlockIndex(): *** found unspent prevout "},
        {4,
         [this] {
             CTxIndex txindex = TxIndexOf(m_main[10].vtx[0]);
             txindex.vSpent[0].SetNull();
             txdb().UpdateTxIndex(m_main[10].vtx[0].GetHash(), txindex);
         },
         nullptr},
        {6,
         [this] {
             CTxIndex txindex = TxIndexOf(m_main[40].vtx[1]);
             txindex.vSpent[0] = TxIndexOf(m_main[42].vtx[1]).posTx; // checked, but no spender
             txdb().UpdateTxIndex(m_main[40].vtx[1].GetHash(), txindex);
         },
         "LoadBlockIndex(): *** spending transaction of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLevel);
        {
            LOCK(cs_main);
            ResetChainStateForTest();
        }
        m_ptxdb.reset();
        drvdb.Close();
        std::filesystem::remove_all(m_dir / "database");
        std::filesystem::remove(m_dir / TXDB_FILE_NAME);
        std::filesystem::remove(BlockFilePath(1));
        m_ptxdb = std::make_unique<CTxDB>("cr+");
        ImportMainTo(42);
        c.fnDamage();
        mapArgs["-checklevel"] = std::to_string(c.nLevel);
        NewLog();
        ASSERT_TRUE(Reload());
        const std::string strLog = NewLog();
        EXPECT_TRUE(Contains(strLog, "Verifying last 42 blocks at level " + std::to_string(c.nLevel) + "\n"));
        if (c.pszFault == nullptr) {
            EXPECT_FALSE(Contains(strLog, "***")) << strLog;
            EXPECT_EQ(BestHeight(), 42);
            continue;
        }
        EXPECT_TRUE(Contains(strLog, c.pszFault)) << strLog;
        EXPECT_TRUE(Contains(strLog, "LoadBlockIndex() : *** moving best chain pointer back to block 39\n"));
        EXPECT_EQ(BestHeight(), 39);
        uint256 hashStored;
        ASSERT_TRUE(txdb().ReadHashBestChain(hashStored));
        EXPECT_EQ(hashStored, m_main[39].GetHash());
    }
}

// -checkblocks n checks the tip and the n blocks below it; 0 checks all.
TEST_F(ChainLoadTest, CheckDepth)
{
    ImportMainTo(42);
    FlipBlockByte(LookupIndex(m_main[36].GetHash()), COINBASE_SCRIPT_OFFSET);
    mapArgs["-checkblocks"] = "5";
    ASSERT_TRUE(Reload());
    EXPECT_EQ(BestHeight(), 42);
    EXPECT_TRUE(Contains(Log(), "Verifying last 5 blocks at level 1\n"));
    mapArgs["-checkblocks"] = "6";
    ASSERT_TRUE(Reload());
    EXPECT_EQ(BestHeight(), 35);
    mapArgs["-checkblocks"] = "0";
    ASSERT_TRUE(Reload());
    EXPECT_TRUE(Contains(Log(), "Verifying last 35 blocks at level 1\n"));
}

// Moving the best chain back is part of loading: when it fails, so does
// the load.
TEST_F(ChainLoadTest, FailingToMoveTheBestChainBackFailsTheLoad)
{
    ImportMainTo(42);
    CTxIndex txindex = TxIndexOf(m_main[10].vtx[0]);
    txindex.vSpent[0].SetNull();
    txdb().UpdateTxIndex(m_main[10].vtx[0].GetHash(), txindex);
    mapArgs["-checklevel"] = "5";
    SetDbFaultForTest(DbFaultPoint::TxnBegin, 1);
    EXPECT_FALSE(Reload());
    EXPECT_TRUE(Contains(Log(), "ERROR: LoadBlockIndex() : moving the best chain back to block 39 failed\n"));
}

// A shutdown requested while the index is read stops the load before the
// genesis step: nothing is written over the stored index.
TEST_F(ChainLoadTest, ShutdownDuringTheLoadWritesNothing)
{
    ImportMainTo(5);
    const uintmax_t nFileSize = std::filesystem::file_size(BlockFilePath(1));
    fRequestShutdown = true;
    EXPECT_FALSE(Reload(true));
    fRequestShutdown = false;
    EXPECT_EQ(std::filesystem::file_size(BlockFilePath(1)), nFileSize);
    uint256 hashStored;
    ASSERT_TRUE(txdb().ReadHashBestChain(hashStored));
    EXPECT_EQ(hashStored, m_main[5].GetHash());
    ASSERT_TRUE(Reload());
    EXPECT_EQ(BestHeight(), 5);
}

// Garbage, a size out of range, a record that does not decode and a block
// already known are skipped; the blocks around them load.
TEST_F(ChainLoadTest, ImportSkipsWhatItCannotUse)
{
    ImportMainTo(0);
    const std::string strFile = std::string(100, '\x55') + Record(m_main[1]) + "garbage" + RecordHeader(0) +
                                Record(m_main[2]) + RecordHeader(2000000) + RecordHeader(100) +
                                std::string(100, '\x01') + Record(m_main[2]) + Record(m_main[0]) +
                                Record(m_main[3]) + Record(m_main[4]).substr(0, 150);
    EXPECT_TRUE(ImportFile(strFile));
    EXPECT_EQ(BestHeight(), 3);
    const std::string strLog = Log();
    EXPECT_TRUE(Contains(strLog, "Loaded 3 blocks from external file\n"));
    EXPECT_TRUE(Contains(strLog, "LoadExternalBlockFile() : skipped a record that does not decode"));
    EXPECT_FALSE(Contains(strLog, "Deserialize or I/O error"));

    EXPECT_FALSE(ImportFile("12345678"));
    EXPECT_TRUE(Contains(Log(), "Loaded 0 blocks from external file\n"));
}

// A magic anywhere near a window boundary is found.
TEST_F(ChainLoadTest, ImportFindsRecordsAcrossScanWindows)
{
    ImportMainTo(0);
    int h = 1;
    for (size_t nOffset : {IMPORT_SCAN_WINDOW - 6, IMPORT_SCAN_WINDOW - 4, IMPORT_SCAN_WINDOW - 3,
                           IMPORT_SCAN_WINDOW - 2, IMPORT_SCAN_WINDOW - 1, IMPORT_SCAN_WINDOW}) {
        SCOPED_TRACE(nOffset);
        EXPECT_TRUE(ImportFile(std::string(nOffset, '\0') + Record(m_main[h])));
        EXPECT_EQ(BestHeight(), h);
        h++;
    }
}

TEST_F(ChainLoadTest, ImportEndsAtAnIOError)
{
    ImportMainTo(0);
    const std::filesystem::path path = m_dir / "write-only.dat";
    EXPECT_FALSE(LoadExternalBlockFile(fopen(path.c_str(), "wb")));
    EXPECT_TRUE(Contains(Log(), "bool LoadExternalBlockFile(FILE *)() : Deserialize or I/O error caught during load\n"));
    EXPECT_FALSE(LoadExternalBlockFile(nullptr));
}

// A chain without forks prints in height order in column 0; a fork opens a
// column for the side branch, printed before the best chain goes on.
TEST_F(ChainLoadTest, PrintBlockTree)
{
    ImportMainTo(42);
    ASSERT_TRUE(ImportFixtureChain(txdb(), "fork4"));
    NewLog();
    {
        LOCK(cs_main);
        PrintBlockTree();
    }
    const std::string strLog = NewLog();
    const CBlockIndex* pindex1 = LookupIndex(m_main[1].GetHash());
    EXPECT_EQ(strLog.find("0 (1,8) " + m_main[0].GetHash().ToShortString(20) + "  "), 0u);
    EXPECT_TRUE(Contains(strLog, "  tx 1\n1 (1," + std::to_string(pindex1->nBlockPos) + ") " +
                                     m_main[1].GetHash().ToShortString(20) + "  "));
    const std::vector<CBlock> vFork = ReadFixtureBlocks("fork4");
    const size_t nSide = strLog.find("|\\\n| 40 ");
    const size_t nSide42 = strLog.find("| 42 (1,");
    const size_t nBack = strLog.find("|\n40 ");
    ASSERT_NE(nSide, std::string::npos);
    ASSERT_NE(nBack, std::string::npos);
    EXPECT_LT(nSide, nSide42);
    EXPECT_LT(nSide42, nBack);
    EXPECT_TRUE(Contains(strLog.substr(nSide, 80), m_main[40].GetHash().ToShortString(20)));
    EXPECT_TRUE(Contains(strLog.substr(nBack, 80), vFork[0].GetHash().ToShortString(20)));
    EXPECT_TRUE(Contains(strLog, "\n43 (1,"));
}
