// getwork and getworkex: real work without mining on the fixture chains,
// the hand-out's buffers and reuse, submissions through a recording work
// check, the kept work's bounds, failed builds and the errors.
#include "rpc_mining_fixture.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/reward.h"
#include "chain/status.h"
#include "serialize/bignum.h"
#include "script/sign.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const char* const GETWORK_HELP =
    "getwork [data]\n"
    "If [data] is not specified, returns formatted hash data to work on:\n"
    "  \"midstate\" : precomputed hash state after hashing the first half of the data (DEPRECATED)\n"
    "  \"data\" : block data\n"
    "  \"hash1\" : formatted hash buffer for second hash (DEPRECATED)\n"
    "  \"target\" : little endian hash target\n"
    "If [data] is specified, tries to solve the block and returns true if it was successful.";
const char* const GETWORKEX_HELP =
    "getworkex [data, coinbase]\nIf [data, coinbase] is not specified, returns extended work data.\n";

// The extra-nonce counter of a coinbase script push(time) push(counter)
// flags.
unsigned int ExtraNonceOf(const CTransaction& coinbase)
{
    CScript script = coinbase.vin[0].scriptSig;
    CScript::iterator pc = script.begin();
    opcodetype opcode;
    std::vector<unsigned char> vch;
    EXPECT_TRUE(script.GetOp(pc, opcode, vch)); // the time
    EXPECT_TRUE(script.GetOp(pc, opcode, vch));
    unsigned int n = 0;
    for (size_t i = 0; i < vch.size(); i++)
        n |= static_cast<unsigned int>(vch[i]) << (8 * i);
    return n;
}

// The target as its 32 stored bytes, least significant first, and most
// significant first.
std::string TargetLE(unsigned int nBits)
{
    const uint256 target = CompactToTarget(nBits);
    return HexStr(target.begin(), target.end());
}

std::string Zeros(size_t nBytes) { return std::string(2 * nBytes, '0'); }

} // namespace

class GetworkTest : public RPCMiningTest
{
protected:
    void TearDown() override
    {
        m_vChecked.clear();
        RPCMiningTest::TearDown();
    }

    // Every block getwork and getworkex submit goes to m_vChecked instead of
    // the chain; the check answers fAnswer.
    void RecordChecks(bool fAnswer = true)
    {
        SetMiningWorkCheckForTest([this, fAnswer](CBlock& block, CReserveKey&) {
            m_vChecked.push_back(block);
            return fAnswer;
        });
    }

    // Counts the builds (real ones).
    void CountBuilds()
    {
        SetMiningBlockBuilderForTest([this](CReserveKey& reservekey) {
            m_nBuilds++;
            return CreateNewBlock(reservekey);
        });
    }

    // The output script of the coinbase of a getworkex hand-out.
    static CScript PayScriptOf(const json::Value& reply) { return DecodeTx(Str(reply, "coinbase")).vout[0].scriptPubKey; }

    // Whether script is <public key> OP_CHECKSIG of a key the wallet holds.
    bool PaysWalletKey(const CScript& script)
    {
        CScript copy = script;
        CScript::iterator pc = copy.begin();
        opcodetype opcode;
        std::vector<unsigned char> vchKey;
        if (!copy.GetOp(pc, opcode, vchKey) || !copy.GetOp(pc, opcode) || opcode != OP_CHECKSIG || pc != copy.end())
            return false;
        return Wallet().HaveKey(CPubKey(vchKey).GetKeyID());
    }

    std::vector<CBlock> m_vChecked;
    int m_nBuilds = 0;
};

