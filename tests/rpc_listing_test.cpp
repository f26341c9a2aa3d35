// Transaction listings on fixture-chain histories (keys imported with their
// rescans) and on a synthetic chain: the listtransactions window and order,
// the entries of one transaction, the generated-coin categories, the
// received-by tallies, listsinceblock's reference block and last block, and
// gettransaction's members.
#include "rpc_wallet_fixture.h"

#include "util/amount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const int64_t COIN = UNITS_PER_COIN;
const int64_t T0 = 1700000000;

std::string Real(int64_t nAmount) { return json::write_string(ValueFromAmount(nAmount), false); }
std::string Text(const json::Value& value) { return json::write_string(value, false); }

std::string Member(const json::Value& obj, const char* pszName) { return Text(json::find_value(obj.get_obj(), pszName)); }

// The "txid" members of the entries, in order.
std::vector<std::string> Txids(const json::Value& entries)
{
    std::vector<std::string> vTxid;
    for (const json::Value& entry : entries.get_array())
        vTxid.push_back(json::find_value(entry.get_obj(), "txid").get_str());
    return vTxid;
}

// The entries of one transaction, in listed order.
std::vector<json::Value> EntriesOf(const json::Value& entries, const uint256& txid)
{
    std::vector<json::Value> vOut;
    for (const json::Value& entry : entries.get_array())
        if (json::find_value(entry.get_obj(), "txid").get_str() == txid.GetHex())
            vOut.push_back(entry);
    return vOut;
}

} // namespace

// Six receipts at six times: the window counts from the newest, the reply
// runs oldest first.
TEST_F(RPCWalletTest, ListTransactionsWindow)
{
    std::vector<std::string> vTxid; // oldest first
    for (int i = 0; i < 6; i++) {
        Import(134 + i, "r" + std::to_string(4 + i), T0 + i);
        vTxid.push_back(MainTx(34 + i, 1).GetHash().GetHex());
    }

    EXPECT_EQ(Txids(Call("listtransactions", "[]")), vTxid);
    struct Case
    {
        int64_t nCount, nFrom;
        size_t nFirst, nLast; // indexes into vTxid, [first, last)
    };
    const Case vCases[] = {
        {0, 0, 0, 0},
        {3, 0, 3, 6},
        {3, 2, 1, 4},
        {2, 4, 0, 2},
        {10, 5, 0, 1},
        {10, 6, 0, 0},
        {1, INT_MAX, 0, 0},
        {INT_MAX, INT_MAX, 0, 0},
        {INT_MAX, 0, 0, 6},
        {INT_MAX, 1, 0, 5},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::to_string(c.nCount) + " from " + std::to_string(c.nFrom));
        const json::Value result = Call("listtransactions", json::Array{"*", c.nCount, c.nFrom});
        EXPECT_EQ(Txids(result), std::vector<std::string>(vTxid.begin() + c.nFirst, vTxid.begin() + c.nLast));
    }

    const json::Value one = Call("listtransactions", R"(["r6"])");
    ASSERT_EQ(one.get_array().size(), 1u);
    const json::Value& entry = one.get_array()[0];
    EXPECT_EQ(Keys(entry), "account,address,category,amount,confirmations,blockhash,blockindex,txid,time");
    EXPECT_EQ(Member(entry, "account"), "\"r6\"");
    EXPECT_EQ(Member(entry, "address"), Text(AddressOf(136)));
    EXPECT_EQ(Member(entry, "category"), "\"receive\"");
    EXPECT_EQ(Member(entry, "amount"), Real(MainTx(36, 1).vout[0].nValue));
    EXPECT_EQ(Member(entry, "confirmations"), "7");
    EXPECT_EQ(Member(entry, "blockhash"), Text(m_main[36].GetHash().GetHex()));
    EXPECT_EQ(Member(entry, "blockindex"), "1");
    EXPECT_EQ(Member(entry, "time"), std::to_string(T0 + 2));
    EXPECT_EQ(Call("listtransactions", R"(["nobody"])").get_array().size(), 0u);

    // Receipts follow the address's label at the time of the listing.
    Call("setaccount", json::Array{AddressOf(136), "r4"});
    EXPECT_EQ(Txids(Call("listtransactions", R"(["r4"])")), (std::vector<std::string>{vTxid[0], vTxid[2]}));
    EXPECT_EQ(Call("listtransactions", R"(["r6"])").get_array().size(), 0u);

    const std::pair<int64_t, std::string> NEGATIVE_COUNT{-8, "Negative count"};
    EXPECT_EQ(ErrorOf("listtransactions", R"(["*",-1])"), NEGATIVE_COUNT);
    EXPECT_EQ(ErrorOf("listtransactions", R"(["*",-1,-1])"), NEGATIVE_COUNT);
    EXPECT_EQ(ErrorOf("listtransactions", R"(["*",1,-1])"), std::make_pair(int64_t{-8}, std::string("Negative from")));
    EXPECT_EQ(ErrorOf("listtransactions", R"(["*","1"])"),
              std::make_pair(int64_t{-1}, std::string("value is type str, expected int")));
    EXPECT_EQ(ErrorOf("listtransactions", "[5]"), std::make_pair(int64_t{-1}, std::string("value is type int, expected str")));
    EXPECT_EQ(ErrorOf("listtransactions", R"(["*",1,1,1])").first, -1);
}

