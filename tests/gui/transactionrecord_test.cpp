// The display records: every kind from the fixture chain's transactions
// with chosen wallet keys, and the status rules (finality, offline age,
// confirmations, maturity, sort key) on synthetic wallet transactions.
#include "gui_test_util.h"
#include "wallet_views_test_util.h"

#include "wallet_chain_fixture.h"
#include "wallet_tx_fixture.h"

#include "util/amount.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// The fee the spending transactions checked here pay, 0.01 coins. The expected debits are built
// from it.
constexpr int64_t FIXTURE_FEE = 1000000;
constexpr int64_t COIN = 100000000;

// The part of a record that the tests compare. Debits are zero or negative and credits zero or
// positive, so the two add up to the net amount.
struct RecordShape
{
    int kind;
    std::string address;
    int64_t debit;
    int64_t credit;
};

// Compares records in order and checks that each one's recordIndex equals its position. The size
// is asserted first because the loop indexes both lists; a failed assertion ends only this helper,
// not the test that called it.
void ExpectShapes(const QList<TransactionRecord>& records, const std::vector<RecordShape>& shapes)
{
    ASSERT_EQ(records.size(), static_cast<qsizetype>(shapes.size()));
    for (size_t i = 0; i < shapes.size(); i++) {
        SCOPED_TRACE("record " + std::to_string(i));
        const TransactionRecord& rec = records[static_cast<qsizetype>(i)];
        EXPECT_EQ(rec.kind, shapes[i].kind);
        EXPECT_EQ(rec.address, shapes[i].address);
        EXPECT_EQ(rec.debit, shapes[i].debit);
        EXPECT_EQ(rec.credit, shapes[i].credit);
        EXPECT_EQ(rec.recordIndex, static_cast<int>(i));
    }
}

// Works on real transactions of the fixture chain, named by block height and position in the
// block. Which keys FundFrom is given decides what the wallet regards as its own, so the same
// transaction can appear as a receipt, a send or a payment to oneself.
class TxRecordChainTest : public WalletChainTest
{
protected:
    QList<TransactionRecord> Records(int nHeight, int nIndex)
    {
        return RecordsOf(Wallet(), MainTx(nHeight, nIndex).GetHash());
    }
    int64_t Value(int nHeight, int nIndex, int nOut) const { return MainTx(nHeight, nIndex).vout[nOut].nValue; }
};

TEST_F(TxRecordChainTest, MinedCoinsShowFromTheSecondConfirmation)
{
    FundFrom({41, 42});
    // Held to the end of the test, because wtx41 is a reference into mapWallet and its status
    // depends on the chain.
    LOCK2(cs_main, Wallet().cs_walletData);
    // Height 42 is the tip, so its coinbase has a single confirmation and is held back; the one at
    // 41 has two and is shown.
    EXPECT_FALSE(TransactionRecord::showTransaction(Wallet().mapWallet.at(MainTx(42, 0).GetHash())));
    const CWalletTx& wtx41 = Wallet().mapWallet.at(MainTx(41, 0).GetHash());
    ASSERT_TRUE(TransactionRecord::showTransaction(wtx41));
    QList<TransactionRecord> records = TransactionRecord::decomposeTransaction(&Wallet(), wtx41);
    ExpectShapes(records, {{TransactionRecord::KindGenerated, "", 0, Value(41, 0, 0)}});
    // The status is brought up to date in a step of its own after the decomposition.
    records[0].updateStatus(wtx41);
    EXPECT_EQ(records[0].status.maturity, TransactionRecordStatus::MaturityImmature);
    // Mined coins mature at depth 50, so at depth 2 there are 50 - 2 = 48 blocks to go.
    EXPECT_EQ(records[0].status.blocksUntilMature, 48);
    EXPECT_EQ(records[0].status.depth, 2);
}

TEST_F(TxRecordChainTest, TwoReceipts)
{
    // The wallet holds the keys of both outputs but not the payer's, so each output gives its own
    // receipt with a debit of 0.
    FundFrom({101, 102});
    ExpectShapes(Records(31, 1), {{TransactionRecord::KindRecvWithAddress, FixtureAddress(101), 0, Value(31, 1, 0)},
                                  {TransactionRecord::KindRecvWithAddress, FixtureAddress(102), 0, Value(31, 1, 1)}});
}