// The node's first piece of work on main 29 at the work fixture's time, with
// a key pool holding only the fixture's key, is that block with nonce 0;
// with the fixture's nonce written in, it becomes the new tip.
TEST_F(GetworkTest, HandsOutTheNodesOwnBlockAndTakesItsSolution)
{
    ImportMainTo(29);
    AddPeer();
    PoolOfOnly(WORK_KEY);
    const CBlock work = ReadFixtureBlocks("work")[0];
    SetMockTime(work.nTime);

    const json::Value reply = Call("getwork", "[]");
    ASSERT_EQ(Keys(reply), "midstate,data,hash1,target,algorithm");
    CBlock expected = work;
    expected.nNonce = 0;
    unsigned char pmidstate[WORK_MIDSTATE_SIZE], pdata[WORK_DATA_SIZE], phash1[WORK_HASH1_SIZE];
    FormatHashBuffers(&expected, pmidstate, pdata, phash1);
    EXPECT_EQ(HexStr(HeaderOfData(Str(reply, "data"))), Hex(expected.GetHeaderBytes()));
    EXPECT_EQ(Str(reply, "data"), HexStr(pdata, pdata + sizeof(pdata)));
    EXPECT_EQ(Str(reply, "midstate"), HexStr(pmidstate, pmidstate + sizeof(pmidstate)));
    EXPECT_EQ(Str(reply, "hash1"), HexStr(phash1, phash1 + sizeof(phash1)));
    EXPECT_EQ(Str(reply, "target"), Zeros(27) + "ffff0f0000");
    EXPECT_EQ(Str(reply, "algorithm"), "scrypt:1024,1,1");

    const std::string strSolved = WithTimeAndNonce(Str(reply, "data"), work.nTime, work.nNonce);
    EXPECT_TRUE(Call("getwork", json::Array{strSolved}).get_bool()) << Log();
    EXPECT_EQ(Tip(), work.GetHash());
    EXPECT_FALSE(Call("getwork", json::Array{strSolved}).get_bool());
}

// At every height up to 30, work on main k - 1 with main k's time, nonce
// and coinbase is main k: accepted once, then stale.
TEST_F(GetworkTest, GetworkexRoundTripsOnTheCoinbaseOnlyBlocks)
{
    ImportMainTo(0);
    AddPeer();
    for (int k = 1; k <= 30; k++) {
        SCOPED_TRACE(k);
        SetMockTime(m_main[k - 1].nTime + 10);
        const json::Value reply = Call("getworkex", "[]");
        ASSERT_EQ(Keys(reply), "data,target,coinbase,merkle");
        const json::Array params{WithTimeAndNonce(Str(reply, "data"), m_main[k].nTime, m_main[k].nNonce),
                                 SerializedHex(m_main[k].vtx[0])};
        EXPECT_TRUE(Call("getworkex", params).get_bool()) << Log();
        EXPECT_EQ(Tip(), m_main[k].GetHash());
        EXPECT_FALSE(Call("getworkex", params).get_bool());
    }
}

// The buffers show the kept header with nonce 0 and the target least
// significant byte first; getworkex's coinbase and branch lead to the root.
TEST_F(GetworkTest, HandOutShowsTheKeptBlock)
{
    ReadyAt(29);
    const json::Value reply = Call("getworkex", "[]");
    EXPECT_EQ(Str(reply, "data").size(), 256u);
    EXPECT_EQ(Str(reply, "target"), TargetLE(POW_LIMIT_COMPACT));
    // The same bytes as getblocktemplate's most-significant-first target.
    std::string strReversed;
    const std::string strLE = Str(reply, "target");
    for (size_t i = strLE.size(); i >= 2; i -= 2)
        strReversed += strLE.substr(i - 2, 2);
    EXPECT_EQ(strReversed, CompactToTarget(POW_LIMIT_COMPACT).GetHex());
    EXPECT_TRUE(json::find_value(reply.get_obj(), "merkle").get_array().empty());
    EXPECT_NE(Log().find("DEBUG: merkle size 0\n"), std::string::npos);

    const CTransaction coinbase = DecodeTx(Str(reply, "coinbase"));
    const CBlockHeader header = DecodeHeader(Str(reply, "data"));
    EXPECT_EQ(header.nBlockVersion, 1);
    EXPECT_EQ(header.hashPrevBlock, m_main[29].GetHash());
    EXPECT_EQ(header.hashMerkleRoot, coinbase.GetHash());
    EXPECT_EQ(header.nTime, static_cast<uint32_t>(GetTime()));
    EXPECT_EQ(header.nBits, POW_LIMIT_COMPACT);
    EXPECT_EQ(header.nNonce, 0u);
    ASSERT_TRUE(coinbase.IsCoinbase());
    const CScript& scriptSig = coinbase.vin[0].scriptSig;
    EXPECT_EQ(HexStr(scriptSig.end() - 7, scriptSig.end()), "062f503253482f");
    EXPECT_EQ(ExtraNonceOf(coinbase), 1u);
    ASSERT_EQ(coinbase.vout.size(), 1u);
    EXPECT_EQ(coinbase.vout[0].nValue, GetBlockValue(30, 0, m_main[29].GetHash()));
    EXPECT_TRUE(PaysWalletKey(coinbase.vout[0].scriptPubKey));
}

