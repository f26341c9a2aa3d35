// The payment commands on the fixture chain: settxfee and setmininput,
// sendtoaddress, sendfrom and sendmany paying from fixture coins (comments,
// sending account, pool and relay), their refusals with nothing paid, totals
// past the money range, a locked wallet, and listunspent's depth bounds.
#include "rpc_wallet_fixture.h"

#include "chain/txmempool.h"
#include "rpc/util.h"
#include "util/amount.h"
#include "util/strencodings.h"
#include "validation/mempool_accept.h"
#include "wallet/walletdb.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

const std::string LOCKED = "Error: Please enter the wallet passphrase with walletpassphrase first.";
const std::string PASSPHRASE_NOTE = "\nrequires wallet passphrase to be set with walletpassphrase first";
const std::string AMOUNT_NOTE = "<amount> is a real and is rounded to the nearest 0.00000001";
const std::string SENDTO_HELP = "sendtoaddress <lumoraaddress> <amount> [comment] [comment-to]\n" + AMOUNT_NOTE;
const std::string SENDFROM_HELP =
    "sendfrom <fromaccount> <tolumoraaddress> <amount> [minconf=1] [comment] [comment-to]\n" + AMOUNT_NOTE;
const std::string SENDMANY_HELP = "sendmany <fromaccount> {address:amount,...} [minconf=1] [comment]\n"
                                  "amounts are double-precision floating point numbers";
const std::string UNSPENT_HELP = "listunspent [minconf=1] [maxconf=999999]\n"
                                 "Returns array of unspent transaction outputs\n"
                                 "with between minconf and maxconf (inclusive) confirmations.\n"
                                 "Results are an array of Objects, each of which has:\n"
                                 "{txid, vout, scriptPubKey, amount, confirmations}";

// Distinct addresses nobody holds a key for.
std::string StrangerAddress(int i) { return CDravelAddress(CKeyID(uint160(1000 + i))).ToString(); }

// A sendmany object of n members of nCoins each, to distinct addresses.
json::Object ManyMembers(int n, double dCoins)
{
    json::Object to;
    for (int i = 0; i < n; i++)
        to.emplace_back(StrangerAddress(i), dCoins);
    return to;
}

class RPCPaymentTest : public RPCWalletTest
{
protected:
    // The value the payment tx pays to script, summed.
    static int64_t PaidTo(const CTransaction& tx, const CScript& script)
    {
        int64_t nValue = 0;
        for (const CTxOut& txout : tx.vout)
            if (txout.scriptPubKey == script)
                nValue += txout.nValue;
        return nValue;
    }

    // Whether the payment reached the pool and the peers.
    bool PooledAndRelayed(const CWalletTx& wtx)
    {
        const uint256 hash = wtx.GetHash();
        const std::vector<uint256> vRelayed = Relayed();
        return mempool.exists(hash) && std::find(vRelayed.begin(), vRelayed.end(), hash) != vRelayed.end();
    }

    // Runs each (params, error) of method and checks that nothing was paid.
    void ExpectRefusedWithNothingPaid(const std::string& strMethod,
                                      const std::vector<std::pair<json::Array, ErrorPair>>& vCases)
    {
        const size_t nTxBefore = WalletTxCount();
        for (const auto& [params, error] : vCases) {
            SCOPED_TRACE(strMethod + " " + json::write_string(params, false).substr(0, 300));
            EXPECT_EQ(ErrorOf(strMethod, params), error);
        }
        EXPECT_EQ(WalletTxCount(), nTxBefore);
        EXPECT_TRUE(Relayed().empty());
        EXPECT_EQ(mempool.size(), 0u);
    }
};

} // namespace

