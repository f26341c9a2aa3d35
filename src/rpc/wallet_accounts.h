// Accounts of the main wallet as the JSON-RPC commands see them: the
// account's current receiving address and its labelled destinations.
//
// An account is a name (byte-wise, case-sensitive; "" is the default
// account) carried by address-book labels, the "acc" record holding its
// current receiving key, its "acentry" moves and the sending account of
// payments. "*" is never an account: AccountFromValue refuses it, and only
// getbalance, listtransactions and the move listing read it as "all
// accounts".
//
// AccountFromValue and GetAccountBalance, which the payment commands share,
// are in rpc/account_balance.h. Every routine here works on pwalletMain
// (which must exist) and expects the dispatcher's locks: cs_main, then the
// wallet's cs_walletData.
#ifndef LUMORA_RPC_WALLET_ACCOUNTS_H
#define LUMORA_RPC_WALLET_ACCOUNTS_H

#include "rpc/account_balance.h"
#include "script/base58.h"
#include "script/standard.h"

#include <set>
#include <string>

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

#endif // LUMORA_RPC_WALLET_ACCOUNTS_H