// Within 60 s and on the same tip both commands hand out the same block with
// the next counter and the new time; every piece stays submittable (its own
// script restored, so its own root) until a new best block, which drops
// them all at the next request.
TEST_F(GetworkTest, WorkStaysValidUntilANewBestBlock)
{
    ReadyAt(28);
    RecordChecks();
    int nTip = 28;
    for (const char* pszMethod : {"getwork", "getworkex"}) {
        SCOPED_TRACE(pszMethod);
        m_vChecked.clear();
        SetMockTime(m_main[nTip].nTime + 10);
        const json::Value first = Call(pszMethod, "[]");
        SetMockTime(m_main[nTip].nTime + 40);
        const json::Value second = Call(pszMethod, "[]");
        const CBlockHeader header1 = DecodeHeader(Str(first, "data"));
        const CBlockHeader header2 = DecodeHeader(Str(second, "data"));
        EXPECT_NE(Str(first, "data"), Str(second, "data"));
        EXPECT_EQ(header1.hashPrevBlock, m_main[nTip].GetHash());
        EXPECT_EQ(header2.hashPrevBlock, header1.hashPrevBlock);
        EXPECT_NE(header2.hashMerkleRoot, header1.hashMerkleRoot);
        EXPECT_EQ(header2.nTime, header1.nTime + 30);
        if (std::string(pszMethod) == "getworkex") {
            EXPECT_EQ(ExtraNonceOf(DecodeTx(Str(second, "coinbase"))), ExtraNonceOf(DecodeTx(Str(first, "coinbase"))) + 1);
            EXPECT_EQ(PayScriptOf(second), PayScriptOf(first));
        }

        // Submitted in the other order, each with a time and nonce of its own.
        const json::Value* pieces[] = {&second, &first};
        for (uint32_t i = 0; i < 2; i++) {
            const std::string strData = WithTimeAndNonce(Str(*pieces[i], "data"), 0x5a000000 + i, 0x11223344 + i);
            EXPECT_TRUE(Call(pszMethod, json::Array{strData}).get_bool());
        }
        ASSERT_EQ(m_vChecked.size(), 2u);
        const CBlockHeader* headers[] = {&header2, &header1};
        for (size_t i = 0; i < 2; i++) {
            EXPECT_EQ(m_vChecked[i].hashMerkleRoot, headers[i]->hashMerkleRoot);
            EXPECT_EQ(m_vChecked[i].BuildMerkleTree(), headers[i]->hashMerkleRoot);
            EXPECT_EQ(m_vChecked[i].hashPrevBlock, headers[i]->hashPrevBlock);
            EXPECT_EQ(m_vChecked[i].nTime, 0x5a000000u + i);
            EXPECT_EQ(m_vChecked[i].nNonce, 0x11223344u + i);
        }

        // A new best block, then a request for work: the old pieces are gone.
        nTip++;
        {
            LOCK(cs_main);
            ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[nTip]));
        }
        Call(pszMethod, "[]");
        for (const json::Value* piece : pieces)
            EXPECT_FALSE(Call(pszMethod, json::Array{Str(*piece, "data")}).get_bool());
        EXPECT_EQ(m_vChecked.size(), 2u);
    }
}

// A changed pool rebuilds the block from 61 s after the last build only;
// the older work stays valid, and the new block's branch leads to its root.
TEST_F(GetworkTest, PoolChangeRebuildsAfterSixtySeconds)
{
    ReadyAt(42);
    RecordChecks();
    CountBuilds();
    const int64_t nStart = GetTime();
    const json::Value first = Call("getworkex", "[]");
    Pool(SpendTo(m_main[42].vtx[1], 0, 142, 500));
    Pool(SpendTo(m_main[42].vtx[2], 0, 242, 501));

    SetMockTime(nStart + 60);
    const json::Value same = Call("getworkex", "[]");
    EXPECT_TRUE(json::find_value(same.get_obj(), "merkle").get_array().empty());
    EXPECT_EQ(m_nBuilds, 1);

    SetMockTime(nStart + 61);
    const json::Value rebuilt = Call("getworkex", "[]");
    EXPECT_EQ(m_nBuilds, 2);
    const json::Array& merkle = json::find_value(rebuilt.get_obj(), "merkle").get_array();
    ASSERT_EQ(merkle.size(), 2u);
    std::vector<uint256> vBranch;
    std::string strLogged = "DEBUG: merkle size 2\n";
    for (const json::Value& value : merkle) {
        const std::vector<unsigned char> vch = ParseHex(value.get_str());
        ASSERT_EQ(vch.size(), 32u);
        uint256 hash;
        std::copy(vch.begin(), vch.end(), hash.begin());
        vBranch.push_back(hash);
        strLogged += hash.GetHex() + "\n";
    }
    EXPECT_NE(Log().find(strLogged), std::string::npos);
    const uint256 hashCoinbase = DecodeTx(Str(rebuilt, "coinbase")).GetHash();
    EXPECT_EQ(CBlock::CheckMerkleBranch(hashCoinbase, vBranch, 0), DecodeHeader(Str(rebuilt, "data")).hashMerkleRoot);

    for (const json::Value* piece : {&first, &rebuilt})
        EXPECT_TRUE(Call("getworkex", json::Array{Str(*piece, "data")}).get_bool());
    ASSERT_EQ(m_vChecked.size(), 2u);
    EXPECT_EQ(m_vChecked[0].vtx.size(), 1u);
    EXPECT_EQ(m_vChecked[1].vtx.size(), 3u);

    // No pool change: never rebuilt, however old.
    SetMockTime(nStart + 100000);
    Call("getworkex", "[]");
    EXPECT_EQ(m_nBuilds, 2);
}

