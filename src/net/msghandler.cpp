// The message handler's passes.
#include "net/msghandler.h"

#include "hub/shutdown.h"
#include "net/messages.h"
#include "net/peer.h"
#include "net/relay.h"
#include "port/thread.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/random.h"
#include "util/system.h"
#include "util/threads.h"
#include "util/time.h"

#include <vector>

namespace {

// Each pass works on a snapshot of the peers, first receiving and then sending for one peer after
// another, and the loop pauses between passes. The receive and send locks are only tried, so a
// peer whose lock is held elsewhere is passed over until a later pass instead of holding up the
// others. Once fShutdown is seen, both the pass and the loop end.
constexpr int64_t MESSAGE_PASS_PAUSE_MS = 100;

// Processes and sends for every peer of a snapshot. False when fShutdown
// was seen.
bool HandleMessagesOnce()
{
    const std::vector<CNode*> vNodesCopy = SnapshotPeers();
    // An empty snapshot has no element to index, so it gets a null trickle peer.
    CNode* pnodeTrickle = vNodesCopy.empty() ? nullptr : vNodesCopy[GetRand(vNodesCopy.size())];
    ResendWalletTransactionsIfDue(vNodesCopy);

    bool fGoOn = true;
    for (CNode* pnode : vNodesCopy) {
        {
            TRY_LOCK(pnode->cs_dsRecv, lockRecv);
            if (lockRecv)
                ProcessMessages(pnode);
        }
        if (fShutdown) {
            // Leaves by break, not return, so that ReleasePeers still runs for the whole snapshot.
            fGoOn = false;
            break;
        }
        {
            TRY_LOCK(pnode->cs_dsSend, lockSend);
            if (lockSend)
                SendMessages(pnode, pnode == pnodeTrickle);
        }
        if (fShutdown) {
            fGoOn = false;
            break;
        }
    }

    ReleasePeers(vNodesCopy);
    return fGoOn;
}

} // namespace

void ThreadMessageHandler2()
{
    OutputDebugStringF("ThreadMessageHandler started\n");
    port::SetCurrentThreadNice(2);
    while (!fShutdown) {
        if (!HandleMessagesOnce())
            return;
        {
            // This scope covers the pause and the StartShutdown call, and ends before fShutdown is
            // tested again.
            CThreadCount idle(TK_MESSAGE_HANDLER, CThreadCount::GIVE_BACK);
            SleepUnlessShutdown(MESSAGE_PASS_PAUSE_MS);
            if (fRequestShutdown)
                StartShutdown();
        }
        if (fShutdown)
            return;
    }
}

void ThreadMessageHandler(void*)
{
    RenameThread("dravel-msghand");
    RunCountedThread(TK_MESSAGE_HANDLER, "ThreadMessageHandler()", UnknownException::REPORT,
                     "ThreadMessageHandler exited\n", [] { ThreadMessageHandler2(); });
}
