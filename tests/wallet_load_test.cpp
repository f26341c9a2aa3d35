// Loading a wallet file: every record kind into the wallet, the version
// checks and repairs, legacy transaction records, the rewrite of old
// encrypted files, records that fail or cannot be read, the account-move
// readers and settings, and a whole encrypted wallet through a reload.
#include "child_process.h"
#include "file_text.h"
#include "hex.h"
#include "sanitizer.h"
#include "wallet_fixture.h"

#include "script/base58.h"
#include "util/flags.h"
#include "wallet/walletflush.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <list>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Records = std::vector<std::pair<std::string, std::string>>;

// Gives a number the form a "version" or "minversion" record value has in the file: four bytes,
// lowest first, in hex. 1030001 is 0x0FB771 and becomes "71b70f00".
std::string VersionRecordValue(int nVersion) { return LeHex(static_cast<uint32_t>(nVersion), 4); }

// Keys are random and differ on each run, so the tests compare against values taken from the key
// itself and hold no fixed addresses.
CKey NewKey()
{
    CKey key;
    key.MakeNewKey(true);
    return key;
}

// nUnique goes into the hash of the spent output, so SampleTx(1) and SampleTx(2) have different
// transaction hashes, while two calls with the same number give the same transaction. The test of
// unreadable records relies on that when it calls SampleTx(1) separately for a record's key and
// its value. The output script is a bare OP_1, which pays to no key, so no wallet here counts it
// as its own.
CTransaction SampleTx(unsigned char nUnique)
{
    CTransaction tx;
    tx.vin.emplace_back(COutPoint(uint256(nUnique), 0));
    tx.vout.emplace_back(5 * UNITS_PER_COIN, CScript() << OP_1);
    return tx;
}

// A "tx" value written field by field: the transaction, then the record
// fields with fReceivedTimeIsTxTime as given, then strTrailing (hex).
std::string LegacyTxValue(const CTransaction& tx, uint32_t nTimeIsTx, const std::string& strTrailing)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    // The map and vectors are written empty, so an account name in the loaded transaction can come
    // from strTrailing alone. nTimeIsTx stands where the flag is read. A legacy record has a
    // version number such as 31500 in that place, and the load recognises it by this.
    ss << CMerkleTx(tx) << std::vector<CMerkleTx>() << std::map<std::string, std::string>()
       << std::vector<std::pair<std::string, std::string>>() << nTimeIsTx << uint32_t{1234} << uint8_t{0}
       << uint8_t{0};
    return HexStr(ss.begin(), ss.end()) + strTrailing;
}

// Adds to the wallet file fixture numbered files built from raw records, and a load that leaves no
// flush thread behind. The tests write a file with MakeFile, build a CWallet on its name, call
// Load, then compare the wallet, the log and the records left in the file.
class WalletLoadTest : public WalletFileTest
{
protected:
    void SetUp() override
    {
        WalletFileTest::SetUp();
        // The counter is global and would carry a value from one test into the next. The case with
        // every record kind expects exactly 41 after its load, taken from the record's key.
        nAccountingEntryNumber = 0;
    }

    void TearDown() override
    {
        // The flush thread has to stop before the base class takes down what it set up, so this
        // call stays first.
        ResetWalletFlushForTest();
        WalletFileTest::TearDown();
    }

    // A new file holding the records (over its "version" 1030001).
    std::string MakeFile(const Records& records)
    {
        // A fresh name for each call, load-0.dat, load-1.dat and so on, keeps the cases of one
        // test from reading each other's records.
        const std::string strFile = "load-" + std::to_string(m_nFiles++) + ".dat";
        RawWalletDB db(strFile, "cr+");
        // EXPECT_TRUE is used because gtest's ASSERT macros work only in functions that return
        // void. A failed write is reported and the remaining records are still written.
        for (const auto& record : records)
            EXPECT_TRUE(db.WriteRaw(record.first, record.second));
        return strFile;
    }

    // Loads through CWallet::LoadWallet (stopping the flush thread after).
    static WalletLoadResult Load(CWallet& wallet, bool& fFirstRun)
    {
        const WalletLoadResult nResult = wallet.LoadWallet(fFirstRun);
        ResetWalletFlushForTest();
        return nResult;
    }

    int m_nFiles = 0;
};

// One row of the table: the records put in the file, the expected result, and a check that gets
// the wallet, the log lines of this load and the file's records after it.
struct LoadCase {
    const char* pszCase;
    Records records;
    WalletLoadResult nExpected;
    std::function<void(CWallet&, const std::string& strLog, const std::map<std::string, std::string>& mapAfter)>
        check;
    // Runs on the wallet before the load, for a state the file alone cannot produce. Rows that
    // leave it out keep nullptr, and the loop then skips it.
    std::function<void(CWallet&)> prepare = nullptr;
};

