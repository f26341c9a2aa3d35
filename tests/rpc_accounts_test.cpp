// Account, address and balance commands: the current receiving address of
// an account, relabelling, foreign addresses, the key pool running out on a
// locked wallet, what the received-by sums count, the balances by account and
// for the whole wallet, moves between accounts (also when the write fails),
// bad parameters, the help texts and safe mode.
#include "rpc_wallet_fixture.h"
#include "wallet_fixture.h"

#include "db/db.h"
#include "primitives/script.h"
#include "script/base58.h"
#include "util/amount.h"
#include "util/args.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace {

const int64_t COIN = UNITS_PER_COIN;

std::string Real(const json::Value& value) { return json::write_string(value, false); }

std::set<std::string> Strings(const json::Value& value)
{
    std::set<std::string> setOut;
    for (const json::Value& v : value.get_array())
        setOut.insert(v.get_str());
    return setOut;
}

CScript ScriptOf(const std::string& strAddress)
{
    CScript script;
    SetDestination(script, CDravelAddress(strAddress).Get());
    return script;
}

CScript PayToPubKey(const CPubKey& pubkey)
{
    CScript script;
    script << pubkey << OP_CHECKSIG;
    return script;
}

// The number of "acentry" records in the wallet file.
size_t AccountingRecords()
{
    const std::string strPrefix = WalletKeyHex(WALLET_REC_ACENTRY);
    size_t n = 0;
    RawWalletDB db("wallet.dat", "r");
    for (const auto& entry : db.AllRecords())
        n += entry.first.compare(0, strPrefix.size(), strPrefix) == 0;
    return n;
}

} // namespace

TEST_F(RPCWalletTest, AccountAddressStaysUntilPaid)
{
    const std::string strFirst = Call("getaccountaddress", R"(["savings"])").get_str();
    EXPECT_EQ(Call("getaccountaddress", R"(["savings"])").get_str(), strFirst);
    EXPECT_EQ(Call("getaccount", json::Array{strFirst}).get_str(), "savings");

    // A payment to it, unconfirmed and not even final, moves the account on.
    Offer(PayingTx({{COIN, ScriptOf(strFirst)}}, 1, false));
    const std::string strSecond = Call("getaccountaddress", R"(["savings"])").get_str();
    EXPECT_NE(strSecond, strFirst);
    EXPECT_EQ(Call("getaccountaddress", R"(["savings"])").get_str(), strSecond);
    EXPECT_EQ(Call("getaccount", json::Array{strSecond}).get_str(), "savings");
    EXPECT_EQ(Strings(Call("getaddressesbyaccount", R"(["savings"])")), (std::set<std::string>{strFirst, strSecond}));

    // Labelled addresses without an "acc" record do not become current.
    const std::string strLabelled = Call("getnewaddress", R"(["travel"])").get_str();
    EXPECT_EQ(Call("getaccount", json::Array{strLabelled}).get_str(), "travel");
    const std::string strTravel = Call("getaccountaddress", R"(["travel"])").get_str();
    EXPECT_NE(strTravel, strLabelled);
    EXPECT_EQ(Strings(Call("getaddressesbyaccount", R"(["travel"])")), (std::set<std::string>{strLabelled, strTravel}));

    // getnewaddress labels even the default account.
    const std::string strDefault = Call("getnewaddress", "[]").get_str();
    EXPECT_EQ(Call("getaccount", json::Array{strDefault}).get_str(), "");
    EXPECT_EQ(Strings(Call("getaddressesbyaccount", R"([""])")), (std::set<std::string>{strDefault}));
    EXPECT_EQ(Call("getaddressesbyaccount", R"(["nobody"])").get_array().size(), 0u);
}

