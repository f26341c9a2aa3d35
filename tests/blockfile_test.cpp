// Block files: the record layout, the choice of the file to append to (the
// size limit tested on sparse files), reading blocks and transactions back,
// write failures, and the free-space check.
//
// ReadFromDisk re-checks proof of work, so every block written here carries
// the real genesis header. Blocks with other transactions keep that header:
// the reader checks the header's own proof of work, not its Merkle root.
#include "debug_log_fixture.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "hub/ui_interface.h"
#include "primitives/block.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/flags.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Writes blocks to numbered files, reads them back by file and position, and drives the refusals
// and failures around both. A write reports where the block landed, and tests pass that place to
// the readers directly or through an index entry or transaction position. The current file number,
// the substitute free-space figure and the shutdown flag are globals that outlive a test, so the
// fixture puts them back. Expected contents come from serializing in memory with the disk type,
// which lets blocks and raw file bytes be compared alike.
class BlockFileTest : public DebugLogTest
{
protected:
    void SetUp() override
    {
        DebugLogTest::SetUp();
        LOCK(cs_main);
        // Writing starts its search for room at this file and moves the number on past full ones,
        // so a value left by another test would change which file is used.
        nCurrentBlockFile = 1;
    }
    void TearDown() override
    {
        {
            // The inner scope releases cs_main before the base class tears down.
            LOCK(cs_main);
            nCurrentBlockFile = 1;
        }
        // An empty value brings back the real free-space query.
        SetAvailableDiskSpaceForTest(std::nullopt);
        fShutdown = false;
        DebugLogTest::TearDown();
    }

    // nFile and nBlockPos are outputs, set when the write succeeds. Some tests already hold
    // cs_main when they call this, so the lock has to be recursive.
    static bool Write(CBlock& block, unsigned int& nFile, unsigned int& nBlockPos)
    {
        LOCK(cs_main);
        return WriteToDisk(block, nFile, nBlockPos);
    }

    // Uses the same type and version as the files, so the result can be compared with bytes read
    // from disk.
    static std::vector<unsigned char> Serialized(const CBlock& block)
    {
        CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ss << block;
        return std::vector<unsigned char>(ss.begin(), ss.end());
    }

    // n bytes of the file from nOffset.
    std::vector<unsigned char> FileBytes(unsigned int nFile, long nOffset, size_t n) const
    {
        std::vector<unsigned char> v(n);
        FILE* file = fopen(BlockFilePath(nFile).c_str(), "rb");
        EXPECT_NE(file, nullptr);
        // ASSERT macros need a void function, so a failed open is reported by EXPECT and then
        // returned from by hand before file is used.
        if (file == nullptr)
            return {};
        EXPECT_EQ(fseek(file, nOffset, SEEK_SET), 0);
        // Shrinks the result to what was really read, so a request past the end gives a shorter
        // vector instead of zero padding.
        v.resize(fread(v.data(), 1, n, file));
        fclose(file);
        return v;
    }