// A payment from the wallet to its own labelled address: its "receive"
// entry is listed before its "send" entries; mined coins are "immature",
// then "orphan" once their block leaves the main chain; gettransaction's
// members with and without a fee.
TEST_F(RPCWalletTest, EntriesOfOneTransactionAndCategories)
{
    Import(41, "", T0);             // coinbase 41, 2 deep
    Import(1, "", T0 + 1);          // coinbase 1, and main 31 vtx[1] which spends it
    Import(101, "split", T0 + 2);   // main 31 vtx[1] output 0 is now own and labelled
    const CTransaction& txSplit = MainTx(31, 1); // output 0 to key 101, output 1 to key 102
    const CTransaction& txOnward = MainTx(32, 2); // spends output 0 to key 201
    const int64_t nHalf = txSplit.vout[0].nValue, nRest = txSplit.vout[1].nValue;
    const int64_t nCoinbase1 = MainTx(1, 0).vout[0].nValue;
    const std::string FEE = Real(-1000000);

    const json::Value all = Call("listtransactions", R"(["*",100])");
    const std::vector<json::Value> vSplit = EntriesOf(all, txSplit.GetHash());
    ASSERT_EQ(vSplit.size(), 3u);
    const std::pair<const char*, std::string> vExpected[] = {
        {"receive", AddressOf(101)}, {"send", AddressOf(102)}, {"send", AddressOf(101)}};
    for (size_t i = 0; i < 3; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(json::find_value(vSplit[i].get_obj(), "category").get_str(), vExpected[i].first);
        EXPECT_EQ(json::find_value(vSplit[i].get_obj(), "address").get_str(), vExpected[i].second);
    }
    EXPECT_EQ(Member(vSplit[0], "account"), "\"split\"");
    EXPECT_EQ(Keys(vSplit[1]), "account,address,category,amount,fee,confirmations,blockhash,blockindex,txid,time");
    EXPECT_EQ(Member(vSplit[1], "amount"), Real(-nRest));
    EXPECT_EQ(Member(vSplit[1], "fee"), FEE);

    // Details keep the order the entries are made in and carry no
    // transaction members; a payment has a fee (what the outputs fall short
    // of the inputs, negated).
    const json::Value txSplitInfo = Call("gettransaction", json::Array{txSplit.GetHash().GetHex()});
    EXPECT_EQ(Keys(txSplitInfo), "amount,fee,confirmations,blockhash,blockindex,txid,time,details");
    EXPECT_EQ(Member(txSplitInfo, "amount"), Real(nHalf - (nCoinbase1 - 1000000)));
    EXPECT_EQ(Member(txSplitInfo, "fee"), FEE);
    EXPECT_EQ(Member(txSplitInfo, "time"), std::to_string(T0 + 1));
    EXPECT_EQ(Text(json::find_value(txSplitInfo.get_obj(), "details")),
              "[{\"account\":\"\",\"address\":\"" + AddressOf(101) + "\",\"category\":\"send\",\"amount\":" +
                  Real(-nHalf) + ",\"fee\":" + FEE + "},{\"account\":\"\",\"address\":\"" + AddressOf(102) +
                  "\",\"category\":\"send\",\"amount\":" + Real(-nRest) + ",\"fee\":" + FEE +
                  "},{\"account\":\"split\",\"address\":\"" + AddressOf(101) + "\",\"category\":\"receive\",\"amount\":" +
                  Real(nHalf) + "}]");
    EXPECT_EQ(EntriesOf(all, txOnward.GetHash()).size(), 1u);

    // Mined coins: the default account only, "immature" while maturing.
    const json::Value coinbase1 = Call("gettransaction", json::Array{MainTx(1, 0).GetHash().GetHex()});
    EXPECT_EQ(Keys(coinbase1), "amount,confirmations,blockhash,blockindex,txid,time,details");
    EXPECT_EQ(Member(coinbase1, "amount"), Real(0));
    EXPECT_EQ(Member(coinbase1, "details"), "[{\"account\":\"\",\"category\":\"immature\",\"amount\":" + Real(nCoinbase1) + "}]");
    const uint256 hashCoinbase41 = MainTx(41, 0).GetHash();
    EXPECT_EQ(EntriesOf(Call("listtransactions", R"([""])"), hashCoinbase41).size(), 1u);
    EXPECT_EQ(EntriesOf(Call("listtransactions", R"(["split"])"), hashCoinbase41).size(), 0u);
    EXPECT_EQ(Member(EntriesOf(all, hashCoinbase41)[0], "category"), "\"immature\"");

    {
        LOCK(cs_main);
        ASSERT_TRUE(ImportFixtureChain(txdb(), "fork4")); // main 40..42 leave the main chain
    }
    const json::Value orphan = Call("gettransaction", json::Array{hashCoinbase41.GetHex()});
    EXPECT_EQ(Keys(orphan), "amount,confirmations,txid,time,details");
    EXPECT_EQ(Member(orphan, "details"),
              "[{\"account\":\"\",\"category\":\"orphan\",\"amount\":" + Real(MainTx(41, 0).vout[0].nValue) + "}]");

    EXPECT_EQ(ErrorOf("gettransaction", json::Array{uint256(5).GetHex()}),
              std::make_pair(int64_t{-5}, std::string("Invalid or non-wallet transaction id")));
    EXPECT_EQ(ErrorOf("gettransaction", R"(["not a hash"])").first, -5);
    EXPECT_EQ(ErrorOf("gettransaction", "[]").first, -1);
}

