// Block headers and blocks. The records that tie a transaction to its block
// and block locators need the chain state and live in chain/locator.h; the
// block files' reads and writes are in chain/blockfile.h.
//
// Serialized block (the same for wire, block files and hashing):
//   offset  0  nBlockVersion   i32
//           4  hashPrevBlock   32 bytes
//          36  hashMerkleRoot  32 bytes
//          68  nTime           u32
//          72  nBits           u32
//          76  nNonce          u32
//          80  vtx             compact count + transactions; written and read
//                              only when the type has neither SERIAL_HASH nor
//                              SERIAL_HEADER_ONLY (reading with either empties vtx)
//
// The memory-only caches (vMerkleTree, nDoSScore) are
// written by const operations: one object is used from one thread at a time.
#ifndef LUMORA_PRIMITIVES_BLOCK_H
#define LUMORA_PRIMITIVES_BLOCK_H

#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <array>
#include <cstdint>
#include <vector>

// Bytes of the serialized block header, the input of both block hashes.
static constexpr size_t BLOCK_HEADER_SIZE = 80;

// The six header fields, declared once: the block, the block tree entry and
// the stored block-index record all carry them as this type, and its
// serialization is the 80 header bytes of every form of a block.
class CBlockHeader
{
public:
    int32_t nBlockVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    CBlockHeader() { SetNull(); }

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(nBlockVersion);
        READWRITE(hashPrevBlock);
        READWRITE(hashMerkleRoot);
        READWRITE(nTime);
        READWRITE(nBits);
        READWRITE(nNonce);
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Version 1, every other field 0.
    void SetNull();

    // The 80 serialized header bytes.
    std::array<unsigned char, BLOCK_HEADER_SIZE> GetHeaderBytes() const;
    // The block hash: double SHA-256 of the header bytes.
    uint256 GetHash() const;
    // scrypt_1024_1_1_256 of the header bytes; compared with the target,
    // never used as an identifier.
    uint256 GetProofOfWorkHash() const;
};

class CBlock : public CBlockHeader
{
public:
    // the transactions, coinbase first
    std::vector<CTransaction> vtx;

    // memory only
    mutable std::vector<uint256> vMerkleTree; // cache filled by BuildMerkleTree
    mutable int nDoSScore;                    // misbehaviour score of failed checks

    CBlock() { SetNull(); }
    explicit CBlock(const CBlockHeader& header) : CBlockHeader(header), nDoSScore(0) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(static_cast<CBlockHeader&>(*this));
        if (!(nType & (SERIAL_HASH | SERIAL_HEADER_ONLY)))
            READWRITE(vtx);
        else if (ser_action.ForRead())
            vtx.clear();
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Version 1, every other header field 0, no transactions, empty tree,
    // score 0.
    void SetNull();

    // Refills vMerkleTree from vtx (ids, then each level, an odd last node
    // paired with itself) and returns the root; 0 for a block without
    // transactions.
    uint256 BuildMerkleTree() const;
    // The branch from the id of vtx[nIndex] to the root. Builds the tree
    // when vMerkleTree is empty (or does not fit vtx). A negative index, an
    // empty block or a block of one transaction gives an empty branch.
    std::vector<uint256> GetMerkleBranch(int nIndex) const;
    // The root reached from hash along the branch for position nIndex;
    // 0 for nIndex -1. The caller compares it with hashMerkleRoot.
    static uint256 CheckMerkleBranch(uint256 hash, const std::vector<uint256>& vMerkleBranch, int nIndex);

    // Writes the header line, each transaction and vMerkleTree as it stands
    // to the debug log.
    void print() const;
};

#endif // LUMORA_PRIMITIVES_BLOCK_H