    static void MakeSparseFile(unsigned int nFile, off_t nSize)
    {
        FILE* file = fopen(BlockFilePath(nFile).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        // Extending by truncation sets the size without writing data, so a file near the limit
        // takes up hardly any disk space.
        ASSERT_EQ(ftruncate(fileno(file), nSize), 0);
        fclose(file);
    }
};

// The genesis header with nTx copies of a transaction of about nTxBytes.
CBlock GenesisHeaderWith(unsigned int nTx, size_t nTxBytes)
{
    CBlock block = CreateGenesisBlock();
    CTransaction tx = block.vtx[0];
    // The filler bytes only give the script its length.
    const std::vector<unsigned char> vchScript(nTxBytes, 0x51);
    tx.vout[0].scriptPubKey = CScript(vchScript.cbegin(), vchScript.cend());
    block.vtx.clear();
    for (unsigned int k = 0; k < nTx; k++) {
        // Distinct lock times keep the copies apart, so a read that lands on the wrong one is
        // noticed.
        tx.nLockTime = k;
        block.vtx.push_back(tx);
    }
    return block;
}

TEST_F(BlockFileTest, RecordIsMagicSizeBlockAndThePositionFollowsTheSize)
{
    CBlock genesis = CreateGenesisBlock();
    unsigned int nFile = 0, nBlockPos = 0;
    ASSERT_TRUE(Write(genesis, nFile, nBlockPos));
    EXPECT_EQ(nFile, 1u);
    // The position points at the block itself, past four magic bytes and four size bytes.
    EXPECT_EQ(nBlockPos, 8u);

    const std::vector<unsigned char> vBlock = Serialized(genesis);
    std::vector<unsigned char> vRecord(pchMessageStart, pchMessageStart + 4);
    const uint32_t nSize = static_cast<uint32_t>(vBlock.size());
    // The size is stored low byte first; 300, or 0x12c, would be 2c 01 00 00.
    for (int i = 0; i < 4; i++)
        vRecord.push_back(static_cast<unsigned char>(nSize >> (8 * i)));
    vRecord.insert(vRecord.end(), vBlock.begin(), vBlock.end());
    // Ten extra bytes are requested, so anything written after the block would make the vectors
    // differ.
    EXPECT_EQ(FileBytes(1, 0, vRecord.size() + 10), vRecord); // nothing after it

    // The next record starts right after the first.
    CBlock second = GenesisHeaderWith(3, 100);
    unsigned int nBlockPos2 = 0;
    ASSERT_TRUE(Write(second, nFile, nBlockPos2));
    EXPECT_EQ(nBlockPos2, vRecord.size() + 8);

    CBlock back;
    ASSERT_TRUE(ReadFromDisk(back, 1, nBlockPos));
    EXPECT_EQ(Serialized(back), vBlock);
    ASSERT_TRUE(ReadFromDisk(back, 1, nBlockPos2));
    EXPECT_EQ(Serialized(back), Serialized(second));

    // The last argument leaves out the transactions. back still holds three from the previous
    // read, so an empty vtx shows they were cleared.
    ASSERT_TRUE(ReadFromDisk(back, 1, nBlockPos2, false));
    EXPECT_TRUE(back.vtx.empty());
    EXPECT_EQ(back.GetHash(), second.GetHash());
}

TEST_F(BlockFileTest, FullSizeBlockRoundTrips)
{
    // The scripts alone come to 100 * 9900 = 990000 bytes, which leaves 10000 for the header and
    // the other transaction fields before the upper bound below.
    CBlock block = GenesisHeaderWith(100, 9900);
    ASSERT_GE(Serialized(block).size(), 990000u);
    ASSERT_LE(Serialized(block).size(), 1000000u);
    unsigned int nFile = 0, nBlockPos = 0;
    ASSERT_TRUE(Write(block, nFile, nBlockPos));
    CBlock back;
    ASSERT_TRUE(ReadFromDisk(back, nFile, nBlockPos));
    EXPECT_EQ(Serialized(back), Serialized(block));
}

TEST_F(BlockFileTest, FullFileIsSkippedAndARecordIsNeverSplit)
{
    CBlock genesis = CreateGenesisBlock();
    unsigned int nFile = 0, nBlockPos = 0;

    // One byte below the limit: the record goes in whole, past the limit.
    MakeSparseFile(1, BLOCKFILE_MAX_SIZE - 1);
    // The limit is compared with the size before the write, not with the size after it. The block
    // therefore starts at BLOCKFILE_MAX_SIZE + 7, beyond the limit.
    ASSERT_TRUE(Write(genesis, nFile, nBlockPos));
    EXPECT_EQ(nFile, 1u);
    EXPECT_EQ(nBlockPos, BLOCKFILE_MAX_SIZE - 1 + 8);
    CBlock back;
    ASSERT_TRUE(ReadFromDisk(back, nFile, nBlockPos));
    EXPECT_EQ(back.GetHash(), genesis.GetHash());

    // File 1 is now past the limit and file 2 exactly at it: both skipped.
    MakeSparseFile(2, BLOCKFILE_MAX_SIZE);
    // A file exactly at the limit counts as full, so the search passes 1 and 2 and creates 3.
    ASSERT_TRUE(Write(genesis, nFile, nBlockPos));
    EXPECT_EQ(nFile, 3u);
    EXPECT_EQ(nBlockPos, 8u);
    LOCK(cs_main);
    // The number is kept, so the next write begins at file 3 without trying the full ones again.
    EXPECT_EQ(nCurrentBlockFile, 3u);
}

TEST_F(BlockFileTest, OpenRefusesReservedNumbersAndSeeksOnlyForReading)
{
    // Append mode would create a missing file, so a null result shows that the number itself was
    // refused.
    EXPECT_EQ(OpenBlockFile(0, 0, "ab"), nullptr);
    EXPECT_EQ(OpenBlockFile(0xFFFFFFFFu, 0, "ab"), nullptr);
    EXPECT_EQ(OpenBlockFile(4, 0, "rb"), nullptr); // absent
    EXPECT_FALSE(std::filesystem::exists(BlockFilePath(4)));

    MakeSparseFile(1, 20);
    struct Case {
        const char* pszMode;
        bool fSeeks;
    };
    // The requested position applies to both read modes. Append mode ignores it, since such writes
    // go to the end anyway.
    for (const Case& c : {Case{"rb", true}, Case{"rb+", true}, Case{"ab", false}}) {
        FILE* file = OpenBlockFile(1, 5, c.pszMode);
        ASSERT_NE(file, nullptr) << c.pszMode;
        if (c.fSeeks)
            EXPECT_EQ(ftell(file), 5) << c.pszMode;
        else
            EXPECT_NE(ftell(file), 5) << c.pszMode;
        fclose(file);
    }
    // Four digits is a minimum width: 7 is padded to 0007, while 12345 keeps its five digits.
    EXPECT_EQ(BlockFilePath(12345).filename(), "blk12345.dat");
    EXPECT_EQ(BlockFilePath(7).filename(), "blk0007.dat");
}

TEST_F(BlockFileTest, UnreadableBlocksAreReportedAsFailures)
{
    CBlock genesis = CreateGenesisBlock();
    unsigned int nFile = 0, nBlockPos = 0;
    ASSERT_TRUE(Write(genesis, nFile, nBlockPos));

    // A header that fails its own proof of work.
    CBlock bad = genesis;
    // One changed nonce bit gives a different proof-of-work hash, which misses the target. The
    // write still succeeds because only reading checks it.
    bad.nNonce ^= 1;
    unsigned int nBadPos = 0;
    ASSERT_TRUE(Write(bad, nFile, nBadPos));

    struct Case {
        unsigned int nFile, nPos;
        const char* pszLog;
    };
    // The cases fail at different stages: opening an absent file, checking the header, and reading
    // beyond the end of an existing file.
    const Case cases[] = {
        {2, 8, "ERROR: CBlock::ReadFromDisk() : OpenBlockFile failed"},
        {1, nBadPos, "ERROR: CBlock::ReadFromDisk() : errors in block header"},
        {1, nBadPos + 100000, "ERROR: bool CBlock::ReadFromDisk(unsigned int, unsigned int, bool)() : deserialize or I/O error"},
    };
    for (const Case& c : cases) {
        CBlock back = genesis;
        EXPECT_FALSE(ReadFromDisk(back, c.nFile, c.nPos)) << c.pszLog;
        // The log keeps growing across the cases, so the search works only because the three
        // messages differ.
        EXPECT_NE(ReadFile(LogPath()).find(c.pszLog), std::string::npos) << c.pszLog;
    }
}

TEST_F(BlockFileTest, ReadThroughTheIndexEntry)
{
    // Held for the whole test; Write takes it again inside.
    LOCK(cs_main);
    CBlock genesis = CreateGenesisBlock();
    unsigned int nFile = 0, nBlockPos = 0;
    ASSERT_TRUE(Write(genesis, nFile, nBlockPos));

    uint256 hash = genesis.GetHash();
    CBlockIndex index(nFile, nBlockPos, genesis);
    index.pBlockHash = &hash;
    CBlock back;
    ASSERT_TRUE(ReadFromDisk(back, &index));
    EXPECT_EQ(Serialized(back), Serialized(genesis));

    // An entry whose hash names another block.
    uint256 hashOther(42);
    index.pBlockHash = &hashOther;
    // The block itself reads well from its position; the refusal comes from comparing its hash
    // with the one the entry points to.
    EXPECT_FALSE(ReadFromDisk(back, &index));
    EXPECT_NE(ReadFile(LogPath()).find("GetHash() doesn't match index"), std::string::npos);

    // Without transactions no file is touched.
    std::filesystem::remove(BlockFilePath(1));
    index.pBlockHash = &hash;
    // File 1 is gone, so success shows that the header was rebuilt from the entry.
    ASSERT_TRUE(ReadFromDisk(back, &index, false));
    EXPECT_TRUE(back.vtx.empty());
    EXPECT_EQ(back.GetHash(), hash);
}

TEST_F(BlockFileTest, TransactionReadHandsTheFileOverAtTheTransaction)
{
    CBlock block = GenesisHeaderWith(3, 50);
    unsigned int nFile = 0, nBlockPos = 0;
    ASSERT_TRUE(Write(block, nFile, nBlockPos));
    // Counts from the start of the file: block position, 80 header bytes, one count byte, then two
    // transactions. Doubling the first one's size works because the lock time that sets them apart
    // has a fixed width.
    const unsigned int nTxPos2 = nBlockPos + 80 + 1 +
        2 * static_cast<unsigned int>(::GetSerializeSize(block.vtx[0], SERIAL_DISK, CLIENT_VERSION_NUMBER));

    CTransaction tx;
    ASSERT_TRUE(ReadFromDisk(tx, CDiskTxPos(nFile, nBlockPos, nTxPos2)));
    EXPECT_EQ(tx, block.vtx[2]);

    FILE* file = nullptr;
    // Passing a pointer keeps the file open for the caller, who must close it. It stands at the
    // start of the transaction, not after it, so the caller can overwrite the record in place.
    ASSERT_TRUE(ReadFromDisk(tx, CDiskTxPos(nFile, nBlockPos, nTxPos2), &file));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ftell(file), static_cast<long>(nTxPos2));
    // This replaces the transaction's first byte, so the position must not be read as a
    // transaction again; the cases below use other places.
    EXPECT_EQ(fputc(0, file), 0); // opened for writing too
    fclose(file);