// Only address-book entries are reported; coinbases never count; minconf
// and includeempty decide what is listed.
TEST_F(RPCWalletTest, ListReceived)
{
    Import(134, "r1");    // 9 deep
    Import(135, "r2");    // 8 deep
    Import(20, "miner");  // a coinbase only
    Call("setaccount", json::Array{AddressOf(77), "ext"});
    const std::string strEmpty = Call("getnewaddress", R"(["empty"])").get_str();
    const int64_t n134 = MainTx(34, 1).vout[0].nValue, n135 = MainTx(35, 1).vout[0].nValue;

    // The address book's order: by key id. (key id, object, received at minconf 1)
    const auto Object = [](const std::string& strAddress, const char* pszAccount, int64_t nAmount, int nConf) {
        return "{\"address\":\"" + strAddress + "\",\"account\":\"" + pszAccount + "\",\"amount\":" + Real(nAmount) +
               ",\"confirmations\":" + std::to_string(nConf) + "}";
    };
    CKeyID idEmpty;
    ASSERT_TRUE(CDravelAddress(strEmpty).GetKeyHash(idEmpty));
    std::vector<std::tuple<CKeyID, std::string, bool>> vBook = {
        {FixtureKey(134).GetPubKey().GetKeyID(), Object(AddressOf(134), "r1", n134, 9), true},
        {FixtureKey(135).GetPubKey().GetKeyID(), Object(AddressOf(135), "r2", n135, 8), true},
        {FixtureKey(20).GetPubKey().GetKeyID(), Object(AddressOf(20), "miner", 0, 0), false},
        {FixtureKey(77).GetPubKey().GetKeyID(), Object(AddressOf(77), "ext", 0, 0), false},
        {idEmpty, Object(strEmpty, "empty", 0, 0), false},
    };
    std::sort(vBook.begin(), vBook.end());
    std::string strAll, strReceived;
    for (const auto& [id, strObject, fReceived] : vBook) {
        strAll += (strAll.empty() ? "[" : ",") + strObject;
        if (fReceived)
            strReceived += (strReceived.empty() ? "[" : ",") + strObject;
    }
    EXPECT_EQ(Text(Call("listreceivedbyaddress", "[]")), strReceived + "]");
    EXPECT_EQ(Text(Call("listreceivedbyaddress", "[1,true]")), strAll + "]");

    const std::string R1 = "{\"account\":\"r1\",\"amount\":" + Real(n134) + ",\"confirmations\":9}";
    const std::string R2 = "{\"account\":\"r2\",\"amount\":" + Real(n135) + ",\"confirmations\":8}";
    EXPECT_EQ(Text(Call("listreceivedbyaccount", "[]")), "[" + R1 + "," + R2 + "]");
    EXPECT_EQ(Text(Call("listreceivedbyaccount", "[9]")), "[" + R1 + "]");
    EXPECT_EQ(Text(Call("listreceivedbyaccount", "[1,true]")),
              "[{\"account\":\"empty\",\"amount\":0.00000000,\"confirmations\":0},"
              "{\"account\":\"ext\",\"amount\":0.00000000,\"confirmations\":0},"
              "{\"account\":\"miner\",\"amount\":0.00000000,\"confirmations\":0}," + R1 + "," + R2 + "]");

    // An unconfirmed payment counts at minconf 0 and sets the confirmations
    // to 0; a non-final one never counts.
    Offer(PayingTx({{COIN, PayToFixtureKey(135)}}, 1));
    Offer(PayingTx({{COIN, PayToFixtureKey(134)}}, 2, false));
    EXPECT_EQ(Text(Call("listreceivedbyaccount", "[0]")),
              "[" + R1 + ",{\"account\":\"r2\",\"amount\":" + Real(n135 + COIN) + ",\"confirmations\":0}]");
    EXPECT_EQ(Text(Call("listreceivedbyaccount", "[]")), "[" + R1 + "," + R2 + "]");

    // listaccounts: own labels only, and the default account as soon as
    // there is a transaction; the non-final payment counts here.
    EXPECT_EQ(Text(Call("listaccounts", "[0]")), "{\"\":0.00000000,\"empty\":0.00000000,\"miner\":0.00000000,\"r1\":" +
                                                     Real(n134 + COIN) + ",\"r2\":" + Real(n135 + COIN) + "}");

    EXPECT_EQ(ErrorOf("listreceivedbyaddress", R"(["1"])").first, -1);
    EXPECT_EQ(ErrorOf("listreceivedbyaddress", "[1,1]"),
              std::make_pair(int64_t{-1}, std::string("value is type int, expected bool")));
    EXPECT_EQ(ErrorOf("listreceivedbyaccount", "[1,true,3]").first, -1);
}

