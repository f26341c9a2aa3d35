// The wallet file's records: the bytes of every kind, which writes replace
// and which count, the "tx" record's sending account and spent flags, the
// numbering of account moves, and readers that refuse values that are not
// exactly one record.
#include "hex.h"
#include "wallet_fixture.h"

#include "crypto/key.h"
#include "wallet/walletdb.h"
#include "wallet/wallettx.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Makes a new key on each call, so a test that compares keys must hold on to the result. The
// private half is dropped here.
CPubKey PubKey(bool fCompressed)
{
    CKey key;
    key.MakeNewKey(fCompressed);
    return key.GetPubKey();
}

// A transaction with nOutputs outputs, as a wallet transaction.
CWalletTx SampleWalletTx(unsigned int nOutputs)
{
    // The inputs and outputs are fixed, so two calls with the same nOutputs give transactions with
    // the same hash. Callers rely on this to vary only the wallet fields around one transaction.
    CTransaction tx;
    tx.vin.push_back(CTxIn(PatternHash(0x10), 1, CScript() << OP_1));
    for (unsigned int i = 0; i < nOutputs; i++) {
        CTxOut out;
        out.nValue = 1000 * (i + 1);
        out.scriptPubKey = CScript() << OP_2;
        tx.vout.push_back(out);
    }
    CWalletTx wtx(nullptr, tx);
    wtx.hashBlock = PatternHash(0x50);
    wtx.nIndexInBlock = 2;
    wtx.mapTxValues["comment"] = "rent";
    wtx.vOrderInfo.push_back({"line", "one"});
    // Four different bytes, so that a wrong byte order or a shifted field would show when the
    // value is compared.
    wtx.nReceivedTime = 0x01020304;
    wtx.fSentByMe = true;
    return wtx;
}

// The fields of a "tx" value, read one by one.
struct TxRecordFields {
    std::map<std::string, std::string> mapValues;
    // Starts at a value that the tests never expect (they expect 0 or 1), so a field left unread
    // can't pass for a correct one.
    uint8_t fAnySpent = 0xee;
};

// Serializes wtx and takes the bytes apart without the CWalletTx reader, so the writer is checked
// on its own. Serializing also changes wtx, though it is const here: entries of the reserved names
// leave its mapTxValues.
TxRecordFields ParseTxRecord(const CWalletTx& wtx)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << wtx;
    TxRecordFields fields;
    CMerkleTx mtx;
    std::vector<CMerkleTx> vPrev;
    std::vector<std::pair<std::string, std::string>> vOrder;
    uint32_t nTimeIsTx = 0, nTime = 0;
    uint8_t nSent = 0;
    // The order and widths of these reads are the record layout itself. A field added to the
    // writer, or one of another width, would leave bytes over or misplace those after it.
    ss >> mtx >> vPrev >> fields.mapValues >> vOrder >> nTimeIsTx >> nTime >> nSent >> fields.fAnySpent;
    // These are EXPECT checks because a fatal ASSERT can only be used in a function that returns
    // void.
    EXPECT_TRUE(ss.empty());
    EXPECT_EQ(mtx.GetHash(), wtx.GetHash());
    return fields;
}

// A "tx" value written field by field, with the given value map and byte.
CDataStream RawTxRecord(const CWalletTx& wtx, const std::map<std::string, std::string>& mapValues, uint8_t fAnySpent)
{
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    // The cast picks the serialization of the base part alone, and the remaining fields follow by
    // hand in the order ParseTxRecord reads them. The map therefore goes out exactly as given,
    // even without the "spent" and "fromaccount" entries that the CWalletTx writer adds.
    ss << static_cast<const CMerkleTx&>(wtx) << wtx.vPrevTxs << mapValues << wtx.vOrderInfo
       << wtx.fReceivedTimeIsTxTime << wtx.nReceivedTime << uint8_t{1} << fAnySpent;
    return ss;
}

class WalletDbTest : public WalletFileTest
{
};

// One record kind for the table test. Both variants are written under the same key, so the second
// call shows whether the kind may be overwritten.
struct RecordRow {
    const char* pszKind;
    std::function<bool(CWalletDB&, int)> write; // writes variant 0 or 1
    // Each text in a key has its length in front: "046e616d65" is 4 and "name", and "0461646472"
    // after it is 4 and "addr".
    std::string strKeyHex;
    std::function<std::string(int)> valueHex;   // expected value bytes of a variant
    // When false, the second write must return false and leave the bytes of variant 0 in the file.
    bool fReplaces;
    // By how much one call moves nWalletDBUpdated; the same step is expected of a write that is
    // refused.
    unsigned int nCounts;
};

