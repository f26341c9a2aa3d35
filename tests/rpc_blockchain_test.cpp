// The chain commands on the fixture chains: getblock (and its block object),
// getblockhash, getdifficulty, getrawmempool and the help replies of the
// parameterless chain and node commands.
#include "rpc_chain_fixture.h"

#include "chain/blockindex.h"
#include "rpc/blockchain.h"
#include "rpc/util.h"
#include "serialize/serialize.h"
#include "util/version.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

// Genesis, the tip and a block of the side chain left by the reorganisation;
// one block's object in full.
TEST_F(RPCChainTest, GetBlock)
{
    // Leaves main 0 to 39 followed by fork 0 to 3 as the best chain, so fork n stands at height 40
    // + n and the tip at 43. Main 40 to 42 stay known as a side chain.
    ImportMainAndFork();
    struct Case
    {
        const CBlock* pblock;
        int nHeight;
        int nConfirmations;
        const CBlock* pprev;  // null: no "previousblockhash"
        const CBlock* pnext;  // null: no "nextblockhash"
    };
    // Confirmations are the tip's height less the block's, plus one: 43 - 0 + 1 = 44 for genesis
    // and 43 - 39 + 1 = 5 for main 39. Off the best chain they are 0. Main 41 has no next block
    // although main 42 builds on it, because only the best chain has next links.
    const Case vCases[] = {
        {&m_main[0], 0, 44, nullptr, &m_main[1]},
        {&m_main[39], 39, 5, &m_main[38], &m_fork[0]},
        {&m_fork[3], 43, 1, &m_fork[2], nullptr},
        {&m_main[41], 41, 0, &m_main[40], nullptr},
        {&m_main[42], 42, 0, &m_main[41], nullptr},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.nHeight);
        const json::Value result = Call("getblock", json::Array{c.pblock->GetHash().GetHex()});
        const json::Object& obj = result.get_obj();
        // All key names are compared as one ordered string, so a neighbour key that should be
        // absent fails the row just as a missing one does.
        std::string strKeys = "hash,confirmations,size,height,version,merkleroot,tx,time,nonce,bits,difficulty";
        if (c.pprev) strKeys += ",previousblockhash";
        if (c.pnext) strKeys += ",nextblockhash";
        EXPECT_EQ(Keys(result), strKeys);
        EXPECT_EQ(json::find_value(obj, "hash").get_str(), c.pblock->GetHash().GetHex());
        EXPECT_EQ(json::find_value(obj, "height").get_int(), c.nHeight);
        EXPECT_EQ(json::find_value(obj, "confirmations").get_int(), c.nConfirmations);
        // A missing key is found as null, and get_str() refuses null, so the value is read only
        // where the row expects one.
        if (c.pprev) {
            EXPECT_EQ(json::find_value(obj, "previousblockhash").get_str(), c.pprev->GetHash().GetHex());
        }
        if (c.pnext) {
            EXPECT_EQ(json::find_value(obj, "nextblockhash").get_str(), c.pnext->GetHash().GetHex());
        }
    }

    // Main 33 holds six transactions.
    const CBlock& block = m_main[33];
    const json::Value result = Call("getblock", json::Array{block.GetHash().GetHex()});
    const json::Object& obj = result.get_obj();
    EXPECT_EQ(json::find_value(obj, "size").get_int64(),
              static_cast<int64_t>(::GetSerializeSize(block, SERIAL_NETWORK, PROTOCOL_VERSION)));
    EXPECT_EQ(json::find_value(obj, "version").get_int(), block.nBlockVersion);
    EXPECT_EQ(json::find_value(obj, "merkleroot").get_str(), block.hashMerkleRoot.GetHex());
    // Ids in block order, coinbase first. Comparing the JSON texts checks their order as well as
    // their values.
    json::Array txids;
    for (const CTransaction& tx : block.vtx)
        txids.emplace_back(tx.GetHash().GetHex());
    ASSERT_EQ(txids.size(), 6u);
    EXPECT_EQ(json::write_string(json::find_value(obj, "tx"), false), json::write_string(txids, false));
    EXPECT_EQ(json::find_value(obj, "time").get_int64(), block.nTime);
    EXPECT_EQ(json::find_value(obj, "nonce").get_int64(), block.nNonce);
    EXPECT_EQ(json::find_value(obj, "bits").get_str(), "1e0fffff");
    EXPECT_EQ(json::find_value(obj, "difficulty").type(), json::real_type);
    // Exponent 1e is one byte above the 1d of difficulty 1, which gives the division by 256; the
    // mantissas give 65535 / 0x0fffff. The result is about 0.000244.
    EXPECT_DOUBLE_EQ(json::find_value(obj, "difficulty").get_real(), 65535.0 / 0x0fffff / 256.0);
}

