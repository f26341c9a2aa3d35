// AppInit2: the start-up sequence, step by step in its fixed order.
#include "node/init.h"

#include "chain/blockfile.h"
#include "chain/chainstate.h"
#include "chain/wallet_hooks.h"
#include "crypto/secure_allocator.h"
#include "db/db.h"
#include "hub/shutdown.h"
#include "hub/ui_interface.h"
#include "node/coinbase_flags.h"
#include "node/init_steps.h"
#include "node/shutdown.h"
#include "node/wiring.h"
#include "net/addrdb.h"
#include "net/netoptions.h"
#include "net/start.h"
#include "rpc/server.h"
#include "util/amount.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/placeholders.h"
#include "util/random.h"
#include "util/strencodings.h"
#include "util/time.h"
#include "util/version.h"
#include "validation/scriptcheck.h"
#include "wallet/wallet.h"

#include <boost/interprocess/sync/file_lock.hpp>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <thread>

namespace {

// A -paytxfee above this many base units (25 coins) draws a warning.
constexpr int64_t PAYTXFEE_WARNING_LIMIT = 25 * UNITS_PER_COIN;

// Which options imply others; the network's own interplay (-bind,
// -connect, -proxy, -listen, -externalip) is applied with the network
// options after the lock.
void ApplyOptionInterplay()
{
    fTestNet = GetBoolArg("-testnet");
    SoftSetBoolArg("-irc", true);
}

void ApplyModeFlags(FrontEnd frontEnd)
{
    fDebug = GetBoolArg("-debug");
    fDebugNet = fDebug || GetBoolArg("-debugnet");
    drvdb.SetDetachFiles(GetBoolArg("-detachdb"));
    fDaemon = frontEnd == FrontEnd::HEADLESS;
    fServer = GetBoolArg("-server", frontEnd == FrontEnd::HEADLESS);
    fPrintToConsole = GetBoolArg("-printtoconsole");
    fLogTimestamps = GetBoolArg("-logtimestamps");
}

// -paytxfee and -mininput; false (shown) for a value that is not an amount.
bool ApplyAmountOptions()
{
    if (IsArgSet("-paytxfee")) {
        const std::string strFee = GetArg("-paytxfee", "");
        int64_t nFee = 0;
        if (!ParseMoney(strFee, nFee))
            return ShowInitError(FillPlaceholders(_("Invalid amount for -paytxfee=<amount>: '%s'"), {strFee}));
        nTransactionFee = nFee;
        if (nFee > PAYTXFEE_WARNING_LIMIT)
            ShowInitWarning(_("Warning: -paytxfee is set very high. This is the transaction fee you will pay if "
                              "you send a transaction."));
    }
    if (IsArgSet("-mininput")) {
        const std::string strMinInput = GetArg("-mininput", "");
        int64_t nMinInput = 0;
        if (!ParseMoney(strMinInput, nMinInput))
            return ShowInitError(
                FillPlaceholders(_("Invalid amount for -mininput=<amount>: '%s'"), {strMinInput}));
        nMinimumInputValue = nMinInput;
    }
    return true;
}

// The data directory's ".lock", held exclusively for the life of the
// process. A lock file that cannot be opened for reading and writing
// throws (boost::interprocess::interprocess_exception).
bool LockDataDirectory()
{
    const std::filesystem::path pathLockFile = GetDataDir() / ".lock";
    FILE* file = fopen(pathLockFile.string().c_str(), "a");
    if (file != nullptr)
        fclose(file);
    static boost::interprocess::file_lock lock(pathLockFile.string().c_str());
    if (!lock.try_lock())
        return ShowInitError(FillPlaceholders(
            _("Cannot obtain a lock on data directory %s.  Lumora is probably already running."),
            {GetDataDir().string()}));
    startedParts.fDataDirLocked = true;
    return true;
}

// The front end's command-line warnings, kept for the log banner. Written
// and read on the main thread only, before other threads start.
std::vector<std::string> vCommandLineWarnings;

void WriteLogBanner()
{
    OutputDebugStringF("\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n");
    OutputDebugStringF("Lumora version %s (%s)\n", FormatFullVersion().c_str(), CLIENT_DATE.c_str());
    OutputDebugStringF("Startup time: %s\n", DateTimeStrFormat("%x %H:%M:%S", GetTime()).c_str());
    OutputDebugStringF("Default data directory %s\n", GetDefaultDataDir().string().c_str());
    OutputDebugStringF("Used data directory %s\n", GetDataDir().string().c_str());
    for (const std::string& strWarning : vCommandLineWarnings)
        OutputDebugStringF("%s\n", strWarning.c_str());
}

void LogSizes()
{
    {
        LOCK(cs_main);
        OutputDebugStringF("mapBlockIndex.size() = %d\n", static_cast<int>(mapBlockIndex.size()));
        OutputDebugStringF("nBestHeight = %d\n", nBestHeight);
    }
    LOCK(pwalletMain->cs_walletData);
    OutputDebugStringF("setKeyPool.size() = %d\n", static_cast<int>(pwalletMain->setKeyPool.size()));
    OutputDebugStringF("mapWallet.size() = %d\n", static_cast<int>(pwalletMain->mapWallet.size()));
    OutputDebugStringF("mapAddressBook.size() = %d\n", static_cast<int>(pwalletMain->mapAddressBook.size()));
}

// The network, on a thread of its own that Shutdown joins; a thread that
// cannot be created is shown and start-up goes on.
void StartNetwork()
{
    try {
        startedParts.threadStartNode = std::thread(StartNode, nullptr);
    } catch (const std::system_error& e) {
        OutputDebugStringF("Error: pthread_create() returned %d\n", e.code().value());
        ShowInitError(_("Error: could not start node"));
    }
}

// The JSON-RPC server: false when its thread cannot start or its listener
// ends without accepting. Why it could not set up is shown here, on the
// thread that runs start-up: a modal box from the listener's thread would
// wait for this thread, which waits for the listener.
bool StartServer()
{
    if (!StartRPCThreads(RPCSetUpReport::HAND_OVER))
        return false;
    std::string strSetUpError;
    if (WaitForRPCListener(&strSetUpError))
        return true;
    if (!strSetUpError.empty())
        uiInterface.ThreadSafeMessageBox(strSetUpError, _("Error"),
                                         CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL);
    // The message may suggest a password.
    secure_memory::Cleanse(strSetUpError.data(), strSetUpError.size());
    return false;
}

bool AppInitSteps(FrontEnd frontEnd)
{
    umask(077);
    InstallSignalHandlers();
    ApplyOptionInterplay();
    ApplyModeFlags(frontEnd);
    AppendCoinbaseFlags();
    if (!ApplyAmountOptions())
        return false;
    if (!LockDataDirectory())
        return false;
    if (!fDebug)
        ShrinkDebugFile();
    WriteLogBanner();

    std::string strErrors;
    if (!InitNetworkOptions(ShowInitError))
        return false;
    // Block connection checks input scripts on these threads from the
    // first block loaded on; Shutdown stops them.
    ScriptCheckPool().Start(DefaultScriptCheckThreads());
    if (!LoadChainStep(strErrors))
        return false;
    if (!LoadWalletStep(strErrors))
        return false;
    // Nothing joins the chain or the network after a failed load.
    if (!strErrors.empty())
        return ShowInitError(strErrors);
    RegisterWallet(pwalletMain);
    ConnectMainWallet();

    RescanStep();
    ImportBlocksStep();
    LoadPeersFile();

    if (!CheckDiskSpace())
        return false;

    RandAddSeedPerfmon();
    LogSizes();

    StartNetwork();
    if (fServer && !StartServer())
        return false;

    uiInterface.InitMessage(_("Done loading"));
    OutputDebugStringF("Done loading\n");

    pwalletMain->ReacceptWalletTransactions();
    return true;
}

// A failed start-up that holds the data directory takes down what it had
// started; without the lock it has touched nothing there.
void TearDownFailedStart()
{
    if (startedParts.fDataDirLocked)
        Shutdown(nullptr);
}

} // namespace

void NoteCommandLineWarnings(const std::vector<std::string>& vWarnings)
{
    for (const std::string& strWarning : vWarnings)
        fprintf(stderr, "%s\n", strWarning.c_str());
    vCommandLineWarnings = vWarnings;
}

bool ShowInitError(const std::string& strError)
{
    uiInterface.ThreadSafeMessageBox(strError, _("Lumora"), CClientUIInterface::BOX_OK | CClientUIInterface::BOX_MODAL);
    return false;
}

void ShowInitWarning(const std::string& strWarning)
{
    uiInterface.ThreadSafeMessageBox(strWarning, _("Lumora"),
                                     CClientUIInterface::BOX_OK | CClientUIInterface::BOX_ICON_WARNING |
                                         CClientUIInterface::BOX_MODAL);
}

bool AppInit2(FrontEnd frontEnd)
{
    try {
        if (AppInitSteps(frontEnd))
            return true;
    } catch (...) {
        TearDownFailedStart();
        throw;
    }
    TearDownFailedStart();
    return false;
}