TEST_F(WalletLoadTest, RecordKindsVersionsAndRepairs)
{
    const std::string VERSION = WalletKeyHex("version");
    const std::string MINVERSION = WalletKeyHex("minversion");
    const CKey key = NewKey(), keyOther = NewKey();
    const CPubKey pub = key.GetPubKey();
    const std::string strAddress = CDravelAddress(pub.GetKeyID()).ToString();
    // The network flag is global and decides how an address is written as text. It is on for this
    // one conversion and set back at once, so strTestAddress is well formed but belongs to the
    // other network, while the other addresses stay on the main one.
    fTestNet = true;
    const std::string strTestAddress = CDravelAddress(keyOther.GetPubKey().GetKeyID()).ToString();
    fTestNet = false;
    CWalletKey wkey;
    wkey.vchPrivateKey = key.GetPrivKey();
    CMasterKey mkey;
    mkey.vchKeyCipherText.assign(48, 7);
    mkey.vchDerivationSalt.assign(8, 9);
    const CScript script = CScript() << OP_2 << OP_3;
    CAccountingEntry acentry;
    acentry.nAmount = 5;
    const CTransaction tx = SampleTx(1), txOther = SampleTx(2);
    const std::string CKEY = WalletKeyHex("ckey", pub.Raw());
    // Filler in place of real ciphertext. The cases with this record never unlock the wallet, so
    // the load has to store it but nothing has to decrypt it.
    const std::string CKEY_VALUE = DiskHex(std::vector<unsigned char>(48, 3));
    const std::string POOL_1 = WalletKeyHex("pool", int64_t(1)), POOL_VALUE = DiskHex(CKeyPool(pub));

    const LoadCase cases[] = {
        {"minversion above this client: nothing else read",
         {{MINVERSION, VersionRecordValue(1030002)}, {WalletKeyHex("name", strAddress), DiskHex(std::string("x"))}},
         WALLET_LOAD_TOO_NEW,
         [&](CWallet& w, const std::string&, const std::map<std::string, std::string>&) {
             LOCK(w.cs_walletData);
             // A serialized key starts with the length of its type name, so the "name" record (4)
             // sorts before "minversion" (10). An empty address book therefore shows that the
             // minimum version is looked up before the walk over the records, not met during it.
             EXPECT_TRUE(w.mapAddressBook.empty());
             EXPECT_FALSE(w.vchDefaultPubKey.IsValid());
             EXPECT_EQ(w.nFeatureVersion, WALLET_FEATURE_BASE);
         }},
        {"minversion of this client sets the wallet version",
         {{MINVERSION, VersionRecordValue(1030001)}},
         WALLET_LOAD_OK,
         [](CWallet& w, const std::string&, const std::map<std::string, std::string>&) {
             // The accepting side of the limit: 1030001 loads, while 1030002 in the case above is
             // refused.
             EXPECT_EQ(w.GetVersion(), 1030001);
             EXPECT_TRUE(w.CanSupportFeature(WALLET_FEATURE_LATEST));
         }},
        {"a new file",
         {},
         WALLET_LOAD_OK,
         [&](CWallet&, const std::string& strLog, const std::map<std::string, std::string>& mapAfter) {
             EXPECT_NE(strLog.find("nFileVersion = 1030001\n"), std::string::npos);
             // The single record is the "version" written when the file was created. A load that
             // finds it current adds nothing.
             EXPECT_EQ(mapAfter.size(), 1u);
         }},
        {"version 10300 counts as 300 and is raised",
         {{VERSION, VersionRecordValue(10300)}},
         WALLET_LOAD_OK,
         [&](CWallet&, const std::string& strLog, const std::map<std::string, std::string>& mapAfter) {
             EXPECT_NE(strLog.find("nFileVersion = 300\n"), std::string::npos);
             // 300 is below 1030001, so the load writes the current version over the old record
             // once the walk has succeeded.
             EXPECT_EQ(mapAfter.at(VERSION), VersionRecordValue(1030001));
         }},
        {"every kind",
         {{WalletKeyHex("name", strAddress), DiskHex(std::string("label"))},
          {WalletKeyHex("key", pub.Raw()), DiskHex(key.GetPrivKey())},
          {WalletKeyHex("mkey", uint32_t(3)), DiskHex(mkey)},
          {WalletKeyHex("cscript", uint160(GetScriptID(script))), DiskHex(script)},
          {WalletKeyHex("defaultkey"), DiskHex(pub)},
          {POOL_1, POOL_VALUE},
          {WalletKeyHex("pool", int64_t(7)), POOL_VALUE},
          {WalletKeyHex("acentry", std::make_pair(std::string("acct"), uint64_t(41))), DiskHex(acentry)},
          {WalletKeyHex("tx", tx.GetHash()), DiskHex(CWalletTx(nullptr, tx))},
          {WalletKeyHex("acc", std::string("a")), "00"},
          {WalletKeyHex("bestblock"), "0001"},
          {WalletKeyHex("setting", std::string("fUseUPnP")), "01"},
          {WalletKeyHex("unknowntype"), "ff"}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string&, const std::map<std::string, std::string>&) {
             // The "acc", "bestblock", "setting" and "unknowntype" records have no check of their
             // own here. What counts is that they do not stop the load from ending as OK.
             LOCK(w.cs_walletData);
             EXPECT_EQ(w.mapAddressBook.at(pub.GetKeyID()), "label");
             EXPECT_TRUE(w.HaveKey(pub.GetKeyID()));
             EXPECT_EQ(w.mapMasterKeyRecords.size(), 1u);
             EXPECT_EQ(w.nLastMasterKeyId, 3u);
             EXPECT_TRUE(w.HaveCScript(GetScriptID(script)));
             EXPECT_TRUE(w.vchDefaultPubKey == pub);
             // The pool numbers come from the record keys, not the values: both records hold the
             // same public key and still give two entries, with a gap between 1 and 7.
             EXPECT_EQ(w.setKeyPool, (std::set<int64_t>{1, 7}));
             EXPECT_EQ(nAccountingEntryNumber, 41u);
             ASSERT_EQ(w.mapWallet.count(tx.GetHash()), 1u);
             // The record was serialized from a transaction with a null owner. The load has to
             // bind it to the wallet being filled.
             EXPECT_EQ(w.mapWallet.at(tx.GetHash()).pOwnerWallet, &w);
         }},
        {"a transaction under another hash is kept there",
         {{WalletKeyHex("tx", txOther.GetHash()), DiskHex(CWalletTx(nullptr, tx))}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string& strLog, const std::map<std::string, std::string>&) {
             // A mismatch is logged but does not fail the load. The map key then comes from the
             // record's key and differs from the hash of the transaction stored under it.
             EXPECT_NE(strLog.find("Error in wallet.dat, hash mismatch\n"), std::string::npos);
             LOCK(w.cs_walletData);
             EXPECT_EQ(w.mapWallet.at(txOther.GetHash()).GetHash(), tx.GetHash());
         }},
        // Keys order by their bytes: the shorter text's record comes first.
        {"names that are no address of this network share the empty destination",
         {{WalletKeyHex("name", strTestAddress), DiskHex(std::string("last"))},
          {WalletKeyHex("name", std::string("not-an-address")), DiskHex(std::string("first"))}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string&, const std::map<std::string, std::string>&) {
             LOCK(w.cs_walletData);
             // Neither text decodes to an address here, so both write to the same map entry, and
             // the record read later wins.
             EXPECT_EQ(w.mapAddressBook.size(), 1u);
             EXPECT_EQ(w.mapAddressBook.at(CNoDestination()), "last");
         }},
        {"legacy transaction without trailing fields",
         {{WalletKeyHex("tx", tx.GetHash()), LegacyTxValue(tx, 31500, "")}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string& strLog, const std::map<std::string, std::string>& mapAfter) {
             EXPECT_NE(strLog.find("LoadWallet() repairing tx ver=31500 " + tx.GetHash().ToString() + "\n"),
                       std::string::npos);
             LOCK(w.cs_walletData);
             // 31500 lies in the legacy range, which the cases below bound as 31404 to 31703. With
             // no bytes after the last field there is no flag to recover, so it becomes 0 and the
             // number does not stay behind as a true value.
             EXPECT_EQ(w.mapWallet.at(tx.GetHash()).fReceivedTimeIsTxTime, 0u);
             // The repair reaches the file as well: the record now equals the serialized form of
             // the transaction in memory, so a later load does not meet the legacy value again.
             EXPECT_EQ(mapAfter.at(WalletKeyHex("tx", tx.GetHash())), DiskHex(w.mapWallet.at(tx.GetHash())));
         }},
        {"legacy transaction with the flag and account after it",
         {{WalletKeyHex("tx", tx.GetHash()), LegacyTxValue(tx, 31703, "0100" + DiskHex(std::string("savings")))}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string& strLog, const std::map<std::string, std::string>& mapAfter) {
             // The trailing bytes are read as the flag (01), one byte that is passed over (00) and
             // then the account name. 31703 is the highest value still treated as legacy.
             EXPECT_NE(strLog.find("LoadWallet() upgrading tx ver=31703 1 'savings' " + tx.GetHash().ToString()),
                       std::string::npos);
             LOCK(w.cs_walletData);
             const CWalletTx& wtx = w.mapWallet.at(tx.GetHash());
             EXPECT_EQ(wtx.fReceivedTimeIsTxTime, 1u);
             EXPECT_EQ(wtx.strSendingAccount, "savings");
             EXPECT_EQ(mapAfter.at(WalletKeyHex("tx", tx.GetHash())), DiskHex(wtx));
         }},
        {"a flag byte of -1 extends its sign",
         {{WalletKeyHex("tx", tx.GetHash()), LegacyTxValue(tx, 31404, "ff00" + DiskHex(std::string()))}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string&, const std::map<std::string, std::string>&) {
             LOCK(w.cs_walletData);
             // The byte ff is read as a signed char, -1, and widened to 32 bits, which gives
             // 4294967295. Reading it unsigned would give 255. 31404 is the lowest value treated
             // as legacy.
             EXPECT_EQ(w.mapWallet.at(tx.GetHash()).fReceivedTimeIsTxTime, 0xFFFFFFFFu);
         }},
        {"values just outside the legacy range are left as read",
         {{WalletKeyHex("tx", tx.GetHash()), LegacyTxValue(tx, 31403, "")},
          {WalletKeyHex("tx", txOther.GetHash()), LegacyTxValue(txOther, 31704, "")}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string& strLog, const std::map<std::string, std::string>& mapAfter) {
             EXPECT_EQ(strLog.find("LoadWallet() repairing"), std::string::npos);
             // One below the range: the record in the file stays byte for byte as it was written.
             EXPECT_EQ(mapAfter.at(WalletKeyHex("tx", tx.GetHash())), LegacyTxValue(tx, 31403, ""));
             LOCK(w.cs_walletData);
             // One above the range: the number stays in the flag as an ordinary nonzero value.
             EXPECT_EQ(w.mapWallet.at(txOther.GetHash()).fReceivedTimeIsTxTime, 31704u);
         }},
        {"plain and encrypted keys together",
         {{WalletKeyHex("key", pub.Raw()), DiskHex(key.GetPrivKey())}, {CKEY, CKEY_VALUE}},
         WALLET_LOAD_CORRUPT,
         [&](CWallet& w, const std::string& strLog, const std::map<std::string, std::string>&) {
             EXPECT_NE(strLog.find("Error reading wallet database: LoadCryptedKey failed\n"), std::string::npos);
             // "key" has length 3 and "ckey" length 4, so the plain key comes first in the walk
             // and is already in the wallet when the encrypted one is refused. A corrupt result
             // can thus leave a partly filled wallet.
             EXPECT_TRUE(w.HaveKey(pub.GetKeyID())); // loaded before the failure
         }},
        {"a legacy key record in an encrypted file",
         {{CKEY, CKEY_VALUE}, {WalletKeyHex("wkey", keyOther.GetPubKey().Raw()), DiskHex([&] {
               // A "key" record sorts before any "ckey" record, so it cannot test a plain key
               // arriving after an encrypted one. "wkey" has the same length as "ckey" and a later
               // first letter, which makes the wallet already encrypted when this key is added.
               CWalletKey w;
               w.vchPrivateKey = keyOther.GetPrivKey();
               return w;
           }())}},
         WALLET_LOAD_CORRUPT,
         [](CWallet&, const std::string& strLog, const std::map<std::string, std::string>&) {
             EXPECT_NE(strLog.find("Error reading wallet database: LoadKey failed\n"), std::string::npos);
         }},
        {"a key record under another public key",
         {{WalletKeyHex("key", keyOther.GetPubKey().Raw()), DiskHex(key.GetPrivKey())}},
         WALLET_LOAD_CORRUPT,
         [](CWallet&, const std::string& strLog, const std::map<std::string, std::string>&) {
             // The private key in the value is sound but belongs to another public key than the
             // one in the record's key. The load compares the two and does not trust the record's
             // key.
             EXPECT_NE(strLog.find("Error reading wallet database: CPrivKey pubkey inconsistency\n"),
                       std::string::npos);
         }},
        // The key then holds the public key alone, and its check throws.
        {"a legacy key record whose private key does not parse",
         {{WalletKeyHex("wkey", pub.Raw()), DiskHex([] {
               CWalletKey w;
               w.vchPrivateKey = CPrivKey(20, 1);
               return w;
           }())}},
         WALLET_LOAD_CORRUPT,
         [](CWallet&, const std::string& strLog, const std::map<std::string, std::string>&) {
             // The exception stays inside the load: it is logged with the record type and turned
             // into the corrupt result.
             EXPECT_NE(strLog.find("Error reading wallet database: cannot read a \"wkey\" record: "),
                       std::string::npos);
         }},
        {"a master key id already held",
         {{WalletKeyHex("mkey", uint32_t(1)), DiskHex(mkey)}},
         WALLET_LOAD_CORRUPT,
         [](CWallet&, const std::string& strLog, const std::map<std::string, std::string>&) {
             EXPECT_NE(strLog.find("Error reading wallet database: duplicate CMasterKey id 1\n"), std::string::npos);
         },
         [&](CWallet& w) {
             LOCK(w.cs_walletData);
             // A file holds one record for each key, so it cannot supply the same master key id
             // twice. The id is placed in the wallet beforehand and the record then collides with
             // it.
             w.mapMasterKeyRecords[1] = mkey;
         }},
        {"encrypted file of version 40000 without minversion",
         {{VERSION, VersionRecordValue(40000)}, {CKEY, CKEY_VALUE}, {POOL_1, POOL_VALUE}},
         WALLET_LOAD_NEED_REWRITE,
         [&](CWallet& w, const std::string&, const std::map<std::string, std::string>& mapAfter) {
             // The pool records go, but the encrypted keys stay. The result asks the caller for a
             // rewrite of the file, since it is both encrypted and of an old version.
             EXPECT_EQ(mapAfter.count(POOL_1), 0u);
             EXPECT_EQ(mapAfter.count(CKEY), 1u);
             EXPECT_EQ(mapAfter.at(VERSION), VersionRecordValue(1030001));
             EXPECT_EQ(mapAfter.count(WalletKeyHex("setting", std::string("addrIncoming"))), 1u);
             EXPECT_EQ(mapAfter.count(MINVERSION), 0u);
             // The file has no "minversion" record even after the load, so this version was raised
             // in memory by the encrypted key record.
             EXPECT_EQ(w.GetVersion(), WALLET_FEATURE_CRYPT);
             LOCK(w.cs_walletData);
             EXPECT_TRUE(w.setKeyPool.empty());
         }},
        {"encrypted file of version 50000",
         {{VERSION, VersionRecordValue(50000)}, {CKEY, CKEY_VALUE}, {POOL_1, POOL_VALUE}},
         WALLET_LOAD_NEED_REWRITE,
         [&](CWallet&, const std::string&, const std::map<std::string, std::string>& mapAfter) {
             EXPECT_EQ(mapAfter.count(POOL_1), 0u);
         }},
        {"encrypted file of version 60000",
         {{VERSION, VersionRecordValue(60000)}, {CKEY, CKEY_VALUE}, {POOL_1, POOL_VALUE}},
         WALLET_LOAD_OK,
         [&](CWallet& w, const std::string&, const std::map<std::string, std::string>& mapAfter) {
             // Encrypted as well, but 60000 is not among the versions that need a rewrite, so the
             // pool stays and only the version record is raised.
             EXPECT_EQ(mapAfter.count(POOL_1), 1u);
             EXPECT_EQ(mapAfter.at(VERSION), VersionRecordValue(1030001));
             EXPECT_TRUE(w.IsCrypted());
         }},
        {"plain file of version 40000",
         {{VERSION, VersionRecordValue(40000)}, {POOL_1, POOL_VALUE}},
         WALLET_LOAD_OK,
         [&](CWallet&, const std::string&, const std::map<std::string, std::string>& mapAfter) {
             // The version alone does not cause a rewrite: 40000 without encrypted keys loads
             // normally and keeps its pool.
             EXPECT_EQ(mapAfter.count(POOL_1), 1u);
         }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.pszCase);
        const std::string strFile = MakeFile(c.records);
        CWallet wallet(strFile);
        if (c.prepare)
            c.prepare(wallet);
        const std::map<std::string, std::string> mapBefore = LiveRecords(strFile);
        // Reading the log here throws away what was written before, so that strLog below holds the
        // lines of this load alone.
        NewLog();
        bool fFirstRun = false;
        EXPECT_EQ(Load(wallet, fFirstRun), c.nExpected);
        {
            LOCK(wallet.cs_walletData);
            // A first run needs both a load that ended OK and no default key. A needed rewrite
            // therefore reports false even though the wallet has no default key.
            EXPECT_EQ(fFirstRun, c.nExpected == WALLET_LOAD_OK && !wallet.vchDefaultPubKey.IsValid());
        }
        const std::string strLog = NewLog();
        const std::map<std::string, std::string> mapAfter = LiveRecords(strFile);
        if (c.nExpected == WALLET_LOAD_CORRUPT || c.nExpected == WALLET_LOAD_TOO_NEW) {
            // Nothing written after the walk; only an encrypted key's version
            // raise writes its setting during it.
            std::map<std::string, std::string> mapWritten = mapAfter;
            // The setting is taken out of the later snapshot, as the cases with a "ckey" record
            // may have gained it. Everything else has to equal the file before the load.
            mapWritten.erase(WalletKeyHex("setting", std::string("addrIncoming")));
            EXPECT_EQ(mapWritten, mapBefore);
        }
        c.check(wallet, strLog, mapAfter);
    }
}

