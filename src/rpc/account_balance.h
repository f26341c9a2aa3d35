// Account names as command parameters, and the balance of one account: the
// two account routines that the payment commands share with the account
// commands.
#ifndef LUMORA_RPC_ACCOUNT_BALANCE_H
#define LUMORA_RPC_ACCOUNT_BALANCE_H

#include "chain/chainstate.h"
#include "json/json.h"

#include <cstdint>
#include <string>

class CWalletDB;

// The account name a parameter gives: any string, the empty one (the
// default account) included. Throws the JSON library's type error for a
// non-string and the error object -11 "Invalid account name" for "*".
std::string AccountFromValue(const json::Value& value);

// The balance of strAccount in the main wallet: over its final
// transactions, the amounts received by the account's labels at depth
// nMinDepth or more, plus mature generated coins (default account), minus
// what the account sent and the fees it paid (at any depth), plus its moves
// between accounts. May be negative; held at the int64 limits, since moves
// have no funds test and can pass them. Caller holds cs_main (the dispatcher
// holds it and the wallet lock); throws as CWalletDB::GetAccountCreditDebit.
int64_t GetAccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The same on a handle of its own on the main wallet's file ("r+").
int64_t GetAccountBalance(const std::string& strAccount, int nMinDepth) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_RPC_ACCOUNT_BALANCE_H