TEST_F(RPCWalletTest, SetAccountMovesTheCurrentAddress)
{
    const std::string strA = Call("getaccountaddress", R"(["a"])").get_str();
    EXPECT_TRUE(Call("setaccount", json::Array{strA, "b"}).is_null());
    EXPECT_EQ(Call("getaccount", json::Array{strA}).get_str(), "b");
    const std::string strA2 = Call("getaccountaddress", R"(["a"])").get_str();
    EXPECT_NE(strA2, strA);

    // With the address alone the label becomes empty, and "a" moves on again.
    EXPECT_TRUE(Call("setaccount", json::Array{strA2}).is_null());
    EXPECT_EQ(Call("getaccount", json::Array{strA2}).get_str(), "");
    const std::string strA3 = Call("getaccountaddress", R"(["a"])").get_str();
    EXPECT_NE(strA3, strA2);
    EXPECT_NE(strA3, strA);

    // A label on an address that is not the wallet's: kept, listed, and its
    // receipts are 0 without minconf even being read.
    const std::string strForeign = AddressOf(77);
    EXPECT_TRUE(Call("setaccount", json::Array{strForeign, "ext"}).is_null());
    EXPECT_EQ(Call("getaccount", json::Array{strForeign}).get_str(), "ext");
    EXPECT_EQ(Strings(Call("getaddressesbyaccount", R"(["ext"])")), (std::set<std::string>{strForeign}));
    EXPECT_EQ(Real(Call("getreceivedbyaddress", json::Array{strForeign})), "0.00000000");
    EXPECT_EQ(Real(Call("getreceivedbyaddress", json::Array{strForeign, "not a number"})), "0.00000000");
    EXPECT_EQ(Call("getaccount", json::Array{AddressOf(78)}).get_str(), "");
}

// A locked wallet takes no new keys: once its pool is empty the account
// commands fail with -12, and setaccount leaves the label as it was.
TEST_F(RPCWalletTest, KeyPoolRunsOutOnALockedWallet)
{
    Encrypt("pool-Passphrase-4411"); // a new pool of -keypool (1) keys
    ASSERT_EQ(KeyPoolSize(), 1u);
    const std::string strA = Call("getaccountaddress", R"(["a"])").get_str();
    EXPECT_EQ(KeyPoolSize(), 0u);

    const std::pair<int64_t, std::string> EMPTY{-12, "Error: Keypool ran out, please call keypoolrefill first"};
    EXPECT_EQ(ErrorOf("getnewaddress", "[]"), EMPTY);
    EXPECT_EQ(ErrorOf("getaccountaddress", R"(["b"])"), EMPTY);
    EXPECT_EQ(ErrorOf("setaccount", json::Array{strA, "c"}), EMPTY);
    EXPECT_EQ(Call("getaccount", json::Array{strA}).get_str(), "a");
    EXPECT_EQ(Call("getaccountaddress", R"(["a"])").get_str(), strA);
}

TEST_F(RPCWalletTest, BadParametersChangeNothing)
{
    const std::string strOwn = AddressOf(5);
    const std::string strMainNet = MainNetAddressOf(5);
    struct Case
    {
        const char* pszMethod;
        json::Array params;
        int64_t nCode;
        std::string strMessage; // empty: the usage line starts it
    };
    const std::string INVALID_ADDRESS = "Invalid Lumora address";
    const std::string INVALID_ACCOUNT = "Invalid account name";
    const Case vCases[] = {
        {"getnewaddress", {"*"}, -11, INVALID_ACCOUNT},
        {"getnewaddress", {"a", "b"}, -1, ""},
        {"getnewaddress", {1}, -1, "value is type int, expected str"},
        {"getaccountaddress", {"*"}, -11, INVALID_ACCOUNT},
        {"getaccountaddress", {}, -1, ""},
        {"getaccountaddress", {true}, -1, "value is type bool, expected str"},
        {"setaccount", {"nonsense", "a"}, -5, INVALID_ADDRESS},
        {"setaccount", {strMainNet, "a"}, -5, INVALID_ADDRESS},
        {"setaccount", {"nonsense", "*"}, -5, INVALID_ADDRESS}, // the address is read first
        {"setaccount", {strOwn, "*"}, -11, INVALID_ACCOUNT},
        {"setaccount", {}, -1, ""},
        {"setaccount", {strOwn, "a", "b"}, -1, ""},
        {"getaccount", {"nonsense"}, -5, INVALID_ADDRESS},
        {"getaccount", {strMainNet}, -5, INVALID_ADDRESS},
        {"getaddressesbyaccount", {"*"}, -11, INVALID_ACCOUNT},
        {"getreceivedbyaddress", {"nonsense"}, -5, INVALID_ADDRESS},
        {"getreceivedbyaddress", {}, -1, ""},
        {"getreceivedbyaccount", {"*"}, -11, INVALID_ACCOUNT},
        {"getreceivedbyaccount", {"*", "one"}, -1, "value is type str, expected int"}, // minconf is read first
        {"getbalance", {"*", "one"}, -1, "value is type str, expected int"},
        {"getbalance", {5}, -1, "value is type int, expected str"},
        {"getbalance", {"a", 1, 2}, -1, ""},
        {"move", {"*", "b", 1}, -11, INVALID_ACCOUNT},
        {"move", {"a", "*", 1}, -11, INVALID_ACCOUNT},
        {"move", {"a", "b", 0}, -3, "Invalid amount"},
        {"move", {"a", "b", -1}, -3, "Invalid amount"},
        {"move", {"a", "b", 500000001}, -3, "Invalid amount"},
        {"move", {"a", "b", "1"}, -1, "value is type str, expected real"},
        {"move", {"a", "b", 1, "1"}, -1, "value is type str, expected int"}, // never used, still typed
        {"move", {"a", "b", 1, 1.5}, -1, "value is type real, expected int"},
        {"move", {"a", "b", 1, 1, 7}, -1, "value is type int, expected str"},
        {"move", {"a", "b"}, -1, ""},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + json::write_string(c.params, false));
        const auto [nCode, strMessage] = ErrorOf(c.pszMethod, c.params);
        EXPECT_EQ(nCode, c.nCode);
        if (c.strMessage.empty()) {
            EXPECT_EQ(strMessage.rfind(std::string(c.pszMethod) + " ", 0), 0u) << strMessage;
        } else {
            EXPECT_EQ(strMessage, c.strMessage);
        }
    }
    LOCK(Main().cs_walletData);
    EXPECT_TRUE(Main().mapAddressBook.empty());
    EXPECT_EQ(Main().setKeyPool.size(), 0u); // no key was taken either (none was made)
    EXPECT_EQ(AccountingRecords(), 0u);
}

