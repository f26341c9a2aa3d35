// The wallet on the fixture chains: what a rescan and the chain's hooks
// store, the balances with immature coinbases, a reorganisation seen in the
// balances, the spent-flag repair with its rescan, re-acceptance into the
// pool, and the ancestors a payment carries.
#include "wallet_chain_fixture.h"

#include "chain/blockindex.h"
#include "chain/txdb.h"
#include "chain/txmempool.h"
#include "util/strencodings.h"

#include <map>
#include <set>
#include <vector>

namespace {

// Keys whose coins the scan tests follow: every coinbase (all immature for
// the wallet) and spends of them, some spent again later in main.
const std::initializer_list<int> SCAN_SPEND_KEYS = {134, 135, 136, 137, 138, 139, 140, 141, 142, 241, 242};

class WalletScanTest : public WalletChainTest
{
protected:
    void AddScanKeys(CWallet& wallet)
    {
        for (int h = 1; h <= 42; h++)
            ASSERT_TRUE(wallet.AddKey(FixtureKey(h)));
        AddKeys(wallet, SCAN_SPEND_KEYS);
    }

    // The ids of the main transactions that pay one of the keys or spend
    // what does, worked out from the blocks alone.
    std::set<uint256> ExpectedRecords(const std::set<int>& setKeys, int nTip) const
    {
        std::set<CScript> setScripts;
        for (int nKey : setKeys)
            setScripts.insert(PayToFixtureKey(nKey));
        std::set<COutPoint> setOwn;
        std::set<uint256> setIds;
        for (int h = 0; h <= nTip; h++)
            for (const CTransaction& tx : m_main[h].vtx) {
                bool fMine = false;
                for (const CTxIn& txin : tx.vin)
                    fMine |= setOwn.count(txin.prevout) > 0;
                for (uint32_t i = 0; i < tx.vout.size(); i++)
                    if (setScripts.count(tx.vout[i].scriptPubKey)) {
                        fMine = true;
                        setOwn.insert(COutPoint(tx.GetHash(), i));
                    }
                if (fMine)
                    setIds.insert(tx.GetHash());
            }
        return setIds;
    }

