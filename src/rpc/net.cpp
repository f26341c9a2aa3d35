// Node and network commands: getinfo, getconnectioncount and getpeerinfo.
// None changes any state.
#include "chain/status.h"
#include "net/peer.h"
#include "netbase/proxy.h"
#include "rpc/commands.h"
#include "rpc/util.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/version.h"
#include "wallet/relock.h"
#include "wallet/wallet.h"

#include <stdexcept>
#include <vector>

namespace {

int64_t ConnectionCount() LOCKS_EXCLUDED(cs_vNodes)
{
    LOCK(cs_vNodes);
    return static_cast<int64_t>(vNodes.size());
}

// The IPv4 proxy as address and port, "" without a valid one.
std::string ProxyText()
{
    CService addrProxy;
    if (GetProxy(NET_IP4, addrProxy) && addrProxy.IsValid())
        return addrProxy.ToStringIPPort();
    return "";
}

// The Unix second at which the pending relock locks the wallet again, 0 when
// none is pending.
int64_t RelockSecond()
{
    LOCK(cs_nWalletUnlockTime);
    return nWalletUnlockTime / 1000;
}

} // namespace

json::Value getinfo(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("getinfo\nReturns an object containing various state info.");

    json::Object obj;
    obj.emplace_back("version", CLIENT_VERSION_NUMBER);
    obj.emplace_back("protocolversion", PROTOCOL_VERSION);
    // A node always runs with its wallet; without one (a test of the table)
    // the wallet's members are left out rather than read from nothing.
    CWallet* const pwallet = pwalletMain;
    if (pwallet != nullptr) {
        obj.emplace_back("walletversion", pwallet->GetVersion());
        obj.emplace_back("balance", ValueFromAmount(pwallet->GetBalance()));
    }
    obj.emplace_back("blocks", nBestHeight);
    obj.emplace_back("connections", ConnectionCount());
    obj.emplace_back("proxy", ProxyText());
    obj.emplace_back("difficulty", GetDifficulty());
    obj.emplace_back("testnet", fTestNet);
    if (pwallet != nullptr) {
        obj.emplace_back("keypoololdest", pwallet->GetOldestKeyPoolTime());
        int64_t nKeyPoolSize = 0;
        {
            LOCK(pwallet->cs_walletData);
            nKeyPoolSize = static_cast<int64_t>(pwallet->setKeyPool.size());
        }
        obj.emplace_back("keypoolsize", nKeyPoolSize);
    }
    obj.emplace_back("paytxfee", ValueFromAmount(nTransactionFee));
    obj.emplace_back("mininput", ValueFromAmount(nMinimumInputValue));
    if (pwallet != nullptr && pwallet->IsCrypted())
        obj.emplace_back("unlocked_until", RelockSecond());
    obj.emplace_back("errors", GetWarnings("statusbar"));
    return obj;
}

json::Value getconnectioncount(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("getconnectioncount\nReturns the number of connections to other nodes.");
    return ConnectionCount();
}

json::Value getpeerinfo(const json::Array& params, bool fHelp)
{
    if (fHelp || !params.empty())
        throw std::runtime_error("getpeerinfo\nReturns data about each connected network node.");

    // The list stays locked only while the statistics are copied.
    std::vector<CNodeStats> vstats;
    {
        LOCK(cs_vNodes);
        vstats.reserve(vNodes.size());
        for (CNode* pnode : vNodes) {
            vstats.emplace_back();
            pnode->copyStats(vstats.back());
        }
    }

    json::Array ret;
    ret.reserve(vstats.size());
    for (const CNodeStats& stats : vstats) {
        json::Object obj;
        obj.emplace_back("addr", stats.strPeerName);
        obj.emplace_back("services", strprintf("%08llx", static_cast<unsigned long long>(stats.nPeerServices)));
        obj.emplace_back("lastsend", stats.nLastSendTime);
        obj.emplace_back("lastrecv", stats.nLastRecvTime);
        obj.emplace_back("conntime", stats.nConnectedSince);
        obj.emplace_back("version", stats.nPeerVersion);
        obj.emplace_back("subver", stats.strPeerSubVersion);
        obj.emplace_back("inbound", stats.fInboundConn);
        obj.emplace_back("releasetime", stats.nHoldUntilTime);
        obj.emplace_back("startingheight", stats.nPeerStartHeight);
        obj.emplace_back("banscore", stats.nMisbehaviorScore);
        ret.emplace_back(std::move(obj));
    }
    return ret;
}
