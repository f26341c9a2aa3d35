#include "wallet/wallet_relay.h"

#include <mutex>
#include <utility>

namespace {

std::mutex csRelayObserver;
std::function<void(const CTransaction&)> fnRelayObserver;

} // namespace

void RelayWalletTxToPeers(const CTransaction& tx)
{
    {
        std::lock_guard<std::mutex> lock(csRelayObserver);
        if (fnRelayObserver)
            fnRelayObserver(tx);
    }
    // CONNECT TO THE NETWORK HERE: hand tx to the peers' relay, that is
    // RelayMessage(CInv(MSG_TX, tx.GetHash()), tx). Until the network layer
    // exists nothing leaves the process.
}

void SetWalletRelayObserverForTest(std::function<void(const CTransaction&)> fn)
{
    std::lock_guard<std::mutex> lock(csRelayObserver);
    fnRelayObserver = std::move(fn);
}