// Each record kind the load parses is tried with its last byte cut off and, where there is one,
// with a garbled value. Records with damaged keys and a file that is not a database follow.
TEST_F(WalletLoadTest, UnreadableRecordsStopTheWalkAsCorrupt)
{
    const CKey key = NewKey();
    const std::string PUB = DiskHex(key.GetPubKey().Raw());
    const struct {
        const char* pszType;
        std::string strKey, strGoodValue, strGarbledValue;
    } kinds[] = {
        {"name", WalletKeyHex("name", std::string("a")), DiskHex(std::string("label")), "feffffff01"},
        {"tx", WalletKeyHex("tx", SampleTx(1).GetHash()), DiskHex(CWalletTx(nullptr, SampleTx(1))),
         "01000000" "fe01000002"},
        {"key", WalletKeyHex("key", key.GetPubKey().Raw()), DiskHex(key.GetPrivKey()), "feffffff01"},
        {"wkey", WalletKeyHex("wkey", key.GetPubKey().Raw()), "71b70f00" + DiskHex(key.GetPrivKey()) + LeHex(0, 8) + LeHex(0, 8) + "00",
         "71b70f00" "feffffff01"},
        {"mkey", WalletKeyHex("mkey", uint32_t(1)), DiskHex(CMasterKey()), "feffffff01"},
        {"ckey", WalletKeyHex("ckey", key.GetPubKey().Raw()), DiskHex(std::vector<unsigned char>(48, 1)), "fe01000002"},
        {"defaultkey", WalletKeyHex("defaultkey"), PUB, "feffffff01"},
        {"version", WalletKeyHex("version"), VersionRecordValue(60000), ""},
        {"cscript", WalletKeyHex("cscript", uint160(7)), DiskHex(CScript() << OP_1), "feffffff01"},
    };
    for (const auto& k : kinds) {
        for (const bool fGarbled : {false, true}) {
            // An empty garbled value means the kind is tried cut short only. This is "version":
            // its value is a plain number, and four bytes of whatever content would still read as
            // one.
            if (fGarbled && k.strGarbledValue.empty())
                continue;
            SCOPED_TRACE(std::string(k.pszType) + (fGarbled ? " garbled" : " truncated"));
            const std::string strValue =
                fGarbled ? k.strGarbledValue : k.strGoodValue.substr(0, k.strGoodValue.size() - 2);
            // A load that succeeded would raise 10300 to the current version, so the unchanged
            // file at the end of the loop shows that a failed one stops before that write. For the
            // "version" kind the second record replaces this one.
            const std::string strFile = MakeFile({{WalletKeyHex("version"), VersionRecordValue(10300)},
                                                  {k.strKey, strValue}});
            const std::map<std::string, std::string> mapBefore = LiveRecords(strFile);
            CWallet wallet(strFile);
            NewLog();
            // Starts as true so that the false below proves the load set it. Elsewhere it starts
            // as false for the opposite reason.
            bool fFirstRun = true;
            EXPECT_EQ(Load(wallet, fFirstRun), WALLET_LOAD_CORRUPT);
            EXPECT_FALSE(fFirstRun);
            EXPECT_NE(NewLog().find("cannot read a \"" + std::string(k.pszType) + "\" record"), std::string::npos);
            EXPECT_EQ(LiveRecords(strFile), mapBefore); // nothing written
        }
    }
    // Keys whose fields are short or garbled.
    const Records badKeys[] = {
        {{WalletKeyHex("pool") + "0100", DiskHex(CKeyPool(key.GetPubKey()))}},
        {{WalletKeyHex("acentry") + "feffffff01", DiskHex(CAccountingEntry())}},
        {{WalletKeyHex("mkey") + "01", DiskHex(CMasterKey())}},
        {{"fe01000002", "00"}},
    };
    // Here the damage is in the key. "pool" is followed by two bytes where its number takes eight,
    // and "mkey" by one where its id takes four. The last key does not even hold a readable type
    // name.
    for (const Records& records : badKeys) {
        SCOPED_TRACE(records[0].first);
        CWallet wallet(MakeFile(records));
        bool fFirstRun = false;
        EXPECT_EQ(Load(wallet, fFirstRun), WALLET_LOAD_CORRUPT);
    }
    // A file that is no wallet database at all.
    {
        std::ofstream file(m_dir / "garbage.dat", std::ios::binary);
        file << std::string(8192, 'x');
    }
    {
        CWallet wallet("garbage.dat");
        bool fFirstRun = false;
        EXPECT_EQ(Load(wallet, fFirstRun), WALLET_LOAD_CORRUPT);
    }
    // The refused file is left as it was, neither replaced by a new database nor changed.
    EXPECT_EQ(ReadWholeFile(m_dir / "garbage.dat"), std::string(8192, 'x'));
    std::filesystem::remove(m_dir / "garbage.dat");
}

