// The wallet object: keys and scripts with their records, the version
// numbers, chain events, the default key and the address book.
#include "hex.h"
#include "wallet_fixture.h"

#include "script/base58.h"
#include "wallet/wallet.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The raw record key as it lies in the file: each string is preceded by its length byte, so 07
// stands before the 7 letters of "setting" and 0c before the 12 of "addrIncoming". This must stay
// the same key that the version test erases as a pair of strings, or its rows would see each
// other's records.
const std::string KEY_ADDRINCOMING = "0773657474696e67" "0c" + Hex("addrIncoming");
const std::string KEY_MINVERSION = "0a" + Hex("minversion");

// Gives the tests direct access to the two version numbers of the fixture's wallet, so a row can
// start from a state without going through the setters under test.
class WalletTest : public WalletFileTest
{
protected:
    // Assigns the fields themselves, bypassing SetMinVersion and SetMaxVersion, so that any
    // version record found later was written by the action of the row and not by its setup.
    void SetVersions(int nFeature, int nMax)
    {
        CWallet& wallet = Wallet();
        LOCK(wallet.cs_walletData);
        wallet.nFeatureVersion = nFeature;
        wallet.nMaxFeatureVersion = nMax;
    }
    // Reads both numbers under one lock, so the pair belongs to a single moment.
    std::pair<int, int> Versions()
    {
        CWallet& wallet = Wallet();
        LOCK(wallet.cs_walletData);
        return {wallet.nFeatureVersion, wallet.nMaxFeatureVersion};
    }
};