TEST_F(RPCPaymentTest, FeeAndMinimumInputSettings)
{
    struct Case
    {
        const char* pszMethod;
        std::string strParams;
        ErrorPair error;  // (0, ""): replies true
        int64_t nValue;   // the setting afterwards
    };
    const int64_t UNCHANGED = 777;
    const Case vCases[] = {
        {"settxfee", "[0]", {0, ""}, 0},
        {"settxfee", "[0.0]", {0, ""}, 0},
        {"settxfee", "[0.5]", {0, ""}, 50000000},
        {"settxfee", "[1]", {0, ""}, UNITS_PER_COIN},
        // Passes the amount check, then rounds to no base unit.
        {"settxfee", "[0.000000001]", {0, ""}, 0},
        {"settxfee", "[-1]", {-3, "Invalid amount"}, UNCHANGED},
        {"settxfee", "[500000001]", {-3, "Invalid amount"}, UNCHANGED},
        {"settxfee", "[\"1\"]", {-1, "value is type str, expected real"}, UNCHANGED},
        {"settxfee", "[]", {-1, "settxfee <amount>\n" + AMOUNT_NOTE}, UNCHANGED},
        {"settxfee", "[1,2]", {-1, "settxfee <amount>\n" + AMOUNT_NOTE}, UNCHANGED},
        {"setmininput", "[0]", {0, ""}, 0},
        {"setmininput", "[0.25]", {0, ""}, 25000000},
        {"setmininput", "[-0.5]", {-3, "Invalid amount"}, UNCHANGED},
        {"setmininput", "[null]", {-1, "value is type null, expected real"}, UNCHANGED},
        {"setmininput", "[]", {-1, "setmininput <amount>\n" + AMOUNT_NOTE}, UNCHANGED},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + c.strParams);
        std::atomic<int64_t>& setting = std::string(c.pszMethod) == "settxfee" ? nTransactionFee : nMinimumInputValue;
        setting = UNCHANGED;
        EXPECT_EQ(ErrorOf(c.pszMethod, c.strParams), c.error);
        if (c.error.first == 0) {
            EXPECT_TRUE(Call(c.pszMethod, c.strParams).get_bool());
        }
        EXPECT_EQ(setting.load(), c.nValue);
    }
}

// Comments are stored only when given, not null and not empty; the payment
// is in the wallet, the pool and on its way to the peers.
TEST_F(RPCPaymentTest, SendToAddressStoresTheGivenComments)
{
    Fund({134, 135, 136});
    struct Case
    {
        std::string strComments;  // JSON array members after address and amount
        std::map<std::string, std::string> mapValues;
    };
    const Case vCases[] = {
        {"", {}},
        {",\"lunch\"", {{"comment", "lunch"}}},
        {",\"lunch\",\"Bob\"", {{"comment", "lunch"}, {"to", "Bob"}}},
        {",\"\",\"Bob\"", {{"to", "Bob"}}},
        {",null,\"Bob\"", {{"to", "Bob"}}},
        {",\"lunch\",\"\"", {{"comment", "lunch"}}},
        {",\"lunch\",null", {{"comment", "lunch"}}},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.strComments);
        const json::Value txid = Call("sendtoaddress", "[\"" + AddressOf(99) + "\",1.5" + c.strComments + "]");
        ASSERT_EQ(txid.type(), json::str_type);
        EXPECT_EQ(txid.get_str().size(), 64u);
        const CWalletTx wtx = Paid(txid);
        EXPECT_EQ(wtx.mapTxValues, c.mapValues);
        EXPECT_EQ(wtx.strSendingAccount, "");
        EXPECT_EQ(PaidTo(wtx, PayToFixtureKey(99)), 150000000);
        EXPECT_TRUE(wtx.fSentByMe);
        EXPECT_TRUE(PooledAndRelayed(wtx));
    }
}