TEST_F(RPCWalletTest, HelpTexts)
{
    const std::pair<const char*, const char*> vHelp[] = {
        {"getnewaddress",
         "getnewaddress [account]\nReturns a new Lumora address for receiving payments.  If [account] is specified "
         "(recommended), it is added to the address book so payments received with the address will be credited to "
         "[account]."},
        {"getaccountaddress",
         "getaccountaddress <account>\nReturns the current Lumora address for receiving payments to this account."},
        {"setaccount", "setaccount <lumoraaddress> <account>\nSets the account associated with the given address."},
        {"getaccount", "getaccount <lumoraaddress>\nReturns the account associated with the given address."},
        {"getaddressesbyaccount", "getaddressesbyaccount <account>\nReturns the list of addresses for the given account."},
        {"getreceivedbyaddress",
         "getreceivedbyaddress <lumoraaddress> [minconf=1]\nReturns the total amount received by <lumoraaddress> in "
         "transactions with at least [minconf] confirmations."},
        {"getreceivedbyaccount",
         "getreceivedbyaccount <account> [minconf=1]\nReturns the total amount received by addresses with <account> "
         "in transactions with at least [minconf] confirmations."},
        {"getbalance",
         "getbalance [account] [minconf=1]\nIf [account] is not specified, returns the server's total available "
         "balance.\nIf [account] is specified, returns the balance in the account."},
        {"move", "move <fromaccount> <toaccount> <amount> [minconf=1] [comment]\nMove from one account in your wallet "
                 "to another."},
        {"listreceivedbyaddress",
         "listreceivedbyaddress [minconf=1] [includeempty=false]\n"
         "[minconf] is the minimum number of confirmations before payments are included.\n"
         "[includeempty] whether to include addresses that haven't received any payments.\n"
         "Returns an array of objects containing:\n"
         "  \"address\" : receiving address\n"
         "  \"account\" : the account of the receiving address\n"
         "  \"amount\" : total amount received by the address\n"
         "  \"confirmations\" : number of confirmations of the most recent transaction included"},
        {"listreceivedbyaccount",
         "listreceivedbyaccount [minconf=1] [includeempty=false]\n"
         "[minconf] is the minimum number of confirmations before payments are included.\n"
         "[includeempty] whether to include accounts that haven't received any payments.\n"
         "Returns an array of objects containing:\n"
         "  \"account\" : the account of the receiving addresses\n"
         "  \"amount\" : total amount received by addresses with this account\n"
         "  \"confirmations\" : number of confirmations of the most recent transaction included"},
        {"listtransactions",
         "listtransactions [account] [count=10] [from=0]\nReturns up to [count] most recent transactions skipping the "
         "first [from] transactions for account [account]."},
        {"listaccounts",
         "listaccounts [minconf=1]\nReturns Object that has account names as keys, account balances as values."},
        {"listsinceblock",
         "listsinceblock [blockhash] [target-confirmations]\nGet all transactions in blocks since block [blockhash], "
         "or all transactions if omitted"},
        {"gettransaction", "gettransaction <txid>\nGet detailed information about in-wallet transaction <txid>"},
        {"backupwallet",
         "backupwallet <destination>\nSafely copies wallet.dat to destination, which can be a directory or a path "
         "with filename."},
        {"keypoolrefill", "keypoolrefill\nFills the keypool."},
        {"encryptwallet", "encryptwallet <passphrase>\nEncrypts the wallet with <passphrase>."},
        {"importprivkey",
         "importprivkey <lumoraprivkey> [label]\nAdds a private key (as returned by dumpprivkey) to your wallet."},
        {"dumpprivkey", "dumpprivkey <lumoraaddress>\nReveals the private key corresponding to <lumoraaddress>."},
    };
    for (const auto& [pszMethod, pszHelp] : vHelp) {
        SCOPED_TRACE(pszMethod);
        EXPECT_EQ(Call("help", json::Array{pszMethod}).get_str(), pszHelp);
    }
    // A wrong count gives the same text as a -1 error (listsinceblock takes
    // any count).
    EXPECT_EQ(ErrorOf("listaccounts", "[1,2]"), std::make_pair(int64_t{-1}, std::string(vHelp[12].second)));
    EXPECT_EQ(ErrorOf("listsinceblock", R"(["00", 1, "more", 4])").first, 0);
}