// Each row starts from a version and a maximum, runs one action and checks its result, both
// numbers and two records. The rows show that reaching 40000 writes the addrIncoming setting but
// no minversion record, while reaching 60000 writes both. An explicit raise beyond the maximum
// jumps to 60000, whereas one within it (40000 under 50000) stops at the version asked for.
TEST_F(WalletTest, VersionsAndCompressedNewKeys)
{
    const struct {
        const char* pszCase;
        int nFeature, nMax;
        std::function<bool(CWallet&)> action;
        bool fResult;
        int nFeatureAfter, nMaxAfter;
        bool fAddrIncoming;
        // The value is four bytes, lowest first: 60000 is hex ea60, hence "60ea0000".
        std::string strMinVersion; // value hex, "" for no record
        bool fCompressedKey;        // only for the key rows
    } cases[] = {
        {"explicit raise above the maximum goes to the latest", 10500, 10500,
         [](CWallet& w) { return w.SetMinVersion(WALLET_FEATURE_CRYPT, nullptr, true); }, true, 60000, 60000, true,
         "60ea0000", false},
        {"plain raise to 40000", 10500, 10500, [](CWallet& w) { return w.SetMinVersion(WALLET_FEATURE_CRYPT); }, true,
         40000, 40000, true, "", false},
        {"raise below 40000 writes nothing", 10500, 10500, [](CWallet& w) { return w.SetMinVersion(30000); }, true,
         30000, 30000, false, "", false},
        {"explicit raise within the maximum", 10500, 50000,
         [](CWallet& w) { return w.SetMinVersion(WALLET_FEATURE_CRYPT, nullptr, true); }, true, 40000, 50000, true, "",
         false},
        {"no raise below the current version", 40000, 40000, [](CWallet& w) { return w.SetMinVersion(20000); }, true,
         40000, 40000, false, "", false},
        {"maximum below the version refused", 40000, 40000, [](CWallet& w) { return w.SetMaxVersion(39999); }, false,
         40000, 40000, false, "", false},
        {"maximum raised", 10500, 10500, [](CWallet& w) { return w.SetMaxVersion(60000); }, true, 10500, 60000, false,
         "", false},
        {"new key of a 10500 wallet", 10500, 10500, [](CWallet& w) { return w.GenerateNewKey().IsValid(); }, true,
         10500, 10500, false, "", false},
        {"new key of a wallet allowed 60000", 10500, 60000, [](CWallet& w) { return w.GenerateNewKey().IsValid(); },
         true, 60000, 60000, true, "60ea0000", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        // Starts every row with a new wallet object. The key rows expect exactly one key, so a key
        // generated by an earlier row must not still be in memory.
        m_wallet.reset();
        {
            // The inner scope closes this handle before the action runs. Both records are erased
            // because rows that expect no record would otherwise find those of an earlier row.
            RawWalletDB db(WALLET_FILE);
            db.Erase(std::make_pair(std::string("setting"), std::string("addrIncoming")));
            db.Erase(std::string("minversion"));
        }
        SetVersions(c.nFeature, c.nMax);
        EXPECT_EQ(c.action(Wallet()), c.fResult);
        EXPECT_EQ(Versions(), std::make_pair(c.nFeatureAfter, c.nMaxAfter));
        RawWalletDB db(WALLET_FILE);
        EXPECT_EQ(db.ValueHex(KEY_ADDRINCOMING), c.fAddrIncoming ? "71b70f00" : "");
        EXPECT_EQ(db.ValueHex(KEY_MINVERSION), c.strMinVersion);
        // A prefix test on the row's name selects the key checks, so a row that generates a key
        // has to be named "new key..." for its compression flag to be looked at.
        if (std::string(c.pszCase).rfind("new key", 0) == 0) {
            std::set<CKeyID> ids;
            Wallet().GetKeys(ids);
            ASSERT_EQ(ids.size(), 1u);
            CPubKey pub;
            ASSERT_TRUE(Wallet().GetPubKey(*ids.begin(), pub));
            EXPECT_EQ(pub.IsCompressed(), c.fCompressedKey);
        }
    }
}

TEST_F(WalletTest, KeysAndScriptsAreWrittenAndStayInMemoryWhenTheWriteFails)
{
    CWallet& wallet = Wallet();
    const CPubKey pub = wallet.GenerateNewKey();
    CKey key;
    ASSERT_TRUE(wallet.GetKey(pub.GetKeyID(), key));
    RawWalletDB db(WALLET_FILE);
    // The key is 03 and the three letters of "key", then the public key with its own length in
    // front.
    const std::string strKeyRecord = db.ValueHex("036b6579" + DiskHex(pub.Raw()));
    EXPECT_EQ(strKeyRecord, DiskHex(key.GetPrivKey()));
    // Rebuilding the key from its private part alone must give the same public key, which shows
    // that the stored value is enough to restore it.
    CKey reloaded;
    ASSERT_TRUE(reloaded.SetPrivKey(key.GetPrivKey()));
    EXPECT_TRUE(reloaded.GetPubKey() == pub);

    // A second "key" record for the same public key is refused: the result is
    // false, the key is still held and the stored private key is unchanged.
    EXPECT_FALSE(wallet.AddKey(key));
    EXPECT_TRUE(wallet.HaveKey(pub.GetKeyID()));
    EXPECT_EQ(db.ValueHex("036b6579" + DiskHex(pub.Raw())), strKeyRecord);

    const CScript script = CScript() << OP_2 << OP_3;
    const CScriptID scriptId = GetScriptID(script);
    ASSERT_TRUE(wallet.AddCScript(script));
    // The script's hash follows the record type without a length byte, being of fixed size. The
    // value does have one: 02, then 52 and 53 for OP_2 and OP_3.
    EXPECT_EQ(db.ValueHex("0763736372697074" + HexStr(scriptId.begin(), scriptId.end())), "025253");
    SetDbFaultForTest(DbFaultPoint::Put, 1);
    const CScript script2 = CScript() << OP_4;
    // A false result here means only that the record was not written; the script can still be used
    // from memory. SetDefaultKey behaves differently and keeps its old value when the write fails.
    EXPECT_FALSE(wallet.AddCScript(script2));
    EXPECT_TRUE(wallet.HaveCScript(GetScriptID(script2)));
}

// A key that cannot be added reaches the caller as an exception, not as an invalid public key, and
// the test pins the exact text.
TEST_F(WalletTest, NewKeyOfALockedWalletThrows)
{
    CWallet& wallet = Wallet();
    ASSERT_TRUE(wallet.Lock()); // an empty wallet becomes encrypted and locked
    try {
        wallet.GenerateNewKey();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "CWallet::GenerateNewKey() : AddKey failed");
    }
}

TEST_F(WalletTest, ChainEventsAndWalletFile)
{
    CWallet& wallet = Wallet();
    std::vector<std::pair<uint256, ChangeType>> vNotified;
    wallet.NotifyTransactionChanged.connect(
        [&](CWallet*, const uint256& hash, ChangeType ct) { vNotified.push_back({hash, ct}); });

    const CBlockLocator loc({uint256(7)});
    // The counter is global and earlier writes have moved it, so only the difference across the
    // single call is compared.
    const unsigned int nBefore = nWalletDBUpdated;
    wallet.SetBestChain(loc);
    EXPECT_EQ(nWalletDBUpdated - nBefore, 1u);
    RawWalletDB db(WALLET_FILE);
    EXPECT_EQ(db.ValueHex("09" + Hex("bestblock")), DiskHex(loc));

    const uint256 hashHeld(11), hashOther(12);
    {
        LOCK(wallet.cs_walletData);
        // The empty transaction is filed under 11, which is not its own hash. That suffices
        // because UpdatedTransaction goes by the key of the map: 11 is notified, 12 is ignored.
        wallet.mapWallet[hashHeld] = CWalletTx(&wallet);
    }
    wallet.UpdatedTransaction(hashOther);
    wallet.UpdatedTransaction(hashHeld);
    EXPECT_EQ(vNotified, (std::vector<std::pair<uint256, ChangeType>>{{hashHeld, CT_UPDATED}}));

    std::string strFile;
    EXPECT_TRUE(GetWalletFile(&wallet, strFile));
    EXPECT_EQ(strFile, WALLET_FILE);

    // A wallet without a file writes nothing, also for chain events.
    CWallet memoryWallet("no-such-file.dat");
    // Has to be cleared before the first call that writes, since the check at the end is that the
    // named file was never created.
    memoryWallet.fHasWalletFile = false;
    memoryWallet.SetBestChain(loc);
    EXPECT_FALSE(GetWalletFile(&memoryWallet, strFile));
    // Having no file is not a failed write: the key is generated and valid, with no exception.
    EXPECT_TRUE(memoryWallet.GenerateNewKey().IsValid());
    EXPECT_FALSE(std::filesystem::exists(m_dir / "no-such-file.dat"));
}