TEST_F(RPCPaymentTest, SendToAddressRefusals)
{
    Fund({134});
    const std::string strTo = AddressOf(99);
    const std::string strMainNet = MainNetAddressOf(99);
    ExpectRefusedWithNothingPaid(
        "sendtoaddress",
        {
            {{"nonsense", 1}, {-5, "Invalid Lumora address"}},
            {{strMainNet, 1}, {-5, "Invalid Lumora address"}},
            {{strTo.substr(0, strTo.size() - 1) + "x", 1}, {-5, "Invalid Lumora address"}},
            {{5, 1}, {-1, "value is type int, expected str"}},
            {{strTo, 0}, {-3, "Invalid amount"}},
            {{strTo, -1}, {-3, "Invalid amount"}},
            {{strTo, "1"}, {-1, "value is type str, expected real"}},
            {{strTo, 1, 5}, {-1, "value is type int, expected str"}},
            {{strTo, 1, "c", true}, {-1, "value is type bool, expected str"}},
            {{strTo, ValueFromAmount(CoinOf(34) + 1)}, {-4, "Insufficient funds"}},
            {{strTo}, {-1, SENDTO_HELP}},
            {{strTo, 1, "c", "t", "x"}, {-1, SENDTO_HELP}},
        });
}

// An account pays up to its balance at the minimum depth, exactly all of it
// included; the payment records the account as its sender.
TEST_F(RPCPaymentTest, SendFromPaysUpToTheAccountBalance)
{
    Fund({134, 135});
    {
        LOCK(Wallet().cs_walletData);
        ASSERT_TRUE(Wallet().SetAddressBookName(FixtureKey(135).GetPubKey().GetKeyID(), "savings"));
    }
    const int64_t nBalance = CoinOf(35);  // main 35 is 8 deep at 42
    const std::string strTo = AddressOf(99);
    ExpectRefusedWithNothingPaid(
        "sendfrom",
        {
            {{"savings", strTo, ValueFromAmount(nBalance + 1)}, {-6, "Account has insufficient funds"}},
            {{"savings", strTo, 1, 9}, {-6, "Account has insufficient funds"}},
            {{"nobody", strTo, 1}, {-6, "Account has insufficient funds"}},
            {{"*", strTo, 1}, {-11, "Invalid account name"}},
            {{5, strTo, 1}, {-1, "value is type int, expected str"}},
            {{"savings", "nonsense", 1}, {-5, "Invalid Lumora address"}},
            {{"savings", strTo, 0}, {-3, "Invalid amount"}},
            {{"savings", strTo, 1, "1"}, {-1, "value is type str, expected int"}},
            {{"savings", strTo, 1, 1, 7}, {-1, "value is type int, expected str"}},
            {{"savings", strTo}, {-1, SENDFROM_HELP}},
            {{"savings", strTo, 1, 1, "c", "t", "x"}, {-1, SENDFROM_HELP}},
        });

    const json::Value txid =
        Call("sendfrom", json::Array{"savings", strTo, ValueFromAmount(nBalance), 8, "rent", "landlord"});
    ASSERT_EQ(txid.type(), json::str_type);
    const CWalletTx wtx = Paid(txid);
    EXPECT_EQ(wtx.strSendingAccount, "savings");
    EXPECT_EQ(wtx.mapTxValues, (std::map<std::string, std::string>{{"comment", "rent"}, {"to", "landlord"}}));
    EXPECT_EQ(PaidTo(wtx, PayToFixtureKey(99)), nBalance);
    EXPECT_TRUE(PooledAndRelayed(wtx));
}

TEST_F(RPCPaymentTest, SendManyPaysEveryMemberInOneTransaction)
{
    Fund({134, 135});
    json::Object to;
    to.emplace_back(AddressOf(97), 1);
    to.emplace_back(AddressOf(98), 2.5);
    const json::Value txid = Call("sendmany", json::Array{"", to, 1, "split"});
    ASSERT_EQ(txid.type(), json::str_type);
    const CWalletTx wtx = Paid(txid);
    EXPECT_EQ(PaidTo(wtx, PayToFixtureKey(97)), UNITS_PER_COIN);
    EXPECT_EQ(PaidTo(wtx, PayToFixtureKey(98)), 250000000);
    EXPECT_EQ(wtx.mapTxValues, (std::map<std::string, std::string>{{"comment", "split"}}));
    EXPECT_EQ(wtx.strSendingAccount, "");
    EXPECT_TRUE(PooledAndRelayed(wtx));

    // Comments only when given, not null, not empty.
    json::Object toOne;
    toOne.emplace_back(AddressOf(96), 1);
    EXPECT_TRUE(Paid(Call("sendmany", json::Array{"", toOne})).mapTxValues.empty());
    EXPECT_TRUE(Paid(Call("sendmany", json::Array{"", toOne, 1, ""})).mapTxValues.empty());
    EXPECT_TRUE(Paid(Call("sendmany", json::Array{"", toOne, 0, json::Value()})).mapTxValues.empty());
}

