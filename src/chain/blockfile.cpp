/*
 * Appends serialized blocks to numbered files and reads blocks or single transactions back by file
 * number and byte offset. A write picks its file through AppendBlockFile, emits magic, size and
 * block, and returns the position a later read needs. Readers open their own handle through
 * OpenBlockFile, and stream exceptions end as a logged false on both paths. The state carried from
 * one write to the next is nCurrentBlockFile. WriteToDisk does not call CheckDiskSpace, so a
 * caller that wants the reserve kept must ask first.
 */
#include "chain/blockfile.h"

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "chain/pow.h"
#include "chain/status.h"
#include "hub/shutdown.h"
#include "hub/ui_interface.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/system.h"
#include "util/version.h"

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <system_error>

unsigned int nCurrentBlockFile = 1;

namespace {

// Test override of the available disk space; UINT64_MAX means "ask the file
// system".
std::atomic<uint64_t> nAvailableForTest{UINT64_MAX};

struct FileCloser {
    void operator()(FILE* file) const { ::fclose(file); }
};
using UniqueFile = std::unique_ptr<FILE, FileCloser>;

// Deserializing reader over a FILE it does not own; reads fail the way
// CAutoFile's do.
class CFileReader
{
public:
    CFileReader(FILE* fileIn, int nTypeIn, int nVersionIn) : file(fileIn), nType(nTypeIn), nVersion(nVersionIn) {}
    int GetType() const { return nType; }
    int GetVersion() const { return nVersion; }
    // A short read throws instead of returning a count, so a record cut off in the middle reaches
    // the catch block of the transaction reader and becomes false.
    void read(char* pch, size_t nSize)
    {
        if (fread(pch, 1, nSize, file) != nSize)
            throw std::ios_base::failure(feof(file) ? "CAutoFile::read : end of file" : "CAutoFile::read : fread failed");
    }
    template <typename T>
    CFileReader& operator>>(T& obj)
    {
        ::Unserialize(*this, obj, nType, nVersion);
        return *this;
    }

private:
    FILE* file;
    int nType;
    int nVersion;
};

// Cuts a file opened for appending back to nSize bytes, dropping a record
// that could not be written whole. Best effort: a device that cannot be
// truncated keeps what reached it, and the index never points there.
void TruncateBlockFile(FILE* file, long nSize)
{
    clearerr(file);
    if (ftruncate(fileno(file), static_cast<off_t>(nSize)) != 0)
        OutputDebugStringF("CBlock::WriteToDisk() : could not cut the block file back to %ld bytes\n", nSize);
}

} // namespace

std::filesystem::path BlockFilePath(unsigned int nFile)
{
    // The number is padded to at least four digits: 7 gives blk0007.dat and 12345 gives
    // blk12345.dat.
    return GetDataDir() / strprintf("blk%04u.dat", nFile);
}

FILE* OpenBlockFile(unsigned int nFile, unsigned int nBlockPos, const char* pszMode)
{
    if (nFile == 0 || nFile == 0xFFFFFFFFu)
        return nullptr;
    FILE* file = fopen(BlockFilePath(nFile).c_str(), pszMode);
    if (file == nullptr)
        return nullptr;
    // Position 0 needs no seek, as a file opened for reading starts there. Append mode writes at
    // the end wherever the position is, and a 'w' mode has just emptied the file.
    if (nBlockPos != 0 && !std::strchr(pszMode, 'a') && !std::strchr(pszMode, 'w')) {
        if (fseek(file, static_cast<long>(nBlockPos), SEEK_SET) != 0) {
            fclose(file);
            return nullptr;
        }
    }
    return file;
}

FILE* AppendBlockFile(unsigned int& nFileRet)
{
    // Cleared first, so that each null return below leaves 0 behind.
    nFileRet = 0;
    for (;;) {
        FILE* file = OpenBlockFile(nCurrentBlockFile, 0, "ab");
        if (file == nullptr)
            return nullptr;
        // Before the first write the position of an append stream is not the file's end on all
        // platforms; after this seek ftell gives the file size.
        if (fseek(file, 0, SEEK_END) != 0) {
            fclose(file);
            return nullptr;
        }
        const long nSize = ftell(file);
        // The comparison is strict: a file of 2,097,151,999 bytes still takes a whole record, one
        // of 2,097,152,000 does not.
        if (nSize >= 0 && nSize < static_cast<long>(BLOCKFILE_MAX_SIZE)) {
            nFileRet = nCurrentBlockFile;
            return file;
        }
        fclose(file);
        if (nSize < 0)
            return nullptr;
        // The file is full, so try the next number. "ab" creates an absent file with size 0, which
        // ends the walk at the first unused number.
        nCurrentBlockFile++;
    }
}

