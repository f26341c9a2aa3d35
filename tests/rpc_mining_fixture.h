// Test fixture for the mining commands: the chain-command fixture
// (rpc_chain_fixture.h: fixture chains, a main wallet, calls through the
// dispatcher) with the start-up coinbase flags, peers in this process (a
// CNode on one end of a socketpair, listed in vNodes, never dialled), and
// the mining commands' kept state, seams and options reset around each test.
//
// Real work without mining: main h (h <= 30) holds only its coinbase, so a
// piece of work handed out on main h - 1 becomes main h itself once its
// time, nonce and coinbase are put in (getworkex). tests/fixtures/work is
// the block the node itself builds on main 29 at its time with a key pool
// holding only fixture key WORK_KEY.
#ifndef LUMORA_TESTS_RPC_MINING_FIXTURE_H
#define LUMORA_TESTS_RPC_MINING_FIXTURE_H

#include "hex.h"
#include "rpc_chain_fixture.h"
#include "socket_peers.h"

#include "chain/txmempool.h"
#include "mining/blocktemplate.h"
#include "mining/work.h"
#include "netbase/timedata.h"
#include "node/coinbase_flags.h"
#include "rpc/mining.h"
#include "rpc/mining_testing.h"
#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/version.h"
#include "validation/mempool_accept.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The (code, message) of a refused call, as RPCChainTest::ErrorOf gives it.
using ErrorPair = std::pair<int64_t, std::string>;

class RPCMiningTest : public RPCChainTest
{
protected:
    static constexpr int WORK_KEY = 1530;

    void SetUp() override
    {
        RPCChainTest::SetUp();
        m_savedFlags = COINBASE_FLAGS;
        COINBASE_FLAGS.clear();
        AppendCoinbaseFlags();
        ResetTimeDataForTest();
        ResetMiningCommandsForTest();
    }

    void TearDown() override
    {
        // The kept state holds reserved keys of the wallet RPCChainTest ends.
        ResetMiningCommandsForTest();
        SetMiningBlockBuilderForTest(nullptr);
        SetMiningWorkCheckForTest(nullptr);
        m_peers.Clear();
        COINBASE_FLAGS = m_savedFlags;
        RPCChainTest::TearDown();
    }

    // A peer listed in vNodes (inbound, at a documentation address), and
    // the removal of every peer.
    void AddPeer() { m_peers.Add(CAddress(CService("203.0.113.7", 17020)), true); }
    void RemovePeers() { m_peers.Clear(); }

    // main 0..nTip imported, a peer, the clock 10 s after the tip: ready for
    // work.
    void ReadyAt(int nTip)
    {
        ImportMainTo(nTip);
        AddPeer();
        SetMockTime(m_main[nTip].nTime + 10);
    }

    // Makes the main wallet's key pool hold only fixture key nKey (with
    // -keypool=0 it is not topped up while it holds one entry).
    void PoolOfOnly(int nKey)
    {
        mapArgs["-keypool"] = "0";
        ASSERT_TRUE(Wallet().AddKey(FixtureKey(nKey)));
        {
            LOCK(Wallet().cs_walletData);
            ASSERT_TRUE(Wallet().setKeyPool.empty());
        }
        Wallet().AddReserveKey(CKeyPool(FixtureKey(nKey).GetPubKey()));
    }

    // Puts tx into the memory pool (all checks).
    void Pool(CTransaction tx)
    {
        LOCK(cs_main);
        ASSERT_TRUE(AcceptToMemoryPool(mempool, txdb(), tx, true, nullptr)) << tx.GetHash().ToString() << Log();
    }

    // The header bytes a getwork data text carries (its first 80 bytes with
    // every 4-byte group reversed back).
    static std::vector<unsigned char> HeaderOfData(const std::string& strData)
    {
        std::vector<unsigned char> vch = ParseHex(strData);
        EXPECT_EQ(vch.size(), WORK_DATA_SIZE);
        vch.resize(80);
        for (size_t i = 0; i < vch.size(); i += 4)
            std::reverse(vch.begin() + i, vch.begin() + i + 4);
        return vch;
    }
    static CBlockHeader DecodeHeader(const std::string& strData)
    {
        const std::vector<unsigned char> vch = HeaderOfData(strData);
        CDataStream ss(vch, SERIAL_NETWORK, PROTOCOL_VERSION);
        CBlockHeader header;
        ss >> header;
        return header;
    }

    // strData with the time and nonce of header written in (the other bytes
    // as they were).
    static std::string WithTimeAndNonce(const std::string& strData, uint32_t nTime, uint32_t nNonce)
    {
        std::vector<unsigned char> vch = ParseHex(strData);
        for (int i = 0; i < 4; i++) {
            // Group 17 holds the time, group 19 the nonce, each reversed.
            vch[68 + 3 - i] = static_cast<unsigned char>(nTime >> (8 * i));
            vch[76 + 3 - i] = static_cast<unsigned char>(nNonce >> (8 * i));
        }
        return HexStr(vch);
    }

    static CTransaction DecodeTx(const std::string& strHex)
    {
        return DecodeWorkCoinbase(ParseHex(strHex));
    }

    static uint256 Tip()
    {
        LOCK(cs_main);
        return hashBestChain;
    }

    static std::string Str(const json::Value& value, const char* pszKey)
    {
        return json::find_value(value.get_obj(), pszKey).get_str();
    }

private:
    CScript m_savedFlags;
    SocketPeers m_peers;
};

#endif // LUMORA_TESTS_RPC_MINING_FIXTURE_H