// Every member is checked before anything is paid; the total stays within
// the money range (21 members of the largest amount pass it, and 200 would
// wrap a 64-bit sum past the balance test).
TEST_F(RPCPaymentTest, SendManyRefusalsPayNothing)
{
    Fund({134});
    const std::string strA = AddressOf(97);
    const std::string strB = AddressOf(98);
    const std::string strMainNet = MainNetAddressOf(98);
    const auto Members = [](std::vector<std::pair<std::string, json::Value>> v) {
        json::Object to;
        for (auto& [strName, value] : v)
            to.emplace_back(strName, value);
        return to;
    };
    ExpectRefusedWithNothingPaid(
        "sendmany",
        {
            {{"", Members({{strA, 1}, {strB, 1}, {strA, 2}})},
             {-8, "Invalid parameter, duplicated address: " + strA}},
            {{"", Members({{strA, 1}, {"nonsense", 1}})}, {-5, "Invalid Lumora address:nonsense"}},
            {{"", Members({{strA, 1}, {strMainNet, 1}})}, {-5, "Invalid Lumora address:" + strMainNet}},
            {{"", Members({{strA, 1}, {strB, 0}})}, {-3, "Invalid amount"}},
            {{"", Members({{strA, "1"}})}, {-1, "value is type str, expected real"}},
            // Exactly the end of the money range is a total; beyond it is not.
            {{"", ManyMembers(20, 500000000)}, {-6, "Account has insufficient funds"}},
            {{"", ManyMembers(21, 500000000)}, {-3, "Invalid amount"}},
            {{"", ManyMembers(200, 500000000)}, {-3, "Invalid amount"}},
            {{"", Members({{strA, ValueFromAmount(CoinOf(34) + 1)}})}, {-6, "Account has insufficient funds"}},
            {{"", Members({{strA, 1}}), 10}, {-6, "Account has insufficient funds"}},
            {{"", json::Object()}, {-4, "Transaction creation failed"}},
            {{"*", Members({{strA, 1}})}, {-11, "Invalid account name"}},
            {{"", json::Array{strA}}, {-1, "value is type array, expected obj"}},
            {{"", Members({{strA, 1}}), "1"}, {-1, "value is type str, expected int"}},
            {{"", Members({{strA, 1}}), 1, 5}, {-1, "value is type int, expected str"}},
            {{""}, {-1, SENDMANY_HELP}},
            {{"", json::Object(), 1, "", 1}, {-1, SENDMANY_HELP}},
        });
}

