// The desktop program lumora-qt: its main (LumoraQtMain), the application
// object that turns an escaping exception into the runaway report, and the
// steps of the window phase.
//
// LumoraQtMain on the process's main thread (the GUI thread): creates the
// application, reads the command line and lumora.conf (as lumorad), sets the
// settings identity (organisation "Lumora", domain "lumora.invalid",
// application "Lumora" or "Lumora-testnet"), creates the options model,
// loads the translations, connects the hub handlers (gui/corehooks.h),
// answers -? and --help, shows the splash screen, builds the window, starts
// the node (AppInit2), builds the client and wallet models, runs the event
// loop and shuts the node down.
//
// Exit codes: 0 after a run; 1 for a missing data directory, an unreadable
// configuration file, a help request, a failed start-up (which has shown why
// and torn down what it started: Shutdown is not called) or a runaway
// exception. Once AppInit2 has been called the process ends through
// ExitProcessNow.
#ifndef LUMORA_GUI_ENTRY_H
#define LUMORA_GUI_ENTRY_H

#include <QApplication>

#include <exception>

int LumoraQtMain(int argc, char* argv[]);

// The application object: every event goes through notify, which reports an
// exception escaping a handler with handleRunawayException.
class DravelApplication : public QApplication
{
    Q_OBJECT

public:
    DravelApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Reports the exception (null: one of another type) as "Runaway exception"
// (log, standard error, the misc warning), shows the fatal box, shuts the
// node down when it runs and its shutdown has not begun, and ends the
// process with exit code 1. GUI thread.
[[noreturn]] void handleRunawayException(const std::exception* e);

// Where instances would hand URIs to each other; there is none.
void ipcInit();

// The event loop of the window phase: ends at once (after serving what is
// posted) when a shutdown was requested before it ran, else when quit is
// invoked. GUI thread.
void RunEventLoop(QApplication& app);

#endif // LUMORA_GUI_ENTRY_H