// The transaction count takes 1 byte below 253 transactions and 3 from
// there on; the block needs no proof of work or entry of the block tree.
TEST_F(RPCChainTest, BlockSizeCountsTheTransactionCountBytes)
{
    ImportMainAndFork();
    CTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256(7), 0), CScript() << OP_1);
    tx.vout.emplace_back(1000, PayToFixtureKey(1));
    // All the copies are equal, so the size of one is enough to work out that of the block.
    const int64_t nTxSize = static_cast<int64_t>(::GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION));

    // Both sides of the step: up to 252 the count is a single byte, from 253 on it is a marker
    // byte followed by two bytes.
    for (const auto& [nTx, nCountBytes] : {std::pair{252, 1}, std::pair{253, 3}}) {
        SCOPED_TRACE(nTx);
        CBlock block;
        block.vtx.assign(nTx, tx);
        // The entry keeps a pointer to this hash, so the hash has to live as long as the entry is
        // used.
        const uint256 hash = block.GetHash();
        // Made by hand and linked to nothing. That is why the reply has 0 confirmations and no
        // neighbours, although height 7 lies well below the tip.
        CBlockIndex index(0, 0, block);
        index.pBlockHash = &hash;
        index.nBlockHeight = 7;
        // blockToJSON is called directly here and not through the command, so the test takes the
        // chain lock itself.
        LOCK(cs_main);
        const json::Object obj = blockToJSON(block, &index);
        // The 80 bytes are the block header. For 252 transactions this is 80 + 1 + 252 * nTxSize,
        // for 253 it is 80 + 3 + 253 * nTxSize.
        EXPECT_EQ(json::find_value(obj, "size").get_int64(), 80 + nCountBytes + nTx * nTxSize);
        EXPECT_EQ(json::find_value(obj, "confirmations").get_int(), 0);
        EXPECT_EQ(json::find_value(obj, "tx").get_array().size(), static_cast<size_t>(nTx));
        EXPECT_TRUE(json::find_value(obj, "previousblockhash").is_null());
        EXPECT_TRUE(json::find_value(obj, "nextblockhash").is_null());
    }
}

TEST_F(RPCChainTest, BlockHashAndBlockLookups)
{
    ImportMainAndFork();
    struct Case
    {
        const char* pszMethod;
        std::string strParams;
        int64_t nCode;  // 0: the result is the string strResultOrMessage
        std::string strResultOrMessage;
    };
    const std::string strTip = m_fork[3].GetHash().GetHex();
    // Heights 39 and 40 lie on either side of the fork point: 40 has to give fork 0 and not main
    // 40. Height 44 is the first past the tip, -1 the first below genesis.
    const Case vCases[] = {
        {"getblockhash", "[0]", 0, m_main[0].GetHash().GetHex()},
        {"getblockhash", "[39]", 0, m_main[39].GetHash().GetHex()},
        {"getblockhash", "[40]", 0, m_fork[0].GetHash().GetHex()},
        {"getblockhash", "[43]", 0, strTip},
        {"getblockhash", "[-1]", -1, "Block number out of range."},
        {"getblockhash", "[44]", -1, "Block number out of range."},
        {"getblockhash", "[\"1\"]", -1, "value is type str, expected int"},
        {"getblockhash", "[]", -1, "getblockhash <index>\nReturns hash of block in best-block-chain at <index>."},
        {"getblockhash", "[1,2]", -1, "getblockhash <index>\nReturns hash of block in best-block-chain at <index>."},
        {"getblock", "[\"zz\"]", -5, "Block not found"},
        {"getblock", "[\"" + std::string(64, '0') + "\"]", -5, "Block not found"},
        // Read as hex only up to the first other character: the tip's hash
        // followed by text is still the tip.
        {"getblock", "[\"" + strTip + "zz\"]", 0, strTip},
        {"getblock", "[1]", -1, "value is type int, expected str"},
        {"getblock", "[]", -1, "getblock <hash>\nReturns details of a block with given block-hash."},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + c.strParams);
        // A row that succeeds is called twice, here for its code and below for its result. That
        // does no harm, since both commands only read.
        const auto [nCode, strMessage] = ErrorOf(c.pszMethod, c.strParams);
        EXPECT_EQ(nCode, c.nCode);
        if (c.nCode != 0) {
            EXPECT_EQ(strMessage, c.strResultOrMessage);
            continue;
        }
        const json::Value result = Call(c.pszMethod, c.strParams);
        // getblock answers with an object and getblockhash with a plain string; either way the
        // block's hash is what gets compared.
        const json::Value& value =
            result.type() == json::obj_type ? json::find_value(result.get_obj(), "hash") : result;
        EXPECT_EQ(value.get_str(), c.strResultOrMessage);
    }
}