TEST_F(WalletDbTest, RecordBytesReplacementAndWriteCounts)
{
    // Must come before any CKeyPool is made, because the pool record carries this time. It appears
    // there as eight bytes, lowest first: 0504030201000000.
    SetMockTime(0x0102030405);
    // One compressed and one uncompressed key, so replacing a record also changes its length.
    const CPubKey pub[2] = {PubKey(true), PubKey(false)};
    CKey key;
    key.MakeNewKey(true);
    // The second value is just ten bytes of 7, not a real private key; it only has to differ from
    // the first.
    const CPrivKey priv[2] = {key.GetPrivKey(), CPrivKey(10, 7)};
    CMasterKey mkey[2];
    mkey[0].vchKeyCipherText.assign(48, 0xc1);
    mkey[0].vchDerivationSalt.assign(8, 0x5a);
    mkey[0].nDeriveIterations = 0x00012345;
    mkey[1] = mkey[0];
    mkey[1].nDeriveIterations = 30000;
    const CScript script[2] = {CScript() << OP_1 << OP_2, CScript() << OP_3};
    const CBlockLocator loc[2] = {CBlockLocator({PatternHash(1), PatternHash(2)}), CBlockLocator({PatternHash(3)})};
    // Both hold the same transaction and differ only in the sending account. The "tx" row stores
    // them under PatternHash(9) instead of their own hash, which gives the two writes one key.
    CWalletTx wtx[2] = {SampleWalletTx(2), SampleWalletTx(2)};
    wtx[1].strSendingAccount = "other";
    const std::string strWtx[2] = {DiskHex(wtx[0]), DiskHex(wtx[1])};
    // Taken from script[0] for both variants, so the second "cscript" write meets an existing
    // record and is refused.
    const uint160 scriptId(GetScriptID(script[0]));

    // The lambdas refer to the arrays above, so the rows must not outlive this test body. Values
    // that begin with "71b70f00" carry the client version there: the bytes, lowest first, are
    // 0x000fb771, which is 1030001.
    const std::vector<RecordRow> rows = {
        {"name", [](CWalletDB& db, int v) { return db.WriteName("addr", v ? "other" : "label"); },
         "046e616d65" "0461646472", [](int v) { return v ? "056f74686572" : "056c6162656c"; }, true, 1},
        {"tx", [&](CWalletDB& db, int v) { return db.WriteTx(PatternHash(9), wtx[v]); },
         "027478" + Hex(PatternHash(9)), [&](int v) { return strWtx[v]; }, true, 1},
        {"acc", [&](CWalletDB& db, int v) { CAccount acc; acc.vchPubKey = pub[v]; return db.WriteAccount("save", acc); },
         "03616363" "0473617665", [&](int v) { return "71b70f00" + DiskHex(pub[v].Raw()); }, true, 0},
        {"key", [&](CWalletDB& db, int v) { return db.WriteKey(pub[0], priv[v]); },
         "036b6579" + DiskHex(pub[0].Raw()), [&](int v) { return DiskHex(priv[v]); }, false, 1},
        {"ckey", [&](CWalletDB& db, int v) { return db.WriteCryptedKey(pub[0], std::vector<unsigned char>(48, v ? 2 : 1)); },
         "04636b6579" + DiskHex(pub[0].Raw()), [](int v) { return "30" + HexStr(std::vector<unsigned char>(48, v ? 2 : 1)); },
         false, 1},
        {"mkey", [&](CWalletDB& db, int v) { return db.WriteMasterKey(1, mkey[v]); },
         "046d6b6579" "01000000",
         [&](int v) {
             // Both byte strings have their length in front: 0x30 is 48 and 08 is 8. The iteration
             // count takes four bytes, lowest first, so 0x00012345 reads 45230100 and 30000 reads
             // 30750000.
             return "30" + HexStr(mkey[v].vchKeyCipherText) + "08" + HexStr(mkey[v].vchDerivationSalt) + "00000000" +
                    LeHex(mkey[v].nDeriveIterations, 4) + "00";
         },
         true, 1},
        {"cscript", [&](CWalletDB& db, int v) { return db.WriteCScript(scriptId, script[v]); },
         "0763736372697074" + HexStr(scriptId.begin(), scriptId.end()),
         [](int v) { return v ? std::string("0153") : std::string("025152"); }, false, 1},
        {"defaultkey", [&](CWalletDB& db, int v) { return db.WriteDefaultKey(pub[v]); },
         "0a" + Hex("defaultkey"), [&](int v) { return DiskHex(pub[v].Raw()); }, true, 1},
        {"pool", [&](CWalletDB& db, int v) { return db.WritePool(5, CKeyPool(pub[v])); },
         "04706f6f6c" "0500000000000000", [&](int v) { return "71b70f00" "0504030201000000" + DiskHex(pub[v].Raw()); }, true, 1},
        {"minversion", [](CWalletDB& db, int v) { return db.WriteMinVersion(v ? 40000 : 60000); },
         "0a" + Hex("minversion"), [](int v) { return v ? "409c0000" : "60ea0000"; }, true, 0},
        {"bestblock", [&](CWalletDB& db, int v) { return db.WriteBestBlock(loc[v]); },
         "09" + Hex("bestblock"),
         [&](int v) { return v ? "71b70f00" "01" + Hex(PatternHash(3)) : "71b70f00" "02" + Hex(PatternHash(1)) + Hex(PatternHash(2)); },
         true, 1},
        {"setting", [](CWalletDB& db, int) { return db.WriteSetting("addrIncoming", CCorruptAddress()); },
         "0773657474696e67" "0c" + Hex("addrIncoming"), [](int) { return "71b70f00"; }, true, 1},
    };

    // All rows share one file, which works because no two of them use the same key. What they
    // leave behind is needed by the erase checks after the loop.
    for (const RecordRow& row : rows) {
        SCOPED_TRACE(row.pszKind);
        RawWalletDB db(WALLET_FILE);
        // The counter is global and keeps growing, so only the difference across one call is
        // compared.
        unsigned int nBefore = nWalletDBUpdated;
        ASSERT_TRUE(row.write(db, 0));
        EXPECT_EQ(nWalletDBUpdated - nBefore, row.nCounts);
        EXPECT_EQ(db.ValueHex(row.strKeyHex), row.valueHex(0));

        nBefore = nWalletDBUpdated;
        // For "key" this returns false and the first private key stays. The "setting" row writes
        // the same bytes in both variants, so it shows only that a second write is accepted, not
        // that it changes the value.
        EXPECT_EQ(row.write(db, 1), row.fReplaces);
        EXPECT_EQ(nWalletDBUpdated - nBefore, row.nCounts); // counted whatever the outcome
        EXPECT_EQ(db.ValueHex(row.strKeyHex), row.valueHex(row.fReplaces ? 1 : 0));
    }

    // Erasing counts, and succeeds for a record that is not there.
    RawWalletDB db(WALLET_FILE);
    // The first pass erases what the rows stored for "addr", PatternHash(9) and pool entry 5. The
    // second pass finds none of them and must still succeed and count three.
    for (int i = 0; i < 2; i++) {
        const unsigned int nBefore = nWalletDBUpdated;
        EXPECT_TRUE(db.EraseName("addr"));
        EXPECT_TRUE(db.EraseTx(PatternHash(9)));
        EXPECT_TRUE(db.ErasePool(5));
        EXPECT_EQ(nWalletDBUpdated - nBefore, 3u);
    }
    // ValueHex gives an empty string for a record that is not there, so this is the check that it
    // is gone.
    EXPECT_EQ(db.ValueHex("046e616d65" "0461646472"), "");
    EXPECT_EQ(db.ValueHex("04706f6f6c" "0500000000000000"), "");
}

