// Wallet transactions: storing and merging them, which are the wallet's,
// the sums with their caches and range checks, the spent flags, the
// confirmation test, the split into amounts, request counts and the three
// balances.
#include "wallet_tx_fixture.h"

#include "util/strencodings.h"
#include "util/time.h"

#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using Notification = std::pair<uint256, ChangeType>;

// Drives a real wallet through the life of its transaction records and checks the results in four
// places: memory, the wallet file, the log and the change signal. A test builds a transaction with
// the fixture's builders, optionally ties it to a block with Confirm, and then hands it to the
// wallet with Store or AddToWalletIfInvolvingMe. Confirm has to come before Store, because Store
// takes its argument by value and the stored copy keeps the chain position it had at that moment.
// Steps inside a test share one wallet, so later expectations depend on earlier steps.
class WalletTransactionTest : public WalletTxTest
{
protected:
    // The lambda captures the fixture itself and appends to m_vNotified, so the wallet must not
    // signal after the fixture's members are gone. The base runs first because Wallet() is used
    // here and the three keys must already be in it.
    void SetUp() override
    {
        WalletTxTest::SetUp();
        Wallet().NotifyTransactionChanged.connect(
            [this](CWallet*, const uint256& hash, ChangeType ct) { m_vNotified.emplace_back(hash, ct); });
    }

    // Signals in order of arrival. It grows for the whole test, so a test that compares the full
    // list clears it just before the step it is interested in.
    std::vector<Notification> m_vNotified;
};