// Records without the "version" record every file of this system holds
// from its creation are damage: refused, nothing written. A file without
// any record, or an empty one, is a new wallet.
TEST_F(WalletLoadTest, RecordsWithoutTheVersionRecordAreCorrupt)
{
    const CKey key = NewKey();
    const std::string strFile = MakeFile({{WalletKeyHex("key", key.GetPubKey().Raw()), DiskHex(key.GetPrivKey())}});
    {
        // Creating the file writes the "version" record, so it has to be erased afterwards. The
        // block closes this handle before the records are read and the wallet loads.
        CWalletDB db(strFile);
        ASSERT_TRUE(db.Erase(std::string("version")));
    }
    const std::map<std::string, std::string> mapBefore = LiveRecords(strFile);
    {
        CWallet wallet(strFile);
        NewLog();
        bool fFirstRun = true;
        EXPECT_EQ(Load(wallet, fFirstRun), WALLET_LOAD_CORRUPT);
        // The message counts the records found, here the one "key" record. This count separates
        // damage from a new wallet, which has none.
        EXPECT_NE(NewLog().find("1 records but no \"version\" record"), std::string::npos);
    }
    EXPECT_EQ(LiveRecords(strFile), mapBefore);

    // Without any record: loads as a first run and gets its "version".
    const std::string strBare = MakeFile({});
    {
        CWalletDB db(strBare);
        ASSERT_TRUE(db.Erase(std::string("version")));
    }
    // An empty file: created afresh.
    std::ofstream(m_dir / "empty.dat").close();
    for (const std::string& strNew : {strBare, std::string("empty.dat")}) {
        SCOPED_TRACE(strNew);
        CWallet wallet(strNew);
        bool fFirstRun = false;
        EXPECT_EQ(Load(wallet, fFirstRun), WALLET_LOAD_OK);
        EXPECT_TRUE(fFirstRun);
        int nVersion = 0;
        // With no records to contradict it, the load itself writes the missing version.
        EXPECT_TRUE(CWalletDB(strNew).ReadVersion(nVersion));
        EXPECT_EQ(nVersion, CLIENT_VERSION_NUMBER);
    }
}