TEST_F(WalletDbTest, CryptedKeyErasesThePlainFormsOnlyWhenStored)
{
    const CPubKey pub = PubKey(true);
    // The two prefixes spell "key" and "wkey" with their lengths, the two record kinds that hold a
    // private key unencrypted.
    const std::string strKey = "036b6579" + DiskHex(pub.Raw()), strWKey = "04776b6579" + DiskHex(pub.Raw());
    RawWalletDB db(WALLET_FILE);
    // The values are arbitrary bytes, written raw; the test needs only to tell them apart, and
    // nothing parses them.
    ASSERT_TRUE(db.WriteRaw(strKey, "0101"));
    ASSERT_TRUE(db.WriteRaw(strWKey, "0202"));
    ASSERT_TRUE(db.WriteCryptedKey(pub, std::vector<unsigned char>(48, 3)));
    EXPECT_EQ(db.ValueHex(strKey), "");
    EXPECT_EQ(db.ValueHex(strWKey), "");

    // A second "ckey" for the key is refused and erases nothing.
    ASSERT_TRUE(db.WriteRaw(strKey, "0101"));
    ASSERT_TRUE(db.WriteRaw(strWKey, "0202"));
    // The refusal has to come before the erasing. Otherwise the plain key would be lost while the
    // file still held the earlier ciphertext and not the one just offered.
    EXPECT_FALSE(db.WriteCryptedKey(pub, std::vector<unsigned char>(48, 4)));
    EXPECT_EQ(db.ValueHex(strKey), "0101");
    EXPECT_EQ(db.ValueHex(strWKey), "0202");
    // Without the flag the plain forms stay.
    const CPubKey pub2 = PubKey(false);
    // A second key is needed here: pub already has a "ckey" record, so a write for it would be
    // refused whatever the flag says.
    ASSERT_TRUE(db.WriteRaw("036b6579" + DiskHex(pub2.Raw()), "0101"));
    ASSERT_TRUE(db.WriteCryptedKey(pub2, std::vector<unsigned char>(48, 3), false));
    EXPECT_EQ(db.ValueHex("036b6579" + DiskHex(pub2.Raw())), "0101");
}