// One transaction is offered again and again with more information each time, so the steps cannot
// be reordered: each expectation includes the flags, block and write count left by the previous
// ones.
TEST_F(WalletTransactionTest, OffersStoreMergeAndNotify)
{
    // A fixed clock lets the received time be compared exactly; it is moved on by 500 seconds
    // later to show that a second offer leaves the first time in place.
    SetMockTime(1700000000);
    const CTransaction txFund = Funding({{5 * UNITS_PER_COIN, PayTo(0)}, {UNITS_PER_COIN, PayToForeign()}}, 1);
    const uint256 hash = txFund.GetHash();
    const std::string strShort = hash.ToShortString(10);
    LOCK(cs_main);

    // New: stored, received now, written, CT_NEW.
    unsigned int nWrites = nWalletDBUpdated;
    // Output 0 pays key 0, which is enough for the transaction to involve the wallet, although
    // output 1 goes to a stranger. Writes are counted as a difference because nWalletDBUpdated
    // keeps running across steps.
    EXPECT_TRUE(Wallet().AddToWalletIfInvolvingMe(txFund, nullptr, false));
    EXPECT_EQ(Stored(hash).nReceivedTime, 1700000000u);
    EXPECT_EQ(nWalletDBUpdated - nWrites, 1u);
    EXPECT_EQ(m_vNotified, (std::vector<Notification>{{hash, CT_NEW}}));
    // NewLog returns the text logged since its previous call. The word after the two spaces tells
    // the outcome: "new", "update", or nothing when the record did not change.
    EXPECT_NE(NewLog().find("AddToWallet " + strShort + "  new\n"), std::string::npos);

    // Known, without the update flag: nothing at all.
    m_vNotified.clear();
    nWrites = nWalletDBUpdated;
    EXPECT_FALSE(Wallet().AddToWalletIfInvolvingMe(txFund, nullptr, false));
    EXPECT_TRUE(m_vNotified.empty());
    EXPECT_EQ(nWalletDBUpdated, nWrites);

    // Known and unchanged, with it: true, no write, neither word, CT_UPDATED.
    SetMockTime(1700000500);
    // The return value says that the offer was accepted, not that something changed, and listeners
    // are told even though nothing is written.
    EXPECT_TRUE(Wallet().AddToWalletIfInvolvingMe(txFund, nullptr, true));
    EXPECT_EQ(nWalletDBUpdated, nWrites);
    EXPECT_EQ(m_vNotified, (std::vector<Notification>{{hash, CT_UPDATED}}));
    EXPECT_NE(NewLog().find("AddToWallet " + strShort + "  \n"), std::string::npos);
    EXPECT_EQ(Stored(hash).nReceivedTime, 1700000000u); // times are never merged

    // Its block arrives: the place in the chain merges and is written.
    CBlock block;
    // The coinbase comes first so that txFund sits at index 1; an index of 0 could not be told
    // from a position that was never looked up. The block is not part of the fixture's chain, and
    // its hash is recorded all the same.
    block.vtx = {Coinbase(UNITS_PER_COIN, 2, 1), txFund};
    EXPECT_TRUE(Wallet().AddToWalletIfInvolvingMe(txFund, &block, true));
    EXPECT_EQ(Stored(hash).hashBlock, block.GetHash());
    EXPECT_EQ(Stored(hash).nIndexInBlock, 1);
    // nWrites still dates from before the two previous offers. Those wrote nothing, so the single
    // write belongs to this merge.
    EXPECT_EQ(nWalletDBUpdated - nWrites, 1u);
    EXPECT_NE(NewLog().find("AddToWallet " + strShort + "  update\n"), std::string::npos);

    // A merge takes the sent flag and spent flags, never values or account.
    CWalletTx wtxIn(&Wallet(), txFund);
    wtxIn.fSentByMe = true;
    // Flags go by output index. Index 1 is the stranger's output, and its flag is merged like one
    // of the wallet's own.
    wtxIn.vSpentFlags = {0, 1};
    wtxIn.mapTxValues["comment"] = "ignored";
    wtxIn.strSendingAccount = "ignored";
    {
        LOCK(Wallet().cs_walletData);
        // MergeSpentFlags never lengthens a list, so the stored one is sized to both outputs
        // first; otherwise the incoming flag at index 1 might have no entry to land in.
        Wallet().mapWallet.at(hash).vSpentFlags.assign(2, 0);
    }
    EXPECT_TRUE(Wallet().AddToWallet(wtxIn));
    EXPECT_TRUE(Stored(hash).fSentByMe);
    EXPECT_TRUE(Stored(hash).IsSpent(1));
    EXPECT_FALSE(Stored(hash).IsSpent(0));
    EXPECT_TRUE(Stored(hash).mapTxValues.empty());
    EXPECT_EQ(Stored(hash).strSendingAccount, "");

    // A spend of the own output: stored (it debits), the coin marked,
    // written and notified.
    m_vNotified.clear();
    NewLog();
    // It pays nobody in the wallet, so it is stored purely because its input takes the 5 received
    // by key 0. The missing 1 (5 in, 4 out) is the fee.
    const CTransaction txSpend = Spending({COutPoint(hash, 0)}, {{4 * UNITS_PER_COIN, PayToForeign()}});
    EXPECT_TRUE(Wallet().AddToWalletIfInvolvingMe(txSpend, nullptr, true));
    EXPECT_TRUE(Stored(hash).IsSpent(0));
    // The order matters here: the spent coin's record is announced before the new spend itself.
    EXPECT_EQ(m_vNotified, (std::vector<Notification>{{hash, CT_UPDATED}, {txSpend.GetHash(), CT_NEW}}));
    // The amount logged is the 5 of the coin being spent, not the 4 that the spend pays on.
    EXPECT_NE(NewLog().find("WalletUpdateSpent found spent coin 5.00LU " + hash.ToString() + "\n"),
              std::string::npos);

    // A transaction that neither pays nor debits the wallet is not stored.
    const CTransaction txOther = Funding({{UNITS_PER_COIN, PayToForeign()}}, 2);
    EXPECT_FALSE(Wallet().AddToWalletIfInvolvingMe(txOther, nullptr, true));
    EXPECT_FALSE(Holds(txOther.GetHash()));

    // The file holds what memory holds.
    CWallet reloaded(WALLET_FILE);
    CWalletDB db(WALLET_FILE);
    // An assertion that stops the test, since the at() calls below would throw on a wallet that
    // failed to load.
    ASSERT_EQ(db.LoadWallet(&reloaded), WALLET_LOAD_OK);
    LOCK(reloaded.cs_walletData);
    EXPECT_EQ(reloaded.mapWallet.size(), 2u);
    // Flag 1 came from the merge and flag 0 from the spend, so this shows that both kinds of
    // change reached the file. The two records are txFund and txSpend.
    EXPECT_EQ(reloaded.mapWallet.at(hash).vSpentFlags, (std::vector<char>{1, 1}));
    EXPECT_EQ(reloaded.mapWallet.at(hash).hashBlock, block.GetHash());
}

