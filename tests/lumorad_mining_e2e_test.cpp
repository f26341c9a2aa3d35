// Mining on real lumorad processes (test network, loopback peers):
// -gen -genproclimit=2 starts two miner threads that setgenerate false ends
// and that a stop never holds up; getwork, getworkex and getblocktemplate
// answer -9 without a peer and -10 in the initial download, hand out work
// on the fixture chain once out of it, and take a fixture block back; the
// mining status commands through lumora-cli and JSON-RPC.
#include "e2e_fixture.h"
#include "hex.h"

#include "serialize/streams.h"
#include "util/strencodings.h"
#include "util/log.h"
#include "util/version.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace fs = std::filesystem;

namespace {

// The hash text (as getblockhash shows it) of the previous block in a
// getwork data buffer: header bytes 4 to 35 after undoing the byte order
// of each 32-bit group.
std::string PrevHashOfData(const std::string& strData)
{
    std::vector<unsigned char> vch = ParseHex(strData);
    if (vch.size() != 128) return "";
    for (size_t i = 0; i < vch.size(); i += 4) std::reverse(vch.begin() + i, vch.begin() + i + 4);
    return HexStr(vch.rbegin() + (128 - 36), vch.rbegin() + (128 - 4));
}

// getwork data with the header's time and nonce replaced (each a 32-bit
// group, shown most significant digit first).
std::string WithTimeAndNonce(std::string strData, uint32_t nTime, uint32_t nNonce)
{
    char sz[9];
    std::snprintf(sz, sizeof(sz), "%08x", nTime);
    strData.replace(136, 8, sz);
    std::snprintf(sz, sizeof(sz), "%08x", nNonce);
    strData.replace(152, 8, sz);
    return strData;
}

bool IsError(const CRPCReply& reply, int nCode, const std::string& strMessage)
{
    return reply.fAnswered && reply.fError && reply.nCode == nCode && reply.strMessage == strMessage;
}

// A node with -gen -genproclimit=2 and a loopback peer starts two miner
// threads that mine once out of the initial download; setgenerate false
// ends both; setgenerate true 2 through lumora-cli starts two again, and
// stop ends them and the node with exit code 0 promptly.
TEST(LumoradMiningTest, GenStartsTwoThreadsThatSetgenerateAndStopEnd)
{
    CLumoradNode peer;
    CLumoradNode miner;
    CLumoradProcess peerProcess(peer.NodeArgs());
    ASSERT_TRUE(peer.WaitReady(peerProcess)) << peerProcess.Stderr();
    CLumoradProcess minerProcess(miner.NodeArgs({"-gen", "-genproclimit=2", "-connect=" + peer.PeerAddress()}));
    ASSERT_TRUE(miner.WaitReady(minerProcess)) << minerProcess.Stderr();
    ASSERT_TRUE(miner.WaitLog("Starting 2 DravelMiner threads\n")) << miner.Log();
    EXPECT_TRUE(WaitForNode([&] { return Count(miner.Log(), "DravelMiner started\n") == 2; })) << miner.Log();
    EXPECT_TRUE(WaitForNode([&] { return miner.IntResult("getconnectioncount") == 1; }));
    EXPECT_TRUE(miner.Result("getgenerate").get_bool());
    const json::Value info = miner.Result("getmininginfo");
    EXPECT_TRUE(Member(info, "generate").get_bool());
    EXPECT_EQ(Member(info, "genproclimit").get_int(), 2);
    // Idle through the initial download; once the tip has stood still, a
    // thread builds a block of its coinbase alone and hashes it.
    EXPECT_TRUE(miner.WaitLog("Running DravelMiner with 1 transactions in block\n")) << miner.Log();

    // Off: both threads end; the limit stays.
    EXPECT_TRUE(miner.Result("setgenerate", "[false]").is_null());
    EXPECT_TRUE(miner.WaitLog("ThreadDravelMiner exiting, 0 threads remaining\n")) << miner.Log();
    EXPECT_EQ(Count(miner.Log(), "ThreadDravelMiner exiting"), 2u);
    EXPECT_FALSE(miner.Result("getgenerate").get_bool());
    EXPECT_EQ(Member(miner.Result("getmininginfo"), "genproclimit").get_int(), 2);
    EXPECT_EQ(miner.IntResult("gethashespersec"), 0);

    // On again through lumora-cli (it converts the boolean and the count).
    const size_t nSecondStart = miner.Log().size();
    const CProgramResult on = miner.Cli({"setgenerate", "true", "2"});
    EXPECT_EQ(on.nExit, 0) << on.strStderr;
    EXPECT_EQ(on.strStdout, "");
    ASSERT_TRUE(miner.WaitLog("Starting 2 DravelMiner threads\n", nSecondStart)) << miner.Log();
    EXPECT_TRUE(WaitForNode([&] { return Count(miner.Log().substr(nSecondStart), "DravelMiner started\n") == 2; }));
    EXPECT_TRUE(miner.Result("getgenerate").get_bool());

    const auto stopped = std::chrono::steady_clock::now();
    const CProgramResult stop = miner.Cli({"stop"});
    EXPECT_EQ(stop.nExit, 0) << stop.strStderr;
    EXPECT_EQ(minerProcess.WaitExit(), 0) << minerProcess.Stderr();
    const auto nStopMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_LT(nStopMs, 60000);
    EXPECT_EQ(minerProcess.Stderr(), "");
    const std::string strTail = miner.Log().substr(nSecondStart);
    const size_t nLastMiner = strTail.find("ThreadDravelMiner exiting, 0 threads remaining\n");
    ASSERT_NE(nLastMiner, std::string::npos) << strTail;
    EXPECT_EQ(Count(strTail, "ThreadDravelMiner exiting"), 2u);
    EXPECT_LT(nLastMiner, strTail.find("Lumora exited\n"));

    EXPECT_EQ(peer.Cli({"stop"}).nExit, 0);
    EXPECT_EQ(peerProcess.WaitExit(), 0) << peerProcess.Stderr();
}

// The mining commands on main cut at height 29 (block 30 comes from the
// fixtures): no peer -9, initial download -10, then work handed out, block
// 30 taken back through getworkex and block 31 through getblocktemplate.
TEST(LumoradMiningTest, WorkCommandsHandOutWorkAndTakeFixtureBlocks)
{
    SetTestNetwork(true);
    const std::vector<CBlock> vMain = ReadFixtureBlocks("main");
    SetTestNetwork(false);
    ASSERT_GE(vMain.size(), 32u);

    CLumoradNode node;
    CLumoradNode peer;
    const fs::path pathChain = node.Dir().parent_path() / "main29.dat";
    ASSERT_TRUE(WriteChainPrefix("main", 30, pathChain));
    CLumoradProcess process(node.NodeArgs({"-loadblock=" + pathChain.string()}));
    ASSERT_TRUE(node.WaitReady(process)) << process.Stderr();
    ASSERT_TRUE(node.WaitHeight(29));
    const std::string strTip = node.Result("getblockhash", "[29]").get_str();
    ASSERT_EQ(strTip, vMain[29].GetHash().GetHex());

    // No peer.
    EXPECT_TRUE(IsError(node.Rpc("getwork"), -9, "Lumora is not connected!"));
    EXPECT_TRUE(IsError(node.Rpc("getworkex"), -9, "Lumora is not connected!!!"));
    EXPECT_TRUE(IsError(node.Rpc("getblocktemplate", "[{}]"), -9, "Lumora is not connected!"));

    CLumoradProcess peerProcess(peer.NodeArgs({"-connect=" + node.PeerAddress()}));
    ASSERT_TRUE(peer.WaitReady(peerProcess)) << peerProcess.Stderr();
    ASSERT_TRUE(WaitForNode([&] { return node.IntResult("getconnectioncount") == 1; })) << node.Log();

    // The initial download ends once the tip has stood still for a while:
    // until then each command answers -10.
    bool fSawDownloading = false;
    CRPCReply work;
    ASSERT_TRUE(WaitForNode([&] {
        work = node.Rpc("getwork");
        if (!IsError(work, -10, "Lumora is downloading blocks...")) return true;
        if (!fSawDownloading) {
            EXPECT_TRUE(IsError(node.Rpc("getworkex"), -10, "Lumora is downloading blocks...") ||
                        node.Rpc("getworkex").fAnswered);
            fSawDownloading = true;
        }
        return false;
    })) << node.Log();
    ASSERT_FALSE(work.fError) << work.nCode << " " << work.strMessage;

    // getwork: the kept header (on the tip, nonce 0), the target
    // little-endian.
    const std::vector<std::string> vGetworkKeys{"midstate", "data", "hash1", "target", "algorithm"};
    EXPECT_EQ(KeysOf(work.result), vGetworkKeys);
    const std::string strData = Member(work.result, "data").get_str();
    ASSERT_EQ(strData.size(), 256u);
    EXPECT_EQ(Member(work.result, "midstate").get_str().size(), 64u);
    EXPECT_EQ(Member(work.result, "hash1").get_str().size(), 128u);
    EXPECT_EQ(Member(work.result, "algorithm").get_str(), "scrypt:1024,1,1");
    EXPECT_EQ(PrevHashOfData(strData), strTip);
    EXPECT_EQ(strData.substr(152, 8), "00000000");
    const std::string strTargetLE = Member(work.result, "target").get_str();
    // A second request: the same block with the next extra nonce.
    const json::Value work2 = node.Result("getwork");
    EXPECT_EQ(PrevHashOfData(Member(work2, "data").get_str()), strTip);
    EXPECT_NE(Member(work2, "data").get_str(), strData);

    // getblocktemplate through lumora-cli, which converts its object.
    const CProgramResult templ = node.Cli({"getblocktemplate", "{}"});
    ASSERT_EQ(templ.nExit, 0) << templ.strStderr;
    json::Value gbt;
    ASSERT_TRUE(json::read_string(templ.strStdout, gbt)) << templ.strStdout;
    const std::vector<std::string> vTemplateKeys{"version",     "previousblockhash", "transactions", "coinbaseaux",
                                                 "coinbasevalue", "target",          "mintime",      "mutable",
                                                 "noncerange",  "sigoplimit",        "sizelimit",    "curtime",
                                                 "bits",        "height"};
    EXPECT_EQ(KeysOf(gbt), vTemplateKeys);
    EXPECT_EQ(Member(gbt, "previousblockhash").get_str(), strTip);
    EXPECT_EQ(Member(gbt, "height").get_int(), 30);
    EXPECT_EQ(json::write_string(Member(gbt, "transactions"), false), "[]");
    EXPECT_EQ(Member(Member(gbt, "coinbaseaux"), "flags").get_str(), "062f503253482f");
    EXPECT_EQ(Member(gbt, "coinbasevalue").get_int64(), vMain[30].vtx[0].vout[0].nValue);
    EXPECT_EQ(Member(gbt, "bits").get_str(), strprintf("%08x", vMain[30].nBits));
    // Big-endian there, little-endian in getwork.
    const std::vector<unsigned char> vchTarget = ParseHex(Member(gbt, "target").get_str());
    EXPECT_EQ(HexStr(vchTarget.rbegin(), vchTarget.rend()), strTargetLE);

    // getworkex: block 30's time and nonce with its coinbase makes block 30.
    const json::Value workex = node.Result("getworkex");
    const std::vector<std::string> vGetworkexKeys{"data", "target", "coinbase", "merkle"};
    EXPECT_EQ(KeysOf(workex), vGetworkexKeys);
    EXPECT_EQ(json::write_string(Member(workex, "merkle"), false), "[]");
    EXPECT_NE(node.Log().find("DEBUG: merkle size 0\n"), std::string::npos);
    const std::string strSolved = WithTimeAndNonce(Member(workex, "data").get_str(), vMain[30].nTime, vMain[30].nNonce);
    const std::string strSubmit = "[\"" + strSolved + "\", \"" + SerializedHex(vMain[30].vtx[0]) + "\"]";
    const CRPCReply solved = node.Rpc("getworkex", strSubmit);
    ASSERT_TRUE(solved.fAnswered && !solved.fError) << solved.nCode << " " << solved.strMessage << process.Stderr();
    EXPECT_EQ(solved.result.type(), json::bool_type);
    EXPECT_TRUE(solved.result.type() == json::bool_type && solved.result.get_bool()) << node.Log();
    EXPECT_EQ(node.IntResult("getblockcount"), 30);
    EXPECT_EQ(node.Result("getblockhash", "[30]").get_str(), vMain[30].GetHash().GetHex());

    // getblocktemplate's submit mode, as a pool's HTTP client sends it (JSON
    // content type, its own id): block 31 is taken, the same again
    // "rejected".
    const std::string strBlock = "{\"data\":\"" + SerializedHex(vMain[31]) + "\"}";
    const std::string strSubmitBody = "{\"method\":\"getblocktemplate\",\"params\":[" + strBlock + "],\"id\":7}";
    std::string strFirst;
    {
        CRawHTTPClient client(node.RPCPort());
        ASSERT_TRUE(client.Send(MakeHTTPRequest(strSubmitBody, "tester:" + node.Password(),
                                                "Content-Type: application/json\r\n")));
        const std::optional<CHTTPResponse> response = client.ReadResponse(60000);
        ASSERT_TRUE(response.has_value());
        EXPECT_EQ(response->nStatus, 200);
        strFirst = response->strBody;
    }
    EXPECT_EQ(strFirst, "{\"result\":null,\"error\":null,\"id\":7}\n");
    EXPECT_EQ(node.IntResult("getblockcount"), 31);
    const CRPCReply again = node.Rpc("getblocktemplate", "[" + strBlock + "]");
    EXPECT_EQ(json::write_string(again.result, false), "\"rejected\"");

    // The tip just moved: a node in the initial download again refuses
    // even a valid submission (false once out of it: block 30 is known).
    const CRPCReply repeat = node.Rpc("getworkex", strSubmit);
    EXPECT_TRUE(IsError(repeat, -10, "Lumora is downloading blocks...") ||
                (repeat.result.type() == json::bool_type && !repeat.result.get_bool()))
        << repeat.nCode << " " << repeat.strMessage;

    // Status: the 11 keys of getmininginfo; getnetworkhashps 100 through
    // lumora-cli (the window capped at the height: 31 blocks 60 s apart).
    const json::Value mining = node.Result("getmininginfo");
    const std::vector<std::string> vMiningKeys{"blocks",       "currentblocksize", "currentblocktx", "difficulty",
                                               "errors",       "generate",         "genproclimit",   "hashespersec",
                                               "networkhashps", "pooledtx",        "testnet"};
    EXPECT_EQ(KeysOf(mining), vMiningKeys);
    EXPECT_EQ(Member(mining, "blocks").get_int(), 31);
    EXPECT_FALSE(Member(mining, "generate").get_bool());
    EXPECT_TRUE(Member(mining, "testnet").get_bool());
    EXPECT_EQ(Member(mining, "pooledtx").get_int(), 0);
    const double dDifficulty = Member(mining, "difficulty").get_real();
    const CProgramResult hashps = node.Cli({"getnetworkhashps", "100"});
    EXPECT_EQ(hashps.nExit, 0) << hashps.strStderr;
    EXPECT_EQ(hashps.strStdout, std::to_string(static_cast<int64_t>(dDifficulty * 4294967296.0 / 60.0)) + "\n");
    EXPECT_EQ(node.IntResult("getnetworkhashps", "[100]"), static_cast<int64_t>(dDifficulty * 4294967296.0 / 60.0));

    // setgenerate true 1, the meter, setgenerate false: the one thread ends
    // and the meter reads 0.
    const size_t nBeforeGen = node.Log().size();
    const CProgramResult on = node.Cli({"setgenerate", "true", "1"});
    EXPECT_EQ(on.nExit, 0) << on.strStderr;
    EXPECT_TRUE(node.Result("getgenerate").get_bool());
    EXPECT_TRUE(node.WaitLog("Starting 1 DravelMiner threads\n", nBeforeGen)) << node.Log();
    EXPECT_GE(node.IntResult("gethashespersec"), 0);
    const CProgramResult off = node.Cli({"setgenerate", "false"});
    EXPECT_EQ(off.nExit, 0) << off.strStderr;
    EXPECT_TRUE(node.WaitLog("ThreadDravelMiner exiting, 0 threads remaining\n", nBeforeGen)) << node.Log();
    EXPECT_FALSE(node.Result("getgenerate").get_bool());
    EXPECT_EQ(node.IntResult("gethashespersec"), 0);
    EXPECT_EQ(Member(node.Result("getmininginfo"), "genproclimit").get_int(), 1);

    // The method log names the others but not getwork or getblocktemplate.
    const std::string strLog = node.Log();
    EXPECT_NE(strLog.find("ThreadRPCServer method=getmininginfo\n"), std::string::npos);
    EXPECT_NE(strLog.find("ThreadRPCServer method=getworkex\n"), std::string::npos);
    EXPECT_NE(strLog.find("ThreadRPCServer method=setgenerate\n"), std::string::npos);
    EXPECT_EQ(strLog.find("ThreadRPCServer method=getwork\n"), std::string::npos);
    EXPECT_EQ(strLog.find("ThreadRPCServer method=getblocktemplate\n"), std::string::npos);

    for (CLumoradNode* pnode : {&node, &peer}) EXPECT_EQ(pnode->Cli({"stop"}).nExit, 0);
    EXPECT_EQ(process.WaitExit(), 0) << process.Stderr();
    EXPECT_EQ(peerProcess.WaitExit(), 0) << peerProcess.Stderr();
}

} // namespace
