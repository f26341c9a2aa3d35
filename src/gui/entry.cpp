#include "gui/entry.h"

#include "gui/clientmodel.h"
#include "gui/corehooks.h"
#include "gui/dravelgui.h"
#include "gui/guiutil.h"
#include "gui/helpmessagebox.h"
#include "gui/optionsmodel.h"
#include "gui/translations.h"
#include "gui/walletmodel.h"
#include "node/help.h"
#include "node/init.h"
#include "node/shutdown.h"
#include "util/args.h"
#include "util/log.h"
#include "util/system.h"
#include "wallet/wallet.h"

#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QMetaObject>
#include <QPixmap>
#include <QSplashScreen>

#include <atomic>
#include <memory>

namespace {

// Where the node is: started by AppInit2, and whether its one teardown has
// begun (Shutdown's later callers never return, so it is called once).
enum class NodePhase
{
    NOT_STARTED,
    RUNNING,
    SHUTTING_DOWN,
};

std::atomic<NodePhase> nodePhase{NodePhase::NOT_STARTED};
// AppInit2 was called: threads may exist from here on, so the process ends
// without static destructors (util/system.h).
std::atomic<bool> fAppInitCalled{false};

// The node's teardown, when it runs and nobody has begun it: the window
// phase ends first (a node thread waiting for the window gets its answer),
// then Shutdown. GUI thread.
void ShutdownNode()
{
    NodePhase expected = NodePhase::RUNNING;
    if (!nodePhase.compare_exchange_strong(expected, NodePhase::SHUTTING_DOWN))
        return;
    SetGuiRef(nullptr);
    Shutdown(nullptr);
}

// splashref for as long as the splash is shown and exists.
class SplashShown
{
public:
    explicit SplashShown(QSplashScreen& splash)
    {
        if (GetBoolArg("-splash", true) && !GetBoolArg("-min")) {
            splash.show();
            splash.setAutoFillBackground(true);
            splashref = &splash;
        }
    }
    ~SplashShown() { splashref = nullptr; }
    SplashShown(const SplashShown&) = delete;
    SplashShown& operator=(const SplashShown&) = delete;
};

// The window, the node and the models, from the window's construction to
// the node's shutdown; the exit code (1: the start-up failed).
int RunWindowPhase(QApplication& app, OptionsModel& optionsModel, QSplashScreen& splash)
{
    DravelGUI window;
    SetGuiRef(&window);
    fAppInitCalled = true;
    if (!AppInit2()) {
        SetGuiRef(nullptr);
        return 1;
    }
    nodePhase = NodePhase::RUNNING;

    optionsModel.Upgrade();
    if (splashref.load() != nullptr)
        splash.finish(&window);
    auto clientModel = std::make_unique<ClientModel>(&optionsModel);
    auto walletModel = std::make_unique<WalletModel>(pwalletMain, &optionsModel);
    window.setClientModel(clientModel.get());
    window.setWalletModel(walletModel.get());
    if (GetBoolArg("-min"))
        window.showMinimized();
    else
        window.show();

    RunEventLoop(app);

    window.hide();
    window.setClientModel(nullptr);
    window.setWalletModel(nullptr);
    SetGuiRef(nullptr);
    // No console command outlives the window phase: Shutdown deletes the
    // wallet and the chain state the commands use.
    window.stopConsole();
    // What was posted for the window before its phase ended gets the
    // no-window answer now rather than being dropped.
    QCoreApplication::sendPostedEvents(&app, QEvent::MetaCall);
    walletModel.reset();
    clientModel.reset();
    ShutdownNode();
    return 0;
}

int RunProgram(int argc, char* argv[]);

} // namespace

// Registers the compiled-in pictures (src/gui/res); at namespace scope, as
// the resource's initialiser is.
static void InitResources()
{
    Q_INIT_RESOURCE(dravel);
}

namespace {

int RunProgram(int argc, char* argv[])
{
    InitResources();
    DravelApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/dravel")));
    app.installEventFilter(new GUIUtil::ToolTipToRichTextFilter(80, &app));

    if (!ParseCommandLineAndConfig(argc, argv))
        return 1;

    QApplication::setOrganizationName(QStringLiteral("Lumora"));
    QApplication::setOrganizationDomain(QStringLiteral("lumora.invalid"));
    QApplication::setApplicationName(GetBoolArg("-testnet") ? QStringLiteral("Lumora-testnet")
                                                            : QStringLiteral("Lumora"));

    // Soft-sets core options from the stored settings, -lang among them.
    OptionsModel optionsModel;
    Translators translators;
    translators.Load(ChooseLanguage(), QLibraryInfo::path(QLibraryInfo::TranslationsPath),
                     QStringLiteral(":/translations/"));
    // Disconnected before the translators and the application go.
    CoreHookConnections hooks;

    if (mapArgs.count("-?") || mapArgs.count("--help")) {
        GUIUtil::HelpMessageBox help;
        help.showOrPrint();
        return 1;
    }
    // Named on standard error now and in debug.log once it is open; the
    // desktop reads -lang, -min, -splash and -minerd itself.
    NoteCommandLineWarnings(CommandLineWarnings(argc, argv, {"-lang", "-min", "-splash", "-minerd"}));

    QSplashScreen splash(QPixmap(QStringLiteral(":/images/splash")), Qt::WindowFlags());
    SplashShown splashShown(splash);
    QCoreApplication::processEvents();
    QApplication::setQuitOnLastWindowClosed(false);

    if (GUIUtil::GetStartOnSystemStartup())
        GUIUtil::SetStartOnSystemStartup(true);

    try {
        return RunWindowPhase(app, optionsModel, splash);
    } catch (const std::exception& e) {
        handleRunawayException(&e);
    } catch (...) {
        handleRunawayException(nullptr);
    }
}

} // namespace

int LumoraQtMain(int argc, char* argv[])
{
    const int nExit = RunProgram(argc, argv);
    if (fAppInitCalled)
        ExitProcessNow(nExit);
    return nExit;
}

DravelApplication::DravelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool DravelApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        handleRunawayException(&e);
    } catch (...) {
        handleRunawayException(nullptr);
    }
}

void handleRunawayException(const std::exception* e)
{
    PrintExceptionContinue(e, "Runaway exception");
    QMessageBox::critical(nullptr, QStringLiteral("Runaway exception"),
                          QCoreApplication::translate("DravelGUI", "A fatal error occured. Lumora can no longer "
                                                                   "continue safely and will quit.") +
                              QStringLiteral("\n\n") + QString::fromStdString(GetMiscWarning()));
    ShutdownNode();
    ExitProcessNow(1);
}

void ipcInit()
{
}

void RunEventLoop(QApplication& app)
{
    // A request that came before the loop ran (QueueShutdown's quit found
    // no loop then) ends it as soon as it starts.
    if (ShutdownQueued())
        QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    app.exec();
}
