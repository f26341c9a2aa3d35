// Test helper: a synthetic block tree in the chain globals. Saves the
// globals a test changes and restores them (deleting every entry the test
// put into mapBlockIndex) afterwards.
#ifndef LUMORA_TESTS_CHAIN_STATE_FIXTURE_H
#define LUMORA_TESTS_CHAIN_STATE_FIXTURE_H

#include "chain/blockindex.h"
#include "chain/chainstate.h"
#include "serialize/uint256.h"

#include <map>
#include <vector>

class ChainStateGuard
{
public:
    ChainStateGuard()
        : m_pindexBest(pindexBest), m_pindexGenesis(pindexGenesisBlock),
          m_hashGenesis(hashGenesisBlock), m_nBestHeight(nBestHeight)
    {
        // Swapped, not copied: the saved entries' pBlockHash point into the
        // map's own nodes.
        m_mapSaved.swap(mapBlockIndex);
        pindexBest = nullptr;
        pindexGenesisBlock = nullptr;
        nBestHeight = -1;
    }
    ~ChainStateGuard()
    {
        for (auto& entry : mapBlockIndex)
            delete entry.second;
        mapBlockIndex.clear();
        mapBlockIndex.swap(m_mapSaved);
        pindexBest = m_pindexBest;
        pindexGenesisBlock = m_pindexGenesis;
        hashGenesisBlock = m_hashGenesis;
        nBestHeight = m_nBestHeight;
    }
    ChainStateGuard(const ChainStateGuard&) = delete;
    ChainStateGuard& operator=(const ChainStateGuard&) = delete;

    // A new entry under hash (owned by mapBlockIndex) at pprev's height + 1.
    static CBlockIndex* AddEntry(const uint256& hash, CBlockIndex* pprev)
    {
        LOCK(cs_main);
        CBlockIndex* pindex = new CBlockIndex();
        auto mi = mapBlockIndex.emplace(hash, pindex).first;
        pindex->pBlockHash = &mi->first;
        pindex->pprev = pprev;
        pindex->nBlockHeight = pprev ? pprev->nBlockHeight + 1 : 0;
        return pindex;
    }

    // The best chain of vHash.size() entries (vHash[0] the genesis block,
    // which becomes hashGenesisBlock); the last one is the tip.
    static std::vector<CBlockIndex*> MakeChain(const std::vector<uint256>& vHash)
    {
        LOCK(cs_main);
        std::vector<CBlockIndex*> vChain;
        for (const uint256& hash : vHash) {
            CBlockIndex* pindex = AddEntry(hash, vChain.empty() ? nullptr : vChain.back());
            if (!vChain.empty())
                vChain.back()->pnextInChain = pindex;
            vChain.push_back(pindex);
        }
        hashGenesisBlock = vHash.front();
        pindexGenesisBlock = vChain.front();
        pindexBest = vChain.back();
        nBestHeight = pindexBest->nBlockHeight;
        return vChain;
    }

    // Hashes 1..n (0 is the null hash).
    static std::vector<uint256> CountingHashes(unsigned int n)
    {
        std::vector<uint256> vHash;
        for (unsigned int i = 1; i <= n; i++)
            vHash.push_back(uint256(i));
        return vHash;
    }

private:
    decltype(mapBlockIndex) m_mapSaved;
    CBlockIndex* m_pindexBest;
    CBlockIndex* m_pindexGenesis;
    uint256 m_hashGenesis;
    int m_nBestHeight;
};

#endif
