// The one road from the wallet to the peers: every wallet transaction the
// wallet hands to the network (its own payments, their carried ancestors and
// the rebroadcasts) passes through RelayWalletTxToPeers, in the order the
// wallet relays them.
#ifndef LUMORA_WALLET_WALLET_RELAY_H
#define LUMORA_WALLET_WALLET_RELAY_H

#include "primitives/transaction.h"

#include <functional>

// Announces tx to every connected peer and keeps it for their requests.
// Safe from any thread; takes no wallet or chain lock of its own.
void RelayWalletTxToPeers(const CTransaction& tx);

// Test seam: fn (when set) sees every transaction RelayWalletTxToPeers is
// given, on the calling thread. Empty removes it. Never set outside tests.
void SetWalletRelayObserverForTest(std::function<void(const CTransaction&)> fn);

#endif // LUMORA_WALLET_WALLET_RELAY_H