TEST_F(RPCPaymentTest, SendManyCreationAndCommitFailures)
{
    Fund({134});
    // An account credited by a move holds more than the wallet: the wallet
    // cannot make the payment.
    CAccountingEntry credit;
    credit.strAccountName = "rich";
    credit.nAmount = 1000000 * UNITS_PER_COIN;
    ASSERT_TRUE(CWalletDB("wallet.dat").WriteAccountingEntry(credit));
    json::Object toMuch;
    toMuch.emplace_back(AddressOf(97), ValueFromAmount(CoinOf(34) + 1));

    // 3000 outputs make a transaction above the payment size limit, though
    // the wallet has the coins.
    ASSERT_GT(CoinOf(34), 3000 * UNITS_PER_CENT);

    // A payment of the wallet's only coin that the pool already holds: the
    // wallet does not know it and its own spend is refused by the pool.
    CTransaction txElsewhere = SpendTo(m_main[34].vtx[1], 0, 134, 95);
    {
        LOCK(cs_main);
        ASSERT_TRUE(AcceptToMemoryPool(txElsewhere, txdb(), true));
    }
    ASSERT_EQ(mempool.size(), 1u);
    json::Object toOne;
    toOne.emplace_back(AddressOf(97), 1);

    const size_t nTxBefore = WalletTxCount();
    EXPECT_EQ(ErrorOf("sendmany", json::Array{"rich", toMuch}), ErrorPair(-6, "Insufficient funds"));
    EXPECT_EQ(ErrorOf("sendmany", json::Array{"", ManyMembers(3000, 0.01)}),
              ErrorPair(-4, "Transaction creation failed"));
    EXPECT_EQ(ErrorOf("sendmany", json::Array{"", toOne}), ErrorPair(-4, "Transaction commit failed"));
    EXPECT_EQ(ErrorOf("sendtoaddress", json::Array{AddressOf(97), 1}).first, -4);
    EXPECT_EQ(WalletTxCount(), nTxBefore);
    EXPECT_TRUE(Relayed().empty());
    EXPECT_EQ(mempool.size(), 1u);
}

// A locked wallet refuses every payment and signmessage, the latter before
// its parameters are read; checks of the request itself come first for the
// payments. The help texts then carry the passphrase note.
TEST_F(RPCPaymentTest, LockedWalletRefusesPayments)
{
    Fund({134, 135});
    EXPECT_EQ(Call("help", "[\"sendtoaddress\"]").get_str(), SENDTO_HELP);
    ASSERT_TRUE(Wallet().EncryptWallet("a-Passphrase-4711"));
    ASSERT_TRUE(Wallet().IsLocked());

    const std::string strTo = AddressOf(99);
    json::Object toOne;
    toOne.emplace_back(strTo, 1);
    json::Object toBad;
    toBad.emplace_back(strTo, 1);
    toBad.emplace_back("nonsense", 1);
    const std::vector<std::tuple<const char*, json::Array, ErrorPair>> vCases = {
        {"sendtoaddress", {strTo, 1}, {-13, LOCKED}},
        {"sendtoaddress", {strTo, 1, "c", "t"}, {-13, LOCKED}},
        {"sendfrom", {"", strTo, 1}, {-13, LOCKED}},
        {"sendmany", {"", toOne}, {-13, LOCKED}},
        {"signmessage", {strTo, "message"}, {-13, LOCKED}},
        {"signmessage", {5, json::Array()}, {-13, LOCKED}},
        {"signmessage", {"nonsense", "message"}, {-13, LOCKED}},
        {"sendtoaddress", {"nonsense", 1}, {-5, "Invalid Lumora address"}},
        {"sendmany", {"", toBad}, {-5, "Invalid Lumora address:nonsense"}},
        {"sendmany", {"", ManyMembers(21, 500000000)}, {-3, "Invalid amount"}},
        {"signmessage", {strTo}, {-1, "signmessage <lumoraaddress> <message>\n"
                                      "Sign a message with the private key of an address"}},
    };
    const size_t nTxBefore = WalletTxCount();
    for (const auto& [pszMethod, params, error] : vCases) {
        SCOPED_TRACE(pszMethod + json::write_string(params, false));
        EXPECT_EQ(ErrorOf(pszMethod, params), error);
    }
    EXPECT_EQ(WalletTxCount(), nTxBefore);
    EXPECT_TRUE(Relayed().empty());

    EXPECT_EQ(Call("help", "[\"sendtoaddress\"]").get_str(), SENDTO_HELP + PASSPHRASE_NOTE);
    EXPECT_EQ(Call("help", "[\"sendfrom\"]").get_str(), SENDFROM_HELP + PASSPHRASE_NOTE);
    EXPECT_EQ(Call("help", "[\"sendmany\"]").get_str(), SENDMANY_HELP + PASSPHRASE_NOTE);
    EXPECT_EQ(Call("help", "[\"settxfee\"]").get_str(), "settxfee <amount>\n" + AMOUNT_NOTE);
}

