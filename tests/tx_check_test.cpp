// The checks of one transaction by itself: CheckTransaction's texts and
// scores, finality, the standard form, signature-operation counts, value
// sums and the minimum fee.
#include "debug_log_fixture.h"
#include "validation_fixture.h"

#include "chain/chainstate.h"
#include "netbase/timedata.h"
#include "script/standard.h"
#include "util/amount.h"
#include "validation/tx_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using TxCheckTest = DebugLogTest;

// One input spending a made-up outpoint and one output of one coin.
CTransaction Simple()
{
    CTransaction tx;
    // The outpoint must not be null, or this single input would make the transaction a coinbase
    // and other rules would apply.
    tx.vin.emplace_back(COutPoint(uint256(7), 0));
    tx.vout.emplace_back(UNITS_PER_COIN, CScript() << OP_TRUE);
    return tx;
}

// Pads the output script so that the transaction serializes to nSize bytes.
void PadTo(CTransaction& tx, size_t nSize)
{
    // One pass can overshoot because a longer script may need a longer length prefix. From 61
    // bytes to 1000000, the first pass makes the script 999940 bytes and the prefix grows from 1
    // to 5, giving 1000004. The second pass takes the 4 bytes off again.
    for (int i = 0; i < 3; i++) {
        const size_t nNow = GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION);
        // When the transaction is too large, nSize - nNow wraps around, and the unsigned sum still
        // comes out as the smaller size. The first output must exist.
        tx.vout[0].scriptPubKey.resize(tx.vout[0].scriptPubKey.size() + nSize - nNow);
    }
    // A fatal assertion leaves only this function, so a caller goes on with a transaction of the
    // wrong size after the failure is recorded.
    ASSERT_EQ(GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION), nSize);
}

CTransaction Coinbase(size_t nScriptSize)
{
    CTransaction tx;
    tx.vin.emplace_back(COutPoint());
    // Only the script's length matters to the size rule, which accepts 2 to 100 bytes; the cases
    // sit on both sides of each end.
    tx.vin[0].scriptSig.resize(nScriptSize, OP_1);
    tx.vout.emplace_back(UNITS_PER_COIN, CScript() << OP_TRUE);
    return tx;
}