// The limit is inclusive: one unit less than nMinimumInputValue is ignored, exactly that value
// counts. The fixture resets the limit before each test, so the default can be used directly.
TEST_F(WalletTransactionTest, OwnOutputsBelowTheMinimumAloneDoNotCount)
{
    const CTransaction txSmall = Funding({{DEFAULT_MINIMUM_INPUT_VALUE - 1, PayTo(0)}}, 1);
    LOCK(cs_main);
    EXPECT_FALSE(Wallet().IsMine(txSmall));
    EXPECT_FALSE(Wallet().AddToWalletIfInvolvingMe(txSmall, nullptr, true));
    EXPECT_FALSE(Holds(txSmall.GetHash()));
    EXPECT_TRUE(Wallet().IsMine(Funding({{DEFAULT_MINIMUM_INPUT_VALUE, PayTo(0)}}, 1)));

    // Once stored, it is refreshed like any other record.
    Store(CWalletTx(&Wallet(), txSmall));
    // Store went through AddToWallet, which does not apply the ownership test that refused this
    // transaction above. Now that the record exists, the same call with the same arguments
    // succeeds.
    EXPECT_TRUE(Wallet().AddToWalletIfInvolvingMe(txSmall, nullptr, true));
    std::vector<COutput> vCoins;
    Wallet().AvailableCoins(vCoins, false);
    EXPECT_TRUE(vCoins.empty()); // and never offered for spending
}

// Range checks cover single values as well as running sums. The negative credit pays a stranger
// and still throws, so the value is checked before ownership is considered.
TEST_F(WalletTransactionTest, SumsThrowOutOfRangeAndCacheNothingThen)
{
    // Each output is within range by itself, but the two add up to twice MAX_AMOUNT, so it takes
    // the addition to trigger the error.
    const uint256 hashBig = Store(CWalletTx(&Wallet(), Funding({{MAX_AMOUNT, PayTo(0)}, {MAX_AMOUNT, PayTo(1)}}, 1)));
    const CTransaction txTwoBig = Spending({COutPoint(hashBig, 0), COutPoint(hashBig, 1)}, {});
    const struct {
        const char* pszCase;
        std::function<void()> fn;
        // The full text is compared because it names the function that noticed the problem, which
        // is not always the one the case calls.
        const char* pszError;
    } cases[] = {
        {"debit sum", [&] { Wallet().GetDebit(txTwoBig); }, "CWallet::GetDebit() : value out of range"},
        {"negative credit", [&] { Wallet().GetCredit(Funding({{-1, PayToForeign()}}, 2)); },
         "CWallet::GetCredit() : value out of range"},
        {"credit sum", [&] { Wallet().GetCredit(Stored(hashBig)); }, "CWallet::GetCredit() : value out of range"},
        {"change value", [&] { Wallet().GetChange(Funding({{MAX_AMOUNT + 1, PayTo(0)}}, 3)); },
         "CWallet::GetChange() : value out of range"},
        {"available credit value",
         [&] {
             LOCK(cs_main);
             // The single value of -5 is refused by the wallet's GetCredit while the sum is being
             // built, hence its message; GetAvailableCredit reports under its own name when the
             // running total goes out of range, as in the next case.
             CWalletTx(&Wallet(), Funding({{-5, PayTo(0)}}, 4)).GetAvailableCredit();
         },
         "CWallet::GetCredit() : value out of range"},
        {"available credit sum",
         [&] {
             LOCK(cs_main);
             Stored(hashBig).GetAvailableCredit();
         },
         "CWalletTx::GetAvailableCredit() : value out of range"},
        {"spent index", [&] { Stored(hashBig).IsSpent(2); }, "CWalletTx::IsSpent() : nOut out of range"},
        {"mark index",
         [&] {
             LOCK(Wallet().cs_walletData);
             // Stored returns a const reference, so a call that changes the record has to fetch it
             // from the map under the wallet's lock. With two outputs, 2 is the first invalid
             // index.
             Wallet().mapWallet.at(hashBig).MarkSpent(2);
         },
         "CWalletTx::MarkSpent() : nOut out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        try {
            c.fn();
            // This records the failure without ending the loop, so the remaining cases still run.
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.pszError);
        }
    }
    // A sum that threw must not be marked valid, or the next call would return the unfinished
    // value from the cache instead of throwing again.
    EXPECT_FALSE(Stored(hashBig).fCreditSumValid);
    EXPECT_FALSE(Stored(hashBig).fAvailableCreditSumValid);
    // One MAX_AMOUNT output alone is in range.
    EXPECT_EQ(Wallet().GetDebit(Spending({COutPoint(hashBig, 1)}, {})), MAX_AMOUNT);
}