TEST_F(RPCWalletTest, SafeMode)
{
    mapArgs["-testsafemode"] = "1"; // restored by the fixture
    const std::pair<int64_t, std::string> REFUSED{-2, "Safe mode: test"};
    EXPECT_EQ(ErrorOf("getbalance", "[]"), REFUSED);
    EXPECT_EQ(ErrorOf("getaccount", json::Array{AddressOf(1)}), REFUSED);
    EXPECT_EQ(ErrorOf("listtransactions", "[]"), REFUSED);
    EXPECT_EQ(ErrorOf("move", R"(["a","b",1])"), REFUSED);
    EXPECT_EQ(ErrorOf("getaccountaddress", R"(["a"])").first, 0);
    EXPECT_EQ(ErrorOf("walletpassphrase", R"(["x",1])").first, -15); // it ran: the wallet is plain
    EXPECT_EQ(ErrorOf("backupwallet", json::Array{(m_dir / "copy.dat").string()}).first, 0);

    mapArgs["-disablesafemode"] = "1";
    EXPECT_EQ(Real(Call("getbalance", "[]")), "0.00000000");
}

// Received-by sums: the address counts only its own script outside
// coinbases; the account counts every output that pays its own keys
// (pay-to-public-key included), never coinbases.
TEST_F(RPCWalletTest, ReceivedByAddressAndAccount)
{
    Import(20, "miner");   // coinbase 20, 23 deep
    Import(134, "payee");  // main 34 vtx[1], 9 deep
    const int64_t nValue134 = MainTx(34, 1).vout[0].nValue;
    Offer(PayingTx({{2 * COIN, PayToPubKey(FixtureKey(20).GetPubKey())}, {3 * COIN, PayToFixtureKey(20)}}, 1));
    Offer(PayingTx({{1 * COIN, PayToPubKey(FixtureKey(134).GetPubKey())}}, 2));

    struct Case
    {
        const char* pszMethod;
        json::Array params;
        int64_t nAmount;
    };
    const Case vCases[] = {
        {"getreceivedbyaddress", {AddressOf(20)}, 0},
        {"getreceivedbyaddress", {AddressOf(20), 0}, 3 * COIN},
        {"getreceivedbyaccount", {"miner", 0}, 5 * COIN},
        {"getreceivedbyaccount", {"miner"}, 0},
        {"getreceivedbyaddress", {AddressOf(134)}, nValue134},
        {"getreceivedbyaddress", {AddressOf(134), 9}, nValue134},
        {"getreceivedbyaddress", {AddressOf(134), 10}, 0},
        {"getreceivedbyaddress", {AddressOf(134), 0}, nValue134},
        {"getreceivedbyaccount", {"payee"}, nValue134},
        {"getreceivedbyaccount", {"payee", 0}, nValue134 + COIN},
        {"getreceivedbyaccount", {"payee", 10}, 0},
        {"getreceivedbyaccount", {"nobody", 0}, 0},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(std::string(c.pszMethod) + json::write_string(c.params, false));
        EXPECT_EQ(Real(Call(c.pszMethod, c.params)), Real(ValueFromAmount(c.nAmount)));
    }
}

