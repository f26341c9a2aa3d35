// Test helper for the transaction, block and pool checks: a temporary data
// directory with a fresh debug log and block index database, a small block
// tree in the chain globals, an empty memory pool, orphan store and
// free-relay limiter, and a key store with real keys to sign spends.
#ifndef LUMORA_TESTS_VALIDATION_FIXTURE_H
#define LUMORA_TESTS_VALIDATION_FIXTURE_H

#include "chain_state_fixture.h"
#include "db_fixture.h"
#include "fixture_chain.h"

#include "chain/blockfile.h"
#include "chain/chainstate.h"
#include "chain/txmempool.h"
#include "crypto/key.h"
#include "primitives/block.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "script/standard.h"
#include "serialize/serialize.h"
#include "util/amount.h"
#include "util/version.h"
#include "validation/mempool_accept.h"
#include "validation/orphans.h"
#include "validation/tx_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class ValidationTest : public DbEnvTest
{
protected:
    void SetUp() override
    {
        DbEnvTest::SetUp();
        ClearPool();
        ResetFreeRelayLimiterForTest();
        LOCK(cs_main);
        ClearOrphans();
        nCurrentBlockFile = 1;
        for (CKey& key : m_key) {
            key.MakeNewKey(true);
            m_store.AddKey(key);
        }
    }

    void TearDown() override
    {
        ClearPool();
        ResetFreeRelayLimiterForTest();
        {
            LOCK(cs_main);
            ClearOrphans();
        }
        DbEnvTest::TearDown();
    }

    static void ClearPool()
    {
        LOCK(mempool.cs_pool);
        mempool.mapSpentBy.clear();
        mempool.mapPoolTx.clear();
    }

    static void ClearOrphans() EXCLUSIVE_LOCKS_REQUIRED(cs_main)
    {
        for (auto& entry : mapOrphanTransactions)
            delete entry.second;
        mapOrphanTransactions.clear();
        mapOrphanTransactionsByPrev.clear();
    }

    // The pay-to-key-hash script of key i.
    CScript PayTo(int i) const
    {
        CScript script;
        SetDestination(script, m_key[i].GetPubKey().GetKeyID());
        return script;
    }

    // A transaction paying each value to key i, its one input spending a
    // made-up outpoint (it is never verified: it stands for coins that came
    // from elsewhere). nUnique keeps ids apart.
    CTransaction Funding(const std::vector<int64_t>& vValue, unsigned int nUnique, int i = 0) const
    {
        CTransaction tx;
        tx.vin.emplace_back(COutPoint(uint256(0xF000 + nUnique), 0));
        for (int64_t nValue : vValue)
            tx.vout.emplace_back(nValue, PayTo(i));
        return tx;
    }

    // A transaction spending the given outputs (transaction, index) and
    // paying vValue to key iTo, every input signed with the store's keys.
    // fnModify, when given, changes the transaction before it is signed.
    CTransaction Spend(const std::vector<std::pair<CTransaction, uint32_t>>& vFrom,
                       const std::vector<int64_t>& vValue, int iTo = 1,
                       const std::function<void(CTransaction&)>& fnModify = nullptr) const
    {
        CTransaction tx;
        for (const auto& [txFrom, n] : vFrom)
            tx.vin.emplace_back(COutPoint(txFrom.GetHash(), n));
        for (int64_t nValue : vValue)
            tx.vout.emplace_back(nValue, PayTo(iTo));
        if (fnModify)
            fnModify(tx);
        for (unsigned int i = 0; i < vFrom.size(); i++)
            EXPECT_TRUE(SignSignature(m_store, vFrom[i].first, tx, i));
        return tx;
    }

    // Writes a block holding vtx (a coinbase is put first) to the block
    // files and a fresh index record for each of its transactions, as block
    // connection leaves them. Returns each transaction's position; the
    // coinbase, when asked for, goes to *pcoinbaseOut.
    std::vector<CDiskTxPos> Confirm(const std::vector<CTransaction>& vtx, CTransaction* pcoinbaseOut = nullptr)
    {
        CBlock block;
        CTransaction coinbase;
        coinbase.vin.emplace_back(COutPoint());
        coinbase.vin[0].scriptSig << std::vector<unsigned char>{0x01, 0x02, static_cast<unsigned char>(m_nBlocks++)};
        coinbase.vout.emplace_back(50 * UNITS_PER_COIN, PayTo(0));
        block.vtx.push_back(coinbase);
        block.vtx.insert(block.vtx.end(), vtx.begin(), vtx.end());
        block.hashMerkleRoot = block.BuildMerkleTree();
        if (pcoinbaseOut)
            *pcoinbaseOut = coinbase;

        CTxDB txdb("cr+");
        std::vector<CDiskTxPos> vPos = StoreAsConfirmed(txdb, block);
        EXPECT_EQ(vPos.size(), block.vtx.size());
        if (!vPos.empty())
            vPos.erase(vPos.begin());
        return vPos;
    }

    ChainStateGuard m_guard;
    CKey m_key[3];
    CBasicKeyStore m_store;
    unsigned int m_nBlocks = 0;
};

#endif