// Neither a refused nor an accepted submission with a coinbase of the
// miner's changes the kept block: later work still pays the node's key,
// and the piece itself stays as it was handed out.
TEST_F(GetworkTest, SubmissionsNeverChangeTheKeptBlock)
{
    ReadyAt(29);
    const json::Value piece = Call("getworkex", "[]");
    const std::string strCoinbase30 = SerializedHex(m_main[30].vtx[0]);
    const std::string strWrongNonce = WithTimeAndNonce(Str(piece, "data"), m_main[30].nTime, m_main[30].nNonce + 1);
    EXPECT_FALSE(Call("getworkex", json::Array{strWrongNonce, strCoinbase30}).get_bool());
    EXPECT_EQ(ErrorOf("getworkex", json::Array{strWrongNonce, "01000000"}).first, -1);
    EXPECT_NE(ErrorOf("getworkex", json::Array{strWrongNonce, "01000000"}).second.find("end of data"),
              std::string::npos);
    const CTransaction txOther = SpendTo(m_main[1].vtx[0], 0, 1, 7);
    EXPECT_FALSE(Call("getworkex", json::Array{strWrongNonce, SerializedHex(txOther)}).get_bool());

    // Accepted by the check (which leaves the tip), with the miner's coinbase.
    RecordChecks();
    EXPECT_TRUE(Call("getworkex", json::Array{strWrongNonce, strCoinbase30}).get_bool());
    ASSERT_EQ(m_vChecked.size(), 1u);
    EXPECT_EQ(m_vChecked[0].vtx[0].GetHash(), m_main[30].vtx[0].GetHash());
    SetMiningWorkCheckForTest(nullptr);

    const json::Value next = Call("getworkex", "[]");
    EXPECT_EQ(PayScriptOf(next), PayScriptOf(piece));
    EXPECT_TRUE(PaysWalletKey(PayScriptOf(next)));
    EXPECT_EQ(ExtraNonceOf(DecodeTx(Str(next, "coinbase"))), 2u);

    // An empty coinbase parameter restores the hand-out's own coinbase.
    RecordChecks();
    EXPECT_TRUE(Call("getworkex", json::Array{Str(piece, "data"), ""}).get_bool());
    ASSERT_EQ(m_vChecked.size(), 2u);
    EXPECT_EQ(SerializedHex(m_vChecked[1].vtx[0]), Str(piece, "coinbase"));
    SetMiningWorkCheckForTest(nullptr);

    const json::Array solved{WithTimeAndNonce(Str(piece, "data"), m_main[30].nTime, m_main[30].nNonce),
                             strCoinbase30};
    EXPECT_TRUE(Call("getworkex", solved).get_bool()) << Log();
    EXPECT_EQ(Tip(), m_main[30].GetHash());
}

// At most 16 blocks per command: the 17th build drops the first block, and
// its work answers false without a check; the second block's work stays.
TEST_F(GetworkTest, KeptBlocksAreBounded)
{
    ReadyAt(29);
    RecordChecks();
    CountBuilds();
    std::vector<std::string> vFirstData;
    for (size_t i = 0; i <= MAX_KEPT_BLOCKS; i++) {
        if (i > 0) {
            nTransactionsUpdated++;
            SetMockTime(GetTime() + 61);
        }
        vFirstData.push_back(Str(Call("getwork", "[]"), "data"));
    }
    EXPECT_EQ(m_nBuilds, static_cast<int>(MAX_KEPT_BLOCKS) + 1);
    EXPECT_FALSE(Call("getwork", json::Array{vFirstData[0]}).get_bool());
    EXPECT_TRUE(m_vChecked.empty());
    EXPECT_TRUE(Call("getwork", json::Array{vFirstData[1]}).get_bool());
    EXPECT_EQ(m_vChecked.size(), 1u);
}

