/*
 * Hands a wallet transaction first to an optional observer and then to the network relay as an
 * inventory item keyed by its hash.
 */
#include "wallet/wallet_relay.h"

#include "net/protocol.h"
#include "net/relay.h"

#include <mutex>
#include <utility>

namespace {

std::mutex csRelayObserver;
std::function<void(const CTransaction&)> fnRelayObserver;

} // namespace

void RelayWalletTxToPeers(const CTransaction& tx)
{
    {
        // The lock stays held during the call, so an observer must not set or remove an observer
        // itself.
        std::lock_guard<std::mutex> lock(csRelayObserver);
        if (fnRelayObserver)
            fnRelayObserver(tx);
    }
    RelayMessage(CInv(INV_TX, tx.GetHash()), tx);
}

void SetWalletRelayObserverForTest(std::function<void(const CTransaction&)> fn)
{
    std::lock_guard<std::mutex> lock(csRelayObserver);
    fnRelayObserver = std::move(fn);
}
