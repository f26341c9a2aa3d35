/*
 * Turns a block header into its 80 bytes and hashes them in two ways, and builds and checks Merkle
 * trees over the transactions. Both header hashes start from GetHeaderBytes, so they cover the
 * same bytes. BuildMerkleTree stores the tree flat in vMerkleTree, leaves first and the root last;
 * GetMerkleBranch picks the siblings out of that layout, and CheckMerkleBranch folds them back
 * into a root.
 */
#include "primitives/block.h"

#include "crypto/hash.h"
#include "crypto/scrypt.h"
#include "util/log.h"
#include "util/version.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace {

// Serialization sink over the fixed header buffer.
class CHeaderWriter
{
public:
    explicit CHeaderWriter(unsigned char* pIn) : p(pIn) {}
    int GetType() const { return SERIAL_HASH; }
    int GetVersion() const { return PROTOCOL_VERSION; }
    void write(const char* pch, size_t n)
    {
        // Checked before the copy, so an extra field cannot run past the buffer. The last field
        // just fits: 76 + 4 = 80.
        assert(nWritten + n <= BLOCK_HEADER_SIZE);
        std::memcpy(p + nWritten, pch, n);
        nWritten += n;
    }
    size_t size() const { return nWritten; }

private:
    unsigned char* p;
    size_t nWritten = 0;
};

// Entries of the full tree over nLeaves leaves: the leaves and every level
// above them, the root included.
size_t MerkleTreeSize(size_t nLeaves)
{
    // Five leaves give 5 + 3 + 2 + 1 = 11 entries; one leaf gives 1 and none gives 0.
    size_t nTotal = nLeaves;
    for (size_t nSize = nLeaves; nSize > 1; nSize = (nSize + 1) / 2)
        nTotal += (nSize + 1) / 2;
    return nTotal;
}

uint256 HashPair(const uint256& a, const uint256& b)
{
    return Hash(a.begin(), a.end(), b.begin(), b.end());
}

} // namespace

void CBlockHeader::SetNull()
{
    nBlockVersion = 1;
    hashPrevBlock = 0;
    hashMerkleRoot = 0;
    nTime = 0;
    nBits = 0;
    nNonce = 0;
}

void CBlock::SetNull()
{
    // The qualifier is needed: a plain SetNull() here would call this method again without end.
    CBlockHeader::SetNull();
    vtx.clear();
    vMerkleTree.clear();
    nDoSScore = 0;
}

std::array<unsigned char, BLOCK_HEADER_SIZE> CBlockHeader::GetHeaderBytes() const
{
    std::array<unsigned char, BLOCK_HEADER_SIZE> header{};
    CHeaderWriter writer(header.data());
    Serialize(writer, SERIAL_HASH, PROTOCOL_VERSION);
    // Too few bytes would leave zeros at the end of the buffer and silently change both hashes.
    assert(writer.size() == BLOCK_HEADER_SIZE);
    return header;
}

uint256 CBlockHeader::GetHash() const
{
    const std::array<unsigned char, BLOCK_HEADER_SIZE> header = GetHeaderBytes();
    return Hash(header.begin(), header.end());
}

uint256 CBlockHeader::GetProofOfWorkHash() const
{
    const std::array<unsigned char, BLOCK_HEADER_SIZE> header = GetHeaderBytes();
    uint256 thash;
    scrypt_1024_1_1_256(reinterpret_cast<const char*>(header.data()), reinterpret_cast<char*>(thash.begin()));
    return thash;
}

uint256 CBlock::BuildMerkleTree() const
{
    vMerkleTree.clear();
    vMerkleTree.reserve(MerkleTreeSize(vtx.size()));
    for (const CTransaction& tx : vtx)
        vMerkleTree.push_back(tx.GetHash());
    // j is the index at which the current level starts. With leaves a, b, c the first pass puts ab
    // at 3 and cc at 4; then j is 3 and the root lands at 5.
    size_t j = 0;
    for (size_t nSize = vtx.size(); nSize > 1; nSize = (nSize + 1) / 2) {
        for (size_t i = 0; i < nSize; i += 2) {
            // The last node of an odd level has no right neighbour, so the index is held at the
            // node itself.
            const size_t i2 = std::min(i + 1, nSize - 1);
            vMerkleTree.push_back(HashPair(vMerkleTree[j + i], vMerkleTree[j + i2]));
        }
        j += nSize;
    }
    return vMerkleTree.empty() ? uint256() : vMerkleTree.back();
}

std::vector<uint256> CBlock::GetMerkleBranch(int nIndex) const
{
    // A tree of another size was built for another vtx; walking it would
    // read past its end.
    if (vMerkleTree.empty() || vMerkleTree.size() != MerkleTreeSize(vtx.size()))
        BuildMerkleTree();
    std::vector<uint256> vMerkleBranch;
    // Must come before the cast, which would turn a negative index into a huge position.
    if (nIndex < 0)
        return vMerkleBranch;
    size_t nPos = static_cast<size_t>(nIndex);
    size_t j = 0;
    for (size_t nSize = vtx.size(); nSize > 1; nSize = (nSize + 1) / 2) {
        // Flipping the lowest bit gives the sibling. For index 2 of three leaves, 3 is cut back to
        // 2, so c is its own sibling; one level up the position is 1 and the sibling is ab.
        const size_t i = std::min(nPos ^ 1, nSize - 1);
        vMerkleBranch.push_back(vMerkleTree[j + i]);
        nPos >>= 1;
        j += nSize;
    }
    return vMerkleBranch;
}

uint256 CBlock::CheckMerkleBranch(uint256 hash, const std::vector<uint256>& vMerkleBranch, int nIndex)
{
    if (nIndex == -1)
        return 0;
    for (const uint256& otherside : vMerkleBranch) {
        // An odd position is a right child, so its sibling is hashed first. Index 2 with the
        // branch c, ab gives cc, then ab with cc, which is the root; swapping the order would give
        // another hash.
        if (nIndex & 1)
            hash = HashPair(otherside, hash);
        else
            hash = HashPair(hash, otherside);
        nIndex >>= 1;
    }
    return hash;
}

void CBlock::print() const
{
    OutputDebugStringF("CBlock(hash=%s, PoW=%s, ver=%d, hashPrevBlock=%s, hashMerkleRoot=%s, nTime=%u, "
                       "nBits=%08x, nNonce=%u, vtx=%d)\n",
                       GetHash().ToShortString(20).c_str(),
                       GetProofOfWorkHash().ToShortString(20).c_str(), nBlockVersion,
                       hashPrevBlock.ToShortString(20).c_str(),
                       hashMerkleRoot.ToShortString(10).c_str(), nTime, nBits, nNonce,
                       static_cast<int>(vtx.size()));
    for (const CTransaction& tx : vtx) {
        OutputDebugStringF("  ");
        tx.print();
    }
    OutputDebugStringF("  vMerkleTree: ");
    for (const uint256& hash : vMerkleTree)
        OutputDebugStringF("%s ", hash.ToShortString(10).c_str());
    OutputDebugStringF("\n");
}
