#include "node/shutdown.h"

#include "chain/chainstate.h"
#include "chain/wallet_hooks.h"
#include "db/db.h"
#include "hub/shutdown.h"
#include "net/start.h"
#include "node/wiring.h"
#include "rpc/server.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/sync.h"
#include "util/system.h"
#include "util/time.h"
#include "validation/scriptcheck.h"
#include "wallet/wallet.h"

#include <system_error>

CStartedParts startedParts;

namespace {

// The network: waits for the thread that starts it, then stops it.
void StopNetwork()
{
    if (!startedParts.threadStartNode.joinable())
        return;
    startedParts.threadStartNode.join();
    StopNode();
}

void DeleteMainWallet()
{
    LOCK(cs_main);
    if (pwalletMain == nullptr)
        return;
    UnregisterWallet(pwalletMain);
    delete pwalletMain;
    pwalletMain = nullptr;
}

void TearDown()
{
    fShutdown = true;
    nTransactionsUpdated++;
    StopRPCThreads();
    drvdb.Flush(false);
    StopNetwork();
    StopMainWalletThreads();
    // A block connection still running finishes its checks on its own
    // thread; the workers are gone before the databases close.
    ScriptCheckPool().Stop();
    drvdb.Flush(true);
    DeleteMainWallet();
    try {
        std::thread(ExitTimeout, nullptr).detach();
    } catch (const std::system_error& e) {
        OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
    }
    MilliSleep(50);
    OutputDebugStringF("Lumora exited\n\n");
}

} // namespace

void Shutdown(void*)
{
    static CCriticalSection cs_Shutdown;
    static bool fTaken = false;
    static std::atomic<bool> fExit{false};

    RenameThread("dravel-shutoff");
    bool fFirst = false;
    {
        TRY_LOCK(cs_Shutdown, lockShutdown);
        if (lockShutdown) {
            fFirst = !fTaken;
            fTaken = true;
        }
    }
    if (fFirst) {
        TearDown();
        fExit = true;
        return;
    }
    while (!fExit)
        MilliSleep(500);
    MilliSleep(100);
    // Ends this caller's part: its thread sleeps until the process ends.
    for (;;)
        MilliSleep(60 * 60 * 1000);
}
