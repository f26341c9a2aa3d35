// Transaction inputs: FetchInputs' sources and failures, ConnectInputs'
// refusals with their texts and scores, coinbase maturity, the strict
// pay-to-script-hash switch, and DisconnectInputs.
#include "validation_fixture.h"

#include "chain/chainparams.h"
#include "script/standard.h"
#include "util/amount.h"
#include "validation/tx_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Inputs tied to the outputs they spend: the disk, the pool and the pending
// changes as sources, and every refusal of ConnectInputs.
class TxInputsTest : public ValidationTest
{
protected:
    static constexpr int64_t COIN = UNITS_PER_COIN;
};

TEST_F(TxInputsTest, FetchInputsSourcesAndFailures)
{
    LOCK(cs_main);
    const CTransaction txDisk = Funding({5 * COIN}, 1);
    const CTransaction txPool = Funding({6 * COIN}, 2);
    const std::vector<CDiskTxPos> vPos = Confirm({txDisk});
    {
        // The inner block releases the pool lock before FetchInputs is called, while cs_main stays
        // held.
        LOCK(mempool.cs_pool);
        mempool.addUnchecked(txPool.GetHash(), txPool);
    }
    CTxDB txdb("r");
    const CTransaction tx = Spend({{txDisk, 0}, {txPool, 0}}, {10 * COIN});
    const std::string strId = tx.GetHash().ToShortString(10);
    PrevTxMap inputs;
    // Starts as true so that the check after the call shows that FetchInputs itself resets the
    // flag.
    bool fInvalid = true;
    ASSERT_TRUE(FetchInputs(tx, txdb, PendingTxIndexMap(), false, false, inputs, fInvalid));
    EXPECT_FALSE(fInvalid);
    EXPECT_EQ(inputs[txDisk.GetHash()].second, txDisk);
    // The record found on disk has the position that Confirm returned and one spent slot for the
    // single output.
    EXPECT_EQ(inputs[txDisk.GetHash()].first, CTxIndex(vPos[0], 1));
    EXPECT_EQ(inputs[txPool.GetHash()].second, txPool);
    EXPECT_EQ(inputs[txPool.GetHash()].first, CTxIndex(CDiskTxPos(), 1)); // sized to the outputs, unspent
    // NewLog returns what was written since its last call. Calling it here drops the earlier
    // lines, so the exact comparisons below see only their own.
    NewLog();

    // Connecting a block or mining: no pool fallback for an unindexed input.
    inputs.clear();
    // The first flag stands for connecting a block, the second for mining. The map is cleared
    // before each call so that an entry from an earlier call cannot hide a failed lookup.
    EXPECT_FALSE(FetchInputs(tx, txdb, PendingTxIndexMap(), true, false, inputs, fInvalid));
    EXPECT_FALSE(fInvalid);
    EXPECT_EQ(NewLog(), "ERROR: FetchInputs() : " + strId + " prev tx " + txPool.GetHash().ToShortString(10) +
                            " index entry not found\n");
    inputs.clear();
    // Mining meets the same missing index entry but fails without a log line.
    EXPECT_FALSE(FetchInputs(tx, txdb, PendingTxIndexMap(), false, true, inputs, fInvalid));
    EXPECT_EQ(NewLog(), "");

    // A pending record wins over the database; the pool marker reads the pool.
    PendingTxIndexMap pending;
    // The marker allows the pool to be read even with the block flag set, which failed above when
    // this record was lacking.
    pending[txPool.GetHash()] = CTxIndex(MempoolTxPos(), 1);
    pending[txDisk.GetHash()] = CTxIndex(vPos[0], 1);
    // The database has this slot unspent. Finding the made-up position in the result therefore
    // proves that the pending record was used.
    pending[txDisk.GetHash()].vSpent[0] = CDiskTxPos(1, 2, 3);
    inputs.clear();
    ASSERT_TRUE(FetchInputs(tx, txdb, pending, true, false, inputs, fInvalid));
    EXPECT_EQ(inputs[txDisk.GetHash()].first.vSpent[0], CDiskTxPos(1, 2, 3));
    EXPECT_EQ(inputs[txPool.GetHash()].second, txPool);

    // Missing everywhere: not invalid (the pool keeps such a transaction as
    // an orphan), no score.
    const CTransaction txMissing = Spend({{Funding({COIN}, 3), 0}}, {COIN});
    inputs.clear();
    EXPECT_FALSE(FetchInputs(txMissing, txdb, PendingTxIndexMap(), false, false, inputs, fInvalid));
    EXPECT_FALSE(fInvalid);
    EXPECT_EQ(txMissing.nDoSScore, 0);
    EXPECT_EQ(NewLog(), "ERROR: FetchInputs() : " + txMissing.GetHash().ToShortString(10) + " mempool Tx prev not found " +
                            txMissing.vin[0].prevout.hash.ToShortString(10) + "\n");

    // An index beyond the outputs can never become valid.
    CTransaction txBad = tx;
    // txPool has a single output, so index 1 is the first one beyond it. The three numbers in the
    // log agree with index 1, one output and one spent slot.
    txBad.vin[1].prevout.n = 1;
    inputs.clear();
    EXPECT_FALSE(FetchInputs(txBad, txdb, PendingTxIndexMap(), false, false, inputs, fInvalid));
    EXPECT_TRUE(fInvalid);
    EXPECT_EQ(txBad.nDoSScore, 100);
    // The text of the previous transaction follows the error line, so the log is searched for the
    // expected part and not compared as a whole.
    EXPECT_TRUE(Contains(NewLog(), "ERROR: FetchInputs() : " + txBad.GetHash().ToShortString(10) + " prevout.n out of range 1 1 1 prev tx " +
                                       txPool.GetHash().ToShortString(10) + "\n" + txPool.ToString()));

    // Reads by outpoint.
    CTransaction txRead;
    EXPECT_TRUE(ReadFromDisk(txRead, txdb, COutPoint(txDisk.GetHash(), 0)));
    EXPECT_EQ(txRead, txDisk);
    // A transaction that is found but lacks the requested output counts as a failure and leaves
    // the result reset to an empty transaction, not to the one read.
    EXPECT_FALSE(ReadFromDisk(txRead, txdb, COutPoint(txDisk.GetHash(), 1)));
    EXPECT_EQ(txRead, CTransaction());
    // A transaction that is only in the pool is not found by a read from disk.
    EXPECT_FALSE(ReadFromDisk(txRead, COutPoint(txPool.GetHash(), 0)));
}

