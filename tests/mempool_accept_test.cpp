// Memory pool admission: every refusal with its text (or its silence) and
// score, the missing-inputs report, the free-relay limiter with mock time
// and the wallets' say in it, and the removal of conflicts when a block is
// connected.
#include "validation_fixture.h"

#include "chain/chainparams.h"
#include "chain/wallet_hooks.h"
#include "netbase/timedata.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t COIN = UNITS_PER_COIN;

// A wallet that only answers GetDebit: a fixed value, or an exception.
class DebitWallet : public CWalletInterface
{
public:
    explicit DebitWallet(int64_t nDebitIn, bool fThrowIn = false) : nDebit(nDebitIn), fThrow(fThrowIn) {}
    bool AddToWalletIfInvolvingMe(const CTransaction&, const CBlock*, bool, bool) override { return false; }
    void SetBestChain(const CBlockLocator&) override {}
    void UpdatedTransaction(const uint256&) override {}
    int64_t GetDebit(const CTransaction&) const override
    {
        nCalls++;
        if (fThrow)
            throw std::runtime_error("CWallet::GetDebit() : value out of range");
        return nDebit;
    }
    void Inventory(const uint256&) override {}
    void ResendWalletTransactions() override {}
    bool GetTransaction(const uint256&, CWalletTx&) const override { return false; }
    bool GetSentByMe(const uint256&, bool&) const override { return false; }
    void PrintWallet(const CBlock&) override {}

    int64_t nDebit;
    bool fThrow;
    mutable int nCalls = 0;
};

// Registers a wallet for the scope.
class ScopedWallet
{
public:
    explicit ScopedWallet(CWalletInterface* pwalletIn) : pwallet(pwalletIn) { RegisterWallet(pwallet); }
    ~ScopedWallet() { UnregisterWallet(pwallet); }
    ScopedWallet(const ScopedWallet&) = delete;
    ScopedWallet& operator=(const ScopedWallet&) = delete;

private:
    CWalletInterface* pwallet;
};

class MempoolAcceptTest : public ValidationTest
{
protected:
    void SetUp() override
    {
        ValidationTest::SetUp();
        SetMockTime(1600000000);
        LOCK(cs_main);
        ChainStateGuard::MakeChain(ChainStateGuard::CountingHashes(1));
    }
    void TearDown() override
    {
        fTestNet = false;
        fDebug = false;
        ValidationTest::TearDown();
    }

    // Admission with input checks through a fresh handle; cs_main held.
    bool Accept(CTransaction& tx, bool* pfMissing = nullptr, bool fCheckInputs = true)
    {
        LOCK(cs_main);
        CTxDB txdb("cr+");
        return AcceptToMemoryPool(mempool, txdb, tx, fCheckInputs, pfMissing);
    }

};