TEST_F(WalletTransactionTest, CachedSumsAndSpentFlags)
{
    const CTransaction tx = Funding({{2 * UNITS_PER_COIN, PayTo(0)}, {3 * UNITS_PER_COIN, PayTo(1)}}, 1);
    const uint256 hash = Store(CWalletTx(&Wallet(), tx));
    // Both locks stay held to the end because wtx refers directly to the record inside mapWallet.
    LOCK2(cs_main, Wallet().cs_walletData);
    CWalletTx& wtx = Wallet().mapWallet.at(hash);
    EXPECT_EQ(wtx.GetAvailableCredit(), 5 * UNITS_PER_COIN);
    EXPECT_EQ(wtx.GetCredit(), 5 * UNITS_PER_COIN);
    EXPECT_EQ(wtx.GetCachedChange(), 5 * UNITS_PER_COIN); // no address-book entries: all change

    // The cache answers until a flag is set; only the available credit is
    // dropped then.
    wtx.nCreditSum = 42;
    // 42 and 43 cannot result from outputs of 2 and 3 coins, so a reading of either proves that
    // the answer came from the cache.
    wtx.nAvailableCreditSum = 43;
    EXPECT_EQ(wtx.GetCredit(), 42);
    EXPECT_EQ(wtx.GetCredit(false), 5 * UNITS_PER_COIN); // recomputed, and kept
    wtx.MarkSpent(1);
    // Setting flag 1 dropped the planted 43, and the new sum leaves out the 3 coins of output 1.
    // The credit cache survives because spending does not alter what the transaction paid in.
    EXPECT_EQ(wtx.GetAvailableCredit(), 2 * UNITS_PER_COIN);
    EXPECT_TRUE(wtx.fCreditSumValid);
    wtx.nAvailableCreditSum = 44;
    wtx.MarkSpent(1); // already set: the cache stays
    EXPECT_EQ(wtx.GetAvailableCredit(), 44);
    // The leading 0 does not clear anything, index 1 is already set, and indexes 2 and 3 lie
    // beyond the stored list. With nothing new the result is false and the planted 44 stays.
    EXPECT_FALSE(wtx.MergeSpentFlags({0, 1, 1, 1})); // never grows, nothing new
    EXPECT_EQ(wtx.vSpentFlags.size(), 2u);
    EXPECT_EQ(wtx.GetAvailableCredit(), 44);
    // A list shorter than the stored one is fine: index 0 becomes spent and index 1 keeps its
    // flag. Now both outputs are spent, so the available credit falls from 2 coins to 0.
    EXPECT_TRUE(wtx.MergeSpentFlags({1}));
    EXPECT_EQ(wtx.GetAvailableCredit(), 0);
    Wallet().MarkDirty();
    EXPECT_FALSE(wtx.fDebitSumValid || wtx.fCreditSumValid || wtx.fAvailableCreditSumValid || wtx.fChangeSumValid);

    // A short flag list: an index inside the outputs but beyond it is unspent.
    CWalletTx wtxShort(&Wallet(), tx);
    // The limit for throwing is the number of outputs, not the length of the flag list, so index 1
    // answers false while index 2 throws.
    wtxShort.vSpentFlags = {1};
    EXPECT_TRUE(wtxShort.IsSpent(0));
    EXPECT_FALSE(wtxShort.IsSpent(1));
    EXPECT_THROW(wtxShort.IsSpent(2), std::runtime_error);
}