TEST_F(TxInputsTest, CoinbaseMaturityAt29And30)
{
    LOCK(cs_main);
    std::vector<CBlockIndex*> vChain = ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(40));
    for (CBlockIndex* pindex : vChain) {
        pindex->nFile = 1;
        // Gives each block its own position, 6000 for height 5. The depth of a coinbase can then
        // be found by matching the block position in its index record.
        pindex->nBlockPos = 1000 * (pindex->nBlockHeight + 1);
    }
    // The coinbase of the block at height 5.
    CTransaction coinbase;
    coinbase.vin.emplace_back(COutPoint());
    coinbase.vin[0].scriptSig = CScript() << OP_1 << OP_1;
    coinbase.vout.emplace_back(50 * COIN, PayTo(0));
    PrevTxMap inputs;
    // File 1 and block position 6000 tie this coinbase to the block at height 5. The transaction
    // position 6081 lies inside that block.
    inputs[coinbase.GetHash()] = {CTxIndex(CDiskTxPos(1, 6000, 6081), 1), coinbase};
    const CTransaction tx = Spend({{coinbase, 0}}, {49 * COIN});
    // The spending position must not match a block of the chain, whose positions end at 40000.
    const CDiskTxPos posThis(1, 99000, 99081);

    PendingTxIndexMap pending;
    // The node at height 34 is 29 blocks above the coinbase, one short of maturity. Such an early
    // spend is refused without a score and leaves no pending record.
    EXPECT_FALSE(ConnectInputs(tx, inputs, pending, posThis, vChain[5 + 29], true, false, true));
    EXPECT_EQ(NewLog(), "ERROR: ConnectInputs() : tried to spend coinbase at depth 29\n");
    EXPECT_EQ(tx.nDoSScore, 0);
    EXPECT_TRUE(pending.empty());

    // At height 35 the depth is 30 and the same transaction connects. The index record is copied
    // into the pending changes with its slot set to the spending position.
    EXPECT_TRUE(ConnectInputs(tx, inputs, pending, posThis, vChain[5 + 30], true, false, true));
    ASSERT_EQ(pending.count(coinbase.GetHash()), 1u);
    EXPECT_EQ(pending[coinbase.GetHash()].vSpent[0], posThis);
    EXPECT_TRUE(inputs[coinbase.GetHash()].first.vSpent[0].IsNull()); // the caller's map is a copy

    // The pool's call (tip as the node) marks nothing that persists.
    PendingTxIndexMap poolPending;
    // With both flags false the checks run, here at a depth of 34, but the spent marks are not put
    // into the pending map.
    EXPECT_TRUE(ConnectInputs(tx, inputs, poolPending, MempoolTxPos(), vChain[39], false, false, true));
    EXPECT_TRUE(poolPending.empty());
}