TEST_F(MempoolAcceptTest, RefusalsWithTextsAndScores)
{
    const CTransaction txFund = Funding({10 * COIN, 10 * COIN, 10 * COIN, 10 * COIN, 10 * COIN}, 1);
    CTransaction txOut = Funding({10 * COIN}, 2);
    txOut.vout[0].scriptPubKey = CScript() << OP_TRUE; // spending it is not standard
    Confirm({txFund, txOut});
    NewLog();

    const std::string strPrefix = "ERROR: CTxMemPool::accept() : ";
    CTransaction txCoinbase;
    txCoinbase.vin.emplace_back(COutPoint());
    txCoinbase.vin[0].scriptSig = CScript() << OP_1 << OP_1;
    txCoinbase.vout.emplace_back(COIN, PayTo(0));

    struct Case {
        const char* name;
        CTransaction tx;
        std::string strText; // the accept() line; "" for a silent refusal
        int nScore;
    };
    CTransaction txTampered = Spend({{txFund, 3}}, {9 * COIN});
    txTampered.vout[0].nValue = 8 * COIN; // after signing
    CTransaction txBadIndex = Spend({{txFund, 0}}, {COIN});
    txBadIndex.vin[0].prevout.n = 7;
    CTransaction txNonstandardIn;
    txNonstandardIn.vin.emplace_back(COutPoint(txOut.GetHash(), 0));
    txNonstandardIn.vout.emplace_back(10 * COIN, PayTo(1));

    const std::vector<Case> cases = {
        {"CheckTransaction", Spend({{txFund, 0}}, {-1}), "CheckTransaction failed", 100},
        {"coinbase", txCoinbase, "coinbase as individual tx", 100},
        {"lock time beyond 2038", Spend({{txFund, 0}}, {9 * COIN}, 1, [](CTransaction& tx) { tx.nLockTime = 2147483648u; }),
         "not accepting nLockTime beyond 2038 yet", 0},
        {"not final", Spend({{txFund, 0}}, {9 * COIN}, 1, [](CTransaction& tx) {
             tx.nLockTime = 1;
             tx.vin[0].nSequence = 0;
         }),
         "not accepting non-final transaction", 0},
        {"nonstandard", Spend({{txFund, 0}}, {9 * COIN}, 1, [](CTransaction& tx) { tx.nTxVersion = 2; }),
         "nonstandard transaction type", 0},
        {"already in a block", txFund, "", 0},
        {"invalid input index", txBadIndex, "FetchInputs found invalid tx " + txBadIndex.GetHash().ToShortString(10), 100},
        {"nonstandard input", txNonstandardIn, "nonstandard transaction input", 0},
        {"small output without fee", Spend({{txFund, 1}}, {9 * COIN, COIN - 1, COIN}), "not enough fees", 0},
        {"bad signature", txTampered, "ConnectInputs failed " + txTampered.GetHash().ToShortString(10), 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransaction tx = c.tx;
        bool fMissing = true;
        EXPECT_FALSE(Accept(tx, &fMissing));
        EXPECT_FALSE(fMissing);
        EXPECT_EQ(tx.nDoSScore, c.nScore);
        const std::string strLog = NewLog();
        if (c.strText.empty())
            EXPECT_EQ(strLog, "");
        else
            EXPECT_TRUE(Contains(strLog, strPrefix + c.strText + "\n")) << strLog;
    }
    EXPECT_EQ(mempool.size(), 0u);

    // Lock time 2147483647 passes that step (final by its sequences).
    CTransaction txLate = Spend({{txFund, 4}}, {9 * COIN}, 1, [](CTransaction& tx) { tx.nLockTime = 2147483647u; });
    EXPECT_TRUE(Accept(txLate));
    EXPECT_EQ(NewLog(), "CTxMemPool::accept() : accepted " + txLate.GetHash().ToShortString(10) + " (poolsz 1)\n");

    // On the test network the standard form is not asked for.
    fTestNet = true;
    CTransaction txV2 = Spend({{txFund, 2}}, {9 * COIN}, 1, [](CTransaction& tx) { tx.nTxVersion = 2; });
    EXPECT_TRUE(Accept(txV2));
    EXPECT_EQ(mempool.size(), 2u);
}

// Finality is judged for the block that would hold the transaction: height
// nBestHeight + 1 and the adjusted time.
TEST_F(MempoolAcceptTest, FinalForTheNextBlock)
{
    {
        // The best chain grows to height 42.
        LOCK(cs_main);
        for (unsigned int i = 0; i < 42; i++) {
            CBlockIndex* pindex = ChainStateGuard::AddEntry(uint256(1000 + i), pindexBest);
            pindexBest->pnextInChain = pindex;
            pindexBest = pindex;
        }
        nBestHeight = pindexBest->nBlockHeight;
        ASSERT_EQ(nBestHeight, 42);
    }
    const int64_t nNow = GetAdjustedTime();
    ASSERT_EQ(nNow, 1600000000); // the mock time, no peer offsets
    std::vector<int64_t> vValue(6, 10 * COIN);
    const CTransaction txFund = Funding(vValue, 1);
    Confirm({txFund});

    struct Case {
        const char* name;
        uint32_t nLockTime;
        uint32_t nSequence;
        bool fAccepted;
    };
    const std::vector<Case> cases = {
        {"height: lock time at the best height", 42, 0, true},
        {"height: lock time at the next height", 43, 0, false},
        {"height: the same, every sequence final", 43, 0xFFFFFFFFu, true},
        {"time: lock time a second before the adjusted time", static_cast<uint32_t>(nNow - 1), 0, true},
        {"time: lock time at the adjusted time", static_cast<uint32_t>(nNow), 0, false},
        {"time: the same, every sequence final", static_cast<uint32_t>(nNow), 0xFFFFFFFFu, true},
    };
    uint32_t nOutput = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransaction tx = Spend({{txFund, nOutput++}}, {9 * COIN}, 1, [&](CTransaction& txNew) {
            txNew.nLockTime = c.nLockTime;
            txNew.vin[0].nSequence = c.nSequence;
        });
        NewLog();
        EXPECT_EQ(Accept(tx), c.fAccepted);
        EXPECT_EQ(tx.nDoSScore, 0);
        if (!c.fAccepted) {
            EXPECT_EQ(NewLog(), "ERROR: CTxMemPool::accept() : not accepting non-final transaction\n");
        }
    }
    EXPECT_EQ(mempool.size(), 4u);
}

