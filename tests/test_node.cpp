// lumora-testnode: a node without a wallet for the multi-node tests, run as
// a child process by tests/node_process.h. It takes the start path the full
// start-up takes for the network, in the same order:
//   the command line and lumora.conf, the signal handlers, the option flags
//   (-testnet, -irc soft-set on, the log flags), InitNetworkOptions (the
//   connect time-out, proxies, -onlynet, listening sockets, -externalip,
//   -seednode), the block index (LoadBlockIndex, the genesis block on a first
//   start), the -loadblock files, "peers.dat" (LoadPeersFile), then StartNode on a thread of its own (no
//   miner switch: this node has no wallet);
// and stops as shutdown does: on SIGTERM or SIGINT (turned into a shutdown
// request by the message handler, or seen here directly) it flushes the
// database environment, calls StopNode (which writes "peers.dat"), flushes
// and closes the environment and exits with status 0. A fatal start-up
// error is shown as the headless front end shows it (standard error and the
// debug log) and the exit status is 1.
//
// Built for the tests only and never installed; once lumorad runs the whole
// start-up, the tests start it instead.
#include "chain/chainstate.h"
#include "db/db.h"
#include "hub/shutdown.h"
#include "hub/ui_interface.h"
#include "net/addrdb.h"
#include "net/chainload.h"
#include "net/netoptions.h"
#include "net/start.h"
#include "net/threads.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/time.h"
#include "util/version.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

std::atomic<bool> fQueuedShutdown{false};

bool ShowInitError(const std::string& strError)
{
    uiInterface.ThreadSafeMessageBox(strError, _("Lumora"), CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL);
    return false;
}

void ApplyFlags()
{
    fTestNet = GetBoolArg("-testnet");
    SoftSetBoolArg("-irc", true);
    fDebug = GetBoolArg("-debug");
    fDebugNet = fDebug || GetBoolArg("-debugnet");
    fPrintToConsole = GetBoolArg("-printtoconsole");
    fLogTimestamps = GetBoolArg("-logtimestamps");
}

bool LoadChain()
{
    uiInterface.InitMessage(_("Loading block index..."));
    OutputDebugStringF("Loading block index...\n");
    const int64_t nStart = GetTimeMillis();
    bool fLoaded;
    {
        LOCK(cs_main);
        fLoaded = LoadBlockIndex(true);
    }
    if (!fLoaded)
        return ShowInitError(_("Error loading blkindex.dat"));
    OutputDebugStringF(" block index %15lldms\n", static_cast<long long>(GetTimeMillis() - nStart));

    for (const std::string& strFile : GetMultiArgs("-loadblock")) {
        FILE* file = fopen(strFile.c_str(), "rb");
        if (file)
            LoadExternalBlockFile(file);
    }
    return true;
}

void Shutdown()
{
    fShutdown = true;
    drvdb.Flush(false);
    StopNode();
    drvdb.Flush(true);
    OutputDebugStringF("lumora-testnode stopped\n");
}

} // namespace

int main(int argc, char* argv[])
{
    if (!ParseCommandLineAndConfig(argc, argv))
        return 1;
    umask(077);
    InstallSignalHandlers();
    noui_connect();
    uiInterface.QueueShutdown.connect([] { fQueuedShutdown = true; });
    ApplyFlags();

    OutputDebugStringF("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    OutputDebugStringF("Lumora version %s (%s)\n", FormatFullVersion().c_str(), CLIENT_DATE.c_str());
    OutputDebugStringF("Used data directory %s\n", GetDataDir(true).string().c_str());

    if (!InitNetworkOptions([](const std::string& strError) { ShowInitError(strError); }))
        return 1;
    if (!LoadChain())
        return 1;
    LoadPeersFile();

    if (!StartDetachedThread([] { StartNode(nullptr); }, nullptr))
        ShowInitError(_("Error: could not start node"));

    while (!fQueuedShutdown && !fRequestShutdown)
        MilliSleep(20);
    Shutdown();

    // Detached network threads may still be writing their exit lines; the
    // process ends without running static destructors under them.
    CloseDebugLog();
    fflush(stdout);
    _exit(0);
}