// A block whose entry points into a missing block file cannot be shown.
TEST_F(RPCChainTest, UnreadableBlockIsAnError)
{
    ImportMainAndFork();
    // Main 20 lies below the fork point, so it is still on the best chain and getblock finds its
    // entry. Only the reading from disk fails.
    CBlockIndex* pindex = LookupIndex(m_main[20].GetHash());
    ASSERT_NE(pindex, nullptr);
    // Kept so that the entry can be put right again at the end.
    const uint32_t nFile = pindex->nFile;
    {
        LOCK(cs_main);
        pindex->nFile = 99;
    }
    // EXPECT and not ASSERT: a failure must not leave the test before the file number is restored.
    EXPECT_EQ(ErrorOf("getblock", json::Array{m_main[20].GetHash().GetHex()}),
              std::make_pair(int64_t{-1}, std::string("Can't read block from disk")));
    LOCK(cs_main);
    pindex->nFile = nFile;
}

TEST_F(RPCChainTest, DifficultyAndPool)
{
    // Asked before any block is imported, when the pool is empty and the difficulty is given as
    // exactly 1. Real numbers are written with eight decimals.
    EXPECT_EQ(json::write_string(Call("getrawmempool", "[]"), false), "[]");
    EXPECT_EQ(json::write_string(Call("getdifficulty", "[]"), false), "1.00000000");

    ImportMainAndFork();
    // The reorganisation put two spends of main 41 and 42 back into the pool.
    std::vector<std::string> vExpected = {m_main[41].vtx[2].GetHash().GetHex(), m_main[42].vtx[1].GetHash().GetHex()};
    // The reply lists the ids in ascending order, not in the order in which the transactions came
    // back, so the expected ones are sorted too.
    std::sort(vExpected.begin(), vExpected.end());
    const json::Value pool = Call("getrawmempool", "[]");
    // Has to stop the test on a mismatch, because the two entries are indexed next.
    ASSERT_EQ(pool.get_array().size(), 2u);
    EXPECT_EQ(pool.get_array()[0].get_str(), vExpected[0]);
    EXPECT_EQ(pool.get_array()[1].get_str(), vExpected[1]);

    const json::Value difficulty = Call("getdifficulty", "[]");
    ASSERT_EQ(difficulty.type(), json::real_type);
    LOCK(cs_main);
    // pindexBest is shared chain state and is read under cs_main, which is taken only after the
    // last command has returned.
    EXPECT_DOUBLE_EQ(difficulty.get_real(), GetDifficulty(pindexBest));
}

TEST_F(RPCChainTest, ParameterlessCommandsAnswerAParameterWithTheirHelp)
{
    const std::pair<const char*, const char*> vCases[] = {
        {"getblockcount", "getblockcount\nReturns the number of blocks in the longest block chain."},
        {"getdifficulty", "getdifficulty\nReturns the proof-of-work difficulty as a multiple of the minimum difficulty."},
        {"getrawmempool", "getrawmempool\nReturns all transaction ids in memory pool."},
        {"getinfo", "getinfo\nReturns an object containing various state info."},
        {"getconnectioncount", "getconnectioncount\nReturns the number of connections to other nodes."},
        {"getpeerinfo", "getpeerinfo\nReturns data about each connected network node."},
    };
    for (const auto& [pszMethod, pszHelp] : vCases) {
        SCOPED_TRACE(pszMethod);
        // One surplus parameter makes the command throw its help text as error -1.
        EXPECT_EQ(ErrorOf(pszMethod, "[1]"), std::make_pair(int64_t{-1}, std::string(pszHelp)));
        // The help command gives the same text as an ordinary result, so both ways are held to one
        // string.
        EXPECT_EQ(Call("help", json::Array{pszMethod}).get_str(), pszHelp);
    }
}