    static std::set<uint256> RecordIds(CWallet& wallet)
    {
        LOCK(wallet.cs_walletData);
        std::set<uint256> setIds;
        for (const auto& entry : wallet.mapWallet)
            setIds.insert(entry.first);
        return setIds;
    }
};

TEST_F(WalletScanTest, RescanAndHooksFindTheSameRecordsAndBalances)
{
    // The fixture's wallet hears the chain as it is imported; a second one,
    // not registered, rescans afterwards.
    AddScanKeys(Wallet());
    ImportMainTo(42);
    CWallet rescanned("rescan.dat");
    rescanned.fHasWalletFile = false;
    AddScanKeys(rescanned);
    {
        LOCK(cs_main);
        const int nFound = rescanned.ScanForWalletTransactions(pindexGenesisBlock, true);
        std::set<int> setKeys(SCAN_SPEND_KEYS);
        for (int h = 1; h <= 42; h++)
            setKeys.insert(h);
        const std::set<uint256> setExpected = ExpectedRecords(setKeys, 42);
        EXPECT_EQ(nFound, static_cast<int>(setExpected.size()));
        EXPECT_EQ(RecordIds(rescanned), setExpected);
        EXPECT_EQ(RecordIds(Wallet()), setExpected);
    }

    // Spendable: the unspent spends at depth 1 and more; 140 and 141 were
    // spent again by 41:vtx[2] and 42:vtx[2].
    int64_t nBalance = 0;
    for (int h : {34, 35, 36, 37, 38, 39, 42})
        nBalance += MainTx(h, 1).vout[0].nValue;
    nBalance += MainTx(41, 2).vout[0].nValue + MainTx(42, 2).vout[0].nValue;
    // Immature: every coinbase from depth 2 on (heights 1..41), spent or not.
    int64_t nImmature = 0;
    for (int h = 1; h <= 41; h++)
        nImmature += MainTx(h, 0).vout[0].nValue;

    for (CWallet* pwallet : {&Wallet(), &rescanned}) {
        EXPECT_EQ(pwallet->GetBalance(), nBalance);
        EXPECT_EQ(pwallet->GetUnconfirmedBalance(), 0);
        EXPECT_EQ(pwallet->GetImmatureBalance(), nImmature);
        LOCK2(cs_main, pwallet->cs_walletData);
        const CWalletTx& cb42 = pwallet->mapWallet.at(MainTx(42, 0).GetHash());
        EXPECT_EQ(cb42.GetBlocksToMaturity(), 49);
        EXPECT_EQ(cb42.GetCredit(), 0);
        EXPECT_EQ(cb42.GetAvailableCredit(), 0);
        // Coinbases 1..12 were spent by the chain, so were 140 and 141.
        EXPECT_TRUE(pwallet->mapWallet.at(MainTx(12, 0).GetHash()).IsSpent(0));
        EXPECT_FALSE(pwallet->mapWallet.at(MainTx(13, 0).GetHash()).IsSpent(0));
        EXPECT_TRUE(pwallet->mapWallet.at(MainTx(40, 1).GetHash()).IsSpent(0));
        EXPECT_FALSE(pwallet->mapWallet.at(MainTx(39, 1).GetHash()).IsSpent(0));
        std::vector<COutput> vCoins;
        pwallet->AvailableCoins(vCoins);
        EXPECT_EQ(vCoins.size(), 9u); // no coinbase among them
    }

    // The hook-fed wallet wrote what it found.
    const std::map<std::string, std::string> mapRecords = [] {
        RawWalletDB db(WALLET_FILE, "r");
        return db.AllRecords();
    }();
    size_t nTx = 0;
    for (const auto& entry : mapRecords)
        nTx += entry.first.compare(0, 6, "027478") == 0;
    EXPECT_EQ(nTx, RecordIds(Wallet()).size());
}

TEST_F(WalletScanTest, SmallOwnOutputsAloneDoNotMakeATransactionTheWallets)
{
    // 35:vtx[1] pays key 135 16485.99 coins; with the minimum above that it
    // is not the wallet's, unless the wallet already holds it.
    nMinimumInputValue = 20000 * UNITS_PER_COIN;
    AddKeys(Wallet(), {135});
    ImportMainTo(42);
    EXPECT_FALSE(Holds(MainTx(35, 1).GetHash()));

    CWalletTx wtx(&Wallet(), MainTx(35, 1));
    ASSERT_TRUE(Wallet().AddToWallet(wtx));
    LOCK(cs_main);
    EXPECT_TRUE(Wallet().AddToWalletIfInvolvingMe(MainTx(35, 1), &m_main[35], true));
    EXPECT_EQ(Record(MainTx(35, 1).GetHash()).hashBlock, m_main[35].GetHash());
    std::vector<COutput> vCoins;
    Wallet().AvailableCoins(vCoins);
    EXPECT_TRUE(vCoins.empty()); // below the minimum: never offered
}

TEST_F(WalletScanTest, ReorganisationMovesCoinsBetweenTheBalances)
{
    // 241 and 242 are received in main 41 and 42; fork4 replaces those
    // blocks: 41:vtx[2] goes back to the pool, 42:vtx[2] spends a coin the
    // fork spends otherwise. 1141 and 1143 are paid in the fork.
    AddKeys(Wallet(), {241, 242, 1141, 1143});
    ImportMainTo(42);
    const int64_t n241 = MainTx(41, 2).vout[0].nValue, n242 = MainTx(42, 2).vout[0].nValue;
    EXPECT_EQ(Wallet().GetBalance(), n241 + n242);
    EXPECT_EQ(Wallet().GetUnconfirmedBalance(), 0);

    ASSERT_TRUE(ImportFixtureChain(txdb(), "fork4"));
    const std::vector<CBlock> vFork = ReadFixtureBlocks("fork4");
    const int64_t n1141 = vFork[1].vtx[1].vout[0].nValue, n1143 = vFork[3].vtx[1].vout[0].nValue;
    EXPECT_EQ(Wallet().GetBalance(), n1141 + n1143);
    EXPECT_EQ(Wallet().GetUnconfirmedBalance(), n241 + n242);
    EXPECT_TRUE(PoolIds().count(MainTx(41, 2).GetHash()));
    LOCK(cs_main);
    EXPECT_EQ(Record(vFork[1].vtx[1].GetHash()).GetDepthInMainChain(), 3);
    EXPECT_EQ(Record(MainTx(41, 2).GetHash()).GetDepthInMainChain(), 0);
}

TEST_F(WalletScanTest, RepairMarksCoinsTheChainSpentAndRescansForTheSpends)
{
    // A wallet copy that knows main 40's payment to key 140 but not that
    // 41:vtx[2] spent it (to 241, also its key) elsewhere.
    ImportMainTo(42);
    AddKeys(Wallet(), {140, 241});
    const uint256 hash140 = MainTx(40, 1).GetHash(), hash241 = MainTx(41, 2).GetHash();
    {
        LOCK(cs_main);
        ASSERT_TRUE(Wallet().AddToWalletIfInvolvingMe(MainTx(40, 1), &m_main[40], true));
    }
    ASSERT_FALSE(Holds(hash241));
    EXPECT_EQ(Wallet().GetBalance(), MainTx(40, 1).vout[0].nValue);
    const size_t nLogBefore = Log().size();

    Wallet().ReacceptWalletTransactions();

    EXPECT_TRUE(Record(hash140).IsSpent(0));
    ASSERT_TRUE(Holds(hash241)); // found by the rescan from the genesis block
    EXPECT_EQ(Wallet().GetBalance(), MainTx(41, 2).vout[0].nValue);
    const std::string strLog = Log().substr(nLogBefore);
    EXPECT_NE(strLog.find("ReacceptWalletTransactions found spent coin " +
                          FormatMoney(MainTx(40, 1).vout[0].nValue) + "LU " + hash140.ToString() + "\n"),
              std::string::npos);
    // One repair, then a pass that marks nothing: the rescan ran once.
    EXPECT_EQ(strLog.find("found spent coin", strLog.find("found spent coin") + 1), std::string::npos);
    size_t nNew = 0;
    for (size_t n = strLog.find("  new"); n != std::string::npos; n = strLog.find("  new", n + 1))
        nNew++;
    EXPECT_EQ(nNew, 1u);

    // The flag is in the file.
    CWallet reloaded(WALLET_FILE);
    ASSERT_EQ(Load(reloaded), WALLET_LOAD_OK);
    LOCK(reloaded.cs_walletData);
    EXPECT_TRUE(reloaded.mapWallet.at(hash140).IsSpent(0));
}

TEST_F(WalletScanTest, ReacceptanceOffersUnconfirmedRecordsToThePool)
{
    ImportMainTo(42);
    AddKeys(Wallet(), {139});
    {
        LOCK(cs_main);
        ASSERT_EQ(Wallet().ScanForWalletTransactions(pindexGenesisBlock, true), 1);
    }
    CReserveKey reservekey(&Wallet());
    CWalletTx wtx(&Wallet());
    int64_t nFee = 0;
    ASSERT_TRUE(Wallet().CreateTransaction(To(9001), 1000 * UNITS_PER_COIN, wtx, reservekey, nFee));
    ASSERT_TRUE(Wallet().CommitTransaction(wtx, reservekey));
    const uint256 hash = wtx.GetHash();
    ASSERT_TRUE(PoolIds().count(hash));

    // The pool forgets it (a restart); re-acceptance puts it back.
    mempool.remove(wtx);
    ASSERT_FALSE(PoolIds().count(hash));
    Wallet().ReacceptWalletTransactions();
    EXPECT_TRUE(PoolIds().count(hash));
    EXPECT_TRUE(Record(MainTx(39, 1).GetHash()).IsSpent(0));
}

TEST_F(WalletScanTest, PaymentsCarryTheirUnconfirmedAncestors)
{
    // 39:vtx[1] is 4 deep: carried, not followed. 41:vtx[2] spends
    // 40:vtx[1], 3 deep: both carried, nothing older. 42:vtx[2] is 1 deep,
    // its parent 41:vtx[1] 2 deep, whose parent (coinbase 11) is 32 deep.
    ImportMainTo(42);
    const struct {
        int nKey;
        std::vector<uint256> vExpected;
    } cases[] = {
        {139, {MainTx(39, 1).GetHash()}},
        {241, {MainTx(40, 1).GetHash(), MainTx(41, 2).GetHash()}},
        {242, {MainTx(11, 0).GetHash(), MainTx(41, 1).GetHash(), MainTx(42, 2).GetHash()}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("coin of key " + std::to_string(c.nKey));
        const std::string strFile = "carry-" + std::to_string(c.nKey) + ".dat";
        CWalletDB(strFile, "cr+");
        CWallet wallet(strFile);
        AddKeys(wallet, {c.nKey});
        LOCK(cs_main);
        ASSERT_EQ(wallet.ScanForWalletTransactions(pindexGenesisBlock, true), 1);
        CReserveKey reservekey(&wallet);
        CWalletTx wtx(&wallet);
        int64_t nFee = 0;
        ASSERT_TRUE(wallet.CreateTransaction(To(9001), 1000 * UNITS_PER_COIN, wtx, reservekey, nFee));
        std::vector<uint256> vCarried;
        for (const CMerkleTx& tx : wtx.vPrevTxs)
            vCarried.push_back(tx.GetHash());
        EXPECT_EQ(vCarried, c.vExpected);
        EXPECT_TRUE(wtx.IsConfirmed()); // spends own coins, ancestors carried
    }
}

} // namespace