// A payment whose record reached the file without its coins' records (a
// crash between the writes of an older node): the load marks every own
// output another wallet transaction spends and writes the record back, so
// the next load, and the balance, agree with the history.
TEST_F(WalletLoadTest, SpendsAmongTheTransactionsAreMarkedAtLoad)
{
    const CKey key = NewKey();
    CScript scriptMine;
    SetDestination(scriptMine, key.GetPubKey().GetKeyID());
    // Output 0 comes from SampleTx and pays to no key of the wallet. The two outputs added below
    // get the indexes 1 and 2.
    CTransaction txCoin = SampleTx(1);
    txCoin.vout.emplace_back(2 * UNITS_PER_COIN, scriptMine); // output 1: own
    txCoin.vout.emplace_back(3 * UNITS_PER_COIN, scriptMine); // output 2: own, unspent
    CTransaction txPay;
    txPay.vin.emplace_back(COutPoint(txCoin.GetHash(), 0)); // not own
    txPay.vin.emplace_back(COutPoint(txCoin.GetHash(), 1));
    // The transaction has three outputs, so index 7 points past the end. The load has to pass over
    // such a spend without touching the flags.
    txPay.vin.emplace_back(COutPoint(txCoin.GetHash(), 7)); // no such output
    txPay.vout.emplace_back(UNITS_PER_COIN, CScript() << OP_1);
    const std::string strFile = MakeFile({
        {WalletKeyHex("key", key.GetPubKey().Raw()), DiskHex(key.GetPrivKey())},
        {WalletKeyHex("tx", txCoin.GetHash()), DiskHex(CWalletTx(nullptr, txCoin))},
        {WalletKeyHex("tx", txPay.GetHash()), DiskHex(CWalletTx(nullptr, txPay))},
    });

    // Both rounds load the same file into a new wallet. The first has to find the spend and mark
    // it; the second has to find the mark already in the record and log nothing.
    for (int nLoad = 0; nLoad < 2; nLoad++) {
        SCOPED_TRACE("load " + std::to_string(nLoad));
        CWallet wallet(strFile);
        NewLog();
        bool fFirstRun = false;
        ASSERT_EQ(Load(wallet, fFirstRun), WALLET_LOAD_OK);
        const bool fMarked = NewLog().find("LoadWallet() marking " + txCoin.GetHash().ToString() + ":1 spent by " +
                                           txPay.GetHash().ToString()) != std::string::npos;
        EXPECT_EQ(fMarked, nLoad == 0); // written back the first time
        LOCK(wallet.cs_walletData);
        const CWalletTx& wtxCoin = wallet.mapWallet.at(txCoin.GetHash());
        // txPay does spend this output, but it is not the wallet's own and so is not marked.
        EXPECT_FALSE(wtxCoin.IsSpent(0));
        EXPECT_TRUE(wtxCoin.IsSpent(1));
        EXPECT_FALSE(wtxCoin.IsSpent(2));
        EXPECT_FALSE(wallet.mapWallet.at(txPay.GetHash()).IsSpent(0));
    }
}