TEST_F(TxRecordChainTest, TwoSendsCarryTheFeeOnTheFirst)
{
    // The same transaction seen from the payer's side. Neither output is the wallet's own, so both
    // become sends, and the fee is added to the first one alone so that the debits sum to what
    // left the wallet.
    FundFrom({1});
    ExpectShapes(Records(31, 1),
                 {{TransactionRecord::KindSendToAddress, FixtureAddress(101), -(Value(31, 1, 0) + FIXTURE_FEE), 0},
                  {TransactionRecord::KindSendToAddress, FixtureAddress(102), -Value(31, 1, 1), 0}});
}

TEST_F(TxRecordChainTest, PaymentToYourselfNetsTheFee)
{
    FundFrom({1, 101, 102});
    ASSERT_TRUE(Wallet().SetAddressBookName(FixtureKey(101).GetPubKey().GetKeyID(), "savings"));
    // With all keys own, the outputs collapse into one record. Its debit is the change minus the
    // input, where the input is the coinbase of block 1, and its credit is the named output;
    // together they leave minus the fee.
    const QList<TransactionRecord> records = Records(31, 1);
    // 102's output is change (no book entry), 101's the payment.
    ExpectShapes(records, {{TransactionRecord::KindSendToSelf, "", Value(31, 1, 1) - Value(1, 0, 0),
                            Value(31, 1, 0)}});
    EXPECT_EQ(records[0].debit + records[0].credit, -FIXTURE_FEE);
}

TEST_F(TxRecordChainTest, ForeignInputMakesOther)
{
    // The wallet owns just one of the coins spent, the output of key 102. No output can be
    // assigned to it alone, so a single record carries the net effect: the whole own input as
    // debit, without an address.
    FundFrom({102});
    ExpectShapes(Records(33, 4), {{TransactionRecord::KindOther, "", -Value(31, 1, 1), 0}});
}

TEST_F(TxRecordChainTest, PaymentToScriptHashAddress)
{
    FundFrom({132});
    CDestination p2sh;
    ASSERT_TRUE(ExtractDestination(MainTx(33, 5).vout[0].scriptPubKey, p2sh));
    // Makes sure the fixture output really pays a script hash before its address text is used as
    // the expected value.
    ASSERT_TRUE(std::holds_alternative<CScriptID>(p2sh));
    ExpectShapes(Records(33, 5), {{TransactionRecord::KindSendToAddress, AddressText(p2sh), -(COIN + FIXTURE_FEE), 0},
                                  {TransactionRecord::KindSendToAddress, FixtureAddress(205), -Value(33, 5, 1), 0}});
}

TEST_F(TxRecordChainTest, TransactionOffTheMainChainSortsAtItsBlock)
{
    FundFrom({141});
    // The fork's blocks bring the chain from height 42 to 43 by another branch, which takes the
    // block holding transaction 1 of height 41 off the main chain.
    const std::vector<CBlock> vFork = ReadFixtureBlocks("fork4");
    {
        LOCK(cs_main);
        // Each block is copied out of the const vector, which gives the import a block it may
        // modify.
        for (CBlock block : vFork)
            ASSERT_TRUE(ImportFixtureBlock(txdb(), block));
        ASSERT_EQ(nBestHeight, 43);
    }
    const QList<TransactionRecord> records = Records(41, 1);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].kind, TransactionRecord::KindRecvWithAddress);
    // Off the main chain the depth falls to 0 and the state to unconfirmed, yet the record stays
    // and is still a receipt.
    EXPECT_EQ(records[0].status.depth, 0);
    EXPECT_EQ(records[0].status.state, TransactionRecordStatus::StateUnconfirmed);
    // Ten digits of height and the kind digit between two dashes make 13 characters. The height is
    // still that of the block that was left behind.
    EXPECT_EQ(records[0].status.orderKey.substr(0, 13), "0000000041-0-");
}

// Builds wallet transactions by hand to set depth, age and request count separately. The clock
// rests at NOW and is moved only for the moment of storing, which sets the receive time.
class TxRecordSyntheticTest : public WalletTxTest
{
protected:
    static constexpr int64_t NOW = 1700000000;

    void SetUp() override
    {
        WalletTxTest::SetUp();
        SetMockTime(NOW);
    }

    // A received payment of nValue to key 0, stored at time nStoredAt, at
    // nDepth (0: in no block), with the request count of it and its block
    // (-1: untracked).
    uint256 Receipt(int64_t nValue, unsigned int nUnique, int nDepth, int nRequests, int64_t nStoredAt = NOW)
    {
        CWalletTx wtx(&Wallet(), Funding({{nValue, PayTo(0)}}, nUnique));
        // Runs before Store because it sets wtx.hashBlock, which is needed again below as the key
        // of the block's request count.
        if (nDepth > 0)
            Confirm({&wtx}, nDepth);
        SetMockTime(nStoredAt);
        const uint256 hash = Store(wtx);
        SetMockTime(NOW);
        // A negative count leaves the map without an entry, which is not the same as an entry of
        // 0: only the latter can make a transaction offline.
        if (nRequests >= 0) {
            LOCK(Wallet().cs_walletData);
            Wallet().mapRequestCounts[hash] = nRequests;
            if (nDepth > 0)
                Wallet().mapRequestCounts[wtx.hashBlock] = nRequests;
        }
        return hash;
    }

