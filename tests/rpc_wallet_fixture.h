// Test fixtures for the wallet commands, called through the dispatcher:
//
// RPCWalletTest: the chain fixture (rpc_chain_fixture.h) with main imported
// to 42 and an empty main wallet on the test network, the fee settings at
// their defaults, and a record of every transaction the wallet hands to the
// peers. The wallet gets its history from importprivkey of fixture keys
// (which rescans the chain), from Fund, or from made-up transactions handed
// to it as the chain would.
//
// Spendable fixture coins at main 42 (tests/fixtures/README.md): the
// outputs of main 34..39 vtx[1] to keys 134..139, 41:vtx[2] to key 241,
// 42:vtx[1] to key 142 and 42:vtx[2] to key 242. Coinbases stay immature
// for the wallet.
//
// RPCSyntheticWalletTest: a wallet with three keys of its own over a
// synthetic chain of 100 blocks (wallet_tx_fixture.h), where a transaction
// can be given any depth (mature coinbases included); main network.
//
// Both stop the threads an unlock starts before the wallet goes, and check at
// the end that no passphrase or key text a test named reached the debug log.
#ifndef LUMORA_TESTS_RPC_WALLET_FIXTURE_H
#define LUMORA_TESTS_RPC_WALLET_FIXTURE_H

#include "rpc_call.h"
#include "rpc_chain_fixture.h"
#include "wallet_tx_fixture.h"

#include "crypto/key.h"
#include "rpc/util.h"
#include "script/base58.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "wallet/relock.h"
#include "wallet/wallet.h"
#include "wallet/wallet_relay.h"
#include "wallet/walletdb.h"
#include "wallet/walletflush.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The (code, message) of a refused call, as RPCCalls::ErrorOf gives it.
using ErrorPair = std::pair<int64_t, std::string>;

// The texts that must never appear in the debug log.
class LogSecrets
{
public:
    const std::string& Keep(const std::string& strSecret)
    {
        m_vSecrets.push_back(strSecret);
        return m_vSecrets.back();
    }

    void ExpectNoneIn(const std::string& strLog) const
    {
        for (const std::string& strSecret : m_vSecrets)
            EXPECT_EQ(strLog.find(strSecret), std::string::npos) << "a secret reached debug.log";
    }

private:
    std::vector<std::string> m_vSecrets;
};

// A made-up transaction paying vOut from an outpoint no chain holds
// (nUnique keeps ids apart); with fFinal false it is not final (a lock time
// far ahead and a non-final input).
inline CTransaction PayingTx(const std::vector<std::pair<int64_t, CScript>>& vOut, unsigned int nUnique,
                             bool fFinal = true)
{
    CTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256(0xE000 + nUnique), 0));
    for (const auto& out : vOut)
        tx.vout.emplace_back(out.first, out.second);
    if (!fFinal) {
        tx.nLockTime = 2000000000;
        tx.vin[0].nSequence = 0;
    }
    return tx;
}

inline std::string AddressText(const CDestination& dest) { return CDravelAddress(dest).ToString(); }

class RPCWalletTest : public RPCChainTest
{
protected:
    void SetUp() override
    {
        RPCChainTest::SetUp();
        ResetWalletUnlockThreadsForTest();
        nAccountingEntryNumber = 0;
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
        ResetWalletUnlockThreadsForTest();
        m_secrets.ExpectNoneIn(Log());
        SetWalletRelayObserverForTest(nullptr);
        nTransactionFee = 0;
        nMinimumInputValue = DEFAULT_MINIMUM_INPUT_VALUE;
        pwalletMain = nullptr;
        m_replacement.reset();
        RPCChainTest::TearDown();
    }

    const CTransaction& MainTx(int nHeight, int nIndex) const { return m_main[nHeight].vtx[nIndex]; }

    // The value of the one output of main h vtx[1] (to key 100 + h).
    int64_t CoinOf(int nHeight) const { return m_main[nHeight].vtx[1].vout[0].nValue; }