TEST_F(WalletTest, DefaultKeyIsSetOnlyWhenWritten)
{
    CWallet& wallet = Wallet();
    const CPubKey pub1 = wallet.GenerateNewKey(), pub2 = wallet.GenerateNewKey();
    ASSERT_TRUE(wallet.SetDefaultKey(pub1));
    // Armed only after both keys exist, because generating a key writes records too and would use
    // up the fault meant for the default key.
    SetDbFaultForTest(DbFaultPoint::Put, 1);
    EXPECT_FALSE(wallet.SetDefaultKey(pub2));
    LOCK(wallet.cs_walletData);
    EXPECT_TRUE(wallet.vchDefaultPubKey == pub1);
    RawWalletDB db(WALLET_FILE);
    EXPECT_EQ(db.ValueHex("0a" + Hex("defaultkey")), DiskHex(pub1.Raw()));
}

TEST_F(WalletTest, AddressBookNotifiesAndWritesNames)
{
    CWallet& wallet = Wallet();
    using Note = std::tuple<std::string, std::string, bool, ChangeType>;
    std::vector<Note> vNotes;
    wallet.NotifyAddressBookChanged.connect(
        [&](CWallet*, const CDestination& dest, const std::string& strLabel, bool fMine, ChangeType ct) {
            // Destinations are noted as address strings, which makes the expected list below
            // directly comparable and printable.
            vNotes.emplace_back(CDravelAddress(dest).ToString(), strLabel, fMine, ct);
        });

    const CKeyID idMine = wallet.GenerateNewKey().GetKeyID();
    CKey other;
    other.MakeNewKey(true);
    const CKeyID idOther = other.GetPubKey().GetKeyID();
    const std::string strMine = CDravelAddress(idMine).ToString(), strOther = CDravelAddress(idOther).ToString();
    // 04 and the letters of "name", then the address string with its length.
    const std::string strNameKeyMine = "046e616d65" + DiskHex(strMine);

    EXPECT_TRUE(wallet.SetAddressBookName(idMine, "me"));
    EXPECT_TRUE(wallet.SetAddressBookName(idMine, "still me"));
    EXPECT_TRUE(wallet.SetAddressBookName(idOther, "them"));
    RawWalletDB db(WALLET_FILE);
    EXPECT_EQ(db.ValueHex(strNameKeyMine), DiskHex(std::string("still me")));
    EXPECT_TRUE(wallet.DelAddressBookName(idMine));
    EXPECT_EQ(db.ValueHex(strNameKeyMine), "");
    EXPECT_TRUE(wallet.DelAddressBookName(idMine)); // unknown now: still notified, erase succeeds

    // The change type depends on whether the address already had a name: "me" is new, "still me"
    // an update. The flag is true only for the address whose key the wallet holds, and a deletion
    // carries an empty label.
    EXPECT_EQ(vNotes, (std::vector<Note>{{strMine, "me", true, CT_NEW},
                                         {strMine, "still me", true, CT_UPDATED},
                                         {strOther, "them", false, CT_NEW},
                                         {strMine, "", true, CT_DELETED},
                                         {strMine, "", true, CT_DELETED}}));
    {
        LOCK(wallet.cs_walletData);
        EXPECT_EQ(wallet.mapAddressBook.size(), 1u);
        EXPECT_EQ(wallet.mapAddressBook.at(idOther), "them");
    }

    // Without a file: the map and the notification change, the result is false.
    wallet.fHasWalletFile = false;
    EXPECT_FALSE(wallet.SetAddressBookName(idMine, "x"));
    EXPECT_FALSE(wallet.DelAddressBookName(idOther));
    // Five notes from before plus one for each of the two calls that returned false.
    EXPECT_EQ(vNotes.size(), 7u);
    LOCK(wallet.cs_walletData);
    // One name was added and one removed, so the size is still 1 but the entry is now the wallet's
    // own address.
    EXPECT_EQ(wallet.mapAddressBook.size(), 1u);
    EXPECT_EQ(wallet.mapAddressBook.at(idMine), "x");
}

} // namespace