TEST_F(TxInputsTest, ConnectInputsRefusals)
{
    const CTransaction txFrom = Funding({5 * COIN, 5 * COIN}, 1);
    const CTxIndex txindexFrom(CDiskTxPos(1, 100, 181), 2);
    auto inputsOf = [&](const CTransaction& txPrev, const CTxIndex& txindex) {
        PrevTxMap inputs;
        inputs[txPrev.GetHash()] = {txindex, txPrev};
        return inputs;
    };
    // Inputs and output are both worth 10 coins, so a fee of zero passes here; only an output
    // above the inputs is refused.
    const CTransaction txGood = Spend({{txFrom, 0}, {txFrom, 1}}, {10 * COIN});
    LOCK(cs_main);
    // A best block at height 0: not below the checkpoint estimate, so
    // signatures are checked also with the block flag.
    ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(1));

    // Each case has one fault, so the expected line and score point to a single check. The flag
    // chooses between mining and connecting a block.
    struct Case {
        const char* name;
        CTransaction tx;
        PrevTxMap inputs;
        bool fMiner;
        std::string strLog; // the whole new log; "" for none
        int nScore;
    };
    CTxIndex txindexUsed = txindexFrom;
    // Only the second output is marked as used, so the refusal comes from the second input. The
    // position reappears in the expected text.
    txindexUsed.vSpent[1] = CDiskTxPos(2, 3, 4);
    CTransaction txTampered = txGood;
    // Signatures cover the outputs, so a change after signing spoils them. Lowering the value
    // keeps the output below the inputs, which leaves the signature check as the only one that can
    // fail.
    txTampered.vout[0].nValue -= 1; // signatures no longer match
    // Signed with its final values, so the signatures hold and the single extra unit is the only
    // fault.
    const CTransaction txTooMuch = Spend({{txFrom, 0}, {txFrom, 1}}, {10 * COIN + 1});
    CTransaction txRange = txGood;
    txRange.vin[1].prevout.n = 2;
    // Each value is allowed by itself, but the sum of two is not. The spend pays out just one
    // coin, so the value-out check cannot be the cause.
    CTransaction txHuge = Funding({MAX_AMOUNT, MAX_AMOUNT}, 2);
    const CTransaction txSpendHuge = Spend({{txHuge, 0}, {txHuge, 1}}, {COIN});
    // One unit above the maximum in a single output, which tests the range of the spent value
    // apart from that of the sum.
    CTransaction txOver = Funding({MAX_AMOUNT + 1}, 3);
    const CTransaction txSpendOver = Spend({{txOver, 0}}, {COIN});
    const std::string strGood = txGood.GetHash().ToShortString(10);

    // A double spend is refused without a score, and while mining also without a log line. The
    // other refusals score 100.
    const std::vector<Case> cases = {
        {"valid", txGood, inputsOf(txFrom, txindexFrom), false, "", 0},
        {"double spend while connecting", txGood, inputsOf(txFrom, txindexUsed), false,
         "ERROR: ConnectInputs() : " + strGood + " prev tx already used at (nFile=2, nBlockPos=3, nTxPos=4)\n", 0},
        {"double spend while mining", txGood, inputsOf(txFrom, txindexUsed), true, "", 0},
        {"bad signature", txTampered, inputsOf(txFrom, txindexFrom), false,
         "ERROR: ConnectInputs() : " + txTampered.GetHash().ToShortString(10) + " VerifySignature failed\n", 100},
        {"value in < value out", txTooMuch, inputsOf(txFrom, txindexFrom), false,
         "ERROR: ConnectInputs() : " + txTooMuch.GetHash().ToShortString(10) + " value in < value out\n", 100},
        {"running sum out of range", txSpendHuge, inputsOf(txHuge, CTxIndex(CDiskTxPos(1, 5, 6), 2)), false,
         "ERROR: ConnectInputs() : txin values out of range\n", 100},
        {"spent value out of range", txSpendOver, inputsOf(txOver, CTxIndex(CDiskTxPos(1, 5, 6), 1)), false,
         "ERROR: ConnectInputs() : txin values out of range\n", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewLog();
        // A new map for each case keeps the spent marks of the valid one away from the rest.
        PendingTxIndexMap pending;
        const bool fOk = ConnectInputs(c.tx, c.inputs, pending, CDiskTxPos(1, 200, 281), nullptr, !c.fMiner,
                                       c.fMiner, true);
        // One side is made a std::string because comparing two char pointers would compare
        // addresses.
        EXPECT_EQ(fOk, c.name == std::string("valid"));
        EXPECT_EQ(NewLog(), c.strLog);
        EXPECT_EQ(c.tx.nDoSScore, c.nScore);
    }

    NewLog();
    PendingTxIndexMap pending;
    // Kept out of the table because its log also holds the text of the previous transaction, which
    // the whole-log comparison there would not accept.
    EXPECT_FALSE(ConnectInputs(txRange, inputsOf(txFrom, txindexFrom), pending, CDiskTxPos(1, 200, 281), nullptr,
                               true, false, true));
    EXPECT_EQ(txRange.nDoSScore, 100);
    EXPECT_TRUE(Contains(NewLog(), "ERROR: ConnectInputs() : " + txRange.GetHash().ToShortString(10) +
                                       " prevout.n out of range 2 2 2 prev tx " + txFrom.GetHash().ToShortString(10)));

    // Below the checkpoint estimate (no best block yet) a block's inputs are
    // not signature-checked; the pool and the miner always check.
    nBestHeight = -1;
    // The first flag is set, so this is the block case, and the transaction with broken signatures
    // connects. The two calls after it differ in the flags and position and refuse it.
    EXPECT_TRUE(ConnectInputs(txTampered, inputsOf(txFrom, txindexFrom), pending, CDiskTxPos(1, 200, 281), nullptr,
                              true, false, true));
    EXPECT_FALSE(ConnectInputs(txTampered, inputsOf(txFrom, txindexFrom), pending, MempoolTxPos(), nullptr, false,
                               false, true));
    EXPECT_FALSE(ConnectInputs(txTampered, inputsOf(txFrom, txindexFrom), pending, MempoolTxPos(), nullptr, false,
                               true, true));
}

