// TEST HARNESS ONLY (see fixture_chain.h).
#include "fixture_chain.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/chainstate.h"
#include "chain/status.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "crypto/hash.h"
#include "script/standard.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"
#include "util/flags.h"
#include "util/version.h"
#include "validation/block_check.h"
#include "validation/blockaccept.h"
#include "validation/chain.h"
#include "validation/mempool_accept.h"

#include <openssl/evp.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Loads recorded chains from disk and feeds their blocks into the node's global chain state, or
// builds single pieces of that state by hand. ReadFixtureBlocks decodes a file, and
// ImportFixtureChain hands its blocks one by one to ImportFixtureBlock. IndexFixtureBlock and
// StoreAsConfirmed skip that route and write index records directly. Call SetTestNetwork(true)
// before importing, because the genesis block is recognised by comparison with hashGenesisBlock,
// and call ResetChainStateForTest before another chain starts from nothing.
std::filesystem::path FixtureDir()
{
    // The path comes from __FILE__, so the tests find their data only while the source tree is
    // still where it was compiled.
    return std::filesystem::path(__FILE__).parent_path() / "fixtures";
}

std::vector<CBlock> ReadFixtureBlocks(const std::string& strChain)
{
    const std::filesystem::path path = FixtureDir() / strChain / "blk0001.dat";
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw std::runtime_error("fixture file missing: " + path.string());
    const std::vector<unsigned char> vData((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    std::vector<CBlock> vBlocks;
    size_t nPos = 0;
    while (nPos < vData.size()) {
        // The loop condition keeps nPos below the size, so this subtraction cannot wrap, and the
        // length test must precede the memcmp that reads those bytes.
        if (vData.size() - nPos < BLOCKFILE_RECORD_HEADER_SIZE ||
            std::memcmp(&vData[nPos], TESTNET_MESSAGE_START, BLOCKFILE_MAGIC_SIZE) != 0)
            throw std::runtime_error("bad record header in " + path.string());
        uint32_t nSize = 0;
        // The size is little-endian: bytes 2c 01 00 00 give 0x2c + (0x01 << 8) = 300.
        for (int i = 0; i < 4; i++)
            nSize |= static_cast<uint32_t>(vData[nPos + 4 + i]) << (8 * i);
        nPos += BLOCKFILE_RECORD_HEADER_SIZE;
        if (vData.size() - nPos < nSize)
            throw std::runtime_error("truncated record in " + path.string());
        CDataStream ss(vData.data() + nPos, vData.data() + nPos + nSize, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        CBlock& block = vBlocks.emplace_back();
        ss >> block; // throws on a record that does not decode
        // The next record is found from the stored size, not from how many bytes the decoder
        // consumed.
        nPos += nSize;
    }
    return vBlocks;
}

void SetTestNetwork(bool fTest)
{
    fTestNet = fTest;
    hashGenesisBlock = fTest ? GetGenesisHash(true) : hashGenesisBlockOfficial;
    std::memcpy(pchMessageStart, fTest ? TESTNET_MESSAGE_START : MAIN_MESSAGE_START, sizeof(pchMessageStart));
}

void ResetChainStateForTest()
{
    LOCK(cs_main);
    for (auto& entry : mapBlockIndex)
        delete entry.second;
    // The loop above freed the entries, so the map and both pointers below must be cleared before
    // cs_main is released.
    mapBlockIndex.clear();
    pindexGenesisBlock = nullptr;
    pindexBest = nullptr;
    hashBestChain = 0;
    // -1 stands for an empty chain, since the genesis block itself has height 0.
    nBestHeight = -1;
    bnBestChainWork = 0;
    bnBestInvalidWork = 0;
    nTimeBestReceived = 0;
    {
        LOCK(mempool.cs_pool);
        mempool.mapSpentBy.clear();
        mempool.mapPoolTx.clear();
    }
    ClearOrphanBlocks();
    ResetInitialBlockDownloadForTest();
    ResetFreeRelayLimiterForTest();
    nCurrentBlockFile = 1;
}

CBlockIndex* LookupIndex(const uint256& hash)
{
    LOCK(cs_main);
    // find is used because operator[] would insert a null entry for an unknown hash.
    auto it = mapBlockIndex.find(hash);
    return it == mapBlockIndex.end() ? nullptr : it->second;
}

CBlockIndex* IndexFixtureBlock(CTxDB& txdb, CBlock& block, bool fCheckProofOfWork)
{
    LOCK(cs_main);
    const uint256 hash = block.GetHash();
    // A block that is already indexed yields null too, not its existing entry.
    if (mapBlockIndex.count(hash) || !CheckBlock(block, fCheckProofOfWork))
        return nullptr;
    CBlockIndex* pindexPrev = nullptr;
    if (hash != hashGenesisBlock) {
        // LookupIndex takes cs_main again while it is held here, so the lock has to be recursive.
        pindexPrev = LookupIndex(block.hashPrevBlock);
        if (pindexPrev == nullptr)
            return nullptr;
    }
    unsigned int nFile = 0, nBlockPos = 0;
    if (!WriteToDisk(block, nFile, nBlockPos))
        return nullptr;

    CBlockIndex* pindex = new CBlockIndex(nFile, nBlockPos, block);
    auto it = mapBlockIndex.emplace(hash, pindex).first;
    // This points at the map's own key, so the entry must be inserted first, and the pointer is
    // good only while that entry stays in the map.
    pindex->pBlockHash = &it->first;
    pindex->pprev = pindexPrev;
    pindex->nBlockHeight = pindexPrev ? pindexPrev->nBlockHeight + 1 : 0;
    // Work accumulates from the parent; the genesis block starts from 0.
    pindex->bnTotalWork = (pindexPrev ? pindexPrev->bnTotalWork : CBigNum(0)) + pindex->GetBlockWork();

    if (!txdb.TxnBegin())
        return nullptr;
    if (!txdb.WriteBlockIndex(CDiskBlockIndex(pindex))) {
        txdb.TxnRollback();
        return nullptr;
    }
    if (!txdb.TxnCommit())
        return nullptr;
    return pindex;
}

std::vector<CDiskTxPos> StoreAsConfirmed(CTxDB& txdb, const CBlock& block)
{
    LOCK(cs_main);
    unsigned int nFile = 0, nBlockPos = 0;
    if (!WriteToDisk(block, nFile, nBlockPos))
        return {};
    std::vector<CDiskTxPos> vPos;
    uint32_t nTxPos = FirstTxPosition(block, nBlockPos);
    for (const CTransaction& tx : block.vtx) {
        vPos.emplace_back(nFile, nBlockPos, nTxPos);
        if (!txdb.AddTxIndex(tx, vPos.back(), 0))
            return {};
        // Transactions lie back to back in the file: one at 1000 that takes 150 bytes puts the
        // next at 1150.
        nTxPos += static_cast<uint32_t>(GetSerializeSize(tx, SERIAL_DISK, CLIENT_VERSION_NUMBER));
    }
    return vPos;
}

bool ImportFixtureBlock(CTxDB& txdb, CBlock& block)
{
    LOCK(cs_main);
    if (block.GetHash() != hashGenesisBlock)
        return static_cast<bool>(ProcessBlock(&block));
    // The genesis block has no parent to be accepted against: it is stored
    // and indexed as the first start stores it.
    if (mapBlockIndex.count(block.GetHash()) || !CheckBlock(block))
        return false;
    unsigned int nFile = 0, nBlockPos = 0;
    // The write comes first because it fills in nFile and nBlockPos, which the index entry needs;
    // if it fails, nothing is indexed.
    return WriteToDisk(block, nFile, nBlockPos) && AddToBlockIndex(block, nFile, nBlockPos);
}

bool ImportFixtureChain(CTxDB& txdb, const std::string& strChain, size_t nBegin, long nEnd)
{
    std::vector<CBlock> vBlocks = ReadFixtureBlocks(strChain);
    const size_t nStop = nEnd < 0 ? vBlocks.size() : static_cast<size_t>(nEnd);
    // Both limits apply: on a file of 4 blocks, the range [2, 5) imports blocks 2 and 3 and still
    // returns true.
    for (size_t i = nBegin; i < nStop && i < vBlocks.size(); i++)
        if (!ImportFixtureBlock(txdb, vBlocks[i]))
            return false;
    return true;
}