TEST_F(RPCWalletTest, ListSinceBlock)
{
    Import(134, "", T0);      // main 34
    Import(135, "", T0 + 1);  // main 35
    Import(140, "", T0 + 2);  // main 40, spent by main 41 vtx[2]
    const CTransaction txPending = PayingTx({{COIN, PayToFixtureKey(134)}}, 1);
    Offer(txPending);
    const std::string t34 = MainTx(34, 1).GetHash().GetHex(), t35 = MainTx(35, 1).GetHash().GetHex();
    const std::string t40 = MainTx(40, 1).GetHash().GetHex(), t41 = MainTx(41, 2).GetHash().GetHex();
    const std::string tPending = txPending.GetHash().GetHex();
    const std::string ZEROS(64, '0');
    const auto Hash = [&](int h) { return m_main[h].GetHash().GetHex(); };
    const auto Sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };

    struct Case
    {
        json::Array params;
        std::vector<std::string> vTxid;
        std::string strLastBlock;
    };
    const std::vector<std::string> ALL = {t34, t35, t40, t41, tPending};
    const Case vCases[] = {
        {{}, ALL, Hash(42)},
        {{Hash(42)}, {tPending}, Hash(42)},
        {{Hash(35)}, {t40, t41, tPending}, Hash(42)}, // the reference block's own transactions are left out
        {{Hash(34)}, {t35, t40, t41, tPending}, Hash(42)},
        {{Hash(40)}, {t41, tPending}, Hash(42)},
        {{uint256(77).GetHex()}, ALL, Hash(42)}, // unknown: since the genesis block
        {{"", 6}, ALL, Hash(37)},
        {{Hash(42), 43}, {tPending}, Hash(0)},
        {{Hash(42), 44}, {tPending}, ZEROS},
        {{Hash(42), INT_MAX}, {tPending}, ZEROS},
        {{Hash(42), 1, "ignored"}, {tPending}, Hash(42)},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(Text(c.params));
        const json::Value result = Call("listsinceblock", c.params);
        EXPECT_EQ(Keys(result), "transactions,lastblock");
        EXPECT_EQ(Sorted(Txids(json::find_value(result.get_obj(), "transactions"))), Sorted(c.vTxid));
        EXPECT_EQ(json::find_value(result.get_obj(), "lastblock").get_str(), c.strLastBlock);
    }
    const std::pair<int64_t, std::string> INVALID{-8, "Invalid parameter"};
    EXPECT_EQ(ErrorOf("listsinceblock", json::Array{Hash(35), 0}), INVALID);
    EXPECT_EQ(ErrorOf("listsinceblock", json::Array{Hash(35), -1}), INVALID);
    EXPECT_EQ(ErrorOf("listsinceblock", "[5]").first, -1);

    // A block off the main chain refers to the main-chain block before it:
    // main 41 leaves for fork4, whose blocks follow main 39.
    {
        LOCK(cs_main);
        ASSERT_TRUE(ImportFixtureChain(txdb(), "fork4"));
    }
    m_fork = ReadFixtureBlocks("fork4");
    const json::Value result = Call("listsinceblock", json::Array{Hash(41)});
    EXPECT_EQ(Sorted(Txids(json::find_value(result.get_obj(), "transactions"))), Sorted({t40, t41, tPending}));
    EXPECT_EQ(json::find_value(result.get_obj(), "lastblock").get_str(), m_fork[3].GetHash().GetHex());
}

