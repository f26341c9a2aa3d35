// Test fixture: a wallet on a fresh wallet file with three keys of its own,
// over a synthetic best chain of 100 blocks (heights 0..99, no block files),
// so that a wallet transaction can be given any depth.
#ifndef LUMORA_TESTS_WALLET_TX_FIXTURE_H
#define LUMORA_TESTS_WALLET_TX_FIXTURE_H

#include "chain_state_fixture.h"
#include "wallet_fixture.h"

#include "chain/blockindex.h"
#include "crypto/key.h"
#include "primitives/block.h"
#include "script/standard.h"
#include "util/amount.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

class WalletTxTest : public WalletFileTest
{
protected:
    static constexpr int CHAIN_LENGTH = 100;

    void SetUp() override
    {
        WalletFileTest::SetUp();
        nMinimumInputValue = DEFAULT_MINIMUM_INPUT_VALUE;
        m_vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(CHAIN_LENGTH));
        for (CKey& key : m_key) {
            key.MakeNewKey(true);
            ASSERT_TRUE(Wallet().AddKey(key));
        }
        m_foreign.MakeNewKey(true);
    }

    void TearDown() override
    {
        nMinimumInputValue = DEFAULT_MINIMUM_INPUT_VALUE;
        WalletFileTest::TearDown();
    }

    CScript PayTo(int i) const { return ScriptOf(m_key[i]); }
    CScript PayToForeign() const { return ScriptOf(m_foreign); }
    CDestination Dest(int i) const { return m_key[i].GetPubKey().GetKeyID(); }

    static CScript ScriptOf(const CKey& key)
    {
        CScript script;
        SetDestination(script, key.GetPubKey().GetKeyID());
        return script;
    }

    // A transaction paying each (value, script) from a made-up outpoint
    // (nUnique keeps ids apart).
    static CTransaction Funding(const std::vector<std::pair<int64_t, CScript>>& vOut, unsigned int nUnique)
    {
        CTransaction tx;
        tx.vin.emplace_back(COutPoint(uint256(0xF000 + nUnique), 0));
        for (const auto& out : vOut)
            tx.vout.emplace_back(out.first, out.second);
        return tx;
    }

    // A transaction spending the outpoints and paying vOut (unsigned: the
    // wallet's tests never verify it).
    static CTransaction Spending(const std::vector<COutPoint>& vPrevout,
                                 const std::vector<std::pair<int64_t, CScript>>& vOut)
    {
        CTransaction tx;
        for (const COutPoint& prevout : vPrevout)
            tx.vin.emplace_back(prevout);
        for (const auto& out : vOut)
            tx.vout.emplace_back(out.first, out.second);
        return tx;
    }

    // A coinbase paying nValue to key i (nUnique keeps ids apart).
    CTransaction Coinbase(int64_t nValue, int i, unsigned char nUnique) const
    {
        CTransaction tx;
        tx.vin.emplace_back(COutPoint());
        tx.vin[0].scriptSig << std::vector<unsigned char>{0x01, nUnique};
        tx.vout.emplace_back(nValue, PayTo(i));
        return tx;
    }

    // Places the transactions in the block at depth nDepth (1: the tip),
    // which must not hold any yet, and ties each to it.
    void Confirm(const std::vector<CMerkleTx*>& vtx, int nDepth)
    {
        ASSERT_TRUE(nDepth >= 1 && nDepth <= CHAIN_LENGTH);
        CBlockIndex* pindex = m_vChain[CHAIN_LENGTH - nDepth];
        ASSERT_TRUE(m_setUsedDepths.insert(nDepth).second) << "depth " << nDepth << " used twice";
        CBlock block;
        for (CMerkleTx* ptx : vtx)
            block.vtx.push_back(*ptx);
        pindex->hashMerkleRoot = block.BuildMerkleTree();
        for (size_t i = 0; i < vtx.size(); i++) {
            vtx[i]->hashBlock = pindex->GetBlockHash();
            vtx[i]->nIndexInBlock = static_cast<int>(i);
            vtx[i]->vMerklePath = block.GetMerkleBranch(static_cast<int>(i));
        }
    }

    // Stores wtx (owner set to the wallet) through AddToWallet; its hash.
    uint256 Store(CWalletTx wtx)
    {
        wtx.AttachToWallet(&Wallet());
        EXPECT_TRUE(Wallet().AddToWallet(wtx));
        return wtx.GetHash();
    }

    bool Holds(const uint256& hash)
    {
        LOCK(Wallet().cs_walletData);
        return Wallet().mapWallet.count(hash) > 0;
    }

    const CWalletTx& Stored(const uint256& hash)
    {
        LOCK(Wallet().cs_walletData);
        return Wallet().mapWallet.at(hash);
    }

    CKey m_key[3];
    CKey m_foreign;
    ChainStateGuard m_guard;
    std::vector<CBlockIndex*> m_vChain;
    std::set<int> m_setUsedDepths;
};

#endif // LUMORA_TESTS_WALLET_TX_FIXTURE_H