// Moves: two entries of one time in one database transaction, balances
// allowed below zero; a failed write leaves neither entry.
TEST_F(RPCWalletTest, MoveBetweenAccounts)
{
    SetMockTime(1700000000);
    EXPECT_TRUE(Call("move", R"(["a","b",1.5,1,"rent"])").get_bool());
    EXPECT_EQ(json::write_string(Call("listtransactions", "[]"), false),
              R"([{"account":"a","category":"move","time":1700000000,"amount":-1.50000000,"otheraccount":"b","comment":"rent"},)"
              R"({"account":"b","category":"move","time":1700000000,"amount":1.50000000,"otheraccount":"a","comment":"rent"}])");
    EXPECT_EQ(Real(Call("getbalance", R"(["a"])")), "-1.50000000");
    EXPECT_EQ(Real(Call("getbalance", R"(["b",6])")), "1.50000000");
    EXPECT_EQ(Real(Call("getbalance", R"(["*"])")), "0.00000000");
    EXPECT_EQ(Call("listtransactions", R"(["b"])").get_array().size(), 1u);

    SetMockTime(1700000100);
    EXPECT_TRUE(Call("move", R"(["a","a",1])").get_bool()); // cancels itself
    EXPECT_EQ(Real(Call("getbalance", R"(["a"])")), "-1.50000000");
    EXPECT_EQ(json::write_string(Call("listaccounts", "[]"), false), R"({"a":-1.50000000,"b":1.50000000})");
    ASSERT_EQ(AccountingRecords(), 4u);

    const std::pair<DbFaultPoint, int> vFaults[] = {
        {DbFaultPoint::TxnBegin, 1}, {DbFaultPoint::Put, 1}, {DbFaultPoint::Put, 2}};
    for (const auto& [point, nCall] : vFaults) {
        SCOPED_TRACE(nCall);
        SetDbFaultForTest(point, nCall);
        EXPECT_EQ(ErrorOf("move", R"(["a","b",2])"), std::make_pair(int64_t{-20}, std::string("database error")));
        SetDbFaultForTest(point, 0);
        EXPECT_EQ(AccountingRecords(), 4u);
        EXPECT_EQ(json::write_string(Call("listaccounts", "[]"), false), R"({"a":-1.50000000,"b":1.50000000})");
    }
}

// Balances over a history with every kind of record: coinbases mature and
// young, receipts at depths, an unconfirmed receipt, a non-final one, and a
// payment from account "a" with change.
class RPCBalanceTest : public RPCSyntheticWalletTest
{
protected:
    void SetUp() override
    {
        RPCSyntheticWalletTest::SetUp();
        ASSERT_TRUE(Call("setaccount", json::Array{Address(0), "a"}).is_null());
        ASSERT_TRUE(Call("setaccount", json::Array{Address(1), "b"}).is_null());
        LOCK(cs_main);
        CWalletTx wtxMature(&Wallet(), Coinbase(128 * COIN, 2, 1));
        CWalletTx wtxYoung(&Wallet(), Coinbase(64 * COIN, 2, 2));
        CWalletTx wtxReceipt(&Wallet(), Funding({{10 * COIN, PayTo(0)}}, 1));
        CWalletTx wtxNotFinal(&Wallet(), Funding({{16 * COIN, PayTo(0)}}, 3));
        wtxNotFinal.nLockTime = 5000;
        wtxNotFinal.vin[0].nSequence = 0;
        Confirm({&wtxMature}, 60);
        Confirm({&wtxYoung}, 2);
        Confirm({&wtxReceipt}, 3);
        Confirm({&wtxNotFinal}, 5);
        Store(wtxMature);
        Store(wtxYoung);
        const uint256 hashReceipt = Store(wtxReceipt);
        Store(wtxNotFinal);
        Store(CWalletTx(&Wallet(), Funding({{4 * COIN, PayTo(1)}}, 2))); // unconfirmed
        // 10 from "a": 6 to a foreign key, 3.5 change (key 2 has no label), 0.5 fee.
        CWalletTx wtxPayment(&Wallet(), Spending({COutPoint(hashReceipt, 0)},
                                                 {{6 * COIN, PayToForeign()}, {35 * COIN / 10, PayTo(2)}}));
        wtxPayment.strSendingAccount = "a";
        wtxPayment.vPrevTxs = {wtxReceipt};
        Store(wtxPayment);
    }
};