// On the synthetic chain: a mature coinbase is "generate"; a transaction
// that only paid a fee has no entry; the values a transaction carries come
// after "time", a repeated name kept.
TEST_F(RPCSyntheticWalletTest, GeneratedFeeOnlyAndCarriedValues)
{
    Call("setaccount", json::Array{Address(0), "a"});
    uint256 hashMature, hashYoung, hashReceipt, hashFeeOnly;
    {
        LOCK(cs_main);
        CWalletTx wtxMature(&Wallet(), Coinbase(128 * COIN, 2, 1));
        CWalletTx wtxYoung(&Wallet(), Coinbase(64 * COIN, 2, 2));
        CWalletTx wtxReceipt(&Wallet(), Funding({{10 * COIN, PayTo(0)}}, 1));
        wtxReceipt.mapTxValues = {{"to", "landlord"}, {"comment", "for rent"}, {"time", "noon"}};
        Confirm({&wtxMature}, 60);
        Confirm({&wtxYoung}, 2);
        Confirm({&wtxReceipt}, 3);
        hashMature = Store(wtxMature);
        hashYoung = Store(wtxYoung);
        hashReceipt = Store(wtxReceipt);
        // Every output change (key 2 has no label): only a fee was paid.
        hashFeeOnly = Store(CWalletTx(&Wallet(), Spending({COutPoint(hashReceipt, 0)}, {{95 * COIN / 10, PayTo(2)}})));
    }

    const json::Value all = Call("listtransactions", R"(["*",100])");
    EXPECT_EQ(Member(EntriesOf(all, hashMature)[0], "category"), "\"generate\"");
    EXPECT_EQ(Member(EntriesOf(all, hashMature)[0], "amount"), Real(128 * COIN));
    EXPECT_EQ(Member(EntriesOf(all, hashYoung)[0], "category"), "\"immature\"");
    EXPECT_EQ(EntriesOf(all, hashFeeOnly).size(), 0u);
    EXPECT_EQ(all.get_array().size(), 3u);
    EXPECT_EQ(Call("listtransactions", R"(["a"])").get_array().size(), 1u); // the receipt, no mined coins
    EXPECT_EQ(Member(Call("gettransaction", json::Array{hashFeeOnly.GetHex()}), "details"), "[]");

    // Received from others: no fee, the amount is the credit.
    const json::Value receipt = Call("gettransaction", json::Array{hashReceipt.GetHex()});
    EXPECT_EQ(Keys(receipt), "amount,confirmations,blockhash,blockindex,txid,time,comment,time,to,details");
    EXPECT_EQ(Member(receipt, "amount"), Real(10 * COIN));
    const json::Object& obj = receipt.get_obj();
    int64_t nTime = 0;
    {
        LOCK(Wallet().cs_walletData);
        nTime = Wallet().mapWallet.at(hashReceipt).GetTxTime();
    }
    EXPECT_EQ(Text(obj[5].value), std::to_string(nTime));
    EXPECT_EQ(Text(obj[6].value), "\"for rent\"");
    EXPECT_EQ(Text(obj[7].value), "\"noon\"");
    EXPECT_EQ(Text(obj[8].value), "\"landlord\"");
    EXPECT_EQ(Member(receipt, "confirmations"), "3");
}