TEST_F(WalletDbTest, TxRecordCarriesSendingAccountAndSpentFlags)
{
    // Any non-zero flag counts as spent: {0, 0, 0, 5} is written as "0001" with the any-spent byte
    // 1, and reads back as {0, 0, 0, 1}. The transaction has three outputs throughout, so the
    // number of flags need not match them, and the text has one character per flag.
    const struct {
        std::vector<char> vSpent;
        std::string strAccount;
        std::string strSpentEntry;
        uint8_t fAnySpent;
    } cases[] = {
        {{}, "", "", 0},
        {{1, 0, 1}, "savings", "101", 1},
        {{0, 0}, "", "00", 0},
        {{0, 0, 0, 5}, "x", "0001", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("spent \"" + c.strSpentEntry + "\"");
        CWalletTx wtx = SampleWalletTx(3);
        wtx.vSpentFlags = c.vSpent;
        wtx.strSendingAccount = c.strAccount;

        const TxRecordFields fields = ParseTxRecord(wtx);
        EXPECT_EQ(fields.mapValues, (std::map<std::string, std::string>{
                                        {"comment", "rent"}, {"fromaccount", c.strAccount}, {"spent", c.strSpentEntry}}));
        EXPECT_EQ(fields.fAnySpent, c.fAnySpent);
        // The "fromaccount" and "spent" entries exist in the record only; after the write the
        // object's own map must not have kept them.
        EXPECT_EQ(wtx.mapTxValues, (std::map<std::string, std::string>{{"comment", "rent"}}));

        CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
        ss << wtx;
        CWalletTx back;
        ASSERT_TRUE(ReadWalletValue(ss, back));
        EXPECT_EQ(back.GetHash(), wtx.GetHash());
        EXPECT_EQ(back.hashBlock, wtx.hashBlock);
        EXPECT_EQ(back.nIndexInBlock, 2);
        EXPECT_EQ(back.strSendingAccount, c.strAccount);
        std::vector<char> vExpected;
        for (char f : c.vSpent)
            vExpected.push_back(f ? 1 : 0);
        // With no flags the "spent" entry is written as an empty text, not left out. That
        // difference matters to the reader, which would fill in a flag for each of the three
        // outputs if the entry were absent.
        EXPECT_EQ(back.vSpentFlags, vExpected); // an empty string stays empty
        EXPECT_EQ(back.mapTxValues, wtx.mapTxValues);
        EXPECT_EQ(back.vOrderInfo, wtx.vOrderInfo);
        EXPECT_EQ(back.nReceivedTime, 0x01020304u);
        EXPECT_TRUE(back.fSentByMe);
    }
}

TEST_F(WalletDbTest, TxRecordReadsStoredValueForms)
{
    const CWalletTx wtx = SampleWalletTx(3);
    // A "spent" entry decides alone when it is present: "0a0" gives {0, 1, 0}, and an empty one
    // gives no flags even with the any-spent byte at 1. Without the entry that byte is spread over
    // the outputs, so 1 becomes {1, 1, 1} for the three outputs here.
    const struct {
        const char* pszCase;
        std::map<std::string, std::string> mapValues;
        uint8_t fAnySpent;
        std::vector<char> vExpected;
        std::string strAccount;
    } cases[] = {
        {"no spent entry, any-spent 1", {{"comment", "c"}}, 1, {1, 1, 1}, ""},
        {"no spent entry, any-spent 0", {}, 0, {0, 0, 0}, ""},
        {"mixed characters", {{"spent", "0a0"}}, 1, {0, 1, 0}, ""},
        {"empty spent entry", {{"spent", ""}}, 1, {}, ""},
        {"account and version entries", {{"fromaccount", "acct"}, {"version", "7"}, {"comment", "c"}}, 0, {0, 0, 0}, "acct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszCase);
        CDataStream ss = RawTxRecord(wtx, c.mapValues, c.fAnySpent);
        CWalletTx back(nullptr);
        back.mapTxValues["stale"] = "x"; // reading starts from an empty object
        // One flag is left in place on purpose: a reader that appended to it, or kept it, would
        // miss the expected vector in every case.
        back.vSpentFlags = {1};
        ASSERT_TRUE(ReadWalletValue(ss, back));
        EXPECT_EQ(back.vSpentFlags, c.vExpected);
        EXPECT_EQ(back.strSendingAccount, c.strAccount);
        EXPECT_EQ(back.mapTxValues.count("stale"), 0u);
        // The reader takes these names out of the map whether or not it has a member for them, so
        // the rest of the wallet sees only the ordinary entries.
        for (const char* pszName : {"fromaccount", "spent", "version"})
            EXPECT_EQ(back.mapTxValues.count(pszName), 0u) << pszName;
    }

    // Entries of those names set in memory are overridden and gone after a write.
    CWalletTx wtx2 = SampleWalletTx(1);
    // The map disagrees with the members on purpose: account "x" against "s" and spent "1" against
    // a flag of 0. The members must win in the record.
    wtx2.mapTxValues = {{"comment", "c"}, {"fromaccount", "x"}, {"spent", "1"}, {"version", "7"}};
    wtx2.strSendingAccount = "s";
    wtx2.vSpentFlags = {0};
    const TxRecordFields fields = ParseTxRecord(wtx2);
    EXPECT_EQ(fields.mapValues.at("fromaccount"), "s");
    EXPECT_EQ(fields.mapValues.at("spent"), "0");
    // The write removes all three names from the object itself, including "version", for which no
    // member supplies a new value.
    EXPECT_EQ(wtx2.mapTxValues, (std::map<std::string, std::string>{{"comment", "c"}}));
}

TEST_F(WalletDbTest, AccountMovesAreNumberedAcrossTheProcess)
{
    CAccountingEntry entry;
    entry.strAccountName = "a";
    entry.nAmount = -250;
    entry.nEntryTime = 0x11223344;
    entry.strCounterpartAccount = "b";
    entry.strEntryComment = "lunch";
    // The amount is stored as a signed 64-bit number, so -250 reads 06ffffffffffffff. The entry's
    // own account name is not in the value; it stands in the key, together with the number.
    const std::string strValue = "71b70f00" + LeHex(static_cast<uint64_t>(-250), 8) + LeHex(0x11223344, 8) + "0162" "056c756e6368";

    RawWalletDB db(WALLET_FILE);
    const unsigned int nBefore = nWalletDBUpdated;
    // The counter is raised before it is used, so 41 here gives the new entry number 42. If it
    // were left below the largest number in the file, a new move could take the key of an existing
    // one.
    nAccountingEntryNumber = 41; // as after loading a file whose largest is 41
    ASSERT_TRUE(db.WriteAccountingEntry(entry));
    EXPECT_EQ(db.ValueHex("07" + Hex("acentry") + "0161" + LeHex(42, 8)), strValue);
    // Account moves do not touch the update counter, just like the "acc" and "minversion" records
    // above.
    EXPECT_EQ(nWalletDBUpdated, nBefore);

    nAccountingEntryNumber = 0; // a fresh process, a file without moves
    entry.strAccountName = "z";
    ASSERT_TRUE(db.WriteAccountingEntry(entry));
    EXPECT_NE(db.ValueHex("07" + Hex("acentry") + "017a" + LeHex(1, 8)), "");

    // The moves of an account lie in the order of the number's bytes: 256
    // (00 01 ...) before 1 (01 00 ...).
    nAccountingEntryNumber = 255;
    // The counter goes from 255 to 256, the first number whose lowest byte is zero again, which is
    // where byte order and numeric order part.
    ASSERT_TRUE(db.WriteAccountingEntry(entry));
    std::vector<std::string> vKeys;
    // Keeps the keys of account "z" alone; the move of "a" written earlier is passed over. The
    // prefix is 20 hex digits: 2 for the length, 14 for "acentry" and 4 for "017a". The 16 digits
    // left are the number, and they must not be sorted, since their order is what is tested.
    for (const auto& record : db.AllRecords())
        if (record.first.compare(0, 20, "07" + Hex("acentry") + "017a") == 0)
            vKeys.push_back(record.first.substr(20));
    EXPECT_EQ(vKeys, (std::vector<std::string>{LeHex(256, 8), LeHex(1, 8)}));
}

TEST_F(WalletDbTest, ReadAccountOfAnUnknownAccount)
{
    RawWalletDB db(WALLET_FILE);
    CAccount acc;
    // Starts with a valid key so that the check after the failed read shows it was cleared, and
    // not merely never set.
    acc.vchPubKey = PubKey(true);
    EXPECT_FALSE(db.ReadAccount("none", acc));
    EXPECT_FALSE(acc.vchPubKey.IsValid());

    acc.vchPubKey = PubKey(true);
    ASSERT_TRUE(db.WriteAccount("some", acc));
    CAccount back;
    ASSERT_TRUE(db.ReadAccount("some", back));
    EXPECT_TRUE(back.vchPubKey == acc.vchPubKey);
    // A garbled record reads as absent, with an empty key.
    ASSERT_TRUE(db.WriteRaw("03616363" "04736f6d65", "71b70f00" "21" + HexStr(acc.vchPubKey.Raw()).substr(2)));
    // The raw value announces 0x21, that is 33 key bytes, but substr(2) has cut the first, so only
    // 32 follow. Since back still holds the key from the good read, this also shows that a failed
    // read leaves no old data.
    EXPECT_FALSE(db.ReadAccount("some", back));
    EXPECT_FALSE(back.vchPubKey.IsValid());
}

// Every value form: accepted whole, refused when a byte is missing or left
// over, or when a declared size exceeds the bytes present.
template <typename T>
void ExpectExactValue(const char* pszKind, const T& value)
{
    SCOPED_TRACE(pszKind);
    CDataStream ss(SERIAL_DISK, CLIENT_VERSION_NUMBER);
    ss << value;
    const std::vector<unsigned char> vch(ss.begin(), ss.end());
    // The short form below drops the last byte, so there must be one. A failure here returns from
    // this helper only; the calling test goes on with the next kind.
    ASSERT_FALSE(vch.empty());
    {
        CDataStream whole(vch, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        T back;
        EXPECT_TRUE(ReadWalletValue(whole, back));
        // Compares the bytes of the value written again, so T needs a default constructor and
        // serialization but no equality operator.
        EXPECT_EQ(DiskHex(back), HexStr(vch));
    }
    {
        CDataStream shortValue(vch.data(), vch.data() + vch.size() - 1, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        T back;
        EXPECT_FALSE(ReadWalletValue(shortValue, back));
    }
    {
        std::vector<unsigned char> vchLong = vch;
        // A single zero byte is enough: the reader must refuse leftovers whatever their value.
        vchLong.push_back(0);
        CDataStream longValue(vchLong, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        T back;
        EXPECT_FALSE(ReadWalletValue(longValue, back));
    }
}

// Works on streams in memory only, so it needs no wallet file and no fixture.
TEST(WalletRecordValueTest, ReadersTakeExactlyOneValue)
{
    CKeyPool pool(PubKey(true));
    CAccount acc;
    acc.vchPubKey = PubKey(false);
    CAccountingEntry entry;
    entry.strEntryComment = "c";
    CWalletKey wkey;
    wkey.vchPrivateKey = CPrivKey(5, 1);
    wkey.strKeyComment = "k";
    CMasterKey mkey;
    mkey.vchKeyCipherText.assign(48, 1);
    mkey.vchDerivationSalt.assign(8, 2);
    CWalletTx wtx = SampleWalletTx(2);
    // Copies only the CMerkleTx part, so the record holds one ancestor and the nested vector is
    // covered too.
    wtx.vPrevTxs.push_back(CMerkleTx(wtx));
    wtx.vSpentFlags = {1, 0};

    ExpectExactValue("pool", pool);
    ExpectExactValue("acc", acc);
    ExpectExactValue("acentry", entry);
    ExpectExactValue("wkey", wkey);
    ExpectExactValue("mkey", mkey);
    ExpectExactValue("tx", wtx);
    ExpectExactValue("setting addrIncoming", CCorruptAddress());
    ExpectExactValue("bestblock", CBlockLocator({PatternHash(4)}));
    ExpectExactValue("defaultkey", PubKey(true));
    ExpectExactValue("name", std::string("label"));
    ExpectExactValue("key", CPrivKey(3, 9));
    // The explicit type fixes the width of the value at four bytes.
    ExpectExactValue("version", int32_t{1030001});

    // Declared sizes beyond the bytes present: a 0x01ffffff-byte label, a
    // pool key of 0xfffd bytes, 0x01ffffff ancestors of a transaction.
    const struct {
        // A size starting with fe is followed by four bytes, lowest first, and one starting with
        // fd by two: "feffffff01" is 0x01ffffff and "fdfdff" is 0xfffd.
        const char* pszCase;
        std::string strHex;
        std::function<bool(CDataStream&)> read;
    } garbled[] = {
        {"long label", "feffffff01" "41", [](CDataStream& s) { std::string str; return ReadWalletValue(s, str); }},
        {"long pool key", "71b70f00" "0000000000000000" "fdfdff" "02",
         [](CDataStream& s) { CKeyPool p; return ReadWalletValue(s, p); }},
        {"many ancestors", DiskHex(static_cast<const CMerkleTx&>(wtx)) + "feffffff01" "00",
         [](CDataStream& s) { CWalletTx w; return ReadWalletValue(s, w); }},
    };
    for (const auto& g : garbled) {
        const std::vector<unsigned char> vch = ParseHex(g.strHex);
        CDataStream ss(vch, SERIAL_DISK, CLIENT_VERSION_NUMBER);
        EXPECT_FALSE(g.read(ss)) << g.pszCase;
    }
    // Here fd0300 announces 3 bytes and only 2 follow. Reading the size alone already throws,
    // before any content is asked for; ReadWalletValue reports such failures as false instead.
    std::vector<unsigned char> vchSize = ParseHex("fd0300" "0102");
    CDataStream ss(vchSize, SERIAL_DISK, CLIENT_VERSION_NUMBER);
    CRecordValueReader reader(ss);
    EXPECT_THROW(ReadCompactSize(reader), std::ios_base::failure);
}

TEST_F(WalletDbTest, PoolReadsRefuseGarbledRecords)
{
    const CPubKey pub = PubKey(true);
    // The number in the key is 7, as eight bytes with the lowest first, and must match the one
    // passed to ReadPool below.
    const std::string strKey = "04706f6f6c" "0700000000000000";
    const std::string strGood = "71b70f00" "0100000000000000" + DiskHex(pub.Raw());
    RawWalletDB db(WALLET_FILE);
    const struct {
        // "short" drops two hex digits, which is one byte. In "garbled length" the bytes
        // fe00000001 announce a key of 0x01000000 bytes, about 16 million, with only the real key
        // behind them.
        const char* pszCase;
        std::string strValue;
        bool fRead;
    } cases[] = {
        {"whole", strGood, true},
        {"short", strGood.substr(0, strGood.size() - 2), false},
        {"overlong", strGood + "00", false},
        {"garbled length", "71b70f00" "0100000000000000" "fe00000001" + HexStr(pub.Raw()), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same record, so the order of the cases does not matter.
        ASSERT_TRUE(db.WriteRaw(strKey, c.strValue));
        CKeyPool pool;
        EXPECT_EQ(db.ReadPool(7, pool), c.fRead) << c.pszCase;
        if (c.fRead) {
            EXPECT_EQ(pool.nCreatedTime, 1);
            EXPECT_TRUE(pool.vchPubKey == pub);
        }
    }
}

} // namespace