// An environment that comes to need recovery in the middle of a load (what
// a damaged page can do) makes every library call throw: whenever it
// happens, the load ends as corrupt, and the process lives on. Run in a
// child: the library keeps the memory of an environment in that state.
TEST_F(WalletLoadTest, AnEnvironmentNeedingRecoveryMidLoadEndsItAsCorrupt)
{
    if (LUMORA_UNDER_TSAN)
        GTEST_SKIP() << "forks a child, which ThreadSanitizer does not support";
    Records records{{WalletKeyHex("version"), VersionRecordValue(CLIENT_VERSION_NUMBER)}};
    // The many records make the walk long enough for the ten interruptions below to land at
    // different places in it.
    for (int i = 0; i < 3000; i++)
        records.emplace_back(WalletKeyHex("name", "address-" + std::to_string(i)), DiskHex(std::string("label")));
    const std::string strFile = MakeFile(records);
    // Closing the environment first brings the records into the file itself, so that the raw copy
    // taken next is complete.
    drvdb.Close();
    const std::string strCopy = ReadWholeFile(m_dir / strFile);

    // The child's exit code: 0 when every load ended corrupt or whole and at
    // least one corrupt, 2 when a load threw, 3 for another result, 4 when
    // none ended corrupt.
    int fdRead = -1;
    // The child leaves through _exit on each path, so it does not run the rest of the test program
    // or the fixture's teardown, which belong to the parent.
    const pid_t pid = ForkReporter(fdRead, [&](int) {
        // How long a whole walk takes here.
        const auto tStart = std::chrono::steady_clock::now();
        {
            CWallet wallet(strFile);
            if (CWalletDB(strFile).LoadWallet(&wallet) != WALLET_LOAD_OK)
                _exit(3);
        }
        const auto walk = std::chrono::steady_clock::now() - tStart;
        drvdb.Close();

        int nCorrupt = 0;
        for (int nTenth = 0; nTenth < 10; nTenth++) {
            // Each round starts from the whole file, since an interrupted one may have left it
            // damaged. The environment is closed by then, so nothing else has the file open while
            // it is overwritten.
            std::ofstream(m_dir / strFile, std::ios::binary | std::ios::trunc) << strCopy;
            CWallet wallet(strFile);
            WalletLoadResult nResult = WALLET_LOAD_OK;
            {
                // Opened before the breaker starts, so that the failure strikes the walk and not
                // the opening, and drvdb.dbenv is there for the thread to use.
                CWalletDB db(strFile);
                std::thread breaker([&] {
                    // Round n waits n tenths of the measured walk. If the walk took 20 ms, round 3
                    // breaks the environment after about 6 ms, and round 0 at once.
                    std::this_thread::sleep_for(walk * nTenth / 10);
                    drvdb.dbenv->set_flags(DB_PANIC_ENVIRONMENT, 1);
                });
                try {
                    nResult = db.LoadWallet(&wallet);
                } catch (...) {
                    // The thread is not joined yet here. Leaving the block normally would destroy
                    // a joinable thread and end the process through std::terminate, while _exit
                    // reports the code 2 directly.
                    _exit(2);
                }
                // Joined before the handle goes out of scope and the environment is closed, since
                // the thread uses that environment.
                breaker.join();
            }
            // An OK result is accepted too: timing is not exact, and a walk may finish before the
            // environment is broken. The exit code still demands at least one corrupt result.
            if (nResult == WALLET_LOAD_CORRUPT)
                nCorrupt++;
            else if (nResult != WALLET_LOAD_OK)
                _exit(3);
            drvdb.Close();
        }
        _exit(nCorrupt > 0 ? 0 : 4);
    });
    ASSERT_GE(pid, 0);
    close(fdRead);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    ASSERT_TRUE(WIFEXITED(nStatus)) << "the child died of signal " << WTERMSIG(nStatus);
    EXPECT_EQ(WEXITSTATUS(nStatus), 0);
    // The child worked on the same file on disk as the parent, so the parent puts the whole copy
    // back.
    std::ofstream(m_dir / strFile, std::ios::binary | std::ios::trunc) << strCopy;
}