TEST(KeptWork, DropsTheOldestFirst)
{
    CKeptWork kept;
    std::vector<const CBlock*> vBlocks;
    for (size_t i = 0; i <= MAX_KEPT_BLOCKS; i++) {
        vBlocks.push_back(kept.AddBlock(std::make_unique<CBlock>()));
        kept.AddWork(uint256(100 + i), vBlocks.back(), CScript() << OP_1);
        if (i == 0)
            kept.AddWork(uint256(99), vBlocks.back(), CScript() << OP_2);
    }
    // The first block went, with both of its pieces.
    EXPECT_EQ(kept.BlockCount(), MAX_KEPT_BLOCKS);
    EXPECT_EQ(kept.WorkCount(), MAX_KEPT_BLOCKS);
    EXPECT_EQ(kept.Find(uint256(99)), nullptr);
    EXPECT_EQ(kept.Find(uint256(100)), nullptr);
    ASSERT_NE(kept.Find(uint256(101)), nullptr);
    EXPECT_EQ(kept.Find(uint256(101))->pblock, vBlocks[1]);

    // The same root again replaces its entry.
    kept.AddWork(uint256(101), vBlocks[2], CScript() << OP_3);
    EXPECT_EQ(kept.WorkCount(), MAX_KEPT_BLOCKS);
    EXPECT_EQ(kept.Find(uint256(101))->pblock, vBlocks[2]);
    EXPECT_EQ(kept.Find(uint256(101))->scriptSig, CScript() << OP_3);

    // Beyond MAX_KEPT_WORK pieces the oldest goes.
    kept.Clear();
    EXPECT_EQ(kept.BlockCount(), 0u);
    EXPECT_EQ(kept.WorkCount(), 0u);
    const CBlock* pblock = kept.AddBlock(std::make_unique<CBlock>());
    for (uint64_t i = 1; i <= MAX_KEPT_WORK + 1; i++)
        kept.AddWork(uint256(i), pblock, CScript());
    EXPECT_EQ(kept.WorkCount(), MAX_KEPT_WORK);
    EXPECT_EQ(kept.Find(uint256(1)), nullptr);
    EXPECT_NE(kept.Find(uint256(2)), nullptr);
    EXPECT_NE(kept.Find(uint256(MAX_KEPT_WORK + 1)), nullptr);
}

// A build that gives no block (-7) or throws (-1) changes nothing: the next
// request builds again, on the tip of its own time, and a request after a
// good build reuses it.
TEST_F(GetworkTest, FailedBuildsAreRetried)
{
    ReadyAt(25);
    int nTip = 25;
    bool fFail = true;
    bool fThrow = false;
    SetMiningBlockBuilderForTest([&](CReserveKey& reservekey) -> std::unique_ptr<CBlock> {
        m_nBuilds++;
        if (fFail && fThrow)
            throw std::runtime_error("no block today");
        if (fFail)
            return nullptr;
        return CreateNewBlock(reservekey);
    });
    for (const char* pszMethod : {"getwork", "getworkex", "getblocktemplate"}) {
        SCOPED_TRACE(pszMethod);
        const bool fTemplate = std::string(pszMethod) == "getblocktemplate";
        const json::Array params = fTemplate ? json::Array{json::Object()} : json::Array();
        const auto PrevOf = [&](const json::Value& reply) {
            return fTemplate ? Str(reply, "previousblockhash") : DecodeHeader(Str(reply, "data")).hashPrevBlock.GetHex();
        };
        m_nBuilds = 0;
        fFail = true;
        fThrow = false;
        EXPECT_EQ(ErrorOf(pszMethod, params), ErrorPair(-7, "Out of memory"));
        fFail = false;
        EXPECT_EQ(PrevOf(Call(pszMethod, params)), m_main[nTip].GetHash().GetHex());
        EXPECT_EQ(m_nBuilds, 2);

        nTip++;
        {
            LOCK(cs_main);
            ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[nTip]));
        }
        fFail = fThrow = true;
        EXPECT_EQ(ErrorOf(pszMethod, params), ErrorPair(-1, "no block today"));
        fFail = false;
        EXPECT_EQ(PrevOf(Call(pszMethod, params)), m_main[nTip].GetHash().GetHex());
        EXPECT_EQ(m_nBuilds, 4);
        Call(pszMethod, params);
        EXPECT_EQ(m_nBuilds, 4);
    }
}