    // The main wallet (the fixture's, or the one Restart made).
    static CWallet& Main() { return *pwalletMain; }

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

    // The key-hash address of a key, and of fixture key i (test network).
    static std::string AddressOfKey(const CKey& key) { return AddressText(key.GetPubKey().GetKeyID()); }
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

    // The private key text of fixture key i (test network), kept as a secret.
    std::string SecretText(int nKey)
    {
        bool fCompressed = false;
        const CKeySecret secret = FixtureKey(nKey).GetSecret(fCompressed);
        return m_secrets.Keep(CDravelSecret(secret, fCompressed).ToString());
    }

    // importprivkey of fixture key i with the label at mock time nTime (the
    // time of the transactions the rescan finds first).
    void Import(int nKey, const std::string& strLabel = "", int64_t nTime = 0)
    {
        if (nTime != 0)
            SetMockTime(nTime);
        json::Array params{SecretText(nKey), strLabel};
        EXPECT_TRUE(Call("importprivkey", params).is_null());
    }

    // Offers tx to the main wallet as a pool transaction (no block).
    static void Offer(const CTransaction& tx)
    {
        LOCK2(cs_main, Main().cs_walletData);
        Main().AddToWalletIfInvolvingMe(tx, nullptr, true);
    }

    // encryptwallet with the passphrase (kept as a secret); the wallet is
    // then encrypted and locked.
    void Encrypt(const std::string& strPass)
    {
        json::Array params{m_secrets.Keep(strPass)};
        EXPECT_EQ(Call("encryptwallet", params).get_str(),
                  "wallet encrypted; Lumora server stopping, restart to run with encrypted wallet");
        ASSERT_TRUE(Main().IsLocked());
    }

    // walletpassphrase; the code and message of its error ((0, "") on success).
    ErrorPair Unlock(const std::string& strPass, const json::Value& timeout)
    {
        json::Array params{m_secrets.Keep(strPass), timeout};
        return ErrorOf("walletpassphrase", params);
    }

    static int64_t UnlockTime()
    {
        LOCK(cs_nWalletUnlockTime);
        return nWalletUnlockTime;
    }

    static size_t KeyPoolSize()
    {
        LOCK(Main().cs_walletData);
        return Main().setKeyPool.size();
    }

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

    // A restart of the wallet: a new wallet object loaded from the file
    // becomes the main wallet (the old one stays idle until the end).
    void Restart(const std::string& strFile = "wallet.dat")
    {
        ResetWalletUnlockThreadsForTest();
        if (strFile != "wallet.dat")
            CWalletDB(strFile, "cr+");
        auto pwallet = std::make_unique<CWallet>(strFile);
        bool fFirstRun = false;
        ASSERT_EQ(pwallet->LoadWallet(fFirstRun), WALLET_LOAD_OK);
        ResetWalletFlushForTest();
        pwalletMain = pwallet.get();
        m_replacement = std::move(pwallet);
    }

    LogSecrets m_secrets;

private:
    std::mutex m_csRelayed;
    std::vector<uint256> m_vRelayed;
    std::unique_ptr<CWallet> m_replacement;
};

class RPCSyntheticWalletTest : public WalletTxTest, protected RPCCalls
{
protected:
    void SetUp() override
    {
        WalletTxTest::SetUp();
        ResetWalletUnlockThreadsForTest();
        pwalletMain = &Wallet();
    }

    void TearDown() override
    {
        ResetWalletUnlockThreadsForTest();
        pwalletMain = nullptr;
        WalletTxTest::TearDown();
    }

    std::string Address(int i) const { return AddressText(Dest(i)); }
    std::string ForeignAddress() const { return AddressText(m_foreign.GetPubKey().GetKeyID()); }
};

#endif // LUMORA_TESTS_RPC_WALLET_FIXTURE_H