// A final transaction in the chain is confirmed by itself. An unconfirmed one qualifies only if it
// spends the wallet's coins and its unconfirmed ancestry can be followed, through the transactions
// carried in vPrevTxs, back to confirmed ones; having a parent in the wallet's map is not enough.
TEST_F(WalletTransactionTest, ConfirmationNeedsTheCarriedAncestors)
{
    LOCK(cs_main);
    CWalletTx wtxFund(&Wallet(), Funding({{10 * UNITS_PER_COIN, PayTo(0)}}, 1));
    Confirm({&wtxFund}, 3);
    const uint256 hashFund = Store(wtxFund);
    // S1 spends the confirmed coin; S2 spends S1's change; S3 spends S2's.
    CWalletTx wtxS1(&Wallet(), Spending({COutPoint(hashFund, 0)}, {{9 * UNITS_PER_COIN, PayTo(1)}}));
    CWalletTx wtxS2(&Wallet(), Spending({COutPoint(wtxS1.GetHash(), 0)}, {{8 * UNITS_PER_COIN, PayTo(2)}}));
    // S1 must be in the wallet for S2 to count as an own spend, since S2's input is recognised
    // through the stored parent.
    Store(wtxS1);
    Store(wtxS2);
    const CWalletTx wtxReceived(&Wallet(), Funding({{UNITS_PER_COIN, PayTo(0)}}, 2));
    CWalletTx wtxNotFinal(&Wallet(), Funding({{UNITS_PER_COIN, PayTo(0)}}, 3));
    wtxNotFinal.nLockTime = 1000; // above the best height 99
    // With the highest sequence number on its inputs a transaction is final whatever its lock
    // time, so this has to be lowered. Both fields enter the transaction id, so they are set
    // before Confirm builds the merkle tree.
    wtxNotFinal.vin[0].nSequence = 0;
    Confirm({&wtxNotFinal}, 5);

    const struct {
        const char* pszCase;
        CWalletTx wtx;
        // Held as CMerkleTx, so copying a CWalletTx in keeps the transaction and its place in the
        // chain but drops the wallet's own fields.
        std::vector<CMerkleTx> vPrev;
        bool fConfirmed;
    } cases[] = {
        {"in the chain", wtxFund, {}, true},
        {"in the chain but not final", wtxNotFinal, {}, false},
        {"received, unconfirmed", wtxReceived, {}, false},
        {"own spend, parent carried", wtxS1, {wtxFund}, true},
        {"own spend, parent not carried (even though confirmed)", wtxS1, {}, false},
        {"chain of own spends, all carried", wtxS2, {wtxFund, wtxS1}, true},
        {"chain of own spends, grandparent in the wallet only", wtxS2, {wtxS1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CWalletTx wtx = c.wtx;
        wtx.vPrevTxs = c.vPrev;
        wtx.AttachToWallet(&Wallet());
        EXPECT_EQ(wtx.IsConfirmed(), c.fConfirmed);
    }

    // A carried ancestor that does not spend own coins breaks the chain.
    CWalletTx wtxForeignParent(&Wallet(), Funding({{UNITS_PER_COIN, PayToForeign()}}, 4));
    CWalletTx wtxChild(&Wallet(), Spending({COutPoint(wtxForeignParent.GetHash(), 0), COutPoint(hashFund, 0)},
                                           {{UNITS_PER_COIN, PayTo(0)}}));
    // Both parents are carried and the input from hashFund makes the child an own spend, so the
    // one remaining obstacle is the unconfirmed parent that takes nothing from the wallet.
    wtxChild.vPrevTxs = {wtxFund, wtxForeignParent};
    EXPECT_FALSE(wtxChild.IsConfirmed());
}

// There is no time limit to check: a walk that followed every path would simply not finish, so
// reaching a result is itself the evidence.
TEST_F(WalletTransactionTest, ConfirmationVisitsEachAncestorOnce)
{
    // Sixty unconfirmed own spends, each spending both outputs of the one
    // before: 2^60 paths lead back to the confirmed coin, one visit each.
    LOCK(cs_main);
    CWalletTx wtxFund(&Wallet(), Funding({{UNITS_PER_COIN * 100, PayTo(0)}, {UNITS_PER_COIN * 100, PayTo(0)}}, 1));
    Confirm({&wtxFund}, 1);
    Store(wtxFund);
    std::vector<CMerkleTx> vChain = {wtxFund};
    for (int i = 0; i < 60; i++) {
        const uint256 hashPrev = vChain.back().GetHash();
        CWalletTx wtx(&Wallet(), Spending({COutPoint(hashPrev, 0), COutPoint(hashPrev, 1)},
                                          {{UNITS_PER_COIN * 50, PayTo(0)}, {UNITS_PER_COIN * 50, PayTo(0)}}));
        // Each intermediate spend is stored so that the next one's inputs are recognised as the
        // wallet's coins. The last needs no storing, as the question is put to the local object.
        if (i < 59)
            Store(wtx);
        if (i == 59) {
            // By now vChain holds 60 transactions, the confirmed one and the 59 spends before this
            // one, so no ancestor is missing.
            wtx.vPrevTxs = vChain;
            EXPECT_TRUE(wtx.IsConfirmed());
        }
        vChain.push_back(wtx);
    }
}

TEST_F(WalletTransactionTest, AmountsOfSendsReceiptsAndCoinbases)
{
    LOCK(cs_main);
    // The label is what separates a payment to oneself from change: key 1 has an address-book
    // entry and key 2 has none, though both are the wallet's.
    ASSERT_TRUE(Wallet().SetAddressBookName(Dest(1), "savings"));
    const uint256 hashFund = Store(CWalletTx(&Wallet(), Funding({{10 * UNITS_PER_COIN, PayTo(0)}}, 1)));
    // A send of 10: 3 to a stranger, 2 to the labelled own key 1 (a payment
    // to oneself), 4 change to key 2, 1 fee; one output with no standard
    // destination.
    CWalletTx wtxSend(&Wallet(), Spending({COutPoint(hashFund, 0)}, {{3 * UNITS_PER_COIN, PayToForeign()},
                                                                      {2 * UNITS_PER_COIN, PayTo(1)},
                                                                      {4 * UNITS_PER_COIN, PayTo(2)},
                                                                      {0, CScript() << OP_RETURN}}));
    wtxSend.strSendingAccount = "bills";
    const uint256 hashSend = Store(wtxSend);
    NewLog();

    // Starting from -1 makes a result that was never assigned stand out from a genuine zero.
    int64_t nImmature = -1, nMature = -1, nFee = -1;
    std::list<std::pair<CDestination, int64_t>> listReceived, listSent;
    std::string strAccount;
    Stored(hashSend).GetAmounts(nImmature, nMature, listReceived, listSent, nFee, strAccount);
    // The fee is the debit less all outputs, change included: 10 - (3 + 2 + 4 + 0) = 1.
    EXPECT_EQ(nFee, UNITS_PER_COIN);
    EXPECT_EQ(strAccount, "bills");
    // Entries follow output order. The payment to key 1 is listed as sent here and as received
    // below, and the output without a destination is kept under CNoDestination as well as logged.
    EXPECT_EQ(listSent, (std::list<std::pair<CDestination, int64_t>>{{CDestination(m_foreign.GetPubKey().GetKeyID()), 3 * UNITS_PER_COIN},
                                                                     {Dest(1), 2 * UNITS_PER_COIN},
                                                                     {CNoDestination(), 0}}));
    // The change is in neither list.
    EXPECT_EQ(listReceived, (std::list<std::pair<CDestination, int64_t>>{{Dest(1), 2 * UNITS_PER_COIN}}));
    EXPECT_NE(NewLog().find("CWalletTx::GetAmounts: Unknown transaction type found, txid " + hashSend.ToString()),
              std::string::npos);

    // Accounts: the sender's account carries the sent sum and fee; received
    // amounts go by label, unlabelled ones to the default account.
    const uint256 hashReceipt = Store(
        CWalletTx(&Wallet(), Funding({{6 * UNITS_PER_COIN, PayTo(1)}, {7 * UNITS_PER_COIN, PayTo(2)}}, 2)));
    // For the send, "bills" carries 3 + 2 + 0 = 5 and the fee of 1, while "savings" receives the 2
    // paid to key 1. The default account gets nothing from it, because the 4 to unlabelled key 2
    // is change; in the receipt the 7 to that same key does go there.
    const struct {
        uint256 hash;
        std::string strAccount;
        int64_t nReceived, nSent, nFee;
    } accounts[] = {
        {hashSend, "bills", 0, 5 * UNITS_PER_COIN, UNITS_PER_COIN},
        {hashSend, "savings", 2 * UNITS_PER_COIN, 0, 0},
        {hashSend, "", 0, 0, 0},
        {hashReceipt, "savings", 6 * UNITS_PER_COIN, 0, 0},
        {hashReceipt, "", 7 * UNITS_PER_COIN, 0, 0},
        {hashReceipt, "other", 0, 0, 0},
    };
    for (const auto& a : accounts) {
        SCOPED_TRACE("account '" + a.strAccount + "'");
        int64_t nGenerated = -1, nReceived = -1, nSent = -1, nAccountFee = -1;
        Stored(a.hash).GetAccountAmounts(a.strAccount, nGenerated, nReceived, nSent, nAccountFee);
        EXPECT_EQ(nGenerated, 0);
        EXPECT_EQ(nReceived, a.nReceived);
        EXPECT_EQ(nSent, a.nSent);
        EXPECT_EQ(nAccountFee, a.nFee);
    }

    // Coinbases: immature below 50 blocks (never in an account), mature from there.
    CWalletTx wtxYoung(&Wallet(), Coinbase(7 * UNITS_PER_COIN, 0, 1));
    CWalletTx wtxOld(&Wallet(), Coinbase(8 * UNITS_PER_COIN, 0, 2));
    Confirm({&wtxYoung}, 49);
    Confirm({&wtxOld}, 50);
    const struct {
        const char* pszCase;
        CWalletTx wtx;
        int64_t nImmature, nMature, nDefaultGenerated;
    } coinbases[] = {
        {"49 deep", wtxYoung, 7 * UNITS_PER_COIN, 0, 0},
        {"50 deep", wtxOld, 0, 8 * UNITS_PER_COIN, 8 * UNITS_PER_COIN},
    };
    for (const auto& c : coinbases) {
        SCOPED_TRACE(c.pszCase);
        // The lists still hold the entries of the send, so finding them empty afterwards also
        // shows that GetAmounts clears its outputs before filling them.
        c.wtx.GetAmounts(nImmature, nMature, listReceived, listSent, nFee, strAccount);
        EXPECT_EQ(nImmature, c.nImmature);
        EXPECT_EQ(nMature, c.nMature);
        EXPECT_TRUE(listReceived.empty() && listSent.empty());
        int64_t nGenerated = -1, nReceived = -1, nSent = -1, nAccountFee = -1;
        // Mature coinbase value belongs to the default account alone, so the 8 coins appear under
        // "" and not under "savings"; the 7 immature ones appear under neither.
        c.wtx.GetAccountAmounts("", nGenerated, nReceived, nSent, nAccountFee);
        EXPECT_EQ(nGenerated, c.nDefaultGenerated);
        c.wtx.GetAccountAmounts("savings", nGenerated, nReceived, nSent, nAccountFee);
        EXPECT_EQ(nGenerated, 0);
    }
}

// The transaction's own count is used once it is above zero; until then the count of its block
// stands in. A coinbase is judged by its block's count alone.
TEST_F(WalletTransactionTest, RequestCounts)
{
    LOCK(cs_main);
    CWalletTx wtx(&Wallet(), Funding({{UNITS_PER_COIN, PayTo(0)}}, 1));
    const uint256 hash = wtx.GetHash();
    EXPECT_EQ(wtx.GetRequestCount(), -1); // untracked
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapRequestCounts[hash] = 0; // as after its commit
    }
    EXPECT_EQ(wtx.GetRequestCount(), 0);
    Confirm({&wtx}, 1);
    EXPECT_EQ(wtx.GetRequestCount(), 1); // in a block nobody asked for
    // Inventory raises counts that already have an entry and does not create one, so the answer of
    // 1 for an untracked block is unchanged.
    Wallet().Inventory(wtx.hashBlock);    // untracked: stays so
    EXPECT_EQ(wtx.GetRequestCount(), 1);
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapRequestCounts[wtx.hashBlock] = 0;
    }
    Wallet().Inventory(wtx.hashBlock);
    Wallet().Inventory(wtx.hashBlock);
    // The own count is still 0, so the two announcements of the block are what is reported. Once
    // the transaction itself is announced, its 1 wins over the block's 2.
    EXPECT_EQ(wtx.GetRequestCount(), 2);
    Wallet().Inventory(hash);
    EXPECT_EQ(wtx.GetRequestCount(), 1); // its own count, once non-zero

    CWalletTx wtxCoinbase(&Wallet(), Coinbase(UNITS_PER_COIN, 0, 1));
    EXPECT_EQ(wtxCoinbase.GetRequestCount(), -1);
    // Depth 1 is already taken, and Confirm refuses to fill the same depth twice.
    Confirm({&wtxCoinbase}, 2);
    // An ordinary transaction in an untracked block gave 1 above; a coinbase there stays
    // untracked.
    EXPECT_EQ(wtxCoinbase.GetRequestCount(), -1);
    {
        LOCK(Wallet().cs_walletData);
        Wallet().mapRequestCounts[wtxCoinbase.hashBlock] = 5; // the miner's block
    }
    EXPECT_EQ(wtxCoinbase.GetRequestCount(), 5);
}

