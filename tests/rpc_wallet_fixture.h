// Test fixtures for the wallet commands, called through the dispatcher:
//
// RPCWalletTest: the fixture chains (rpc_chain_fixture.h) with an empty main
// wallet on the test network; the wallet gets its history from
// importprivkey of fixture keys (which rescans the chain), or from made-up
// transactions handed to it as the chain would.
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
#include "wallet/walletdb.h"
#include "wallet/walletflush.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

inline std::string AddressOf(const CDestination& dest) { return CDravelAddress(dest).ToString(); }

class RPCWalletTest : public RPCChainTest
{
protected:
    void SetUp() override
    {
        RPCChainTest::SetUp();
        ResetWalletUnlockThreadsForTest();
        nAccountingEntryNumber = 0;
    }

    void TearDown() override
    {
        ResetWalletUnlockThreadsForTest();
        m_secrets.ExpectNoneIn(Log());
        pwalletMain = nullptr;
        m_replacement.reset();
        RPCChainTest::TearDown();
    }

    const CTransaction& MainTx(int nHeight, int nIndex) const { return m_main[nHeight].vtx[nIndex]; }

    // The main wallet (the fixture's, or the one Restart made).
    static CWallet& Main() { return *pwalletMain; }

    // The address and the private key text of fixture key i (test network);
    // the key text is kept as a secret.
    static std::string Address(int nKey) { return AddressOf(FixtureKey(nKey).GetPubKey().GetKeyID()); }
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
    std::pair<int64_t, std::string> Unlock(const std::string& strPass, const json::Value& timeout)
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

    std::string Address(int i) const { return AddressOf(Dest(i)); }
    std::string ForeignAddress() const { return AddressOf(m_foreign.GetPubKey().GetKeyID()); }
};

#endif // LUMORA_TESTS_RPC_WALLET_FIXTURE_H