TEST_F(WalletLoadTest, AccountMovesAndSettings)
{
    {
        CWalletDB db(WALLET_FILE);
        const struct {
            const char* pszAccount;
            int64_t nAmount;
        } moves[] = {{"b", 5}, {"", -2}, {"b", 7}, {"a", 11}};
        for (const auto& m : moves) {
            CAccountingEntry entry;
            entry.strAccountName = m.pszAccount;
            entry.nAmount = m.nAmount;
            ASSERT_TRUE(db.WriteAccountingEntry(entry));
        }
        ASSERT_TRUE(db.WriteSetting("nTransactionFee", int32_t{250}));
        ASSERT_TRUE(db.WriteSetting("fMinimizeToTray", true));
    }
    CWalletDB db(WALLET_FILE);
    std::list<CAccountingEntry> entries;
    db.ListAccountCreditDebit("*", entries);
    std::vector<std::pair<std::string, int64_t>> vSeen;
    for (const CAccountingEntry& entry : entries)
        vSeen.emplace_back(entry.strAccountName, entry.nAmount);
    // The entries come in key order, by account and then by entry number, not in the order they
    // were written. The empty account is first, and the two moves of "b" keep their order, 5
    // before 7.
    EXPECT_EQ(vSeen, (std::vector<std::pair<std::string, int64_t>>{{"", -2}, {"a", 11}, {"b", 5}, {"b", 7}}));
    EXPECT_EQ(db.GetAccountCreditDebit("b"), 12);
    // "*" takes in every account: -2 + 11 + 5 + 7 = 21.
    EXPECT_EQ(db.GetAccountCreditDebit("*"), 21);
    entries.clear();
    db.ListAccountCreditDebit("nobody", entries);
    EXPECT_TRUE(entries.empty());

    int nFee = 0;
    bool fTray = false;
    EXPECT_TRUE(db.ReadSetting("nTransactionFee", nFee));
    EXPECT_EQ(nFee, 250);
    EXPECT_TRUE(db.ReadSetting("fMinimizeToTray", fTray));
    EXPECT_TRUE(fTray);
    EXPECT_FALSE(db.ReadSetting("fUseProxy", fTray));
    const unsigned int nBefore = nWalletDBUpdated;
    EXPECT_TRUE(db.EraseSetting("fMinimizeToTray"));
    EXPECT_TRUE(db.EraseSetting("fMinimizeToTray"));
    // Erasing a setting that is already gone succeeds as well and still counts as an update, so
    // two calls add 2.
    EXPECT_EQ(nWalletDBUpdated - nBefore, 2u);
    EXPECT_FALSE(db.ReadSetting("fMinimizeToTray", fTray));

    // A move whose value does not parse throws the stream's failure.
    RawWalletDB raw(WALLET_FILE);
    // The key is well formed, so the reader finds the record under account "c" and fails only on
    // the two-byte value. Unlike the wallet load, this reader lets the exception through to its
    // caller.
    ASSERT_TRUE(raw.WriteRaw(WalletKeyHex("acentry", std::make_pair(std::string("c"), uint64_t(1))), "0102"));
    EXPECT_THROW(db.ListAccountCreditDebit("c", entries), std::ios_base::failure);
}

