// Block locators and the ties of a transaction to the block that holds it:
// the records CBlockLocator and CMerkleTx, and the operations of them and of
// CTxIndex (chain/txdb.h) that need the chain state. Every one of those reads
// the chain globals (mapBlockIndex, pindexBest, nBestHeight,
// hashGenesisBlock): the caller holds cs_main.
//
// Serialized forms:
//   CMerkleTx:     the transaction, hashBlock (32), compact count + 32-byte
//                  hashes of vMerklePath, nIndexInBlock (i32)
//   CBlockLocator: i32 stream version (left out under SERIAL_HASH; read and
//                  discarded), compact count + 32-byte hashes
// fMerklePathChecked is a memory-only cache written by const operations: one
// object is used from one thread at a time.
//
// CBlockLocator::Set(pindex)
//   Rebuilds vLocatorHashes from pindex back along pprev: the first twelve
//   hashes are consecutive blocks, then the distance doubles (2, 4, 8, ...);
//   hashGenesisBlock is always appended last. A tip at height 30 gives
//   heights 30..19, 17, 13, 5, then the genesis hash; a walk that reaches
//   the genesis block lists it twice; a null start gives the genesis hash
//   alone.
// CBlockLocator::GetBlockIndex()
//   The first listed block that is known and on the best chain (it has a
//   best-chain successor or is pindexBest); pindexGenesisBlock when none is.
//
// CMerkleTx::SetMerkleBranch(pblock)
//   Ties the transaction to *pblock, or, with null, to the block that the
//   transaction's record in "blkindex.dat" names (read from its block file).
//   Sets hashBlock to the block's hash, nIndexInBlock to the first equal
//   transaction of its vtx and vMerklePath to that position's branch, and
//   returns the block's depth on the best chain (as GetDepthInMainChain,
//   without the branch check).
//   Depth 0 when the record or the block cannot be read, when the block is
//   unknown or off the best chain, and when the block does not hold the
//   transaction: then hashBlock is still set, nIndexInBlock is -1, the
//   branch is empty and "ERROR: SetMerkleBranch() : couldn't find tx in
//   block" is logged.
// CMerkleTx::GetDepthInMainChain(pindexRet)
//   Best height - the block's height + 1 (1 in the tip) when hashBlock is
//   set, nIndexInBlock is not -1, the block is known and on the best chain,
//   and the branch leads from the transaction's id to the block's Merkle
//   root (checked once per object, then remembered in fMerklePathChecked);
//   pindexRet then receives the block's entry. Otherwise 0, pindexRet
//   untouched. Never negative.
// CMerkleTx::GetBlocksToMaturity()
//   0 for a transaction that is not a coinbase; for a coinbase
//   max(0, COINBASE_DISPLAY_MATURITY - depth).
// CTxIndex::GetDepthInMainChain()
//   See chain/txdb.h.
#ifndef LUMORA_CHAIN_LOCATOR_H
#define LUMORA_CHAIN_LOCATOR_H

#include "chain/chainstate.h"
#include "primitives/block.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <cstdint>
#include <vector>

class CBlockIndex;

// Depth at which a coinbase counts as mature for display and coin
// selection: the spending rule's 30 blocks plus 20.
inline constexpr int COINBASE_DISPLAY_MATURITY = 50;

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

    // Ties to the chain; contracts above.
    int SetMerkleBranch(const CBlock* pblock = nullptr) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int GetDepthInMainChain(CBlockIndex*& pindexRet) const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int GetDepthInMainChain() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    int GetBlocksToMaturity() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);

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

    // Contracts above.
    void Set(const CBlockIndex* pindex) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
    CBlockIndex* GetBlockIndex() const EXCLUSIVE_LOCKS_REQUIRED(cs_main);
};

#endif // LUMORA_CHAIN_LOCATOR_H
