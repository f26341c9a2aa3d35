// Test fixture for the chain and raw-transaction commands: the fixture
// chains' data directory (connect_fixture.h) plus a main wallet on its own
// wallet file, and calls through the dispatcher (rpc_call.h).
#ifndef LUMORA_TESTS_RPC_CHAIN_FIXTURE_H
#define LUMORA_TESTS_RPC_CHAIN_FIXTURE_H

#include "connect_fixture.h"
#include "rpc_call.h"

#include "json/json.h"
#include "rpc/table.h"
#include "util/args.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

class RPCChainTest : public FixtureChainTest, protected RPCCalls
{
protected:
    void SetUp() override
    {
        FixtureChainTest::SetUp();
        mapArgs["-keypool"] = "1";
        CWalletDB("wallet.dat", "cr+");
        m_wallet = std::make_unique<CWallet>("wallet.dat");
        pwalletMain = m_wallet.get();
    }

    void TearDown() override
    {
        pwalletMain = nullptr;
        m_wallet.reset();
        FixtureChainTest::TearDown();
    }

    // main 0..42, then fork4: the tip is fork4[3] at height 43 and main
    // 40..42 are a side chain.
    void ImportMainAndFork()
    {
        ImportMainTo(42);
        LOCK(cs_main);
        ASSERT_TRUE(ImportFixtureChain(txdb(), "fork4"));
        ASSERT_EQ(nBestHeight, 43);
        m_fork = ReadFixtureBlocks("fork4");
    }

    CWallet& Wallet() { return *m_wallet; }

    std::vector<CBlock> m_fork;

private:
    std::unique_ptr<CWallet> m_wallet;
};

#endif // LUMORA_TESTS_RPC_CHAIN_FIXTURE_H