TEST_F(WalletLoadTest, EncryptedWalletSurvivesAReloadWhole)
{
    const SecureString PASS_OLD = "old-Passphrase-4411", PASS_NEW = "new-Passphrase-8623";
    // Keeps the key pool small; the size of 4 is checked after encryption and compared again after
    // the reload.
    mapArgs["-keypool"] = "4";
    std::set<CKeyID> setKeys;
    std::set<int64_t> setPool;
    CPubKey vchDefault;
    uint256 hashTx;
    {
        CWallet& wallet = Wallet();
        bool fFirstRun = false;
        ASSERT_EQ(Load(wallet, fFirstRun), WALLET_LOAD_OK);
        EXPECT_TRUE(fFirstRun);
        // The default key is made before encryption, so the reload also shows that a key which
        // began as plain comes back from its encrypted form.
        vchDefault = wallet.GenerateNewKey();
        ASSERT_TRUE(wallet.SetDefaultKey(vchDefault));
        ASSERT_TRUE(wallet.SetAddressBookName(vchDefault.GetKeyID(), "me"));
        ASSERT_TRUE(wallet.EncryptWallet(PASS_OLD));
        ASSERT_TRUE(wallet.IsLocked());
        // Encryption leaves the wallet locked. It is unlocked before the passphrase change, which
        // then has to keep it unlocked.
        ASSERT_TRUE(wallet.Unlock(PASS_OLD));
        ASSERT_TRUE(wallet.ChangeWalletPassphrase(PASS_OLD, PASS_NEW));
        ASSERT_FALSE(wallet.IsLocked());

        CTransaction tx;
        tx.vin.emplace_back(COutPoint(uint256(5), 0));
        CScript script;
        SetDestination(script, vchDefault.GetKeyID());
        tx.vout.emplace_back(2 * UNITS_PER_COIN, script);
        tx.vout.emplace_back(3 * UNITS_PER_COIN, script);
        CWalletTx wtx(&wallet, tx);
        // Output 1 is marked spent although no transaction in the wallet spends it. After the
        // reload this flag can come only from the stored record, not from the marking of spends at
        // load.
        wtx.vSpentFlags = {0, 1};
        ASSERT_TRUE(wallet.AddToWallet(wtx));
        hashTx = tx.GetHash();
        wallet.Lock();

        wallet.GetKeys(setKeys);
        LOCK(wallet.cs_walletData);
        setPool = wallet.setKeyPool;
        EXPECT_EQ(setPool.size(), 4u);
    }
    // Flushed by the flusher's own steps: the file is whole while the
    // environment stays open.
    SetMockTime(GetTime() + 10);
    CWalletFlusher flusher(WALLET_FILE);
    SetMockTime(GetTime() + 3);
    EXPECT_FALSE(flusher.Cycle()); // nothing changed since it started
    {
        // The temporary is destroyed at the end of the statement, so its handle on the file is
        // released before the next cycle.
        CWalletDB(WALLET_FILE).WriteSetting("touch", int32_t{1});
    }
    // Seeing a change only starts the wait. The flush follows in a later cycle once the file has
    // been quiet, here after 2 more seconds.
    EXPECT_FALSE(flusher.Cycle()); // the change is seen now
    SetMockTime(GetTime() + 2);
    EXPECT_TRUE(flusher.Cycle());
    EXPECT_TRUE(drvdb.IsOpen());
    EXPECT_FALSE(VerifiedDump((m_dir / WALLET_FILE).string()).empty());

    CWallet reloaded(WALLET_FILE);
    bool fFirstRun = true;
    ASSERT_EQ(Load(reloaded, fFirstRun), WALLET_LOAD_OK);
    EXPECT_FALSE(fFirstRun);
    EXPECT_TRUE(reloaded.IsCrypted());
    EXPECT_TRUE(reloaded.IsLocked());
    // The passphrase change has to have reached the file: the old one fails against the stored
    // master key record and the new one opens it.
    EXPECT_FALSE(reloaded.Unlock(PASS_OLD));
    EXPECT_TRUE(reloaded.Unlock(PASS_NEW));
    std::set<CKeyID> setReloaded;
    reloaded.GetKeys(setReloaded);
    EXPECT_EQ(setReloaded, setKeys);
    CKey keyDefault;
    // The key is stored encrypted, so this works only after the unlock above, and it shows that
    // the key itself can be recovered, not just its id.
    EXPECT_TRUE(reloaded.GetKey(vchDefault.GetKeyID(), keyDefault));
    LOCK(reloaded.cs_walletData);
    EXPECT_EQ(reloaded.setKeyPool, setPool);
    EXPECT_TRUE(reloaded.vchDefaultPubKey == vchDefault);
    EXPECT_EQ(reloaded.mapAddressBook.at(vchDefault.GetKeyID()), "me");
    EXPECT_EQ(reloaded.mapWallet.at(hashTx).vSpentFlags, (std::vector<char>{0, 1}));
    EXPECT_GE(reloaded.GetVersion(), WALLET_FEATURE_CRYPT);
}

} // namespace
