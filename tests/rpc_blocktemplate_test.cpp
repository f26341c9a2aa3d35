// getblocktemplate: the mode choice, the template and its entries, when the
// template is rebuilt, block submission; the decoders of submitted work and
// blocks on their own; the request log.
#include "rpc_mining_fixture.h"

#include "chain/blockindex.h"
#include "chain/chainparams.h"
#include "chain/reward.h"
#include "chain/status.h"
#include "script/keystore.h"
#include "script/sign.h"
#include "util/amount.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ios>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Malformed JSON fails the test but does not stop it; the caller then gets an empty object, as it
// does for a value that is no object. Repeated keys are kept in their order, which the rows with
// two "mode" or "data" keys depend on.
json::Object ObjectOf(const std::string& str)
{
    json::Value value;
    EXPECT_TRUE(json::read_string(str, value)) << str;
    return value.type() == json::obj_type ? value.get_obj() : json::Object();
}

// The text of the stream failure f throws ("" when it throws none).
template <typename F>
std::string FailureOf(F f)
{
    // Only stream failures are turned into text. Any other exception passes through and fails the
    // test. The empty string of a run without a failure contains none of the messages searched
    // for, so a decoder that wrongly succeeds is noticed.
    try {
        f();
    } catch (const std::ios_base::failure& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(MiningDecode, WorkData)
{
    CBlock block;
    block.nBlockVersion = 2;
    block.hashPrevBlock = uint256(7);
    // Every byte of the root differs from the others, as do the bytes of the time and of the
    // nonce. A swapped byte or word in encoding or decoding therefore cannot go unseen.
    block.hashMerkleRoot.SetHex("0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20");
    block.nTime = 0x01020304;
    block.nBits = 0x1e0fffff;
    block.nNonce = 0xa1b2c3d4;
    unsigned char pmidstate[WORK_MIDSTATE_SIZE], pdata[WORK_DATA_SIZE], phash1[WORK_HASH1_SIZE];
    // DecodeWorkData has to undo what this writes. Only pdata is used afterwards; the other two
    // buffers are there because the call fills all three.
    FormatHashBuffers(&block, pmidstate, pdata, phash1);
    const std::string strData = HexStr(pdata, pdata + sizeof(pdata));

    struct Case {
        std::string strHex;
        bool fDecodes;
    };
    // Exactly 128 bytes have to come out. "zz00" after the full data adds none, because decoding
    // has stopped by then, while a plain "00" makes a 129th. An "x" after 100 digits leaves only
    // 50 bytes.
    const Case cases[] = {
        {strData, true},
        {strData + "f", true},            // a lone last digit is dropped
        {strData + "zz00", true},         // decoding stops at the first other character
        {" " + strData.substr(0, 8) + "\t" + strData.substr(8), true}, // blanks before a pair
        {"", false},
        {strData.substr(0, 254), false},  // 127 bytes
        {strData + "00", false},          // 129 bytes
        {strData.substr(0, 100) + "x" + strData.substr(100), false},
        {"not hex at all", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strHex);
        const std::optional<WorkSolution> solution = DecodeWorkData(c.strHex);
        ASSERT_EQ(solution.has_value(), c.fDecodes);
        if (!solution)
            continue;
        EXPECT_EQ(solution->hashMerkleRoot, block.hashMerkleRoot);
        EXPECT_EQ(solution->nTime, 0x01020304u);
        EXPECT_EQ(solution->nNonce, 0xa1b2c3d4u);
    }
}

TEST(MiningDecode, TemplateModes)
{
    // A mode given as a string is returned as it stands, even an unknown one like "Template".
    // Without such a string the first "data" decides: null or absent means template, anything else
    // submit, whatever its type. So null followed by "00" gives template, and the reverse order
    // gives submit.
    const std::pair<const char*, const char*> cases[] = {
        {"{}", "template"},
        {R"({"mode":"template","data":"00"})", "template"},
        {R"({"mode":5,"data":"00"})", "submit"},
        {R"({"mode":"Template"})", "Template"},
        {R"({"mode":"submit"})", "submit"},
        {R"({"data":null})", "template"},
        {R"({"data":5})", "submit"},
        {R"({"mode":null,"data":[1]})", "submit"},
        {R"({"mode":"submit","mode":"template"})", "submit"},
        {R"({"mode":1,"mode":"template"})", "template"},
        {R"({"data":null,"data":"00"})", "template"},
        {R"({"data":"00","data":null})", "submit"},
        {R"({"other":"submit"})", "template"},
    };
    for (const auto& [pszObject, pszMode] : cases)
        EXPECT_EQ(BlockTemplateMode(ObjectOf(pszObject)), pszMode) << pszObject;
}

TEST(MiningDecode, SubmittedBlockAndCoinbase)
{
    // The fixture blocks are read with the test network selected. A plain TEST has no fixture to
    // do this, so the setting is switched back as soon as the blocks are read and does not reach
    // later tests.
    SetTestNetwork(true);
    const std::vector<CBlock> vMain = ReadFixtureBlocks("main");
    SetTestNetwork(false);
    const CBlock& block = vMain[33];
    CDataStream ss(SERIAL_NETWORK, PROTOCOL_VERSION);
    ss << block;
    const std::string strHex = HexStr(ss.begin(), ss.end());

    // Whatever follows a complete block is ignored: whole bytes, a character that ends the
    // decoding, or half a pair.
    for (const std::string& strOk : {strHex, strHex + "00ff", strHex + "zz00", strHex + "0"})
        EXPECT_EQ(DecodeSubmittedBlock(strOk).GetHash(), block.GetHash());
    EXPECT_EQ(DecodeSubmittedBlock(strHex).vtx.size(), block.vtx.size());

    // Short data: the stream's end of data, also for a count far beyond the
    // bytes (read without allocating for the count).
    const std::string strHeader = strHex.substr(0, 160);
    // In turn: nothing at all, the last byte missing, a header without a count, a header with a
    // huge count, and 50 bytes followed by text. Marker fe announces a count of four bytes, lowest
    // first, so ffffff01 is 0x01ffffff, over 33 million transactions of which none follows.
    for (const std::string& strShort : {std::string(), strHex.substr(0, strHex.size() - 2), strHeader,
                                        strHeader + "fe" "ffffff01", strHex.substr(0, 100) + "zz"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(FailureOf([&] { DecodeSubmittedBlock(strShort); }).find("end of data"), std::string::npos)
            << strShort.size();
        // The time limit catches a decoder that first creates all the announced transactions and
        // only then notices that the data has ended.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // Marker ff announces a count of eight bytes, here 0x7fffffffffffffff. It is refused for its
    // size alone, before any transaction is read, hence the other message.
    EXPECT_NE(FailureOf([&] { DecodeSubmittedBlock(strHeader + "ff" "ffffffffffffff7f"); }).find("size too large"),
              std::string::npos);

    // The coinbase decoder: the wire form, trailing bytes ignored.
    CDataStream ssTx(SERIAL_NETWORK, PROTOCOL_VERSION);
    ssTx << block.vtx[0];
    std::vector<unsigned char> vchTx(ssTx.begin(), ssTx.end());
    vchTx.push_back(0x55);
    EXPECT_EQ(DecodeWorkCoinbase(vchTx).GetHash(), block.vtx[0].GetHash());
    // Takes off the added byte and the last nine of the transaction itself, so the data now ends
    // inside it.
    vchTx.resize(vchTx.size() - 10);
    EXPECT_NE(FailureOf([&] { DecodeWorkCoinbase(vchTx); }).find("end of data"), std::string::npos);
    EXPECT_NE(FailureOf([&] { DecodeWorkCoinbase({}); }).find("end of data"), std::string::npos);
}

// Adds to the mining fixture what the template tests share: a count of the blocks built, which
// tells a kept template from a fresh one, a reader for the ids in a template, and a way to make
// signed spends of several outputs at once.
class GetBlockTemplateTest : public RPCMiningTest
{
protected:
    void CountBuilds()
    {
        // The hook still calls CreateNewBlock, so the templates are real and merely counted. It
        // holds this, so it must not be called once the test object is gone.
        SetMiningBlockBuilderForTest([this](CReserveKey& reservekey) {
            m_nBuilds++;
            return CreateNewBlock(reservekey);
        });
    }

    // An empty object has neither mode nor data, which selects the template path.
    static json::Value Template() { return Call("getblocktemplate", "[{}]"); }

    // The ids of a template's "transactions", in order.
    static std::vector<uint256> TemplateIds(const json::Value& reply)
    {
        std::vector<uint256> vIds;
        for (const json::Value& entry : json::find_value(reply.get_obj(), "transactions").get_array())
            vIds.emplace_back(Str(entry, "hash"));
        return vIds;
    }

    // A signed spend of the outputs vn of txFrom (paying fixture keys among
    // vnFromKeys) to the fixture keys vnTo in equal parts, leaving nFee.
    static CTransaction SpendToMany(const CTransaction& txFrom, const std::vector<uint32_t>& vn,
                                    const std::vector<int>& vnFromKeys, const std::vector<int>& vnTo,
                                    int64_t nFee)
    {
        // A key store of its own, so the wallet need not hold the keys being spent from.
        CBasicKeyStore keystore;
        for (int nKey : vnFromKeys)
            keystore.AddKey(FixtureKey(nKey));
        CTransaction tx;
        // Starting at minus the fee makes the sum over the inputs come out as the amount left to
        // share among the outputs.
        int64_t nValue = -nFee;
        for (uint32_t n : vn) {
            tx.vin.emplace_back(COutPoint(txFrom.GetHash(), n));
            nValue += txFrom.vout[n].nValue;
        }
        // The last output takes what integer division leaves over, so that outputs and fee add up
        // to the inputs exactly. An amount of 10 for three keys becomes 3, 3 and 10 - 3 * 2 = 4.
        for (size_t i = 0; i < vnTo.size(); i++)
            tx.vout.emplace_back(i + 1 < vnTo.size() ? nValue / static_cast<int64_t>(vnTo.size())
                                                      : nValue - nValue / static_cast<int64_t>(vnTo.size()) *
                                                                     static_cast<int64_t>(vnTo.size() - 1),
                                 PayToFixtureKey(vnTo[i]));
        // Signing has to wait until all inputs and outputs are in place, since the signatures
        // cover them. Each input is signed against txFrom, so a spend cannot mix outputs of
        // several transactions.
        for (unsigned int i = 0; i < tx.vin.size(); i++)
            EXPECT_TRUE(SignSignature(keystore, txFrom, tx, i));
        return tx;
    }

    // Zero at the start of each test, because gtest makes a new object for every one.
    int m_nBuilds = 0;
};

// One table of the parameter forms: which path they take, or the error.
TEST_F(GetBlockTemplateTest, ModeChoice)
{
    // With main 29 as the tip, main 30 is the one block of the table that can extend the chain.
    ReadyAt(29);
    const std::string strBlock30 = SerializedHex(m_main[30]);
    struct Case {
        std::string strParams;
        int64_t nCode;          // 0: answered
        std::string strText;    // the message, "template", or the result as compact JSON
    };
    const std::string strHelpStart = "getblocktemplate [params]\n";
    // The order of the rows matters. The row with mode "template" carries block 30 but must not
    // submit it, or the later row with mode 5 would not get null. That row makes block 30 the tip,
    // so the last row, sending it again, is "rejected". Where mode is given twice the first one,
    // "submit", counts, and the single byte "00" then runs out of data.
    const Case cases[] = {
        {"[]", -1, "help"},
        {"[{},{}]", -1, "help"},
        {"[5]", -1, "value is type int, expected obj"},
        {R"(["{}"])", -1, "value is type str, expected obj"},
        {"[{}]", 0, "template"},
        {R"([{"data":null}])", 0, "template"},
        {R"([{"mode":"template","data":")" + strBlock30 + R"("}])", 0, "template"},
        {R"([{"mode":"Template"}])", -8, "Invalid mode"},
        {R"([{"mode":"submit"}])", -1, "value is type null, expected str"},
        {R"([{"data":5}])", -1, "value is type int, expected str"},
        {R"([{"mode":"submit","mode":"template","data":"00"}])", -1, "end of data"},
        {R"([{"mode":5,"data":")" + strBlock30 + R"("}])", 0, "null"},
        {R"([{"data":")" + strBlock30 + R"("}])", 0, "\"rejected\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strParams.substr(0, 60));
        if (c.nCode != 0) {
            // Help is matched by its beginning, the full text having a test of its own. Other
            // messages are searched for within the reply, because a stream failure may add words
            // of its own to the text.
            const ErrorPair error = ErrorOf("getblocktemplate", c.strParams);
            EXPECT_EQ(error.first, c.nCode);
            if (c.strText == "help")
                EXPECT_EQ(error.second.substr(0, strHelpStart.size()), strHelpStart);
            else
                EXPECT_NE(error.second.find(c.strText), std::string::npos) << error.second;
            continue;
        }
        const json::Value result = Call("getblocktemplate", c.strParams);
        // A template is recognised by its parent, which has to be the tip at the moment of the
        // call.
        if (c.strText == "template")
            EXPECT_EQ(Str(result, "previousblockhash"), Tip().GetHex());
        else
            EXPECT_EQ(json::write_string(result, false), c.strText);
    }
    // Of all the rows just one may have moved the tip, and by one block.
    EXPECT_EQ(Tip(), m_main[30].GetHash());
}

TEST_F(GetBlockTemplateTest, HelpText)
{
    // The literals are joined without a break, so a new line starts only where \n stands.
    EXPECT_EQ(tableRPC.help("getblocktemplate"),
              "getblocktemplate [params]\n"
              "If [params] does not contain a \"data\" key, returns data needed to construct a block to work on:\n"
              "  \"version\" : block version\n"
              "  \"previousblockhash\" : hash of current highest block\n"
              "  \"transactions\" : contents of non-coinbase transactions that should be included in the next "
              "block\n"
              "  \"coinbaseaux\" : data that should be included in coinbase\n"
              "  \"coinbasevalue\" : maximum allowable input to coinbase transaction, including the generation "
              "award and transaction fees\n"
              "  \"target\" : hash target\n"
              "  \"mintime\" : minimum timestamp appropriate for next block\n"
              "  \"curtime\" : current timestamp\n"
              "  \"mutable\" : list of ways the block template may be changed\n"
              "  \"noncerange\" : range of valid nonces\n"
              "  \"sigoplimit\" : limit of sigops in blocks\n"
              "  \"sizelimit\" : limit of block size\n"
              "  \"bits\" : compressed target of next block\n"
              "  \"height\" : height of the next block\n"
              "If [params] does contain a \"data\" key, tries to solve the block and returns null if it was "
              "successful (and \"rejected\" if not)\n"
              "See doc/getblocktemplate.md for full specification.");
}

// The 14 keys and their values on main 42 with a parent, a child spending
// two of its outputs, and an unrelated spend in the pool.
TEST_F(GetBlockTemplateTest, TemplateOfThePool)
{
    ReadyAt(42);
    // The child comes beyond the free size of a block and pays for its place.
    const CTransaction txParent = SpendToMany(m_main[42].vtx[1], {0}, {142}, {500, 501}, UNITS_PER_CENT);
    // Spends both outputs of the parent, which lets the entries below show that a parent used
    // twice is listed only once in "depends".
    const CTransaction txChild = SpendToMany(txParent, {0, 1}, {500, 501}, {502}, 2 * UNITS_PER_COIN);
    const CTransaction txOther = SpendTo(m_main[42].vtx[2], 0, 242, 503);
    // The parent goes in before the child, whose inputs are found only through it.
    Pool(txParent);
    Pool(txChild);
    Pool(txOther);

    const json::Value reply = Template();
    EXPECT_EQ(Keys(reply), "version,previousblockhash,transactions,coinbaseaux,coinbasevalue,target,mintime,mutable,"
                           "noncerange,sigoplimit,sizelimit,curtime,bits,height");
    const json::Object& obj = reply.get_obj();
    EXPECT_EQ(json::find_value(obj, "version").get_int64(), 1);
    EXPECT_EQ(Str(reply, "previousblockhash"), m_main[42].GetHash().GetHex());
    EXPECT_EQ(json::write_string(json::find_value(obj, "coinbaseaux"), false), R"({"flags":"062f503253482f"})");
    // The fees are one cent each from the parent and the unrelated spend and two coins from the
    // child. The value is that of height 43, the block to be built, with main 42 as its parent.
    EXPECT_EQ(json::find_value(obj, "coinbasevalue").get_int64(), GetBlockValue(43, 2 * UNITS_PER_CENT + 2 * UNITS_PER_COIN, m_main[42].GetHash()));
    EXPECT_EQ(Str(reply, "target"), CompactToTarget(POW_LIMIT_COMPACT).GetHex());
    // Exponent 1e is 30, so the target is a number of 30 bytes that begins with 0fffff. Written as
    // 32 bytes it gets two zero bytes in front: 0000, 0fffff, then zeros.
    EXPECT_EQ(Str(reply, "target").substr(0, 12), "00000fffff00");
    // The median of the times of 32..42 is that of 37.
    EXPECT_EQ(json::find_value(obj, "mintime").get_int64(), static_cast<int64_t>(m_main[37].nTime) + 1);
    EXPECT_EQ(json::write_string(json::find_value(obj, "mutable"), false), R"(["time","transactions","prevblock"])");
    EXPECT_EQ(Str(reply, "noncerange"), "00000000ffffffff");
    EXPECT_EQ(json::find_value(obj, "sigoplimit").get_int64(), 20000);
    EXPECT_EQ(json::find_value(obj, "sizelimit").get_int64(), 1000000);
    EXPECT_EQ(json::find_value(obj, "curtime").get_int64(), GetTime());
    EXPECT_EQ(Str(reply, "bits"), "1e0fffff");
    EXPECT_EQ(json::find_value(obj, "height").get_int64(), 43);

    // Entries: no coinbase, 1-based positions, parents in the template only.
    const std::vector<uint256> vIds = TemplateIds(reply);
    ASSERT_EQ(vIds.size(), 3u);
    // Counts from 1, as "depends" does. An id that is not in the template gives one more than the
    // number of entries, here 4, which the check in the loop below turns into a failure.
    const auto PositionOf = [&](const CTransaction& tx) {
        return static_cast<int64_t>(std::find(vIds.begin(), vIds.end(), tx.GetHash()) - vIds.begin()) + 1;
    };
    const json::Array& entries = json::find_value(obj, "transactions").get_array();
    // The signature operations follow the outputs: two for the parent, which pays two keys, and
    // one for each of the others. The position of the parent is worked out rather than fixed,
    // since the order of unrelated entries is not what is tested.
    const struct {
        const CTransaction* ptx;
        int64_t nFee;
        std::string strDepends;
        int64_t nSigOps;
    } expected[] = {
        {&txParent, UNITS_PER_CENT, "[]", 2},
        {&txChild, 2 * UNITS_PER_COIN, "[" + std::to_string(PositionOf(txParent)) + "]", 1},
        {&txOther, UNITS_PER_CENT, "[]", 1},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.ptx->GetHash().GetHex());
        const int64_t nPosition = PositionOf(*e.ptx);
        // Guards the index two lines below: a transaction missing from the template would
        // otherwise be read past the end of the array.
        ASSERT_LE(nPosition, 3);
        const json::Value& entry = entries[nPosition - 1];
        EXPECT_EQ(Keys(entry), "data,hash,fee,depends,sigops");
        EXPECT_EQ(Str(entry, "data"), SerializedHex(*e.ptx));
        EXPECT_EQ(json::find_value(entry.get_obj(), "fee").get_int64(), e.nFee);
        EXPECT_EQ(json::write_string(json::find_value(entry.get_obj(), "depends"), false), e.strDepends);
        EXPECT_EQ(json::find_value(entry.get_obj(), "sigops").get_int64(), e.nSigOps);
    }
    // A block has to hold a transaction before those that spend it, so "depends" can only point
    // backwards.
    EXPECT_LT(PositionOf(txParent), PositionOf(txChild));

    // Within 6 s the template is kept: with the parent gone from the pool
    // the child's inputs are not found, and its entry has data and hash only.
    SetMockTime(GetTime() + 3);
    // Only the parent is taken out. The child stays, with inputs that neither the pool nor the
    // chain can supply any longer.
    mempool.remove(txParent);
    const json::Value again = Template();
    EXPECT_EQ(TemplateIds(again), vIds);
    const json::Array& entriesAgain = json::find_value(again.get_obj(), "transactions").get_array();
    EXPECT_EQ(Keys(entriesAgain[PositionOf(txChild) - 1]), "data,hash");
    // The parent's own input comes from main 42, a block of the chain, so its entry can still be
    // worked out in full after it has left the pool.
    EXPECT_EQ(Keys(entriesAgain[PositionOf(txParent) - 1]), "data,hash,fee,depends,sigops");
    // The current time is read for every reply, while the minimum time and the height stay those
    // of the kept template.
    EXPECT_EQ(json::find_value(again.get_obj(), "curtime").get_int64(), GetTime());
    EXPECT_EQ(json::find_value(again.get_obj(), "mintime").get_int64(), json::find_value(obj, "mintime").get_int64());
    EXPECT_EQ(json::find_value(again.get_obj(), "height").get_int64(), 43);
}

// A pool change rebuilds from 6 s after the last build, a new tip at once,
// nothing else ever.
TEST_F(GetBlockTemplateTest, RebuildRule)
{
    ReadyAt(41);
    CountBuilds();
    // All times below count from here. Builds are expected at +0, +100 and +106, and a last one,
    // still at +106, for the new tip.
    const int64_t nStart = GetTime();
    Template();
    EXPECT_EQ(m_nBuilds, 1);

    // Far more than 6 s have passed, but the pool is the same, so age alone does not cause a
    // build.
    SetMockTime(nStart + 100);
    Template();
    EXPECT_EQ(m_nBuilds, 1);
    const CTransaction tx1 = SpendTo(m_main[41].vtx[2], 0, 241, 600);
    Pool(tx1);
    // The last build was at +0, so the 6 s are long over and this first pool change is taken up at
    // once.
    EXPECT_EQ(TemplateIds(Template()), std::vector<uint256>{tx1.GetHash()});
    EXPECT_EQ(m_nBuilds, 2);

    const CTransaction tx2 = SpendTo(m_main[34].vtx[1], 0, 134, 601);
    Pool(tx2);
    // Only 5 s after the build at +100: the second transaction is in the pool but not yet in the
    // template.
    SetMockTime(nStart + 105);
    EXPECT_EQ(TemplateIds(Template()).size(), 1u);
    EXPECT_EQ(m_nBuilds, 2);
    // Exactly 6 s after the last build, which shows that the limit itself already allows a new
    // one.
    SetMockTime(nStart + 106);
    EXPECT_EQ(TemplateIds(Template()).size(), 2u);
    EXPECT_EQ(m_nBuilds, 3);

    {
        // Importing a block changes the chain and needs cs_main. The block around it lets go of
        // the lock before the next command is called.
        LOCK(cs_main);
        ASSERT_TRUE(ImportFixtureBlock(txdb(), m_main[42]));
    }
    // The clock still stands at +106, the moment of the last build, so only the new tip can be the
    // reason for this one.
    EXPECT_EQ(Str(Template(), "previousblockhash"), m_main[42].GetHash().GetHex());
    EXPECT_EQ(m_nBuilds, 4);
    // Almost 14 hours later, with neither tip nor pool changed since the last build, the old
    // template is still used.
    SetMockTime(nStart + 50000);
    Template();
    EXPECT_EQ(m_nBuilds, 4);
}

// Submission needs no peer and works during the initial download: a new
// block null, a known or refused one "rejected", an orphan null; hex with a
// tail decodes up to the block.
TEST_F(GetBlockTemplateTest, Submission)
{
    ImportMainTo(29);
    // Three days after the tip's time, so that once the state below is reset the node takes itself
    // to be far behind the chain.
    SetMockTime(m_main[29].nTime + 3 * 24 * 60 * 60);
    {
        LOCK(cs_main);
        ResetInitialBlockDownloadForTest();
    }
    // Asking for a template is refused without a peer. The submissions below go through the same
    // command in the same state and are answered.
    EXPECT_EQ(ErrorOf("getblocktemplate", "[{}]"), ErrorPair(-9, "Lumora is not connected!"));
    // Sends "data" without a mode, which is enough to select submission. The result is kept as
    // JSON text so that null and the string "rejected" compare alike.
    const auto Submit = [](const std::string& strHex) {
        json::Object request;
        request.emplace_back("data", strHex);
        return json::write_string(Call("getblocktemplate", json::Array{request}), false);
    };
    const CBlock immature = ReadFixtureBlocks("immature")[0];
    EXPECT_EQ(Submit(SerializedHex(immature)), "\"rejected\"");
    EXPECT_EQ(Submit(SerializedHex(m_main[30])), "null");
    EXPECT_EQ(Tip(), m_main[30].GetHash());
    // The same block a second time: it is known by now, so the answer changes although the block
    // is as valid as before.
    EXPECT_EQ(Submit(SerializedHex(m_main[30])), "\"rejected\"");
    EXPECT_EQ(Submit(SerializedHex(m_main[32])), "null");  // parent unknown: parked
    EXPECT_EQ(Tip(), m_main[30].GetHash());
    // Block 31 is the missing parent of the parked 32. One submission therefore moves the tip by
    // two blocks, and the tail after the hex does not get in the way.
    EXPECT_EQ(Submit(SerializedHex(m_main[31]) + "zz00"), "null");
    EXPECT_EQ(Tip(), m_main[32].GetHash());

    // 400 digits are 200 bytes. The 80-byte header is complete and the data ends among the
    // transactions, which is an error of its own and not a "rejected".
    const std::string strShort = SerializedHex(m_main[33]).substr(0, 400);
    json::Object request;
    request.emplace_back("data", strShort);
    const ErrorPair error = ErrorOf("getblocktemplate", json::Array{request});
    EXPECT_EQ(error.first, -1);
    EXPECT_NE(error.second.find("end of data"), std::string::npos) << error.second;
}

// The server logs each request's method, but not getwork's and
// getblocktemplate's.
TEST_F(GetBlockTemplateTest, RequestLogSkipsGetworkAndGetblocktemplate)
{
    for (const char* pszMethod : {"getwork", "getblocktemplate", "getworkex", "getmininginfo"}) {
        JSONRequest request;
        // Parsing a request is what writes the log line; none of the four commands is run here.
        request.parse(json::Value(ObjectOf(std::string(R"({"method":")") + pszMethod + R"(","params":[],"id":1})")));
    }
    // Other lines may be in the log as well, so only those of the server are picked out. getline
    // drops the line end, which is put back to keep the lines apart.
    std::string strLogged;
    std::istringstream lines(Log());
    for (std::string strLine; std::getline(lines, strLine);)
        if (strLine.find("ThreadRPCServer") != std::string::npos)
            strLogged += strLine + "\n";
    // One string checks the order of the lines and that the two skipped methods left none.
    // getworkex begins with "getwork" and is still logged, so the whole name has to match, not
    // just its start.
    EXPECT_EQ(strLogged, "ThreadRPCServer method=getworkex\nThreadRPCServer method=getmininginfo\n");
}
