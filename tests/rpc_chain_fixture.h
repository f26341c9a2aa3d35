// Test fixture for the chain and raw-transaction commands: the fixture
// chains' data directory (connect_fixture.h) plus a main wallet on its own
// wallet file, and calls through the dispatcher (tableRPC.execute, which
// takes cs_main and the wallet lock as the server does).
#ifndef LUMORA_TESTS_RPC_CHAIN_FIXTURE_H
#define LUMORA_TESTS_RPC_CHAIN_FIXTURE_H

#include "connect_fixture.h"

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

class RPCChainTest : public FixtureChainTest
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

    static json::Value Parse(const std::string& str)
    {
        json::Value value;
        EXPECT_TRUE(json::read_string(str, value)) << str;
        return value;
    }

    // The result of method with the parameters given as a JSON array text;
    // a thrown error object fails the test and gives null.
    static json::Value Call(const std::string& strMethod, const std::string& strParams)
    {
        return Call(strMethod, Parse(strParams).get_array());
    }
    static json::Value Call(const std::string& strMethod, const json::Array& params)
    {
        try {
            return tableRPC.execute(strMethod, params);
        } catch (const json::Object& objError) {
            ADD_FAILURE() << strMethod << ": " << json::write_string(objError, false);
        }
        return json::Value();
    }

    // The code and message of the error object of the call; (0, "") when it
    // succeeds.
    static std::pair<int64_t, std::string> ErrorOf(const std::string& strMethod, const std::string& strParams)
    {
        return ErrorOf(strMethod, Parse(strParams).get_array());
    }
    static std::pair<int64_t, std::string> ErrorOf(const std::string& strMethod, const json::Array& params)
    {
        try {
            tableRPC.execute(strMethod, params);
        } catch (const json::Object& objError) {
            return {json::find_value(objError, "code").get_int64(), json::find_value(objError, "message").get_str()};
        }
        return {0, ""};
    }

    // The member names of an object, in order, joined by ",".
    static std::string Keys(const json::Value& value)
    {
        std::string strKeys;
        for (const json::Pair& pair : value.get_obj())
            strKeys += (strKeys.empty() ? "" : ",") + pair.name;
        return strKeys;
    }

    std::vector<CBlock> m_fork;

private:
    std::unique_ptr<CWallet> m_wallet;
};

#endif // LUMORA_TESTS_RPC_CHAIN_FIXTURE_H