    struct Case {
        CDiskTxPos pos;
        const char* pszLog;
    };
    const Case cases[] = {
        {CDiskTxPos(9, nBlockPos, nTxPos2), "ERROR: CTransaction::ReadFromDisk() : OpenBlockFile failed"},
        {CDiskTxPos(nFile, nBlockPos, nTxPos2 + 5000),
         "ERROR: bool CTransaction::ReadFromDisk(CDiskTxPos, FILE **)() : deserialize or I/O error"},
    };
    for (const Case& c : cases) {
        file = nullptr;
        EXPECT_FALSE(ReadFromDisk(tx, c.pos, &file));
        // A failed read hands over no file, so the caller has nothing to close.
        EXPECT_EQ(file, nullptr);
        EXPECT_NE(ReadFile(LogPath()).find(c.pszLog), std::string::npos) << c.pszLog;
    }
}

TEST_F(BlockFileTest, WriteThatCannotReachTheDiskFails)
{
    // /dev/full takes the open and fails every write that reaches it.
    std::filesystem::create_symlink("/dev/full", BlockFilePath(1));
    CBlock genesis = CreateGenesisBlock();
    unsigned int nFile = 0, nBlockPos = 0;
    EXPECT_FALSE(Write(genesis, nFile, nBlockPos));
    EXPECT_NE(ReadFile(LogPath()).find("ERROR: CBlock::WriteToDisk() : "), std::string::npos);

    // No file can be opened at all (the data directory is read-only).
    std::filesystem::remove(BlockFilePath(1));
    std::filesystem::permissions(m_dir, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // A privileged user is not held back by the permission bits, so the failure cannot be produced
    // and the rest is skipped.
    if (access(m_dir.c_str(), W_OK) == 0)
        GTEST_SKIP() << "running with permission to write anywhere";
    EXPECT_FALSE(Write(genesis, nFile, nBlockPos));
    // Neither failed write touched the outputs, so nFile still has its initial 0.
    EXPECT_EQ(nFile, 0u);
}

TEST_F(BlockFileTest, LowDiskSpaceWarnsAndShutsDown)
{
    std::vector<std::string> vBoxes;
    int nStyle = 0;
    // Collects the message boxes in local variables captured by reference, so the connection must
    // be cut before they go out of scope.
    auto connection = uiInterface.ThreadSafeMessageBox.connect(
        [&](const std::string& strMessage, const std::string& strCaption, int nStyleIn) {
            vBoxes.push_back(strCaption + ": " + strMessage);
            nStyle = nStyleIn;
        });

    SetAvailableDiskSpaceForTest(BLOCKFILE_MIN_DISK_SPACE + 1000);
    // The check wants the minimum plus the requested bytes: 1000 fits exactly, and 1001 below is
    // one byte short.
    EXPECT_TRUE(CheckDiskSpace(1000));
    EXPECT_TRUE(CheckDiskSpace());
    EXPECT_FALSE(fShutdown);
    EXPECT_TRUE(vBoxes.empty());

    EXPECT_FALSE(CheckDiskSpace(1001));
    EXPECT_TRUE(fShutdown);
    EXPECT_EQ(GetMiscWarning(), "Warning: Disk space is low");
    EXPECT_NE(ReadFile(LogPath()).find("*** Warning: Disk space is low\n"), std::string::npos);
    ASSERT_EQ(vBoxes.size(), 1u);
    EXPECT_EQ(vBoxes[0], "Lumora: Warning: Disk space is low");
    EXPECT_EQ(nStyle, 0x40104);

    // No amount of additional bytes wraps the sum around.
    fShutdown = false;
    // Added to the minimum, UINT64_MAX would wrap to the minimum less one, which the available
    // figure exceeds, so a plain sum would let this through.
    EXPECT_FALSE(CheckDiskSpace(UINT64_MAX));
    SetAvailableDiskSpaceForTest(BLOCKFILE_MIN_DISK_SPACE - 1);
    // The minimum applies even when no bytes are requested.
    EXPECT_FALSE(CheckDiskSpace(0));
    connection.disconnect();
    // The warning text is global and TearDown does not reset it, so it is cleared here.
    SetMiscWarning("");

    // The real query on the temporary directory.
    SetAvailableDiskSpaceForTest(std::nullopt);
    fShutdown = false;
    // Passes only if the machine has at least BLOCKFILE_MIN_DISK_SPACE free in the test directory.
    EXPECT_TRUE(CheckDiskSpace(0));
}

} // namespace