// The amounts are distinct powers of two, so a wrong total reveals which record was counted in the
// wrong balance.
TEST_F(WalletTransactionTest, BalancesByStateOfEachRecord)
{
    LOCK(cs_main);
    const int64_t COIN = UNITS_PER_COIN;
    CWalletTx wtxConfirmed(&Wallet(), Funding({{1 * COIN, PayTo(0)}, {2 * COIN, PayTo(0)}, {4 * COIN, PayToForeign()}}, 1));
    wtxConfirmed.vSpentFlags = {0, 1, 0}; // 2 spent, 4 not the wallet's
    Confirm({&wtxConfirmed}, 10);
    const uint256 hashConfirmed = Store(wtxConfirmed);
    CWalletTx wtxUnconfirmed(&Wallet(), Funding({{8 * COIN, PayTo(1)}}, 2));
    Store(wtxUnconfirmed);
    CWalletTx wtxNotFinal(&Wallet(), Funding({{16 * COIN, PayTo(1)}}, 3));
    wtxNotFinal.nLockTime = 5000;
    wtxNotFinal.vin[0].nSequence = 0;
    // Being 20 blocks deep does not help a transaction that is not final: its 16 coins are
    // expected in the unconfirmed balance.
    Confirm({&wtxNotFinal}, 20);
    Store(wtxNotFinal);
    // Its own unconfirmed payment: the change of 0.5 counts as confirmed.
    CWalletTx wtxOwn(&Wallet(), Spending({COutPoint(hashConfirmed, 0)}, {{COIN / 2, PayTo(2)}}));
    // Without the carried parent this payment would not pass as confirmed, and its 0.5 would be
    // missing from the main balance.
    wtxOwn.vPrevTxs = {wtxConfirmed};
    // Storing the payment also marks output 0 of wtxConfirmed as spent, which needs that record to
    // be in the wallet already.
    Store(wtxOwn);
    // Coinbases: 1 deep (neither), 2 deep (immature), 60 deep (mature).
    CWalletTx wtxCb1(&Wallet(), Coinbase(32 * COIN, 0, 1));
    CWalletTx wtxCb2(&Wallet(), Coinbase(64 * COIN, 0, 2));
    CWalletTx wtxCb60(&Wallet(), Coinbase(128 * COIN, 0, 3));
    Confirm({&wtxCb1}, 1);
    Confirm({&wtxCb2}, 2);
    Confirm({&wtxCb60}, 60);
    Store(wtxCb1);
    Store(wtxCb2);
    Store(wtxCb60);

    // That leaves 0.5 change and the 128 of the mature coinbase, 128.5 in total. The 32 of the
    // coinbase at depth 1 is in none of the three balances.
    EXPECT_EQ(Wallet().GetBalance(), COIN / 2 + 128 * COIN); // 1 is spent by the own payment
    EXPECT_EQ(Wallet().GetUnconfirmedBalance(), 8 * COIN + 16 * COIN);
    EXPECT_EQ(Wallet().GetImmatureBalance(), 64 * COIN);
}

