// The handlers of the command table's rows (rpc/table.h), each named after
// its command and following RpcHandlerFn. The dispatcher calls them with
// cs_main and the main wallet lock held.
//
// Implemented by: table.cpp (help, stop), net.cpp (node and network),
// blockchain.cpp (the chain and the pool), mining_status.cpp,
// mining_getwork.cpp and mining_template.cpp (mining), wallet_accounts.cpp,
// wallet_listing.cpp, wallet_crypt.cpp, wallet_keys.cpp, wallet_send.cpp,
// wallet_address.cpp and unspent.cpp (the wallet), messages.cpp (signed
// messages), rawtransaction.cpp, rawtransaction_sign.cpp and
// rawtransaction_send.cpp (raw transactions).
#ifndef LUMORA_RPC_COMMANDS_H
#define LUMORA_RPC_COMMANDS_H

#include "chain/chainstate.h"
#include "json/json.h"

// help [command]: the usage lines of all commands, or one command's help text.
json::Value help(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// stop: asks the node to shut down (StartShutdown) and answers at once.
json::Value stop(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getblockcount: the best chain's height.
json::Value getblockcount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getconnectioncount: the number of peers in vNodes.
json::Value getconnectioncount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getpeerinfo: one object per peer, in vNodes order, from its statistics.
json::Value getpeerinfo(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getdifficulty: the best block's difficulty (1.0 without one).
json::Value getdifficulty(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getinfo: the node's and the main wallet's state; "unlocked_until" (the
// relock second, 0 when none is pending) only for an encrypted wallet.
json::Value getinfo(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getnetworkhashps [blocks=120]: the network's estimated hashes per second
// over the last blocks (-1 or 0: since the last retarget height).
json::Value getnetworkhashps(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getgenerate: the -gen option (default false).
json::Value getgenerate(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// setgenerate <generate> [genproclimit]: writes -gen (and -genproclimit;
// a limit of 0 switches mining off) and switches the built-in miner; null.
json::Value setgenerate(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// gethashespersec: the built-in miner's last rate, 0 once its meter window
// is more than 8 s old.
json::Value gethashespersec(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getmininginfo: {"blocks", "currentblocksize", "currentblocktx",
// "difficulty", "errors", "generate", "genproclimit", "hashespersec",
// "networkhashps", "pooledtx", "testnet"}.
json::Value getmininginfo(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// sendtoaddress <address> <amount> [comment] [comment-to]: pays from the
// wallet; the new transaction's id.
json::Value sendtoaddress(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// validateaddress <address>: {"isvalid", then for a valid address "address",
// "ismine", what the wallet holds for it and its label as "account"}.
json::Value validateaddress(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// sendfrom <account> <address> <amount> [minconf=1] [comment] [comment-to]:
// pays from an account's balance; the new transaction's id.
json::Value sendfrom(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// sendmany <account> {address:amount,...} [minconf=1] [comment]: one payment
// to several addresses; the new transaction's id. Pays nothing unless every
// member is valid.
json::Value sendmany(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// addmultisigaddress <nrequired> <keys> [account]: adds an m-of-n redeem
// script (at most 16 keys) and labels its address; the address.
json::Value addmultisigaddress(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getrawmempool: the pool's transaction ids, ascending.
json::Value getrawmempool(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getblock <hash>: the block object (rpc/blockchain.h); -5 "Block not found"
// for a hash without an entry, -1 "Can't read block from disk" when the
// block files do not give the whole block.
json::Value getblock(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getblockhash <index>: the hash of the best-chain block at that height; -1
// "Block number out of range." outside 0..nBestHeight.
json::Value getblockhash(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// signmessage <address> <message>: base64 of the compact signature by the
// address's key; refuses a locked wallet before reading its parameters.
json::Value signmessage(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// verifymessage <address> <signature> <message>: whether the signature
// recovers the address's key. Needs no wallet.
json::Value verifymessage(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getwork [data]: a piece of work {"midstate", "data", "hash1", "target",
// "algorithm"}, or with data whether the solution it carries was accepted.
// Needs a peer and no initial download, also to submit.
json::Value getwork(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getworkex [data [coinbase]]: a piece of work {"data", "target",
// "coinbase", "merkle"}, or with data (and a replacement coinbase) whether
// the solution was accepted. Needs a peer and no initial download.
json::Value getworkex(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// settxfee <amount>: sets nTransactionFee (0 accepted); true.
json::Value settxfee(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// setmininput <amount>: sets nMinimumInputValue (0 accepted); true.
json::Value setmininput(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getblocktemplate <params>: the block template (doc/getblocktemplate.md),
// or for a "data" member the submission of that block: null when the chain
// took it (or parked it as an orphan), "rejected" otherwise.
json::Value getblocktemplate(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// listunspent [minconf=1] [maxconf=999999]: the wallet's unspent outputs
// with a depth in that range, as {"txid", "vout", "scriptPubKey", "amount",
// "confirmations"}.
json::Value listunspent(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getrawtransaction <txid> [verbose=0]: a pool or chain transaction as hex,
// or (verbose) as {"hex", then the members of TxToJSON}.
json::Value getrawtransaction(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// createrawtransaction [inputs] {address:amount}: the hex of an unsigned
// transaction; looks nothing up.
json::Value createrawtransaction(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// decoderawtransaction <hex>: the members of TxToJSON for the transaction.
json::Value decoderawtransaction(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// signrawtransaction <hex> [prevouts] [keys] [sighashtype]: signs what the
// wallet (or only the given keys) can, merges the variants' signatures;
// {"hex", "complete"}. Changes nothing outside the call.
json::Value signrawtransaction(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// sendrawtransaction <hex>: admits the transaction to the pool (unless it is
// there already), offers it to the wallets and relays it; its id. -5 for a
// transaction in a block, -22 "TX rejected" when the pool refuses it.
json::Value sendrawtransaction(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Accounts, addresses and balances (rpc/wallet_accounts.cpp).
// getnewaddress [account]: a new key from the pool, labelled with the account.
json::Value getnewaddress(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getaccountaddress <account>: the account's current receiving address.
json::Value getaccountaddress(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// setaccount <address> [account]: relabels the address (own or not).
json::Value setaccount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getaccount <address>: the address's label, or "".
json::Value getaccount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getaddressesbyaccount <account>: the addresses labelled so, in address-book order.
json::Value getaddressesbyaccount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getreceivedbyaddress <address> [minconf=1]: what the address's script received (no coinbases).
json::Value getreceivedbyaddress(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getreceivedbyaccount <account> [minconf=1]: what the account's own addresses received (no coinbases).
json::Value getreceivedbyaccount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// getbalance [account] [minconf=1]: the wallet's available balance, the
// whole-wallet sum for "*", or an account's balance.
json::Value getbalance(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// move <from> <to> <amount> [minconf] [comment]: two accounting entries in
// one database transaction; -20 "database error" when it cannot be written.
json::Value movecmd(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Transaction listings (rpc/wallet_listing.cpp); they change nothing.
// listreceivedbyaddress [minconf=1] [includeempty=false]
json::Value listreceivedbyaddress(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// listreceivedbyaccount [minconf=1] [includeempty=false]
json::Value listreceivedbyaccount(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// listtransactions [account="*"] [count=10] [from=0]: entries, oldest first.
json::Value listtransactions(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// listaccounts [minconf=1]: account name -> balance.
json::Value listaccounts(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// listsinceblock [blockhash] [target-confirmations=1]: {"transactions", "lastblock"}.
json::Value listsinceblock(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// gettransaction <txid>: one wallet transaction with its "details".
json::Value gettransaction(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Encryption, key pool and backup (rpc/wallet_crypt.cpp). The three
// commands of an encrypted wallet answer a help request on a plain wallet
// with true instead of their text, and encryptwallet does so on an
// encrypted one.
// keypoolrefill: tops the key pool up; -13 when locked.
json::Value keypoolrefill(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// backupwallet <destination>: a complete copy of the wallet file; -4 "Error:
// Wallet backup failed!" when none was made.
json::Value backupwallet(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// walletpassphrase <passphrase> <timeout>: unlocks for timeout seconds.
json::Value walletpassphrase(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// walletpassphrasechange <old> <new>
json::Value walletpassphrasechange(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// walletlock: locks and cancels a pending relock.
json::Value walletlock(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// encryptwallet <passphrase>: encrypts, then asks the node to shut down.
json::Value encryptwallet(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

// Key import and export (rpc/wallet_keys.cpp).
// importprivkey <privkey> [label]: adds the key and rescans the chain.
json::Value importprivkey(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);
// dumpprivkey <address>: the private key text of an own key address.
json::Value dumpprivkey(const json::Array& params, bool fHelp) EXCLUSIVE_LOCKS_REQUIRED(cs_main);

#endif // LUMORA_RPC_COMMANDS_H
