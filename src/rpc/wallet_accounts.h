// Accounts of the main wallet as the JSON-RPC commands see them.
//
// An account is a name (byte-wise, case-sensitive; "" is the default
// account) carried by address-book labels, the "acc" record holding its
// current receiving key, its "acentry" moves and the sending account of
// payments. "*" is never an account: AccountFromValue refuses it, and only
// getbalance, listtransactions and the move listing read it as "all
// accounts".
//
// Every routine here works on pwalletMain (which must exist) and expects the
// dispatcher's locks: cs_main, then the wallet's cs_walletData.
#ifndef LUMORA_RPC_WALLET_ACCOUNTS_H
#define LUMORA_RPC_WALLET_ACCOUNTS_H

#include "chain/chainstate.h"
#include "json/json.h"
#include "script/base58.h"
#include "script/standard.h"

#include <cstdint>
#include <set>
#include <string>

class CWalletDB;

// The account name of a JSON string (the JSON library's type error for
// another type); the error object -11 "Invalid account name" for "*".
std::string AccountFromValue(const json::Value& value);

// The account's current receiving address: the key of its "acc" record while
// no wallet transaction pays that key's pay-to-key-hash script. Otherwise,
// or with fForceNew, a new key from the key pool (reuse of the default key
// not allowed) becomes it: labelled with the account and written to "acc".
// Throws the error object -12 "Error: Keypool ran out, please call
// keypoolrefill first" when the pool gives none; a key already taken stays
// taken when a later step throws.
CDravelAddress GetAccountAddress(const std::string& strAccount, bool fForceNew = false);

// Adds every destination of the address book labelled strAccount (own or
// not) to setAddress.
void GetAccountAddresses(const std::string& strAccount, std::set<CDestination>& setAddress);

// The account's balance: over the final wallet transactions, what the
// account received at a depth of at least nMinDepth, plus its mature
// generated coins, minus what it sent and the fees it paid (these at any
// depth), plus its moves. May be negative; held at the int64 limits.
int64_t GetAccountBalance(CWalletDB& walletdb, const std::string& strAccount, int nMinDepth)
    EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// The same through a handle of its own on the wallet file.
int64_t GetAccountBalance(const std::string& strAccount, int nMinDepth) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_RPC_WALLET_ACCOUNTS_H
