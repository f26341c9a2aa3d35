// Test fixture: the fixture-chain harness (connect_fixture.h) with a wallet
// on "wallet.dat" that holds chosen fixture keys and is registered with the
// chain, and a record of every transaction the wallet hands to the peers.
//
// Spendable fixture coins at main 42 (tests/fixtures/README.md): outputs to
// keys above 100 that no later block spends, e.g. 134..139 (main 34..39,
// vtx[1]), 241 (41:vtx[2]), 142 (42:vtx[1]), 242 (42:vtx[2]). Coinbases stay
// immature for the wallet (50 blocks) at every height of the fixtures.
#ifndef LUMORA_TESTS_WALLET_CHAIN_FIXTURE_H
#define LUMORA_TESTS_WALLET_CHAIN_FIXTURE_H

#include "connect_fixture.h"
#include "wallet_fixture.h"

#include "chain/wallet_hooks.h"
#include "wallet/wallet.h"
#include "wallet/wallet_relay.h"
#include "wallet/walletdb.h"
#include "wallet/walletflush.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class WalletChainTest : public FixtureChainTest
{
protected:
    static constexpr const char* WALLET_FILE = "wallet.dat";

    void SetUp() override
    {
        FixtureChainTest::SetUp();
        mapArgs["-keypool"] = "3"; // restored by the fixture
        nAccountingEntryNumber = 0;
        nTransactionFee = 0;
        nMinimumInputValue = DEFAULT_MINIMUM_INPUT_VALUE;
        ResetResendTimerForTest();
        CWalletDB(WALLET_FILE, "cr+");
        m_pwallet = std::make_unique<CWallet>(WALLET_FILE);
        RegisterWallet(m_pwallet.get());
        SetWalletRelayObserverForTest([this](const CTransaction& tx) {
            std::lock_guard<std::mutex> lock(m_csRelayed);
            m_vRelayed.push_back(tx.GetHash());
        });
    }

    void TearDown() override
    {
        SetWalletRelayObserverForTest(nullptr);
        UnregisterWallet(m_pwallet.get());
        m_pwallet.reset();
        nTransactionFee = 0;
        nMinimumInputValue = DEFAULT_MINIMUM_INPUT_VALUE;
        ResetResendTimerForTest();
        FixtureChainTest::TearDown();
    }

    CWallet& Wallet() { return *m_pwallet; }

    void AddKeys(CWallet& wallet, std::initializer_list<int> keys)
    {
        for (int nKey : keys)
            ASSERT_TRUE(wallet.AddKey(FixtureKey(nKey))) << "fixture key " << nKey;
    }

    // Imports main to 42 and stores the coins of keys in the wallet, with
    // a filled key pool.
    void FundFrom(std::initializer_list<int> keys)
    {
        ImportMainTo(42);
        AddKeys(Wallet(), keys);
        ASSERT_TRUE(Wallet().TopUpKeyPool());
        LOCK(cs_main);
        ASSERT_GE(Wallet().ScanForWalletTransactions(pindexGenesisBlock, true), static_cast<int>(keys.size()));
    }

    // The wallet's record of a transaction (it must hold it).
    const CWalletTx& Record(const uint256& hash)
    {
        LOCK(m_pwallet->cs_walletData);
        const auto mi = m_pwallet->mapWallet.find(hash);
        EXPECT_NE(mi, m_pwallet->mapWallet.end()) << hash.ToString();
        static const CWalletTx empty;
        return mi == m_pwallet->mapWallet.end() ? empty : mi->second;
    }

    bool Holds(const uint256& hash)
    {
        LOCK(m_pwallet->cs_walletData);
        return m_pwallet->mapWallet.count(hash) > 0;
    }

    std::vector<uint256> Relayed()
    {
        std::lock_guard<std::mutex> lock(m_csRelayed);
        return m_vRelayed;
    }

    void ClearRelayed()
    {
        std::lock_guard<std::mutex> lock(m_csRelayed);
        m_vRelayed.clear();
    }

    // The pay-to-key-hash script of fixture key i (also for keys the wallet
    // does not hold).
    static CScript To(int nKey) { return PayToFixtureKey(nKey); }

    const CTransaction& MainTx(int nHeight, int nIndex) const { return m_main[nHeight].vtx[nIndex]; }

    // Loads the wallet file into wallet, without leaving a flush thread.
    static WalletLoadResult Load(CWallet& wallet)
    {
        bool fFirstRun = false;
        const WalletLoadResult nResult = wallet.LoadWallet(fFirstRun);
        ResetWalletFlushForTest();
        return nResult;
    }

    std::unique_ptr<CWallet> m_pwallet;

private:
    std::mutex m_csRelayed;
    std::vector<uint256> m_vRelayed;
};

#endif // LUMORA_TESTS_WALLET_CHAIN_FIXTURE_H
