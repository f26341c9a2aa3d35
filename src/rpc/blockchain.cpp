// Chain commands.
#include "rpc/blockchain.h"

#include "chain/blockfile.h"
#include "chain/blockindex.h"
#include "chain/locator.h"
#include "chain/txmempool.h"
#include "jsonrpc/protocol.h"
#include "primitives/block.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "serialize/serialize.h"
#include "util/version.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

json::Object blockToJSON(const CBlock& block, const CBlockIndex* pindex)
{
    json::Object result;
    result.emplace_back("hash", block.GetHash().GetHex());
    // Depth is looked up through the first transaction, tied to this block by its merkle branch,
    // so vtx must not be empty; getblock checks that before it calls.
    CMerkleTx txGen(block.vtx[0]);
    txGen.SetMerkleBranch(&block);
    result.emplace_back("confirmations", txGen.GetDepthInMainChain());
    result.emplace_back("size", static_cast<int64_t>(::GetSerializeSize(block, SERIAL_NETWORK, PROTOCOL_VERSION)));
    result.emplace_back("height", pindex->nBlockHeight);
    result.emplace_back("version", block.nBlockVersion);
    result.emplace_back("merkleroot", block.hashMerkleRoot.GetHex());
    json::Array txids;
    txids.reserve(block.vtx.size());
    for (const CTransaction& tx : block.vtx)
        txids.emplace_back(tx.GetHash().GetHex());
    result.emplace_back("tx", std::move(txids));
    result.emplace_back("time", block.nTime);
    result.emplace_back("nonce", block.nNonce);
    result.emplace_back("bits", HexBits(block.nBits));
    // Passing pindex gives the difficulty of this block, where getdifficulty passes nothing and
    // answers for the best block.
    result.emplace_back("difficulty", GetDifficulty(pindex));
    if (pindex->pprev != nullptr)
        result.emplace_back("previousblockhash", pindex->pprev->GetBlockHash().GetHex());
    // Null for the tip and for a block off the best chain; the member is then left out rather than
    // written as null.
    if (pindex->pnextInChain != nullptr)
        result.emplace_back("nextblockhash", pindex->pnextInChain->GetBlockHash().GetHex());
    return result;
}

json::Value getblockcount(const json::Array& params, bool fHelp)
{
    // Usage text is delivered by throwing, both for a help request and for a call with parameters.
    if (fHelp || !params.empty())
        throw std::runtime_error("getblockcount\nReturns the number of blocks in the longest block chain.");
    // This is a height, so the block at height 0 is not counted: with blocks at heights 0, 1 and 2
    // the answer is 2.
    return nBestHeight;
}

json::Value getdifficulty(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error(
            "getdifficulty\nReturns the proof-of-work difficulty as a multiple of the minimum difficulty.");
    return GetDifficulty();
}

json::Value getrawmempool(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("getrawmempool\nReturns all transaction ids in memory pool.");
    std::vector<uint256> vtxid;
    mempool.queryHashes(vtxid);
    // Sorting makes the reply independent of the order in which the pool hands out its ids.
    std::sort(vtxid.begin(), vtxid.end());
    json::Array result;
    result.reserve(vtxid.size());
    for (const uint256& hash : vtxid)
        result.emplace_back(hash.GetHex());
    return result;
}

json::Value getblockhash(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("getblockhash <index>\nReturns hash of block in best-block-chain at <index>.");
    const int nHeight = params[0].get_int();
    // The walk below relies on this range: the target lies at or below the tip, so the loop stops
    // before pprev runs out. A negative nBestHeight refuses every index, and pindexBest is then
    // not touched.
    if (nHeight < 0 || nHeight > nBestHeight)
        throw std::runtime_error("Block number out of range.");
    const CBlockIndex* pindex = pindexBest;
    // Steps back one block at a time, so low heights cost the most: with the tip at 100, index 97
    // follows three links.
    while (pindex->nBlockHeight > nHeight)
        pindex = pindex->pprev;
    return pindex->GetBlockHash().GetHex();
}

json::Value getblock(const json::Array& params, bool fHelp)
{
    if (fHelp || params.size() != 1)
        throw std::runtime_error("getblock <hash>\nReturns details of a block with given block-hash.");
    const uint256 hash(params[0].get_str());
    // Uses find because operator[] would insert a null entry for an unknown hash.
    const auto it = mapBlockIndex.find(hash);
    if (it == mapBlockIndex.end() || it->second == nullptr)
        throw JSONRPCError(RPC_ERR_ADDRESS_OR_KEY, "Block not found");
    const CBlockIndex* pindex = it->second;
    CBlock block;
    // A damaged or missing block file, or a record without transactions,
    // gives no block to describe.
    if (!ReadFromDisk(block, pindex, true) || block.vtx.empty())
        throw std::runtime_error("Can't read block from disk");
    return blockToJSON(block, pindex);
}