    TransactionRecordStatus StatusOf(const uint256& hash)
    {
        const QList<TransactionRecord> records = RecordsOf(Wallet(), hash);
        // An ASSERT cannot be used in a function that returns a value, so an empty list is
        // reported here and a default status returned instead of indexing into it.
        EXPECT_FALSE(records.isEmpty());
        return records.isEmpty() ? TransactionRecordStatus() : records[0].status;
    }
};

TEST_F(TxRecordSyntheticTest, StateByDepthAgeAndRequests)
{
    // Confirmed starts at depth 3 here, whereas the details page counts up to 6. Offline needs
    // both an age above 120 seconds and a tracked count of exactly 0; an untracked or requested
    // transaction of the same age stays confirmed.
    struct Case
    {
        const char* pszCase;
        int nDepth;
        int nRequests;
        int64_t nAge;
        int nState;
    } const cases[] = {
        {"depth 2", 2, 1, 0, TransactionRecordStatus::StateUnconfirmed},
        {"depth 3", 3, 1, 0, TransactionRecordStatus::StateConfirmed},
        {"in no block", 0, 1, 0, TransactionRecordStatus::StateUnconfirmed},
        {"120 s, never asked", 4, 0, 120, TransactionRecordStatus::StateConfirmed},
        {"121 s, never asked", 5, 0, 121, TransactionRecordStatus::StateOffline},
        {"121 s, untracked", 6, -1, 121, TransactionRecordStatus::StateConfirmed},
        {"121 s, asked", 7, 2, 121, TransactionRecordStatus::StateConfirmed},
    };
    unsigned int nUnique = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const uint256 hash = Receipt(COIN, ++nUnique, c.nDepth, c.nRequests, NOW - c.nAge);
        const TransactionRecordStatus status = StatusOf(hash);
        EXPECT_EQ(status.state, c.nState);
        EXPECT_EQ(status.depth, c.nDepth);
        // A plain receipt counts for the balance as soon as it is in a block, whatever its state
        // says, offline included.
        EXPECT_EQ(status.includedInBalance, c.nDepth > 0);
        // Guards nBestHeight. It is taken after StatusOf has returned and released at the end of
        // each round.
        LOCK(cs_main);
        EXPECT_EQ(status.heightAtUpdate, nBestHeight);
    }
}

TEST_F(TxRecordSyntheticTest, LockTimeIsAHeightBelowFiveHundredMillion)
{
    // A clock before the date 500000000, so that both locks are still open.
    SetMockTime(400000000);
    // openValue has two meanings. For a height it is the number of blocks left, lock time + 1 -
    // tip, so 150 gives 52 with the tip at 99. For a date it is the lock time itself. The switch
    // lies exactly at 500000000.
    struct Case
    {
        uint32_t nLockTime;
        int nState;
        int64_t nOpenValue;
    } const cases[] = {
        {150, TransactionRecordStatus::StateOpenUntilBlock, 150 + 1 - (CHAIN_LENGTH - 1)},
        {499999999, TransactionRecordStatus::StateOpenUntilBlock, 499999999LL + 1 - (CHAIN_LENGTH - 1)},
        {500000000, TransactionRecordStatus::StateOpenUntilDate, 500000000},
    };
    unsigned int nUnique = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nLockTime);
        CTransaction tx = Funding({{COIN, PayTo(0)}}, ++nUnique);
        tx.nLockTime = c.nLockTime;
        // With a final sequence number on its only input the lock time would be ignored and the
        // transaction would not be open.
        tx.vin[0].nSequence = 0;
        const TransactionRecordStatus status = StatusOf(Store(CWalletTx(&Wallet(), tx)));
        EXPECT_EQ(status.state, c.nState);
        EXPECT_EQ(status.openValue, c.nOpenValue);
    }
}