TEST_F(TxCheckTest, CheckTransactionTextsAndScores)
{
    struct Case {
        const char* name;
        std::function<CTransaction()> make;
        const char* text; // nullptr: passes; "": fails without a log line
        int nScore;
    };
    const std::string prefix = "ERROR: CTransaction::CheckTransaction() : ";
    // Limits are tested in pairs, the last accepted value and the first refused one. A repeated
    // outpoint is the one refusal here that leaves neither a log line nor a score.
    const std::vector<Case> cases = {
        {"valid", [] { return Simple(); }, nullptr, 0},
        {"vin empty", [] { CTransaction tx = Simple(); tx.vin.clear(); return tx; }, "vin empty", 10},
        {"vout empty", [] { CTransaction tx = Simple(); tx.vout.clear(); return tx; }, "vout empty", 10},
        {"size 1000000", [] { CTransaction tx = Simple(); PadTo(tx, 1000000); return tx; }, nullptr, 0},
        {"size 1000001", [] { CTransaction tx = Simple(); PadTo(tx, 1000001); return tx; }, "size limits failed", 100},
        {"negative", [] { CTransaction tx = Simple(); tx.vout[0].nValue = -1; return tx; }, "txout.nValue negative", 100},
        {"max amount", [] { CTransaction tx = Simple(); tx.vout[0].nValue = MAX_AMOUNT; return tx; }, nullptr, 0},
        {"too high", [] { CTransaction tx = Simple(); tx.vout[0].nValue = MAX_AMOUNT + 1; return tx; },
         "txout.nValue too high", 100},
        {"total", [] { CTransaction tx = Simple(); tx.vout[0].nValue = MAX_AMOUNT;
                       // Each value is in range by itself. The extra unit takes the sum to
                       // MAX_AMOUNT + 1, so only the check of the total can refuse it.
                       tx.vout.emplace_back(1, CScript()); return tx; }, "txout total out of range", 100},
        {"same prevout twice", [] { CTransaction tx = Simple(); tx.vin.push_back(tx.vin[0]); return tx; }, "", 0},
        {"coinbase 1", [] { return Coinbase(1); }, "coinbase script size", 100},
        {"coinbase 2", [] { return Coinbase(2); }, nullptr, 0},
        {"coinbase 100", [] { return Coinbase(100); }, nullptr, 0},
        {"coinbase 101", [] { return Coinbase(101); }, "coinbase script size", 100},
        {"null prevout", [] { CTransaction tx = Simple(); tx.vin.emplace_back(COutPoint()); return tx; },
         "prevout is null", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is closed and deleted before each case, since the comparison below is with the
        // whole file and lines from an earlier case would break it.
        CloseDebugLog();
        std::filesystem::remove(LogPath());
        const CTransaction tx = c.make();
        EXPECT_EQ(CheckTransaction(tx), c.text == nullptr);
        // The score is stored in the transaction object itself, even though it is const here.
        // Building a new object for each case keeps an earlier score from leaking in.
        EXPECT_EQ(tx.nDoSScore, c.nScore);
        const std::string strLog = ReadFile(LogPath());
        // The null test has to come first, because the second condition reads the character that
        // text points to.
        if (c.text == nullptr || *c.text == '\0')
            EXPECT_EQ(strLog, "");
        else
            EXPECT_EQ(strLog, prefix + c.text + "\n");
    }
}

TEST_F(TxCheckTest, FinalityByHeightAndTime)
{
    LOCK(cs_main);
    struct Case {
        uint32_t nLockTime;
        int nHeight;
        int64_t nTime;
        bool fAllFinalSequences;
        bool fFinal;
    };
    // A lock is over only when its value is strictly below the height or time, so 100 is not final
    // at height 100 but is at 101. Values up to 499999999 are heights and from 500000000 times.
    // The rows give the other measure a large value to show that it is ignored.
    const Case cases[] = {
        {0, 1, 1, false, true},
        {100, 100, 1, false, false},
        {100, 100, 1, true, true}, // every nSequence final
        {100, 101, 1, false, true},
        {499999999, 500000000, 1, false, true},     // a height
        {499999999, 499999999, 2000000000, false, false},
        {500000000, 999999999, 500000000, false, false}, // a time
        {500000000, 1, 500000001, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nLockTime);
        CTransaction tx = Simple();
        tx.nLockTime = c.nLockTime;
        tx.vin[0].nSequence = c.fAllFinalSequences ? 0xFFFFFFFFu : 0;
        EXPECT_EQ(IsFinal(tx, c.nHeight, c.nTime), c.fFinal);
    }

    // 0 stands for the best height and the adjusted time.
    ChainStateGuard guard;
    // With a best height of 100 a lock of 100 still holds, so the default is the best height
    // itself and not the height of the next block.
    nBestHeight = 100;
    CTransaction tx = Simple();
    tx.vin[0].nSequence = 0;
    tx.nLockTime = 100;
    EXPECT_FALSE(IsFinal(tx));
    nBestHeight = 101;
    EXPECT_TRUE(IsFinal(tx));
    SetMockTime(1600000000);
    // The lock is taken from GetAdjustedTime rather than from the mock time, so the comparison
    // stays exact if a network offset is in force. Equal is not final; one second less is.
    tx.nLockTime = static_cast<uint32_t>(GetAdjustedTime());
    EXPECT_FALSE(IsFinal(tx));
    tx.nLockTime -= 1;
    EXPECT_TRUE(IsFinal(tx));
}

TEST_F(TxCheckTest, StandardForm)
{
    CScript p2pkh;
    SetDestination(p2pkh, CKeyID(uint160(5)));
    // The arguments 1, 0, true, true give a standard transaction. Each refusal below changes one
    // of them, so that one rule alone is at fault.
    auto make = [&](int32_t nVersion, size_t nScriptSig, bool fPushOnly, bool fStandardOut) {
        CTransaction tx;
        tx.nTxVersion = nVersion;
        tx.vin.emplace_back(COutPoint(uint256(7), 0));
        // The push header takes three bytes only for data of 256 to 65535 bytes: 500 gives 497
        // bytes of data. A non-zero size below 259 would not come out as asked, and 1 or 2 would
        // wrap around in the subtraction.
        if (nScriptSig > 0)
            tx.vin[0].scriptSig << std::vector<unsigned char>(nScriptSig - 3, 0x11); // PUSHDATA2 header
        if (!fPushOnly)
            tx.vin[0].scriptSig << OP_NOP;
        tx.vout.emplace_back(UNITS_PER_COIN, fStandardOut ? p2pkh : CScript() << OP_TRUE);
        return tx;
    };
    EXPECT_TRUE(IsStandard(make(1, 0, true, true)));
    // The version has an upper bound only; zero and negative versions pass.
    EXPECT_TRUE(IsStandard(make(0, 0, true, true)));
    EXPECT_TRUE(IsStandard(make(-5, 0, true, true)));
    EXPECT_FALSE(IsStandard(make(2, 0, true, true)));
    // Confirms the header arithmetic of the helper before the 500 and 501 byte cases rely on it.
    EXPECT_EQ(make(1, 500, true, true).vin[0].scriptSig.size(), 500u);
    EXPECT_TRUE(IsStandard(make(1, 500, true, true)));
    EXPECT_FALSE(IsStandard(make(1, 501, true, true)));
    EXPECT_FALSE(IsStandard(make(1, 0, false, true)));
    EXPECT_FALSE(IsStandard(make(1, 0, true, false)));
}

TEST_F(TxCheckTest, SigOpCountsAndValueSums)
{
    CTransaction tx = Simple();
    tx.vin[0].scriptSig << OP_CHECKSIG;
    // The sum is 1 for the signature check in the input script and 20 for each multisig. The OP_2
    // in front of the second one does not lower its count.
    tx.vout[0].scriptPubKey = CScript() << OP_CHECKMULTISIG << OP_2 << OP_CHECKMULTISIGVERIFY;
    EXPECT_EQ(GetLegacySigOpCount(tx), 41u); // legacy counts every multisig as 20

    // Pay-to-script-hash: the redeem script's accurate count.
    const CScript redeem = CScript() << OP_2 << OP_CHECKMULTISIG;
    CScript p2sh;
    SetDestination(p2sh, GetScriptID(redeem));
    CTransaction txPrev = Simple();
    txPrev.vout[0] = CTxOut(5, p2sh);
    // The plain signature check in this output is not part of the pay-to-script-hash count, which
    // stays at 2 when both outputs are spent.
    txPrev.vout.emplace_back(7, CScript() << OP_CHECKSIG);
    CTransaction txSpend;
    // The input names txPrev by its hash, so both outputs must be in place before this line. The
    // pushed redeem script is what the accurate count is read from.
    txSpend.vin.emplace_back(COutPoint(txPrev.GetHash(), 0), CScript() << std::vector<unsigned char>(redeem.begin(), redeem.end()));
    txSpend.vin.emplace_back(COutPoint(txPrev.GetHash(), 1));
    txSpend.vout.emplace_back(1, CScript());
    PrevTxMap inputs;
    inputs[txPrev.GetHash()].second = txPrev;
    EXPECT_EQ(GetP2SHSigOpCount(txSpend, inputs), 2u);
    EXPECT_EQ(GetValueIn(txSpend, inputs), 12);
    // A coinbase's null outpoint is not in the map. The zero results show that it is not looked
    // up, which would throw.
    EXPECT_EQ(GetP2SHSigOpCount(Coinbase(2), inputs), 0u);
    EXPECT_EQ(GetValueIn(Coinbase(2), inputs), 0);

    // Compares the complete text and catches only std::runtime_error, so an exception of an
    // unrelated type still fails the test.
    auto expectThrow = [](const std::function<void()>& f, const std::string& strWhat) {
        try {
            f();
            ADD_FAILURE() << "no exception, expected " << strWhat;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), strWhat);
        }
    };
    // txPrev has outputs 0 and 1, so 2 is the first index out of range.
    txSpend.vin[1].prevout.n = 2;
    expectThrow([&] { GetOutputFor(txSpend.vin[1], inputs); }, "CTransaction::GetOutputFor() : prevout.n out of range");
    expectThrow([&] { GetOutputFor(CTxIn(COutPoint(uint256(99), 0)), inputs); },
                "CTransaction::GetOutputFor() : prevout.hash not found");

    CTransaction txOut = Simple();
    // The sum may reach MAX_AMOUNT exactly. One more unit throws, although each value alone is in
    // range.
    txOut.vout = {CTxOut(MAX_AMOUNT - 1, CScript()), CTxOut(1, CScript())};
    EXPECT_EQ(GetValueOut(txOut), MAX_AMOUNT);
    txOut.vout.emplace_back(1, CScript());
    expectThrow([&] { GetValueOut(txOut); }, "CTransaction::GetValueOut() : value out of range");
    txOut.vout = {CTxOut(-1, CScript())};
    expectThrow([&] { GetValueOut(txOut); }, "CTransaction::GetValueOut() : value out of range");
}

