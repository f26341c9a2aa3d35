// lumorad: the node without a window.
//
// Reads the command line and the configuration file, answers -? and --help,
// connects the headless handlers to the notification hub, starts the node
// (AppInit2) and then waits on its main thread for a request to shut down:
// the hub's QueueShutdown (the JSON-RPC "stop", a server that could not
// start, low disk space) or a SIGTERM or SIGINT (fRequestShutdown). It then
// tears the node down (Shutdown) and exits with code 0. Exit code 1: bad
// options, the help text, or a start-up that failed. Command-line options
// that nothing reads, and a word that ends the options, are named on
// standard error and in the debug log; the node starts anyway.
#include "hub/ui_interface.h"
#include "node/help.h"
#include "node/init.h"
#include "node/shutdown.h"
#include "util/args.h"
#include "util/flags.h"
#include "util/log.h"
#include "util/system.h"
#include "util/version.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>

namespace {

// How often the main thread looks at fRequestShutdown, which a signal
// handler sets without waking anyone.
constexpr auto SIGNAL_POLL = std::chrono::milliseconds(50);

std::mutex mutexShutdownRequest;
std::condition_variable condShutdownRequest;
bool fShutdownQueued = false;

void QueueShutdownHandler()
{
    {
        std::lock_guard<std::mutex> lock(mutexShutdownRequest);
        fShutdownQueued = true;
    }
    condShutdownRequest.notify_all();
}

void WaitForShutdownRequest()
{
    std::unique_lock<std::mutex> lock(mutexShutdownRequest);
    while (!fShutdownQueued && !fRequestShutdown)
        condShutdownRequest.wait_for(lock, SIGNAL_POLL);
}

std::string UsageText()
{
    return "Lumora version " + FormatFullVersion() + "\n\n" + "Usage:\n" + "  lumorad [options]\n" + HelpMessage();
}

bool AppInit()
{
    try {
        return AppInit2(FrontEnd::HEADLESS);
    } catch (const std::exception& e) {
        PrintExceptionContinue(&e, "AppInit()");
    } catch (...) {
        PrintExceptionContinue(nullptr, "AppInit()");
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (!ParseCommandLineAndConfig(argc, argv))
        return 1;
    if (mapArgs.count("-?") || mapArgs.count("--help")) {
        fprintf(stderr, "%s", UsageText().c_str());
        return 1;
    }

    NoteCommandLineWarnings(CommandLineWarnings(argc, argv, {}));
    noui_connect();
    uiInterface.QueueShutdown.connect(QueueShutdownHandler);
    // From here on threads may exist: the process ends without static
    // destructors (util/system.h).
    if (!AppInit())
        ExitProcessNow(1);

    WaitForShutdownRequest();
    Shutdown(nullptr);
    ExitProcessNow(0);
}
