// The block index database "blkindex.dat": where every known block lies in
// the block files with its header fields, height and best-chain successor;
// where every transaction of the best chain lies and who spends its outputs;
// the best block; the most work seen on an invalid chain.
//
// Record layout, shared by every reader and writer of the file. B-tree
// "main"; keys and values serialized with SERIAL_DISK and
// CLIENT_VERSION_NUMBER (db/db.h); keys compare byte by byte.
// The block-index records and their loader belong to the chain layer; the
// generic handle they build on is db/db.h.
//   key                          key bytes                         value
//   ("tx", txid)                 02 "tx" + 32 id bytes             CTxIndex
//   ("blockindex", block hash)   0A "blockindex" + 32 hash bytes   CDiskBlockIndex
//   "hashBestChain"              0D "hashBestChain"                uint256 (32 bytes)
//   "bnBestInvalidWork"          11 "bnBestInvalidWork"            CBigNum
//   "version"                    07 "version"                      i32, written at creation
// CTxIndex value: i32 stream version (1030001 when written, read and
// ignored), posTx (12 bytes), compact-size count, 12 bytes per vSpent entry.
// CDiskBlockIndex value, DISK_BLOCK_INDEX_SIZE bytes:
//     0 i32 stream version       4 hashNextBlock (32)   36 nFile
//    40 nBlockPos               44 nBlockHeight         48 nBlockVersion
//    52 hashPrevBlock (32)      84 hashMerkleRoot (32) 116 nTime
//   120 nBits                  124 nNonce
// Bytes 52..131 are the block header (CBlockHeader) as a block carries it.
// The block's own hash is the key's second half; GetBlockHash recomputes it
// from the value. Under SERIAL_HASH both values leave out the version field.
// Since the B-tree orders keys bytewise, all block records are contiguous from
// ("blockindex", 0) on.
#ifndef LUMORA_CHAIN_TXDB_H
#define LUMORA_CHAIN_TXDB_H

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "db/db.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "serialize/bignum.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <string>
#include <vector>

inline constexpr const char* TXDB_FILE_NAME = "blkindex.dat";
inline constexpr const char* TXDB_KEY_TX = "tx";
inline constexpr const char* TXDB_KEY_BLOCKINDEX = "blockindex";
inline constexpr const char* TXDB_KEY_BEST_CHAIN = "hashBestChain";
inline constexpr const char* TXDB_KEY_BEST_INVALID_WORK = "bnBestInvalidWork";
inline constexpr unsigned int DISK_BLOCK_INDEX_SIZE = 128;

// Value of a transaction's record: where it lies and, per output, where the
// transaction that spends it lies (null: unspent).
class CTxIndex
{
public:
    CDiskTxPos posTx;
    std::vector<CDiskTxPos> vSpent;

    CTxIndex() { SetNull(); }
    // A new index: every one of nOutputs outputs unspent.
    CTxIndex(const CDiskTxPos& posIn, unsigned int nOutputs) : posTx(posIn), vSpent(nOutputs) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_VERSION();
        READWRITE(posTx);
        READWRITE(vSpent);
    }
    IMPLEMENT_SERIALIZE_METHODS

    void SetNull()
    {
        posTx.SetNull();
        vSpent.clear();
    }
    bool IsNull() const { return posTx.IsNull(); }

    friend bool operator==(const CTxIndex& a, const CTxIndex& b) = default;

    // Depth of the block holding the transaction on the best chain (1 in the
    // tip), 0 when that block is unreadable, unknown or off the best chain.
    // Reads the block's header from its file (chain/locator.cpp).
    int GetDepthInMainChain() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
};

// A block tree entry as stored: the entry plus the hash of its best-chain
// successor (0 when the link is null); the header's hashPrevBlock names the
// predecessor. bnTotalWork and the links themselves are not stored.
class CDiskBlockIndex : public CBlockIndex
{
public:
    uint256 hashNextBlock;

    CDiskBlockIndex() : hashNextBlock(0) {}
    // Copies every field of *pindex (non-null, with its links' hashes
    // reachable); hashPrevBlock is pprev's hash (0 without pprev).
    explicit CDiskBlockIndex(const CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_VERSION();
        READWRITE(hashNextBlock);
        READWRITE(nFile);
        READWRITE(nBlockPos);
        READWRITE(nBlockHeight);
        READWRITE(static_cast<CBlockHeader&>(*this));
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Double SHA-256 of the stored header; does not use pBlockHash.
    uint256 GetBlockHash() const { return CBlockHeader::GetHash(); }
};

// A handle on "blkindex.dat". Modes: "r" for readers, "r+" for writers, "cr"
// for the start-up load (creates the file). Every transaction-index
// operation asserts that the light-client mode fClient is off. A handle and
// its transaction belong to one thread; writers hold cs_main. The whole load
// with its checks (LoadBlockIndex) belongs to the chain loading above the
// validation layer.
class CTxDB : public CDB
{
public:
    explicit CTxDB(const char* pszMode = "r+") : CDB(TXDB_FILE_NAME, pszMode) {}

    // Resets txindex, then reads the ("tx", hash) record: true when found
    // and readable.
    bool ReadTxIndex(const uint256& hash, CTxIndex& txindex);
    // Writes the ("tx", hash) record, overwriting.
    bool UpdateTxIndex(const uint256& hash, const CTxIndex& txindex);
    // Writes a new index for tx at pos, every output unspent, overwriting.
    // nHeight is not used.
    bool AddTxIndex(const CTransaction& tx, const CDiskTxPos& pos, int nHeight);
    // True when the record of tx's id is gone, also when it was absent.
    bool EraseTxIndex(const CTransaction& tx);
    bool ContainsTx(const uint256& hash);

    // Resets tx, reads the index of hash and then the transaction from the
    // block files at its posTx. False when either is missing or unreadable.
    bool ReadDiskTx(const uint256& hash, CTransaction& tx, CTxIndex& txindex);
    bool ReadDiskTx(const uint256& hash, CTransaction& tx);
    bool ReadDiskTx(const COutPoint& outpoint, CTransaction& tx, CTxIndex& txindex);
    bool ReadDiskTx(const COutPoint& outpoint, CTransaction& tx);

    // Writes the ("blockindex", blockindex.GetBlockHash()) record, overwriting.
    bool WriteBlockIndex(const CDiskBlockIndex& blockindex);
    bool ReadHashBestChain(uint256& hashBestChainOut);
    bool WriteHashBestChain(const uint256& hashBestChainIn);
    bool ReadBestInvalidWork(CBigNum& bnBestInvalidWorkOut);
    bool WriteBestInvalidWork(const CBigNum& bnBestInvalidWorkIn);

    // Reads every block record into mapBlockIndex with one cursor walk from
    // ("blockindex", 0), linking pprev and pnextInChain through
    // InsertBlockIndex and setting pindexGenesisBlock when the genesis
    // record is met. Stops early, with true, once fRequestShutdown is set.
    // Makes no check of the entries. False when no cursor opens, a step
    // fails or a record does not deserialize (entries read so far stay).
    // Runs on the start-up thread before other threads use the chain.
    bool LoadBlockIndexGuts() EXCLUSIVE_LOCKS_REQUIRED(cs_main);
};

// The entry of mapBlockIndex for hash: null for hash 0, the existing entry,
// or a new default entry (owned by mapBlockIndex, pBlockHash pointing at its
// key).
CBlockIndex* InsertBlockIndex(const uint256& hash) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_CHAIN_TXDB_H
