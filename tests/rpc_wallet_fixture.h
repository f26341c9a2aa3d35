// Test fixture for the wallet's payment, message and address commands: the
// chain fixture (rpc_chain_fixture.h) with main imported to 42, the fee
// settings at their defaults, and a record of every transaction the wallet
// hands to the peers.
//
// Spendable fixture coins at main 42 (tests/fixtures/README.md): the
// outputs of main 34..39 vtx[1] to keys 134..139, 41:vtx[2] to key 241,
// 42:vtx[1] to key 142 and 42:vtx[2] to key 242. Coinbases stay immature
// for the wallet.
#ifndef LUMORA_TESTS_RPC_WALLET_FIXTURE_H
#define LUMORA_TESTS_RPC_WALLET_FIXTURE_H

#include "rpc_chain_fixture.h"

#include "script/base58.h"
#include "wallet/wallet_relay.h"

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The (code, message) of a refused call, as RPCChainTest::ErrorOf gives it.
using ErrorPair = std::pair<int64_t, std::string>;

class RPCWalletTest : public RPCChainTest
{
protected:
    void SetUp() override
    {
        RPCChainTest::SetUp();
        nTransactionFee = 0;
        nMinimumInputValue = DEFAULT_MINIMUM_INPUT_VALUE;
        SetWalletRelayObserverForTest([this](const CTransaction& tx) {
            std::lock_guard<std::mutex> lock(m_csRelayed);
            m_vRelayed.push_back(tx.GetHash());
        });
        ImportMainTo(42);
    }

    void TearDown() override
    {
        SetWalletRelayObserverForTest(nullptr);
        nTransactionFee = 0;
        nMinimumInputValue = DEFAULT_MINIMUM_INPUT_VALUE;
        RPCChainTest::TearDown();
    }

    // Adds the fixture keys to the wallet and stores the coins they hold.
    void Fund(std::initializer_list<int> keys)
    {
        for (int nKey : keys)
            ASSERT_TRUE(Wallet().AddKey(FixtureKey(nKey))) << "fixture key " << nKey;
        LOCK(cs_main);
        ASSERT_GE(Wallet().ScanForWalletTransactions(pindexGenesisBlock, true), static_cast<int>(keys.size()));
    }

    // Fixture key i with an uncompressed public key.
    static CKey UncompressedKey(int nKey)
    {
        bool fCompressed = false;
        const CKeySecret secret = FixtureKey(nKey).GetSecret(fCompressed);
        CKey key;
        key.SetSecret(secret, false);
        return key;
    }

    // The key-hash address of a key, and of fixture key i.
    static std::string AddressOfKey(const CKey& key) { return CDravelAddress(key.GetPubKey().GetKeyID()).ToString(); }
    static std::string AddressOf(int nKey) { return AddressOfKey(FixtureKey(nKey)); }
    // The key id of fixture key i under the main network's version byte (60):
    // an address of the other network.
    static std::string MainNetAddressOf(int nKey)
    {
        const CKeyID keyID = FixtureKey(nKey).GetPubKey().GetKeyID();
        std::vector<unsigned char> vch(1 + keyID.size());
        vch[0] = 60;
        std::copy(keyID.begin(), keyID.end(), vch.begin() + 1);
        return EncodeBase58Check(vch);
    }

    // The value of the one output of main h vtx[1] (to key 100 + h).
    int64_t CoinOf(int nHeight) const { return m_main[nHeight].vtx[1].vout[0].nValue; }

    std::vector<uint256> Relayed()
    {
        std::lock_guard<std::mutex> lock(m_csRelayed);
        return m_vRelayed;
    }

    size_t WalletTxCount()
    {
        LOCK(Wallet().cs_walletData);
        return Wallet().mapWallet.size();
    }

    // A copy of the wallet's record of hash (empty when it has none).
    CWalletTx Record(const uint256& hash)
    {
        LOCK(Wallet().cs_walletData);
        const auto mi = Wallet().mapWallet.find(hash);
        EXPECT_NE(mi, Wallet().mapWallet.end()) << hash.ToString();
        return mi == Wallet().mapWallet.end() ? CWalletTx() : mi->second;
    }

    // The wallet's record of the transaction id a payment command replied.
    CWalletTx Paid(const json::Value& txid)
    {
        uint256 hash;
        hash.SetHex(txid.get_str());
        return Record(hash);
    }

private:
    std::mutex m_csRelayed;
    std::vector<uint256> m_vRelayed;
};

#endif // LUMORA_TESTS_RPC_WALLET_FIXTURE_H
