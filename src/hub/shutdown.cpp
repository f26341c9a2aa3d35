#include "hub/shutdown.h"

#include "hub/ui_interface.h"
#include "util/flags.h"

#include <atomic>
#include <csignal>

// The handlers store one atomic byte; that is async-signal-safe only when the
// atomic needs no lock.
static_assert(std::atomic<bool>::is_always_lock_free);

void StartShutdown()
{
    uiInterface.QueueShutdown();
}

void ExitTimeout(void*)
{
}

void HandleSIGTERM(int)
{
    fRequestShutdown.store(true);
}

void HandleSIGHUP(int)
{
    fReopenDebugLog.store(true);
}

static void InstallHandler(int nSignal, void (*pHandler)(int))
{
    struct sigaction sa {};
    sa.sa_handler = pHandler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(nSignal, &sa, nullptr);
}

void InstallSignalHandlers()
{
    InstallHandler(SIGTERM, HandleSIGTERM);
    InstallHandler(SIGINT, HandleSIGTERM);
    InstallHandler(SIGHUP, HandleSIGHUP);
    InstallHandler(SIGPIPE, SIG_IGN);
}