bool WriteToDisk(const CBlock& block, unsigned int& nFileRet, unsigned int& nBlockPosRet)
{
    CAutoFile fileout(AppendBlockFile(nFileRet), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    if (fileout.IsNull())
        return error("CBlock::WriteToDisk() : AppendBlockFile failed");
    FILE* file = fileout.Get();
    // Taken before any byte of the record is written, because this is the length the file is cut
    // back to on failure.
    const long nRecordStart = ftell(file);

    try {
        // The size stands before the block and an append stream cannot go back to fill it in, so
        // it is computed up front. It must use the same type and version as the write below, or
        // the stored size would not match the bytes.
        const auto nSize = static_cast<uint32_t>(::GetSerializeSize(block, fileout.GetType(), fileout.GetVersion()));
        fileout << FLATDATA(pchMessageStart) << nSize;

        // Magic and size are already written, so a record starting at 1000 gives position 1008.
        const long nFilePos = ftell(file);
        if (nFilePos < 0)
            return error("CBlock::WriteToDisk() : ftell failed");
        nBlockPosRet = static_cast<unsigned int>(nFilePos);

        fileout << block;
    } catch (const std::exception& e) {
        TruncateBlockFile(file, nRecordStart);
        return error("CBlock::WriteToDisk() : %s", e.what());
    }

    // Buffered bytes may fail to reach the system only now. Readers use other handles and see the
    // record only once it has left this buffer.
    if (fflush(file) != 0) {
        TruncateBlockFile(file, nRecordStart);
        return error("CBlock::WriteToDisk() : fflush failed");
    }
    // During the initial download commit only every 500th height; the
    // genesis block (written at best height -1) is always committed.
    if (!IsInitialBlockDownload() || (nBestHeight + 1) % 500 == 0) {
        if (!FileCommit(file)) {
            TruncateBlockFile(file, nRecordStart);
            return error("CBlock::WriteToDisk() : FileCommit failed");
        }
    }
    return true;
}

bool ReadFromDisk(CBlock& block, unsigned int nFile, unsigned int nBlockPos, bool fReadTransactions)
{
    // A failed open therefore leaves an empty block, not the caller's old contents.
    block.SetNull();
    CAutoFile filein(OpenBlockFile(nFile, nBlockPos, "rb"), SERIAL_DISK, CLIENT_VERSION_NUMBER);
    if (filein.IsNull())
        return error("CBlock::ReadFromDisk() : OpenBlockFile failed");
    // The flag is added to the type, so the disk form stays selected while the transactions are
    // left out.
    if (!fReadTransactions)
        filein.SetType(filein.GetType() | SERIAL_HEADER_ONLY);
    try {
        filein >> block;
    } catch (const std::exception&) {
        return error("%s() : deserialize or I/O error", "bool CBlock::ReadFromDisk(unsigned int, unsigned int, bool)");
    }
    // A wrong offset or a damaged header can still deserialize, but its hash is then very unlikely
    // to meet nBits.
    if (!CheckProofOfWork(block.GetProofOfWorkHash(), block.nBits))
        return error("CBlock::ReadFromDisk() : errors in block header");
    return true;
}

bool ReadFromDisk(CBlock& block, const CBlockIndex* pindex, bool fReadTransactions)
{
    if (!fReadTransactions) {
        // This path repeats no proof-of-work check and cannot fail.
        block = pindex->GetBlockHeader();
        return true;
    }
    if (!ReadFromDisk(block, pindex->nFile, pindex->nBlockPos, fReadTransactions))
        return false;
    // The positional read shows only that some block with valid work is stored there; the hash
    // ties it to this entry.
    if (block.GetHash() != pindex->GetBlockHash())
        return error("CBlock::ReadFromDisk() : GetHash() doesn't match index");
    return true;
}

bool ReadFromDisk(CTransaction& tx, CDiskTxPos pos, FILE** pfileRet)
{
    UniqueFile file(OpenBlockFile(pos.nFile, 0, pfileRet ? "rb+" : "rb"));
    if (!file)
        return error("CTransaction::ReadFromDisk() : OpenBlockFile failed");
    if (fseek(file.get(), static_cast<long>(pos.nTxPos), SEEK_SET) != 0)
        return error("CTransaction::ReadFromDisk() : fseek failed");
    try {
        CFileReader filein(file.get(), SERIAL_DISK, CLIENT_VERSION_NUMBER);
        filein >> tx;
    } catch (const std::exception&) {
        return error("%s() : deserialize or I/O error", "bool CTransaction::ReadFromDisk(CDiskTxPos, FILE **)");
    }
    if (pfileRet) {
        // Deserializing moved the handle past the transaction. Ownership passes to the caller only
        // after this seek succeeds; until then every return closes the file.
        if (fseek(file.get(), static_cast<long>(pos.nTxPos), SEEK_SET) != 0)
            return error("CTransaction::ReadFromDisk() : second fseek failed");
        *pfileRet = file.release();
    }
    return true;
}

void SetAvailableDiskSpaceForTest(std::optional<uint64_t> nBytes)
{
    nAvailableForTest = nBytes.value_or(UINT64_MAX);
}

// The reserve is tested first so that the subtraction cannot wrap below zero. With 60,000,000
// bytes free, 7,571,200 remain above the reserve: a request for exactly that passes, one byte more
// fails.
bool CheckDiskSpace(uint64_t nAdditionalBytes)
{
    // Read once, so the test for the marker value and the later use see the same number.
    uint64_t nFreeBytesAvailable = nAvailableForTest;
    if (nFreeBytesAvailable == UINT64_MAX) {
        std::error_code ec;
        // The error_code form reports failure through ec instead of throwing.
        const std::filesystem::space_info info = std::filesystem::space(GetDataDir(), ec);
        if (ec)
            return error("CheckDiskSpace() : cannot query free space: %s", ec.message().c_str());
        nFreeBytesAvailable = info.available;
    }

    // Compared without adding, so that no nAdditionalBytes can wrap around.
    if (nFreeBytesAvailable >= BLOCKFILE_MIN_DISK_SPACE &&
        nFreeBytesAvailable - BLOCKFILE_MIN_DISK_SPACE >= nAdditionalBytes)
        return true;

    // Set before the message box, so the flag is already true while the box is shown.
    fShutdown = true;
    const std::string strMessage = _("Warning: Disk space is low");
    SetMiscWarning(strMessage);
    OutputDebugStringF("*** %s\n", strMessage.c_str());
    uiInterface.ThreadSafeMessageBox(strMessage, "Lumora",
                                     CClientUIInterface::BOX_OK | CClientUIInterface::BOX_ICON_WARNING |
                                         CClientUIInterface::BOX_MODAL);
    StartShutdown();
    return false;
}
