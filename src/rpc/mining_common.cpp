// What the work commands share (rpc/mining.h): the readiness test, the
// block builder and the work check, with their test seams.
#include "rpc/mining.h"
#include "rpc/mining_testing.h"

#include "chain/status.h"
#include "jsonrpc/protocol.h"
#include "mining/blocktemplate.h"
#include "mining/work.h"
#include "net/peer.h"
#include "util/time.h"
#include "wallet/wallet.h"

#include <utility>

namespace {

// Both seams start empty, and an empty std::function tests false, so the callers below fall
// through to CreateNewBlock and CheckWork. Passing an empty function to a setter restores that.
std::function<std::unique_ptr<CBlock>(CReserveKey&)> fnBuildForTest GUARDED_BY(cs_main);
std::function<bool(CBlock&, CReserveKey&)> fnCheckForTest GUARDED_BY(cs_main);

bool HavePeers()
{
    // Taken while RequireMiningReady's caller already holds cs_main, so the lock order here is
    // cs_main, then cs_vNodes.
    LOCK(cs_vNodes);
    return !vNodes.empty();
}

} // namespace

void RequireMiningReady(const std::string& strNotConnected)
{
    // Peers are tested first: a node without peers answers -9 even while it is still in its
    // initial download.
    if (!HavePeers())
        throw JSONRPCError(RPC_ERR_NOT_CONNECTED, strNotConnected);
    if (IsInitialBlockDownload())
        throw JSONRPCError(RPC_ERR_DOWNLOADING, "Lumora is downloading blocks...");
}

bool CBuildMark::BuildDue(int64_t nAge) const
{
    // The age test is strict: with nAge 60, a pool change is ignored at 60 seconds and due at 61.
    // A new tip is due at any age.
    return TipChanged() || (nTransactionsUpdated != nTransactionsUpdatedLast && GetTime() - nStart > nAge);
}

std::unique_ptr<CBlock> BuildMiningBlock(CBuildMark& mark, CReserveKey& reservekey)
{
    // Tip, counter and time are sampled before the build, so a pool change during it still differs
    // from the mark and counts at the next BuildDue.
    CBuildMark markNew;
    markNew.nTransactionsUpdatedLast = nTransactionsUpdated;
    markNew.pindexPrev = pindexBest;
    markNew.nStart = GetTime();
    std::unique_ptr<CBlock> pblock = fnBuildForTest ? fnBuildForTest(reservekey) : CreateNewBlock(reservekey);
    if (!pblock)
        throw JSONRPCError(RPC_ERR_OUT_OF_MEMORY, "Out of memory");
    // Reached only with a block in hand; after a throw the caller's mark still describes its
    // previous block.
    mark = markNew;
    return pblock;
}

bool CheckMiningWork(CBlock& block, CReserveKey& reservekey)
{
    if (fnCheckForTest)
        return fnCheckForTest(block, reservekey);
    return CheckWork(&block, *pwalletMain, reservekey);
}

void SetMiningBlockBuilderForTest(std::function<std::unique_ptr<CBlock>(CReserveKey&)> fnBuild)
{
    LOCK(cs_main);
    fnBuildForTest = std::move(fnBuild);
}

void SetMiningWorkCheckForTest(std::function<bool(CBlock&, CReserveKey&)> fnCheck)
{
    LOCK(cs_main);
    fnCheckForTest = std::move(fnCheck);
}