TEST_F(TxInputsTest, StrictPayToScriptHashFromTheSwitchTime)
{
    // A redeem script that fails when run: the spend passes only without
    // the strict rule.
    const CScript redeemFalse = CScript() << OP_0;
    // A redeem script spendable with key 0.
    const CScript redeemKey = CScript() << m_key[0].GetPubKey() << OP_CHECKSIG;
    ASSERT_TRUE(m_store.AddCScript(redeemKey));
    CTransaction txFrom = Funding({COIN, COIN}, 1);
    // Both scripts must be set before the hash is used as the map key and as the outpoint of the
    // spends.
    SetDestination(txFrom.vout[0].scriptPubKey, GetScriptID(redeemFalse));
    SetDestination(txFrom.vout[1].scriptPubKey, GetScriptID(redeemKey));
    PrevTxMap inputs;
    inputs[txFrom.GetHash()] = {CTxIndex(CDiskTxPos(1, 100, 181), 2), txFrom};

    CTransaction txFalse;
    // The pushed bytes hash to the value in the output, so the older rule is satisfied. The strict
    // rule also runs them, and OP_0 leaves a false result.
    txFalse.vin.emplace_back(COutPoint(txFrom.GetHash(), 0),
                             CScript() << std::vector<unsigned char>(redeemFalse.begin(), redeemFalse.end()));
    txFalse.vout.emplace_back(COIN, PayTo(1));
    const CTransaction txKey = Spend({{txFrom, 1}}, {COIN});

    // The switch time itself already counts as strict; the loop below tests it with one second on
    // either side.
    EXPECT_FALSE(IsStrictPayToScriptHashTime(P2SH_SWITCH_TIME - 1));
    EXPECT_TRUE(IsStrictPayToScriptHashTime(P2SH_SWITCH_TIME));
    EXPECT_EQ(P2SH_SWITCH_TIME, 1349049600);
    LOCK(cs_main);
    // Without a best block the signatures of a block's inputs are not checked, and the strict
    // failure would not show.
    ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(1));
    for (int64_t nTime : {P2SH_SWITCH_TIME - 1, P2SH_SWITCH_TIME, P2SH_SWITCH_TIME + 1}) {
        SCOPED_TRACE(nTime);
        const bool fStrict = IsStrictPayToScriptHashTime(nTime);
        PendingTxIndexMap pending;
        NewLog();
        // A new copy for each time starts with a score of 0, so the check below sees only what
        // this call adds.
        CTransaction tx = txFalse;
        EXPECT_EQ(ConnectInputs(tx, inputs, pending, CDiskTxPos(1, 9, 9), nullptr, true, false, fStrict), !fStrict);
        EXPECT_EQ(NewLog(), fStrict ? "ERROR: ConnectInputs() : " + tx.GetHash().ToShortString(10) + " P2SH VerifySignature failed\n"
                                    : "");
        // The strict failure carries no score, unlike the 100 for an ordinary bad signature.
        EXPECT_EQ(tx.nDoSScore, 0);
        // A spend with a valid signature for its redeem script connects under both rules.
        EXPECT_TRUE(ConnectInputs(txKey, inputs, pending, CDiskTxPos(1, 9, 9), nullptr, true, false, fStrict));
    }
}

