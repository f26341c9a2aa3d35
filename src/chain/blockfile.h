// Block files: every accepted block is appended, in its disk form, to a
// numbered file "blk%04u.dat" in GetDataDir(). This header is the one place
// the file format is laid out; the writer (WriteToDisk) and every reader
// (the ReadFromDisk forms, the block import) share it.
//
// A block file is a plain sequence of records, nothing before, between or
// after them:
//   offset 0   4 bytes  network magic pchMessageStart
//          4   4 bytes  u32 little-endian size of the serialized block
//          8   size     the block, serialized with SERIAL_DISK and
//                       CLIENT_VERSION_NUMBER: 80-byte header, compact-size
//                       transaction count, the transactions
// A block's position (nBlockPos) is the offset of its first header byte,
// the record start + BLOCKFILE_RECORD_HEADER_SIZE. A transaction's position
// (CDiskTxPos::nTxPos) is the absolute offset of its first byte in the file.
// File numbers start at 1; 0 and 0xFFFFFFFF never name a block file.
// A file takes no further records once it holds BLOCKFILE_MAX_SIZE bytes or
// more; a record is never split, so the last one may end beyond that size.
// Records are only ever appended.
//
// Locking: writers hold cs_main (so appends never interleave and
// nCurrentBlockFile needs no lock of its own); every reader opens a handle of
// its own and needs no lock (reading through a block-tree entry takes
// cs_main for the entry).
#ifndef LUMORA_CHAIN_BLOCKFILE_H
#define LUMORA_CHAIN_BLOCKFILE_H

#include "chain/chainstate.h"
#include "primitives/block.h"
#include "primitives/transaction.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

inline constexpr unsigned int BLOCKFILE_MAGIC_SIZE = 4;
// Magic and size: the bytes of a record before its block.
inline constexpr unsigned int BLOCKFILE_RECORD_HEADER_SIZE = 8;
// 2,097,152,000 bytes: a file this large takes no further records.
inline constexpr uint32_t BLOCKFILE_MAX_SIZE = 0x7D000000;
// Free space CheckDiskSpace keeps in reserve: 50 MiB.
inline constexpr uint64_t BLOCKFILE_MIN_DISK_SPACE = 52428800;

// The file being appended to; starts at 1 and only grows (memory only: after
// a restart AppendBlockFile walks forward again from 1).
extern unsigned int nCurrentBlockFile GUARDED_BY(cs_main);

// GetDataDir() / "blk%04u.dat".
std::filesystem::path BlockFilePath(unsigned int nFile);

// Opens block file nFile with pszMode ("rb", "rb+" or "ab"). Unless nBlockPos
// is 0 or the mode appends or writes ('a' or 'w'), seeks to nBlockPos from
// the start. Returns null for nFile 0 or 0xFFFFFFFF, when the file cannot be
// opened or the seek fails. The caller owns the returned handle.
FILE* OpenBlockFile(unsigned int nFile, unsigned int nBlockPos, const char* pszMode = "rb");

// Opens the file to append the next record to, positioned at its end: the
// first file from nCurrentBlockFile on that holds fewer than
// BLOCKFILE_MAX_SIZE bytes (created when absent); nCurrentBlockFile moves to
// it. nFileRet receives its number, or 0 with a null result when a file
// cannot be opened or sought. The caller owns the handle.
FILE* AppendBlockFile(unsigned int& nFileRet) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// True when the file system of the data directory has at least
// BLOCKFILE_MIN_DISK_SPACE + nAdditionalBytes bytes available to the user.
// Otherwise sets fShutdown, stores the warning "Warning: Disk space is low"
// (translated) as the misc warning, logs it, shows it through
// uiInterface.ThreadSafeMessageBox (caption "Lumora", modal warning with an
// OK button), calls StartShutdown and returns false. A failed query of the
// file system is logged and returns false without the shutdown.
bool CheckDiskSpace(uint64_t nAdditionalBytes = 0);

// Appends block as one record to the file AppendBlockFile gives and returns
// the file number and the block position (record start + 8). Flushes the
// stdio buffers; commits the file to the device unless the node is in its
// initial block download and (nBestHeight + 1) is not a multiple of 500 (the
// genesis block, written at best height -1, is always committed). False
// (reported through error) when no file opens or the record cannot be
// written, flushed or committed completely; the partial record is then cut
// off again where the file allows it.
bool WriteToDisk(const CBlock& block, unsigned int& nFileRet, unsigned int& nBlockPosRet)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Resets block and reads the one whose header starts at nBlockPos of file
// nFile; without fReadTransactions only the header (vtx empty). False
// (reported through error) when the file cannot be opened, the bytes do not
// deserialize, or the header fails its own proof of work (CheckProofOfWork
// of its scrypt hash against its nBits). Needs no lock.
bool ReadFromDisk(CBlock& block, unsigned int nFile, unsigned int nBlockPos, bool fReadTransactions = true);

// Without fReadTransactions the header is rebuilt from the entry and no file
// is touched. With them the block is read at the entry's position and must
// hash to the entry's hash. The entry's pprev is read under cs_main.
bool ReadFromDisk(CBlock& block, const CBlockIndex* pindex, bool fReadTransactions = true)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Reads the transaction at pos.nTxPos of file pos.nFile. With pfileRet the
// file is opened "rb+" and handed over positioned at the transaction; the
// caller closes it. On false (reported through error) the file is closed and
// *pfileRet is untouched. Needs no lock.
bool ReadFromDisk(CTransaction& tx, CDiskTxPos pos, FILE** pfileRet = nullptr);

// Test hook: the available bytes CheckDiskSpace sees instead of asking the
// file system; std::nullopt restores the real query. Never set outside tests.
void SetAvailableDiskSpaceForTest(std::optional<uint64_t> nBytes);

#endif // LUMORA_CHAIN_BLOCKFILE_H
