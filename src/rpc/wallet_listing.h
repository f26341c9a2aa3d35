// The entries of the transaction listings: what one wallet transaction or
// one accounting entry contributes to listtransactions, listsinceblock and
// gettransaction, and the tallies of the listreceivedby... commands.
//
// Entry members, in this order:
//   generate / immature / orphan: "account" (""), "category", "amount"
//   send:    "account" (the sending account), "address", "category",
//            "amount" (minus the sent amount), "fee" (minus the fee)
//   receive: "account" (the destination's label, or ""), "address",
//            "category", "amount"
//   move:    "account", "category", "time", "amount", "otheraccount",
//            "comment"
// The long form appends the WalletTxToJSON members to each entry of a
// wallet transaction. Amounts are reals of coins.
//
// Everything here reads pwalletMain under the dispatcher's locks (cs_main,
// then the wallet's cs_walletData) and changes nothing.
#ifndef LUMORA_RPC_WALLET_LISTING_H
#define LUMORA_RPC_WALLET_LISTING_H

#include "chain/chainstate.h"
#include "json/json.h"

#include <string>

class CAccountingEntry;
class CWalletTx;

// Appends "confirmations", then "blockhash" and "blockindex" when the depth
// is not 0, "txid", "time", then every mapTxValues entry in key order (a key
// equal to an earlier member's name gives a second member of that name).
void WalletTxToJSON(const CWalletTx& wtx, json::Object& entry) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Appends the entries of wtx for strAccount ("*": every account): its
// generated coins (the default account only), then one "send" per sent
// output of the sending account (none for a fee alone), then one "receive"
// per own output whose label is the account, the latter only at a depth of
// at least nMinDepth.
void ListTransactions(const CWalletTx& wtx, const std::string& strAccount, int nMinDepth, bool fLong,
                      json::Array& ret) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Appends the "move" entry of acentry when strAccount is "*" or its account.
void AcentryToJSON(const CAccountingEntry& acentry, const std::string& strAccount, json::Array& ret);

// The body of listreceivedbyaddress (fByAccounts false) and
// listreceivedbyaccount: parameters [minconf=1] [includeempty=false].
// Tallies the own outputs of final, non-coinbase transactions at a depth of
// at least minconf, and reports the address-book entries (by address, in
// address-book order, or by account, in name order).
json::Value ListReceived(const json::Array& params, bool fByAccounts) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_RPC_WALLET_LISTING_H
