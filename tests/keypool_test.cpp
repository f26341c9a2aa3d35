// The key pool: filling, numbering, reserving, keeping and returning, the
// fallbacks of a locked wallet, CReserveKey, and reservations that outlive
// the pool they came from.
#include "wallet_fixture.h"

#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

class KeyPoolTest : public WalletFileTest
{
protected:
    std::set<int64_t> Pool()
    {
        CWallet& wallet = Wallet();
        LOCK(wallet.cs_walletData);
        return wallet.setKeyPool;
    }

    // The public key a "pool" record names; invalid when there is none.
    static CPubKey PoolRecordKey(int64_t nIndex)
    {
        CWalletDB db(WALLET_FILE);
        CKeyPool keypool;
        if (!db.ReadPool(nIndex, keypool))
            return CPubKey();
        return keypool.vchPubKey;
    }

    static std::set<int64_t> Range(int64_t nFirst, int64_t nLast)
    {
        std::set<int64_t> set;
        for (int64_t i = nFirst; i <= nLast; i++)
            set.insert(i);
        return set;
    }

    // Every "pool" record names a different key.
    static void ExpectDistinctPoolKeys(const std::set<int64_t>& setIndexes)
    {
        std::set<CPubKey> setKeys;
        for (int64_t nIndex : setIndexes) {
            const CPubKey pub = PoolRecordKey(nIndex);
            EXPECT_TRUE(pub.IsValid()) << nIndex;
            EXPECT_TRUE(setKeys.insert(pub).second) << nIndex;
        }
    }
};

TEST_F(KeyPoolTest, FirstReservationFillsTheDefaultPool)
{
    CWallet& wallet = Wallet();
    int64_t nIndex = -1;
    CKeyPool keypool;
    wallet.ReserveKeyFromKeyPool(nIndex, keypool);
    EXPECT_EQ(nIndex, 1);
    EXPECT_EQ(Pool(), Range(2, 101));
    EXPECT_TRUE(keypool.vchPubKey == PoolRecordKey(1));
    EXPECT_TRUE(wallet.HaveKey(keypool.vchPubKey.GetKeyID()));

    ASSERT_TRUE(wallet.TopUpKeyPool());
    EXPECT_EQ(Pool(), Range(2, 102));
    ExpectDistinctPoolKeys(Range(1, 102));
}

TEST_F(KeyPoolTest, PoolSizeSetting)
{
    for (const char* pszSize : {"0", "-5"}) {
        SCOPED_TRACE(pszSize);
        mapArgs["-keypool"] = pszSize;
        m_wallet.reset();
        CWallet& wallet = Wallet();
        ASSERT_TRUE(wallet.NewKeyPool());
        EXPECT_TRUE(Pool().empty());
        ASSERT_TRUE(wallet.TopUpKeyPool());
        EXPECT_EQ(Pool(), Range(1, 1));
        ASSERT_TRUE(wallet.TopUpKeyPool());
        EXPECT_EQ(Pool(), Range(1, 1));
    }
    mapArgs["-keypool"] = "3";
    ASSERT_TRUE(Wallet().NewKeyPool());
    EXPECT_EQ(Pool(), Range(1, 3));
    for (int64_t i = 1; i <= 3; i++)
        EXPECT_TRUE(PoolRecordKey(i).IsValid());
    EXPECT_FALSE(PoolRecordKey(4).IsValid());
}

TEST_F(KeyPoolTest, KeepAndReturn)
{
    mapArgs["-keypool"] = "0";
    CWallet& wallet = Wallet();
    int64_t nIndex = -1;
    CKeyPool keypool;

    // Keeping the highest entry frees its number for the next top-up.
    wallet.ReserveKeyFromKeyPool(nIndex, keypool);
    ASSERT_EQ(nIndex, 1);
    wallet.KeepKey(nIndex);
    EXPECT_FALSE(PoolRecordKey(1).IsValid());
    EXPECT_TRUE(wallet.HaveKey(keypool.vchPubKey.GetKeyID())); // still an ordinary key
    ASSERT_TRUE(wallet.TopUpKeyPool());
    EXPECT_EQ(Pool(), Range(1, 1));
    EXPECT_FALSE(PoolRecordKey(1) == keypool.vchPubKey);

    // A returned entry is available again under its own number and record.
    CKeyPool keypool2;
    wallet.ReserveKeyFromKeyPool(nIndex, keypool2);
    ASSERT_EQ(nIndex, 1);
    wallet.ReturnKey(nIndex);
    EXPECT_EQ(Pool(), Range(1, 1));
    EXPECT_TRUE(PoolRecordKey(1) == keypool2.vchPubKey);

    // A second keep or return of an index no longer reserved changes nothing.
    wallet.ReturnKey(1);
    wallet.KeepKey(1);
    EXPECT_EQ(Pool(), Range(1, 1));
    EXPECT_TRUE(PoolRecordKey(1) == keypool2.vchPubKey);

    CPubKey pub;
    ASSERT_TRUE(wallet.GetKeyFromPool(pub, false));
    EXPECT_TRUE(pub == keypool2.vchPubKey);
    EXPECT_FALSE(PoolRecordKey(1).IsValid());
}