TEST_F(WalletTransactionTest, EraseCopyAndPrint)
{
    LOCK(cs_main);
    CWalletTx wtxCb(&Wallet(), Coinbase(3 * UNITS_PER_COIN, 0, 1));
    Confirm({&wtxCb}, 7);
    const uint256 hash = Store(wtxCb);

    CWalletTx copy;
    EXPECT_TRUE(Wallet().GetTransaction(hash, copy));
    EXPECT_EQ(copy.GetHash(), hash);
    // The copy keeps its link to the wallet, so wallet-dependent methods can be called on it.
    EXPECT_EQ(copy.pOwnerWallet, &Wallet());
    EXPECT_FALSE(Wallet().GetTransaction(uint256(77), copy));

    CBlock block;
    block.vtx = {wtxCb};
    NewLog();
    Wallet().PrintWallet(block);
    // The 7 is the depth given by Confirm, and 43 is what remains until a coinbase matures at 50.
    EXPECT_EQ(NewLog(), "    mine:  7  43  0\n");
    // This coinbase pays key 1 but was never stored. PrintWallet goes by the wallet's records, so
    // just the line end is printed.
    block.vtx = {Coinbase(UNITS_PER_COIN, 1, 9)};
    Wallet().PrintWallet(block);
    EXPECT_EQ(NewLog(), "\n");

    m_vNotified.clear();
    EXPECT_TRUE(Wallet().EraseFromWallet(hash));
    EXPECT_TRUE(Wallet().EraseFromWallet(hash)); // unknown: still true
    EXPECT_FALSE(Holds(hash));
    EXPECT_TRUE(m_vNotified.empty());
    // The record must be gone from the file too, or it would return at the next load.
    EXPECT_EQ(LiveRecords().count(KeyHex("tx", hash)), 0u);
    CWallet memoryOnly("none.dat");
    // The result of an erase tells whether the wallet has a file, not whether the record existed:
    // an unknown hash gave true above, and a wallet without a file gives false.
    memoryOnly.fHasWalletFile = false;
    EXPECT_FALSE(memoryOnly.EraseFromWallet(hash));
}

} // namespace
