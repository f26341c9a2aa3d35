// The work a getwork-style command keeps (rpc/mining.h).
#include "rpc/mining.h"

#include <algorithm>

CBlock* CKeptWork::AddBlock(std::unique_ptr<CBlock> pblock)
{
    // Taken before the move empties pblock. The deque holds only the owning pointers, so the
    // block's address stays valid while other blocks come and go.
    CBlock* pblockNew = pblock.get();
    m_vBlocks.push_back(std::move(pblock));
    if (m_vBlocks.size() <= MAX_KEPT_BLOCKS)
        return pblockNew;

    // The oldest block goes with its work.
    const CBlock* pblockOld = m_vBlocks.front().get();
    // The map is filtered first because the next line keeps just the roots still in it; the block
    // is freed last, after nothing refers to it.
    std::erase_if(m_mapWork, [pblockOld](const auto& entry) { return entry.second.pblock == pblockOld; });
    std::erase_if(m_vWorkOrder, [this](const uint256& hash) { return m_mapWork.count(hash) == 0; });
    m_vBlocks.pop_front();
    return pblockNew;
}

void CKeptWork::AddWork(const uint256& hashMerkleRoot, const CBlock* pblock, const CScript& scriptSig)
{
    const auto [it, fNew] = m_mapWork.insert_or_assign(hashMerkleRoot, Work{pblock, scriptSig});
    (void)it;
    // A repeated root keeps its old place in the order; a second entry would break the one-to-one
    // match with the map.
    if (!fNew)
        return;
    m_vWorkOrder.push_back(hashMerkleRoot);
    if (m_vWorkOrder.size() > MAX_KEPT_WORK) {
        // The erase uses the root still stored at the front, so it must precede the pop.
        m_mapWork.erase(m_vWorkOrder.front());
        m_vWorkOrder.pop_front();
    }
}

const CKeptWork::Work* CKeptWork::Find(const uint256& hashMerkleRoot) const
{
    const auto it = m_mapWork.find(hashMerkleRoot);
    // Points into the map, so it is valid only until that entry is erased or replaced.
    return it == m_mapWork.end() ? nullptr : &it->second;
}

void CKeptWork::Clear()
{
    m_mapWork.clear();
    m_vWorkOrder.clear();
    m_vBlocks.clear();
}