// A top-up while entries are reserved numbers above them, so that returning
// them never puts two keys under one index; a keep or return of an index that
// is not reserved leaves the pool and its records alone.
TEST_F(KeyPoolTest, LiveEntriesNeverShareAnIndex)
{
    mapArgs["-keypool"] = "0";
    CWallet& wallet = Wallet();
    ASSERT_TRUE(wallet.NewKeyPool());
    int64_t nIndex = -1;
    CKeyPool keypool;
    wallet.ReserveKeyFromKeyPool(nIndex, keypool); // tops up to {1}, reserves 1
    ASSERT_EQ(nIndex, 1);
    ASSERT_TRUE(Pool().empty());
    ASSERT_TRUE(wallet.TopUpKeyPool());
    EXPECT_EQ(Pool(), Range(2, 2)); // not 1: that one is still reserved

    // Index 2 is available, not reserved: keeping or returning it is ignored.
    const CPubKey pub2 = PoolRecordKey(2);
    wallet.KeepKey(2);
    wallet.ReturnKey(2);
    EXPECT_TRUE(PoolRecordKey(2) == pub2);
    EXPECT_EQ(Pool(), Range(2, 2));

    wallet.ReturnKey(nIndex);
    EXPECT_EQ(Pool(), Range(1, 2));
    EXPECT_TRUE(PoolRecordKey(1) == keypool.vchPubKey);
    ExpectDistinctPoolKeys(Range(1, 2));
}

// A reservation held across NewKeyPool (a miner's coinbase key while the
// wallet is encrypted) no longer names a pool entry: keeping or returning it
// changes nothing, also when the new pool reused its number.
TEST_F(KeyPoolTest, ReservationAcrossNewKeyPoolChangesNothing)
{
    mapArgs["-keypool"] = "2";
    CWallet& wallet = Wallet();
    ASSERT_TRUE(wallet.NewKeyPool());

    CReserveKey reserveKeep(&wallet), reserveReturn(&wallet);
    const CPubKey pubKept = reserveKeep.GetReservedKey();     // index 1
    const CPubKey pubReturned = reserveReturn.GetReservedKey(); // index 2
    EXPECT_TRUE(reserveKeep.GetReservedKey() == pubKept);     // the same key until kept

    ASSERT_TRUE(wallet.NewKeyPool());
    ASSERT_EQ(Pool(), Range(1, 2));
    const CPubKey pubNew1 = PoolRecordKey(1), pubNew2 = PoolRecordKey(2);

    // The new entry 1 is reserved by someone else meanwhile.
    CReserveKey reserveNew(&wallet);
    EXPECT_TRUE(reserveNew.GetReservedKey() == pubNew1);

    reserveKeep.KeepKey();
    reserveReturn.ReturnKey();
    EXPECT_TRUE(PoolRecordKey(1) == pubNew1);
    EXPECT_TRUE(PoolRecordKey(2) == pubNew2);
    // the top-up of reserveNew's reservation added 3; 1 is still reserved
    EXPECT_EQ(Pool(), (std::set<int64_t>{2, 3}));

    reserveNew.ReturnKey();
    EXPECT_EQ(Pool(), Range(1, 3));
    EXPECT_TRUE(PoolRecordKey(1) == pubNew1);
    ExpectDistinctPoolKeys(Range(1, 3));
    EXPECT_TRUE(wallet.HaveKey(pubKept.GetKeyID()));
    EXPECT_TRUE(wallet.HaveKey(pubReturned.GetKeyID()));
}

TEST_F(KeyPoolTest, LockedWalletWithAnEmptyPool)
{
    SetMockTime(1700000000);
    CWallet& wallet = Wallet();
    CKey keyDefault;
    keyDefault.MakeNewKey(true);
    ASSERT_TRUE(wallet.SetDefaultKey(keyDefault.GetPubKey()));
    ASSERT_TRUE(wallet.Lock()); // empty: encrypted and locked

    EXPECT_FALSE(wallet.TopUpKeyPool());
    EXPECT_FALSE(wallet.NewKeyPool());
    CPubKey pub;
    EXPECT_FALSE(wallet.GetKeyFromPool(pub, false));
    ASSERT_TRUE(wallet.GetKeyFromPool(pub, true));
    EXPECT_TRUE(pub == keyDefault.GetPubKey());
    EXPECT_EQ(wallet.GetOldestKeyPoolTime(), 1700000000);
    {
        CReserveKey reservekey(&wallet);
        EXPECT_TRUE(reservekey.GetReservedKey() == keyDefault.GetPubKey());
    }
    EXPECT_NE(ReadFile(LogPath()).find("CReserveKey::GetReservedKey(): Warning: using default key instead of a new "
                                       "key, top up your keypool."),
              std::string::npos);

    // Without a default key there is nothing to hand out.
    m_wallet.reset();
    CWallet& wallet2 = Wallet();
    ASSERT_TRUE(wallet2.Lock());
    EXPECT_FALSE(wallet2.GetKeyFromPool(pub, true));
}