TEST_F(TxRecordSyntheticTest, MaturityOfMinedCoins)
{
    CWalletTx wtxOut(&Wallet(), Coinbase(50 * COIN, 0, 1));
    CWalletTx wtx10(&Wallet(), Coinbase(50 * COIN, 0, 2));
    Confirm({&wtx10}, 10);
    CWalletTx wtx50(&Wallet(), Coinbase(50 * COIN, 0, 3));
    Confirm({&wtx50}, 50);
    CWalletTx wtxOld(&Wallet(), Coinbase(50 * COIN, 0, 4));
    Confirm({&wtxOld}, 20);
    const uint256 hashOut = Store(wtxOut), hash10 = Store(wtx10), hash50 = Store(wtx50);
    // Only wtxOld is stored 200 seconds in the past, well beyond the 120 second limit; the other
    // three have age 0.
    SetMockTime(NOW - 200);
    const uint256 hashOld = Store(wtxOld);
    SetMockTime(NOW);
    {
        LOCK(Wallet().cs_walletData);
        // For mined coins the count of the block is what is set, not that of the transaction. A
        // count of 0 together with the age turns wtxOld into a warning, while 3 keeps wtx10
        // plainly immature.
        Wallet().mapRequestCounts[wtx10.hashBlock] = 3;
        Wallet().mapRequestCounts[wtxOld.hashBlock] = 0;
    }
    // The warning keeps its countdown: at depth 20 there are 50 - 20 = 30 blocks left. Depth 50 is
    // the first mature one, and a coinbase in no block is not accepted and counts no blocks.
    struct Case
    {
        const char* pszCase;
        uint256 hash;
        int nMaturity;
        int nBlocksUntilMature;
    } const cases[] = {
        {"left the chain", hashOut, TransactionRecordStatus::MaturityNotAccepted, 0},
        {"depth 10", hash10, TransactionRecordStatus::MaturityImmature, 40},
        {"depth 50", hash50, TransactionRecordStatus::MaturityMature, 0},
        {"never asked for", hashOld, TransactionRecordStatus::MaturityWarning, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const QList<TransactionRecord> records = RecordsOf(Wallet(), c.hash);
        ASSERT_EQ(records.size(), 1);
        EXPECT_EQ(records[0].kind, TransactionRecord::KindGenerated);
        EXPECT_EQ(records[0].credit, 50 * COIN);
        EXPECT_EQ(records[0].status.maturity, c.nMaturity);
        EXPECT_EQ(records[0].status.blocksUntilMature, c.nBlocksUntilMature);
    }
}

TEST_F(TxRecordSyntheticTest, FreeTextsNameWhatHasNoSingleAddress)
{
    // An own bare multisig output, received with a "from" text.
    CScript multisig;
    // One signature of two own keys is enough to spend, so the full 3 coins count as credit, but
    // there are two keys and hence no single address to show. The record takes the "from" text
    // instead.
    ASSERT_TRUE(SetMultisig(multisig, 1, {m_key[0], m_key[1]}));
    CWalletTx wtxIn(&Wallet(), Funding({{3 * COIN, multisig}}, 1));
    // The record has to hold the text exactly as stored, markup and line break included.
    wtxIn.mapTxValues["from"] = "<i>Bob</i>\nline two";
    const uint256 hashIn = Store(wtxIn);
    ExpectShapes(RecordsOf(Wallet(), hashIn),
                 {{TransactionRecord::KindRecvFromOther, "<i>Bob</i>\nline two", 0, 3 * COIN}});

    // A payment to a foreign non-standard output, sent with a "to" text.
    CScript nonStandard;
    nonStandard << OP_TRUE;
    // The inputs are 3 coins and the outputs 2 + 0.5, which leaves a fee of 0.5. The 0.5 paid to
    // own key 2 is change and gets no record; the COIN / 2 in the expected debit is the fee, which
    // merely has the same size.
    CWalletTx wtxOut(&Wallet(), Spending({COutPoint(hashIn, 0)}, {{2 * COIN, nonStandard}, {COIN / 2, PayTo(2)}}));
    wtxOut.mapTxValues["to"] = "Carol & co";
    ExpectShapes(RecordsOf(Wallet(), Store(wtxOut)),
                 {{TransactionRecord::KindSendToOther, "Carol & co", -(2 * COIN + COIN / 2), 0}});
}

TEST_F(TxRecordSyntheticTest, AmountsAtTheEndOfTheRange)
{
    // The largest amount on its own is still valid and gives a normal receipt.
    const uint256 hashMax = Store(CWalletTx(&Wallet(), Funding({{MAX_AMOUNT, PayTo(0)}}, 1)));
    ExpectShapes(RecordsOf(Wallet(), hashMax), {{TransactionRecord::KindRecvWithAddress, AddressText(Dest(0)), 0,
                                                 MAX_AMOUNT}});

    // Two outputs of MAX_AMOUNT: the credit leaves the range (a garbled
    // file). One row of amount 0, logged once, however often it is read.
    const uint256 hashBad =
        Store(CWalletTx(&Wallet(), Funding({{MAX_AMOUNT, PayTo(0)}, {MAX_AMOUNT, PayTo(1)}}, 2)));
    // The returned text is dropped on purpose, so that the search below covers only what the three
    // reads write to the log.
    NewLog();
    for (int i = 0; i < 3; i++)
        ExpectShapes(RecordsOf(Wallet(), hashBad), {{TransactionRecord::KindOther, "", 0, 0}});
    const std::string strLog = NewLog();
    const std::string strLine = "transaction " + hashBad.GetHex() + " cannot be shown";
    const size_t nFirst = strLog.find(strLine);
    ASSERT_NE(nFirst, std::string::npos) << strLog;
    // The second search starts one character after the first match, so any repetition of the line
    // would be found.
    EXPECT_EQ(strLog.find(strLine, nFirst + 1), std::string::npos) << strLog;

    // A spend of both: its debit leaves the range too, also where the
    // status asks whether it counts for the balance.
    // (Put in place as a loaded file would: the wallet's own bookkeeping of
    // a new transaction refuses such sums.)
    const CWalletTx wtxSpend(&Wallet(), Spending({COutPoint(hashBad, 0), COutPoint(hashBad, 1)}, {{COIN, PayTo(2)}}));
    const uint256 hashSpend = wtxSpend.GetHash();
    {
        // The entry goes straight into mapWallet without Store, and the lock is released before
        // RecordsOf runs.
        LOCK(Wallet().cs_walletData);
        Wallet().mapWallet.emplace(hashSpend, wtxSpend);
    }
    const QList<TransactionRecord> records = RecordsOf(Wallet(), hashSpend);
    ExpectShapes(records, {{TransactionRecord::KindOther, "", 0, 0}});
    // The out-of-range sum must neither escape as an error from the status nor be counted as part
    // of the balance.
    EXPECT_FALSE(records[0].status.includedInBalance);
}

// The index is padded to three digits and never cut, so 12 becomes 012 and 1000 keeps all four.
TEST(TransactionRecordText, TxIdAndSortKeyPadding)
{
    TransactionRecord rec;
    rec.txHash = uint256(0xabc);
    rec.recordIndex = 12;
    EXPECT_EQ(rec.getTxID(), rec.txHash.GetHex() + "-012");
    rec.recordIndex = 1000;
    EXPECT_EQ(rec.getTxID(), rec.txHash.GetHex() + "-1000");
    EXPECT_EQ(OpenBlocksLeft(150, 99), 52);
    // The highest lock time that still means a height, at tip 0: 499999999 + 1 - 0 = 500000000,
    // which fits an int.
    EXPECT_EQ(OpenBlocksLeft(499999999, 0), 500000000);
}

TEST_F(TxRecordSyntheticTest, SortKeyOrdersByHeightKindTimeAndIndex)
{
    // Record 1000 sorts after record 999 of the same transaction.
    CTransaction tx;
    // The input refers to a made-up but non-null earlier output, so the transaction is not taken
    // for a coinbase.
    tx.vin.emplace_back(COutPoint(uint256(0xF001), 0));
    for (int i = 0; i < 1001; i++)
        tx.vout.emplace_back(COIN, PayTo(0));
    CWalletTx wtx(&Wallet(), tx);
    Confirm({&wtx}, 4);
    const QList<TransactionRecord> records = RecordsOf(Wallet(), Store(wtx));
    ASSERT_EQ(records.size(), 1001);
    // At depth 4 below a tip of CHAIN_LENGTH - 1 the block's height is CHAIN_LENGTH - 4. The
    // fields are height, kind, time and index, each padded to a constant width.
    EXPECT_EQ(records[999].status.orderKey,
              strprintf("%010d-0-%010u-000999", CHAIN_LENGTH - 4, static_cast<unsigned int>(NOW)));
    // Keys are compared as text, so the padding decides: 000999 is less than 001000, whereas 999
    // would sort after 1000.
    EXPECT_LT(records[999].status.orderKey, records[1000].status.orderKey);

    const uint256 hashLoose = Receipt(COIN, 9, 0, 1);
    // A transaction in no block takes INT_MAX as its height and so sorts after everything that is
    // in a block.
    EXPECT_EQ(StatusOf(hashLoose).orderKey.substr(0, 11), strprintf("%010d-", INT_MAX));
}

} // namespace
