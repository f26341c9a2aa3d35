// Blocks, transactions tied to a block, and block locators.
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
// CMerkleTx:     the transaction, hashBlock (32), compact count + 32-byte
//                hashes of vMerklePath, nIndexInBlock (i32)
// CBlockLocator: i32 stream version (left out under SERIAL_HASH; read and
//                discarded), compact count + 32-byte hashes
//
// The memory-only caches (vMerkleTree, nDoSScore, fMerklePathChecked) are
// written by const operations: one object is used from one thread at a time.
#ifndef LUMORA_PRIMITIVES_BLOCK_H
#define LUMORA_PRIMITIVES_BLOCK_H

#include "primitives/transaction.h"
#include "serialize.h"
#include "uint256.h"

#include <array>
#include <cstdint>
#include <vector>

class CBlockIndex;

// Bytes of the serialized block header, the input of both block hashes.
static constexpr size_t BLOCK_HEADER_SIZE = 80;

class CBlock
{
public:
    // header
    int32_t nBlockVersion;
    uint256 hashPrevBlock;
    uint256 hashMerkleRoot;
    uint32_t nTime;
    uint32_t nBits;
    uint32_t nNonce;

    // the transactions, coinbase first
    std::vector<CTransaction> vtx;

    // memory only
    mutable std::vector<uint256> vMerkleTree; // cache filled by BuildMerkleTree
    mutable int nDoSScore;                    // misbehaviour score of failed checks

    CBlock() { SetNull(); }

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(nBlockVersion);
        READWRITE(hashPrevBlock);
        READWRITE(hashMerkleRoot);
        READWRITE(nTime);
        READWRITE(nBits);
        READWRITE(nNonce);
        if (!(nType & (SERIAL_HASH | SERIAL_HEADER_ONLY)))
            READWRITE(vtx);
        else if (ser_action.ForRead())
            vtx.clear();
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Version 1, every other header field 0, no transactions, empty tree,
    // score 0.
    void SetNull();

    // The 80 serialized header bytes.
    std::array<unsigned char, BLOCK_HEADER_SIZE> GetHeaderBytes() const;
    // The block hash: double SHA-256 of the header bytes.
    uint256 GetHash() const;
    // scrypt_1024_1_1_256 of the header bytes; compared with the target,
    // never used as an identifier.
    uint256 GetProofOfWorkHash() const;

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

    // Block files; contracts in chain/blockfile.h.
    bool WriteToDisk(unsigned int& nFileRet, unsigned int& nBlockPosRet);
    bool ReadFromDisk(unsigned int nFile, unsigned int nBlockPos, bool fReadTransactions = true);
    bool ReadFromDisk(const CBlockIndex* pindex, bool fReadTransactions = true);
};

// A transaction tied to the block that holds it.
class CMerkleTx : public CTransaction
{
public:
    uint256 hashBlock;                 // 0 when unknown
    std::vector<uint256> vMerklePath;  // branch from the id to the block's root
    int32_t nIndexInBlock;             // position in the block's vtx; -1 = not set

    // memory only: the branch was already checked against the chain
    mutable bool fMerklePathChecked;

    CMerkleTx() { Init(); }
    CMerkleTx(const CTransaction& txIn) : CTransaction(txIn) { Init(); }

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE(static_cast<CTransaction&>(*this));
        READWRITE(hashBlock);
        READWRITE(vMerklePath);
        READWRITE(nIndexInBlock);
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Ties to the chain; contracts in chain/locator.h.
    int SetMerkleBranch(const CBlock* pblock = nullptr);
    int GetDepthInMainChain(CBlockIndex*& pindexRet) const;
    int GetDepthInMainChain() const;
    int GetBlocksToMaturity() const;

private:
    void Init()
    {
        hashBlock = 0;
        vMerklePath.clear();
        nIndexInBlock = -1;
        fMerklePathChecked = false;
    }
};

// A position in the chain: block hashes, newest first, the genesis last.
class CBlockLocator
{
public:
    std::vector<uint256> vLocatorHashes;

    CBlockLocator() = default;
    explicit CBlockLocator(const std::vector<uint256>& vHashesIn) : vLocatorHashes(vHashesIn) {}

    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        READWRITE_VERSION();
        READWRITE(vLocatorHashes);
    }
    IMPLEMENT_SERIALIZE_METHODS

    // Contracts in chain/locator.h.
    void Set(const CBlockIndex* pindex);
    CBlockIndex* GetBlockIndex() const;
};

#endif // LUMORA_PRIMITIVES_BLOCK_H