TEST_F(KeyPoolTest, OldestTimeLeavesThePoolAsItWas)
{
    mapArgs["-keypool"] = "2";
    SetMockTime(1000);
    CWallet& wallet = Wallet();
    ASSERT_TRUE(wallet.NewKeyPool()); // entries 1, 2 at 1000
    SetMockTime(2000);
    CloseDebugLog();
    std::filesystem::remove(LogPath());
    EXPECT_EQ(wallet.GetOldestKeyPoolTime(), 1000);
    EXPECT_EQ(Pool(), Range(1, 3)); // the top-up added 3 at 2000
    const std::string strLog = ReadFile(LogPath());
    EXPECT_NE(strLog.find("keypool reserve 1\n"), std::string::npos);
    EXPECT_NE(strLog.find("keypool return 1\n"), std::string::npos);
    EXPECT_EQ(strLog.find("keypool reserve", strLog.find("keypool reserve 1\n") + 1), std::string::npos);
}

TEST_F(KeyPoolTest, ReserveKeyReturnsUnlessShuttingDown)
{
    mapArgs["-keypool"] = "0";
    CWallet& wallet = Wallet();
    {
        CReserveKey reservekey(&wallet);
        reservekey.GetReservedKey();
        EXPECT_TRUE(Pool().empty());
    }
    EXPECT_EQ(Pool(), Range(1, 1));
    {
        CReserveKey reservekey(&wallet);
        reservekey.GetReservedKey();
        fShutdown = true;
    }
    fShutdown = false;
    EXPECT_TRUE(Pool().empty());
    EXPECT_TRUE(PoolRecordKey(1).IsValid()); // the record stays for the next load
    {
        CReserveKey reservekey(&wallet);
        const CPubKey pub = reservekey.GetReservedKey(); // 2 (1 is still reserved)
        EXPECT_TRUE(pub == PoolRecordKey(2));
        reservekey.KeepKey();
        EXPECT_FALSE(PoolRecordKey(2).IsValid());
    }
    EXPECT_TRUE(Pool().empty());
}

TEST_F(KeyPoolTest, BadPoolRecordsMakeReservationThrow)
{
    mapArgs["-keypool"] = "0";
    CKey keyForeign;
    keyForeign.MakeNewKey(true);
    const struct {
        const char* pszCase;
        std::string strValue;
        const char* pszError;
    } cases[] = {
        {"unreadable record", "71b70f00", "ReserveKeyFromKeyPool() : read failed"},
        {"key not in the wallet", DiskHex(CKeyPool(keyForeign.GetPubKey())),
         "ReserveKeyFromKeyPool() : unknown key in key pool"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        m_wallet.reset();
        CWallet& wallet = Wallet();
        ASSERT_TRUE(wallet.NewKeyPool());
        ASSERT_TRUE(wallet.TopUpKeyPool());
        ASSERT_EQ(Pool(), Range(1, 1));
        ASSERT_TRUE(RawWalletDB(WALLET_FILE).WriteRaw("04706f6f6c" "0100000000000000", c.strValue));
        {
            std::set<CKeyID> ids;
            EXPECT_THROW(wallet.GetAllReserveKeys(ids), std::runtime_error);
        }
        CReserveKey reservekey(&wallet);
        for (int nTry = 0; nTry < 2; nTry++) { // a second try on the same holder throws again
            try {
                reservekey.GetReservedKey();
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), c.pszError);
            }
            EXPECT_EQ(Pool(), Range(1, 1)); // the entry is back in the pool at once
        }
    }
    EXPECT_EQ(Pool(), Range(1, 1));
}

TEST_F(KeyPoolTest, AppendedEntriesAndAllPoolKeyIds)
{
    mapArgs["-keypool"] = "2";
    CWallet& wallet = Wallet();
    ASSERT_TRUE(wallet.NewKeyPool());
    const CPubKey pub = wallet.GenerateNewKey();
    EXPECT_EQ(wallet.AddReserveKey(CKeyPool(pub)), 3);
    EXPECT_TRUE(PoolRecordKey(3) == pub);

    std::set<CKeyID> ids;
    wallet.GetAllReserveKeys(ids);
    std::set<CKeyID> expected;
    for (int64_t i = 1; i <= 3; i++)
        expected.insert(PoolRecordKey(i).GetKeyID());
    EXPECT_EQ(ids, expected);

    SetDbFaultForTest(DbFaultPoint::Put, 1);
    EXPECT_THROW(wallet.AddReserveKey(CKeyPool(pub)), std::runtime_error);
    mapArgs["-keypool"] = "3";
    SetDbFaultForTest(DbFaultPoint::Put, 2); // the key's record succeeds, the pool record fails
    try {
        wallet.TopUpKeyPool();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TopUpKeyPool() : writing generated key failed");
    }
}

} // namespace