TEST_F(RPCBalanceTest, Balances)
{
    struct Case
    {
        std::string strParams;
        const char* pszBalance;
    };
    const Case vCases[] = {
        // Unspent credit of the final confirmed records: the mature coinbase
        // and the payment's change.
        {"[]", "131.50000000"},
        // Per transaction: received at the depth, less sent and fees, plus
        // mature generated coins.
        {R"(["*"])", "131.50000000"},
        {R"(["*",0])", "135.50000000"},
        {R"(["*",4])", "121.50000000"},
        // The default account has the mature coinbase at any depth.
        {R"([""])", "128.00000000"},
        {R"(["",100])", "128.00000000"},
        // "a" received 10 (3 deep) and sent 6.5 at any depth; the non-final
        // 16 never counts.
        {R"(["a"])", "3.50000000"},
        {R"(["a",0])", "3.50000000"},
        {R"(["a",4])", "-6.50000000"},
        {R"(["b"])", "0.00000000"},
        {R"(["b",0])", "4.00000000"},
        {R"(["nobody",0])", "0.00000000"},
    };
    for (const Case& c : vCases) {
        SCOPED_TRACE(c.strParams);
        EXPECT_EQ(Real(Call("getbalance", c.strParams)), c.pszBalance);
    }
    EXPECT_EQ(Real(Call("getbalance", "[]")), Real(ValueFromAmount(Wallet().GetBalance())));

    // listaccounts counts the non-final receipt, and lets a balance go
    // below zero.
    EXPECT_EQ(json::write_string(Call("listaccounts", "[]"), false), R"({"":128.00000000,"a":19.50000000,"b":0.00000000})");
    EXPECT_EQ(json::write_string(Call("listaccounts", "[0]"), false), R"({"":128.00000000,"a":19.50000000,"b":4.00000000})");
    EXPECT_EQ(json::write_string(Call("listaccounts", "[6]"), false), R"({"":128.00000000,"a":-6.50000000,"b":0.00000000})");

    // A move shifts account balances, never the wallet's.
    EXPECT_TRUE(Call("move", R"(["a","b",2])").get_bool());
    EXPECT_TRUE(Call("move", R"(["b","c",1000])").get_bool());
    EXPECT_EQ(Real(Call("getbalance", R"(["a"])")), "1.50000000");
    EXPECT_EQ(Real(Call("getbalance", R"(["b"])")), "-998.00000000");
    EXPECT_EQ(Real(Call("getbalance", R"(["c"])")), "1000.00000000");
    EXPECT_EQ(Real(Call("getbalance", R"(["*"])")), "131.50000000");
    EXPECT_EQ(json::write_string(Call("listaccounts", "[]"), false),
              R"({"":128.00000000,"a":17.50000000,"b":-998.00000000,"c":1000.00000000})");
}

// Moves have no funds test, so their sums can pass the int64 range: the
// balances are held at the limit instead of wrapping around.
TEST_F(RPCWalletTest, MoveSumsAreHeldAtTheLimit)
{
    for (int i = 0; i < 185; i++) // 185 x 500000000 coins is above 2^63 base units
        ASSERT_TRUE(Call("move", R"(["a","b",500000000])").get_bool());
    const std::string LIMIT = Real(ValueFromAmount(std::numeric_limits<int64_t>::max()));
    EXPECT_EQ(Real(Call("getbalance", R"(["b"])")), LIMIT);
    EXPECT_EQ(Real(Call("getbalance", R"(["a"])")), Real(ValueFromAmount(std::numeric_limits<int64_t>::min())));
    EXPECT_EQ(json::write_string(Call("listaccounts", "[]"), false),
              "{\"a\":" + Real(ValueFromAmount(std::numeric_limits<int64_t>::min())) + ",\"b\":" + LIMIT + "}");
}