TEST_F(RPCPaymentTest, ListUnspentDepthBounds)
{
    // At tip 42: main 34 is 9 deep, 35 is 8, and 42 (two coins) 1.
    Fund({134, 135, 142, 242});
    struct Coin
    {
        const CTransaction* ptx;
        int nKey;
        int nDepth;
    };
    std::vector<Coin> vCoins = {
        {&m_main[34].vtx[1], 134, 9}, {&m_main[35].vtx[1], 135, 8},
        {&m_main[42].vtx[1], 142, 1}, {&m_main[42].vtx[2], 242, 1}};
    std::sort(vCoins.begin(), vCoins.end(), [](const Coin& a, const Coin& b) { return a.ptx->GetHash() < b.ptx->GetHash(); });
    // The expected reply for the coins within [nMin, nMax], in txid order.
    const auto Expected = [&](int nMin, int nMax) {
        json::Array a;
        for (const Coin& coin : vCoins) {
            if (coin.nDepth < nMin || coin.nDepth > nMax)
                continue;
            const CScript script = PayToFixtureKey(coin.nKey);
            json::Object o;
            o.emplace_back("txid", coin.ptx->GetHash().GetHex());
            o.emplace_back("vout", 0);
            o.emplace_back("scriptPubKey", HexStr(script.begin(), script.end()));
            o.emplace_back("amount", ValueFromAmount(coin.ptx->vout[0].nValue));
            o.emplace_back("confirmations", coin.nDepth);
            a.emplace_back(std::move(o));
        }
        return json::write_string(a, false);
    };
    const std::pair<std::string, std::string> vCases[] = {
        {"[]", Expected(1, 999999)},
        {"[0]", Expected(0, 999999)},
        {"[2]", Expected(2, 999999)},
        {"[8,8]", Expected(8, 8)},
        {"[1,1]", Expected(1, 1)},
        {"[9,8]", "[]"},
        {"[10]", "[]"},
        {"[-5,999999999]", Expected(-5, 999999999)},
        // Low 32 bits: 4294967298 is 2.
        {"[4294967298]", Expected(2, 999999)},
    };
    for (const auto& [strParams, strExpected] : vCases) {
        SCOPED_TRACE(strParams);
        EXPECT_EQ(json::write_string(Call("listunspent", strParams), false), strExpected);
    }
    ASSERT_NE(Expected(1, 1), "[]");

    const std::pair<std::string, ErrorPair> vErrors[] = {
        {"[\"1\"]", {-3, "Expected type int, got str"}},
        {"[1,1.5]", {-3, "Expected type int, got real"}},
        {"[null]", {-3, "Expected type int, got null"}},
        {"[1,2,3]", {-1, UNSPENT_HELP}},
    };
    for (const auto& [strParams, error] : vErrors) {
        SCOPED_TRACE(strParams);
        EXPECT_EQ(ErrorOf("listunspent", strParams), error);
    }

    // A payment spends a coin and leaves its change unconfirmed.
    const CWalletTx wtx = Paid(Call("sendtoaddress", json::Array{AddressOf(99), 1}));
    const json::Array unconfirmed = Call("listunspent", "[0,0]").get_array();
    ASSERT_EQ(unconfirmed.size(), 1u);
    EXPECT_EQ(json::find_value(unconfirmed[0].get_obj(), "txid").get_str(), wtx.GetHash().GetHex());
    EXPECT_EQ(json::find_value(unconfirmed[0].get_obj(), "confirmations").get_int(), 0);
    EXPECT_EQ(Call("listunspent", "[]").get_array().size(), vCoins.size() - wtx.vin.size());

    // Outputs below the smallest input are left out.
    nMinimumInputValue = MAX_AMOUNT;
    EXPECT_EQ(json::write_string(Call("listunspent", "[0]"), false), "[]");
}