TEST_F(TxInputsTest, DisconnectInputsClearsTheMarkers)
{
    const CTransaction txFrom = Funding({5 * COIN, 5 * COIN}, 1);
    const CDiskTxPos posFrom = Confirm({txFrom})[0];
    const CTransaction tx = Spend({{txFrom, 1}}, {5 * COIN});
    LOCK(cs_main);
    CTxDB txdb("r+");
    CTxIndex txindex(posFrom, 2);
    // Puts the database in the state left by a connected spend: slot 1 names the spending
    // transaction, which gets its own record at the same position.
    txindex.vSpent[1] = CDiskTxPos(1, 700, 781);
    ASSERT_TRUE(txdb.UpdateTxIndex(txFrom.GetHash(), txindex));
    ASSERT_TRUE(txdb.AddTxIndex(tx, CDiskTxPos(1, 700, 781), 0));

    EXPECT_TRUE(DisconnectInputs(tx, txdb));
    ASSERT_TRUE(txdb.ReadTxIndex(txFrom.GetHash(), txindex));
    // The record equals a new one with two empty slots, so the mark was cleared while the position
    // stayed.
    EXPECT_EQ(txindex, CTxIndex(posFrom, 2));
    EXPECT_FALSE(txdb.ContainsTx(tx.GetHash()));
    EXPECT_TRUE(DisconnectInputs(tx, txdb)); // the own record may already be gone
    NewLog();

    // The previous transaction was never confirmed, so there is no index record to clear and the
    // call fails.
    CTransaction txUnknown = Spend({{Funding({COIN}, 9), 0}}, {COIN});
    EXPECT_FALSE(DisconnectInputs(txUnknown, txdb));
    EXPECT_EQ(NewLog(), "ERROR: DisconnectInputs() : ReadTxIndex failed\n");
    CTransaction txRange = tx;
    // The record has slots 0 and 1, so index 2 must be refused before a slot is written.
    txRange.vin[0].prevout.n = 2;
    EXPECT_FALSE(DisconnectInputs(txRange, txdb));
    EXPECT_EQ(NewLog(), "ERROR: DisconnectInputs() : prevout.n out of range\n");
}

} // namespace