TEST_F(TxCheckTest, MinimumFee)
{
    const int64_t COIN = UNITS_PER_COIN;
    struct Case {
        const char* name;
        size_t nBytes;
        std::vector<int64_t> vValue;
        // The size of the block before this transaction is added. The block limits apply to the
        // sum: 25999 + 1000 is still below 27000, and 26000 + 1000 is not.
        unsigned int nBlockSize;
        bool fAllowFree;
        int64_t nFee;
    };
    // The base fee is one coin plus one for each full 1000 bytes, so 1999 bytes cost 2. An output
    // below one coin adds a coin, also to a free transaction. From a summed size of 250000 the fee
    // is multiplied by 500000 divided by the space left, in whole numbers: 300000 + 1000 leaves
    // 199000, a factor of 2, and 2 coins become 4.
    const std::vector<Case> cases = {
        {"small output costs a coin even when free", 300, {COIN / 2}, 1, true, COIN},
        {"alone below 10000 bytes is free", 9999, {COIN}, 1, true, 0},
        {"alone at 10000 bytes", 10000, {COIN}, 1, true, 11 * COIN},
        {"not free", 300, {COIN}, 1, false, COIN},
        {"per started 1000 bytes", 1999, {COIN}, 1, false, 2 * COIN},
        {"negative output counts as small", 300, {-1}, 1, false, 2 * COIN},
        {"in a block below 27000 is free", 1000, {COIN}, 25999, true, 0},
        {"in a block at 27000", 1000, {COIN}, 26000, true, 2 * COIN},
        {"scaled 500000/199000 = 2", 1000, {COIN, 3 * COIN}, 300000, false, 4 * COIN},
        {"scale starts at 250000", 1000, {COIN}, 249000, false, 4 * COIN},
        {"just below", 1000, {COIN}, 248999, false, 2 * COIN},
        {"block full", 1000, {COIN}, 499000, false, MAX_AMOUNT},
        {"one byte short of full", 1000, {COIN}, 498999, false, 2 * COIN * 500000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransaction tx = Simple();
        tx.vout.clear();
        for (int64_t nValue : c.vValue)
            tx.vout.emplace_back(nValue, CScript() << OP_TRUE);
        // Padding comes after the outputs are replaced, since they change the size, and it needs
        // at least one value because it stretches the first output.
        PadTo(tx, c.nBytes);
        for (GetMinFee_mode mode : {FEE_MODE_BLOCK, FEE_MODE_RELAY, FEE_MODE_SEND})
            EXPECT_EQ(GetMinFee(tx, c.nBlockSize, c.fAllowFree, mode), c.nFee);
    }
}

// Relay policy of the inputs, against outputs paid to real keys.
class InputsStandardTest : public ValidationTest {};

TEST_F(InputsStandardTest, SpentShapesAndStackDepth)
{
    const CScript redeem = CScript() << m_key[0].GetPubKey() << OP_CHECKSIG;
    ASSERT_TRUE(m_store.AddCScript(redeem));
    CScript p2sh;
    SetDestination(p2sh, GetScriptID(redeem));
    CScript p2shOfP2sh;
    SetDestination(p2shOfP2sh, GetScriptID(p2sh));

    CTransaction txFrom = Funding({UNITS_PER_COIN, UNITS_PER_COIN, UNITS_PER_COIN}, 1);
    // The outputs are replaced before GetHash gives the map key and before Spend refers to the
    // transaction; a later change would alter the hash.
    txFrom.vout[1].scriptPubKey = p2sh;
    txFrom.vout[2].scriptPubKey = CScript() << OP_TRUE;
    PrevTxMap inputs;
    inputs[txFrom.GetHash()].second = txFrom;

    const CTransaction txP2pkh = Spend({{txFrom, 0}}, {UNITS_PER_COIN});
    const CTransaction txP2sh = Spend({{txFrom, 1}}, {UNITS_PER_COIN});
    EXPECT_TRUE(AreInputsStandard(txP2pkh, inputs));
    EXPECT_TRUE(AreInputsStandard(txP2sh, inputs));

    CTransaction txExtra = txP2pkh;
    // The spend still supplies everything the output needs. The surplus item alone makes the stack
    // depth differ.
    txExtra.vin[0].scriptSig << OP_1; // one item more than the shape expects
    EXPECT_FALSE(AreInputsStandard(txExtra, inputs));

    CTransaction txNonstandardOut;
    txNonstandardOut.vin.emplace_back(COutPoint(txFrom.GetHash(), 2));
    txNonstandardOut.vout.emplace_back(1, CScript());
    EXPECT_FALSE(AreInputsStandard(txNonstandardOut, inputs));

    // A redeem script that is itself pay-to-script-hash is not standard.
    CTransaction txFrom2 = Funding({UNITS_PER_COIN}, 3);
    txFrom2.vout[0].scriptPubKey = p2shOfP2sh;
    inputs[txFrom2.GetHash()].second = txFrom2;
    CTransaction txNested;
    // The pushed script does hash to the value in the output, so the refusal comes from the shape
    // of the redeem script and not from a mismatch.
    txNested.vin.emplace_back(COutPoint(txFrom2.GetHash(), 0), CScript() << std::vector<unsigned char>(p2sh.begin(), p2sh.end()));
    txNested.vout.emplace_back(1, CScript());
    EXPECT_FALSE(AreInputsStandard(txNested, inputs));

    CTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint());
    // The map is empty, so the coinbase has to be accepted without looking up its input.
    EXPECT_TRUE(AreInputsStandard(coinbase, PrevTxMap()));
}

} // namespace