TEST_F(GetworkTest, Errors)
{
    ReadyAt(29);
    struct Case {
        const char* pszMethod;
        json::Array params;
        int64_t nCode;            // 0: the call answers strText as compact JSON
        std::string strText;
    };
    const std::string strKept = Str(Call("getwork", "[]"), "data");
    const Case cases[] = {
        {"getwork", {"a", "b"}, -1, GETWORK_HELP},
        {"getworkex", {"a", "b", "c"}, -1, GETWORKEX_HELP},
        {"getwork", {1}, -1, "value is type int, expected str"},
        {"getworkex", {Zeros(128), 5}, -1, "value is type int, expected str"},
        {"getworkex", {json::Value(), "00"}, -1, "value is type null, expected str"},
        {"getwork", {Zeros(127)}, -8, "Invalid parameter"},
        {"getwork", {Zeros(129)}, -8, "Invalid parameter"},
        {"getworkex", {Zeros(127), ""}, -8, "Invalid parameter"},
        {"getworkex", {Zeros(129)}, -8, "Invalid parameter"},
        {"getwork", {""}, -8, "Invalid parameter"},
        {"getwork", {strKept.substr(0, 100) + "zz" + strKept.substr(102)}, -8, "Invalid parameter"},
        // Unknown roots: false, before any coinbase bytes are read.
        {"getwork", {Zeros(128)}, 0, "false"},
        {"getworkex", {Zeros(128)}, 0, "false"},
        {"getworkex", {Zeros(128), "00"}, 0, "false"},
        // Blanks before a pair are skipped.
        {"getwork", {" " + strKept.substr(0, 2) + " " + strKept.substr(2)}, 0, "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pszMethod) + " " + json::write_string(c.params, false));
        const std::string strLogBefore = Log();
        if (c.nCode != 0) {
            EXPECT_EQ(ErrorOf(c.pszMethod, c.params), ErrorPair(c.nCode, c.strText));
            continue;
        }
        EXPECT_EQ(json::write_string(Call(c.pszMethod, c.params), false), c.strText);
        // Unknown work is refused without a word (getworkex logs its entry).
        const std::string strLogged = Log().substr(strLogBefore.size());
        EXPECT_EQ(strLogged, std::string(c.pszMethod) == "getworkex" ? ">>> In getworkex ....\n" : "");
    }
    EXPECT_EQ(tableRPC.help("getwork"), GETWORK_HELP);
    EXPECT_EQ(tableRPC.help("getworkex"), GETWORKEX_HELP);
}

// Without a peer, or during the initial download, even a valid submission
// is refused before its parameters are read.
TEST_F(GetworkTest, NeedsAPeerAndNoDownload)
{
    ReadyAt(29);
    RecordChecks();
    const std::string strData = Str(Call("getwork", "[]"), "data");
    const std::string strDataEx = Str(Call("getworkex", "[]"), "data");
    ASSERT_TRUE(Call("getwork", json::Array{strData}).get_bool());
    RemovePeers();
    EXPECT_EQ(ErrorOf("getwork", json::Array{strData}), ErrorPair(-9, "Lumora is not connected!"));
    EXPECT_EQ(ErrorOf("getworkex", json::Array{strDataEx}), ErrorPair(-9, "Lumora is not connected!!!"));
    EXPECT_EQ(ErrorOf("getwork", json::Array{1}), ErrorPair(-9, "Lumora is not connected!"));
    EXPECT_EQ(ErrorOf("getblocktemplate", "[{}]"), ErrorPair(-9, "Lumora is not connected!"));

    AddPeer();
    SetMockTime(m_main[29].nTime + 2 * 24 * 60 * 60);
    {
        LOCK(cs_main);
        ResetInitialBlockDownloadForTest();
    }
    for (const char* pszMethod : {"getwork", "getworkex"})
        EXPECT_EQ(ErrorOf(pszMethod, "[]"), ErrorPair(-10, "Lumora is downloading blocks..."));
    EXPECT_EQ(ErrorOf("getwork", json::Array{strData}), ErrorPair(-10, "Lumora is downloading blocks..."));
    EXPECT_EQ(ErrorOf("getblocktemplate", "[{}]"), ErrorPair(-10, "Lumora is downloading blocks..."));
    EXPECT_EQ(m_vChecked.size(), 1u);
}