// The fee is figured before the inputs are checked, and ConnectInputs checks
// each input in order (range, maturity, value) before the sum: the first
// failing check decides the text and the score, also when the input sum
// leaves the money range or the signed 64-bit range (the sanitizer build
// traps overflow).
TEST_F(MempoolAcceptTest, InputChecksInTheirOrder)
{
    std::vector<CTransaction> vFund;
    std::vector<std::pair<CTransaction, uint32_t>> vFromMax;
    for (unsigned int i = 0; i < 10; i++) {
        vFund.push_back(Funding({MAX_AMOUNT}, 100 + i));
        vFromMax.emplace_back(vFund.back(), 0);
    }
    const CTransaction txFundUnit = Funding({1}, 120);
    vFund.push_back(txFundUnit);
    CTransaction txCoinbase;
    const std::vector<CDiskTxPos> vPos = Confirm(vFund, &txCoinbase);
    ASSERT_FALSE(vPos.empty());
    {
        // The tip is the block that holds the coinbase: spending it is
        // immature.
        LOCK(cs_main);
        pindexBest->nFile = vPos[0].nFile;
        pindexBest->nBlockPos = vPos[0].nBlockPos;
    }
    std::vector<std::pair<CTransaction, uint32_t>> vImmatureFirst = {{txCoinbase, 0}, vFromMax[0], vFromMax[1]};
    std::vector<std::pair<CTransaction, uint32_t>> vImmatureLast = {vFromMax[0], vFromMax[1], {txCoinbase, 0}};

    struct Case {
        const char* name;
        CTransaction tx;
        std::string strInputs; // the input check's line, "" for none
        std::string strAccept; // the refusal of accept()
        int nScore;
    };
    const CTransaction txTen = Spend(vFromMax, {COIN});
    const CTransaction txImmatureFirst = Spend(vImmatureFirst, {COIN});
    const CTransaction txImmatureLast = Spend(vImmatureLast, {COIN});
    // An output below one coin asks for a fee of one coin.
    const CTransaction txUnitFee = Spend({vFromMax[0], {txFundUnit, 0}}, {MAX_AMOUNT - 1, 1});
    auto connectFailed = [](const CTransaction& tx) { return "ConnectInputs failed " + tx.GetHash().ToShortString(10); };
    const std::vector<Case> cases = {
        {"ten inputs of MAX_AMOUNT (beyond 64 bits)", txTen, "txin values out of range", connectFailed(txTen), 100},
        {"immature coinbase first, then a sum beyond the money range", txImmatureFirst,
         "tried to spend coinbase at depth 0", connectFailed(txImmatureFirst), 0},
        {"a sum beyond the money range before the immature coinbase", txImmatureLast, "txin values out of range",
         connectFailed(txImmatureLast), 100},
        {"a sum one unit beyond the money range, a fee of one unit", txUnitFee, "", "not enough fees", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransaction tx = c.tx;
        NewLog();
        EXPECT_FALSE(Accept(tx));
        EXPECT_EQ(tx.nDoSScore, c.nScore);
        const std::string strInputs = c.strInputs.empty() ? "" : "ERROR: ConnectInputs() : " + c.strInputs + "\n";
        EXPECT_EQ(NewLog(), strInputs + "ERROR: CTxMemPool::accept() : " + c.strAccept + "\n");
        EXPECT_FALSE(mempool.exists(tx.GetHash()));
    }

    // The unchecked sum: exact within 64 bits, held at the limit beyond.
    LOCK(cs_main);
    CTxDB txdb("r");
    bool fInvalid = false;
    PrevTxMap mapTen, mapThree;
    ASSERT_TRUE(FetchInputs(txTen, txdb, PendingTxIndexMap(), false, false, mapTen, fInvalid));
    ASSERT_TRUE(FetchInputs(txImmatureFirst, txdb, PendingTxIndexMap(), false, false, mapThree, fInvalid));
    EXPECT_EQ(GetValueInUnchecked(txTen, mapTen), INT64_MAX);
    EXPECT_EQ(GetValueInUnchecked(txImmatureFirst, mapThree), 2 * MAX_AMOUNT + 50 * COIN);
}

TEST_F(MempoolAcceptTest, DuplicatesConflictsAndMissingInputs)
{
    const CTransaction txFund = Funding({10 * COIN, 10 * COIN}, 1);
    Confirm({txFund});
    CTransaction tx = Spend({{txFund, 0}}, {9 * COIN});
    EXPECT_TRUE(Accept(tx));
    NewLog();

    // The same transaction again, and another spend of the same output:
    // refused without a line; the pool keeps the first.
    CTransaction txAgain = tx;
    EXPECT_FALSE(Accept(txAgain));
    CTransaction txDouble = Spend({{txFund, 0}}, {8 * COIN});
    EXPECT_FALSE(Accept(txDouble));
    EXPECT_EQ(NewLog(), "");
    EXPECT_EQ(txDouble.nDoSScore, 0);
    EXPECT_TRUE(mempool.exists(tx.GetHash()));
    EXPECT_FALSE(mempool.exists(txDouble.GetHash()));

    // A child of a pooled transaction finds its input in the pool.
    CTransaction txChild = Spend({{tx, 0}}, {8 * COIN}, 2);
    EXPECT_TRUE(Accept(txChild));

    // Inputs nowhere: the caller's flag is raised.
    const CTransaction txUnknown = Funding({10 * COIN}, 7);
    CTransaction txOrphan = Spend({{txUnknown, 0}}, {9 * COIN});
    NewLog();
    bool fMissing = false;
    EXPECT_FALSE(Accept(txOrphan, &fMissing));
    EXPECT_TRUE(fMissing);
    EXPECT_EQ(txOrphan.nDoSScore, 0);
    EXPECT_FALSE(Contains(NewLog(), "CTxMemPool::accept()"));

    // Without input checks (a reorganisation's resurrected transactions)
    // nothing about the inputs is asked.
    EXPECT_TRUE(Accept(txOrphan, &fMissing, false));
    EXPECT_FALSE(fMissing);
    EXPECT_EQ(mempool.size(), 3u);
}

TEST_F(MempoolAcceptTest, FreeRelayLimiter)
{
    mapArgs["-limitfreerelay"] = "1"; // 10,000 bytes
    std::vector<int64_t> vValue(80, 2 * COIN);
    const CTransaction txFund = Funding(vValue, 1);
    Confirm({txFund});
    uint32_t nNext = 0;
    auto freeSpend = [&](int64_t nFee = 0) { return Spend({{txFund, nNext++}}, {2 * COIN - nFee}); };

    // Free transactions are counted by size until the count is above the
    // limit; the next one is refused.
    double dExpected = 0;
    CTransaction tx;
    for (;;) {
        tx = freeSpend();
        ASSERT_LT(nNext, 70u);
        if (!Accept(tx))
            break;
        dExpected += static_cast<double>(GetSerializeSize(tx, SERIAL_NETWORK, PROTOCOL_VERSION));
        EXPECT_DOUBLE_EQ(GetFreeRelayCountForTest(), dExpected);
    }
    EXPECT_GT(dExpected, 10000.0);
    EXPECT_LE(dExpected - 250, 10000.0);
    EXPECT_TRUE(Contains(NewLog(), "ERROR: CTxMemPool::accept() : free transaction rejected by rate limiter\n"));
    EXPECT_EQ(tx.nDoSScore, 0);

    // A fee of one coin is not free; one unit less still is.
    CTransaction txPaid = freeSpend(COIN);
    EXPECT_TRUE(Accept(txPaid));
    CTransaction txAlmost = freeSpend(COIN - 1);
    EXPECT_FALSE(Accept(txAlmost));

    // A wallet with a debit in the transaction lets it through; one that
    // throws is logged and does not.
    {
        DebitWallet wallet(0);
        ScopedWallet reg(&wallet);
        CTransaction txNotMine = freeSpend();
        EXPECT_FALSE(Accept(txNotMine));
        EXPECT_EQ(wallet.nCalls, 1);
    }
    {
        DebitWallet wallet(1);
        ScopedWallet reg(&wallet);
        CTransaction txMine = freeSpend();
        EXPECT_TRUE(Accept(txMine));
    }
    {
        DebitWallet wallet(1, true);
        ScopedWallet reg(&wallet);
        CTransaction txThrows = freeSpend();
        NewLog();
        EXPECT_NO_THROW(EXPECT_FALSE(Accept(txThrows)));
        const std::string strLog = NewLog();
        EXPECT_TRUE(Contains(strLog, "CWallet::GetDebit() : value out of range")) << strLog;
        EXPECT_TRUE(Contains(strLog, "free transaction rejected by rate limiter")) << strLog;
    }

    // 600 seconds later (599/600)^600, about 37 %, of the count remains.
    const double dBefore = GetFreeRelayCountForTest();
    SetMockTime(1600000000 + 600);
    fDebug = true;
    CTransaction txLater = freeSpend();
    const double dSize = static_cast<double>(GetSerializeSize(txLater, SERIAL_NETWORK, PROTOCOL_VERSION));
    NewLog();
    EXPECT_TRUE(Accept(txLater));
    const double dDecayed = dBefore * std::pow(599.0 / 600.0, 600);
    EXPECT_NEAR(dDecayed / dBefore, 0.3676, 0.0001);
    EXPECT_NEAR(GetFreeRelayCountForTest(), dDecayed + dSize, 1e-6);
    EXPECT_TRUE(Contains(NewLog(), strprintf("Rate limit dFreeCount: %g => %g\n", dDecayed, dDecayed + dSize)));
}

TEST_F(MempoolAcceptTest, RemoveConflictsTakesDescendantsAlong)
{
    const CTransaction txFund = Funding({10 * COIN, 10 * COIN, 10 * COIN}, 1);
    Confirm({txFund});
    CTransaction txA = Spend({{txFund, 0}}, {5 * COIN, 4 * COIN});
    CTransaction txB = Spend({{txA, 0}}, {5 * COIN}, 2);
    CTransaction txC = Spend({{txB, 0}}, {5 * COIN}, 1, [&](CTransaction& tx) { tx.vout[0].scriptPubKey = PayTo(2); });
    CTransaction txD = Spend({{txFund, 1}}, {10 * COIN});
    for (CTransaction* ptx : {&txA, &txB, &txC, &txD})
        ASSERT_TRUE(Accept(*ptx));
    ASSERT_EQ(mempool.size(), 4u);

    // The pooled transaction itself is no conflict of its own.
    mempool.removeConflicts(txA);
    EXPECT_EQ(mempool.size(), 4u);

    // A block spends txFund:0 another way: txA and its descendants go.
    const CTransaction txInBlock = Spend({{txFund, 0}, {txFund, 2}}, {20 * COIN});
    const unsigned int nUpdated = nTransactionsUpdated;
    mempool.removeConflicts(txInBlock);
    EXPECT_EQ(nTransactionsUpdated, nUpdated + 3);
    std::vector<uint256> vHash;
    mempool.queryHashes(vHash);
    EXPECT_EQ(vHash, std::vector<uint256>{txD.GetHash()});
    LOCK(mempool.cs_pool);
    ASSERT_EQ(mempool.mapSpentBy.size(), 1u);
    EXPECT_EQ(mempool.mapSpentBy.begin()->first, COutPoint(txFund.GetHash(), 1));
}

TEST_F(MempoolAcceptTest, GetTransactionFromPoolOrChain)
{
    CTransaction txNoOutputs = Funding({}, 3);
    const CTransaction txFund = Funding({10 * COIN}, 1);
    // The fixture's block header has no proof of work: it does not read back.
    Confirm({txFund, txNoOutputs});
    CTransaction txPooled = Spend({{txFund, 0}}, {9 * COIN});
    ASSERT_TRUE(Accept(txPooled));

    // A block whose header reads back: the genesis block, indexed by hand.
    CBlock genesis = CreateGenesisBlock(false);
    {
        LOCK(cs_main);
        unsigned int nFile = 0, nBlockPos = 0;
        ASSERT_TRUE(WriteToDisk(genesis, nFile, nBlockPos));
        CTxDB txdb("cr+");
        ASSERT_TRUE(txdb.AddTxIndex(genesis.vtx[0],
                                    CDiskTxPos(nFile, nBlockPos, nBlockPos + 80 + GetSizeOfCompactSize(1)), 0));
    }

    const uint256 hashUntouched(0x5eed);
    struct Case {
        const char* name;
        uint256 hash;
        bool fFound;
        CTransaction txExpected;
        uint256 hashBlockExpected;
    };
    const std::vector<Case> cases = {
        {"pooled: block hash untouched", txPooled.GetHash(), true, txPooled, hashUntouched},
        {"confirmed: the holding block", genesis.vtx[0].GetHash(), true, genesis.vtx[0], genesis.GetHash()},
        {"confirmed, header unreadable", txFund.GetHash(), true, txFund, hashUntouched},
        {"without outputs: output 0 out of range", txNoOutputs.GetHash(), false, CTransaction(), hashUntouched},
        {"unknown", uint256(0xabc), false, CTransaction(), hashUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTransaction txOut = Funding({COIN}, 9);
        uint256 hashBlock = hashUntouched;
        EXPECT_EQ(GetTransaction(c.hash, txOut, hashBlock), c.fFound);
        EXPECT_EQ(hashBlock, c.hashBlockExpected);
        EXPECT_EQ(txOut, c.txExpected);
    }
}

// The registered-wallet set forwards each chain event to every wallet in it.
class CallLogWallet : public DebitWallet
{
public:
    CallLogWallet() : DebitWallet(0) {}
    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate, bool fFindBlock) override
    {
        strCalls += strprintf("add %s %d %d %d;", tx.GetHash().ToString().substr(0, 4).c_str(), pblock != nullptr,
                              fUpdate, fFindBlock);
        return true;
    }
    void SetBestChain(const CBlockLocator& loc) override { strCalls += strprintf("best %u;", (unsigned)loc.vLocatorHashes.size()); }
    void UpdatedTransaction(const uint256& hash) override { strCalls += "updated " + hash.ToString().substr(0, 4) + ";"; }
    void Inventory(const uint256& hash) override { strCalls += "inv " + hash.ToString().substr(0, 4) + ";"; }
    void ResendWalletTransactions() override { strCalls += "resend;"; }
    void PrintWallet(const CBlock&) override { strCalls += "print;"; }

    std::string strCalls;
};

TEST(WalletHooksTest, EventsReachEveryRegisteredWallet)
{
    CallLogWallet wallet1, wallet2;
    RegisterWallet(&wallet1);
    RegisterWallet(&wallet1); // a set: once
    RegisterWallet(&wallet2);
    CTransaction tx;
    tx.vout.emplace_back(1, CScript());
    const std::string strTx = tx.GetHash().ToString().substr(0, 4);
    CBlock block;
    {
        LOCK(cs_main);
        SyncWithWallets(tx, &block, true);
        SyncWithWallets(tx, nullptr, false);
        SetBestChainOnWallets(CBlockLocator(std::vector<uint256>(3)));
        UpdatedTransactionOnWallets(uint256(0xabcd));
        InventoryOnWallets(uint256(0x1234));
        ResendWalletTransactionsOnWallets();
        PrintWallets(block);
        EXPECT_TRUE(IsFromMeOnWallets(tx) == false);
        UnregisterWallet(&wallet2);
        InventoryOnWallets(uint256(0x5678));
    }
    UnregisterWallet(&wallet1);
    UnregisterWallet(&wallet1); // absent: no effect

    const std::string strBoth = "add " + strTx + " 1 1 0;add " + strTx + " 0 0 0;best 3;updated " +
                                uint256(0xabcd).ToString().substr(0, 4) + ";inv " +
                                uint256(0x1234).ToString().substr(0, 4) + ";resend;print;";
    EXPECT_EQ(wallet1.strCalls, strBoth + "inv " + uint256(0x5678).ToString().substr(0, 4) + ";");
    EXPECT_EQ(wallet2.strCalls, strBoth);
    LOCK(cs_setpwalletRegistered);
    EXPECT_TRUE(setpwalletRegistered.empty());
}

// A wallet whose calls take its own lock, as CWallet's do.
class LockingWallet : public CallLogWallet
{
public:
    bool AddToWalletIfInvolvingMe(const CTransaction& tx, const CBlock* pblock, bool fUpdate, bool fFindBlock) override
    {
        LOCK(cs_wallet);
        return CallLogWallet::AddToWalletIfInvolvingMe(tx, pblock, fUpdate, fFindBlock);
    }
    CCriticalSection cs_wallet;
};

// The registry is never held while a wallet is called: a walk that takes a
// wallet's lock and a caller that walks while holding it (a JSON-RPC command
// under the dispatcher's wallet lock) make no lock-order cycle, which a
// ThreadSanitizer build reports. A wallet stays registered for a walk
// under cs_main: unregistering waits for it.
TEST(WalletHooksTest, WalksHoldNoRegistryLockWhileWalletsRun)
{
    LockingWallet wallet;
    RegisterWallet(&wallet);
    CTransaction tx;
    tx.vout.emplace_back(1, CScript());
    {
        LOCK(cs_main);
        SyncWithWallets(tx, nullptr, false); // registry, then the wallet's lock
        LOCK(wallet.cs_wallet);
        SyncWithWallets(tx, nullptr, false); // the wallet's lock, then the registry
    }

    std::atomic<bool> fUnregistered{false};
    std::thread unregister;
    {
        LOCK(cs_main);
        unregister = std::thread([&] {
            UnregisterWallet(&wallet);
            fUnregistered = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(fUnregistered);
        SyncWithWallets(tx, nullptr, false);
    }
    unregister.join();
    EXPECT_TRUE(fUnregistered);
    EXPECT_EQ(wallet.strCalls.size(), 3 * std::string("add " + tx.GetHash().ToString().substr(0, 4) + " 0 0 0;").size());
    EXPECT_FALSE(AnyWalletRegistered());
}

} // namespace
