// Start-up of the node: AppInit2 turns the options into a running node.
//
// The front end calls AppInit2 once, on its main thread, after it has parsed
// the command line, checked the data directory, read the configuration file
// and connected its handlers to uiInterface. Progress texts arrive through
// uiInterface.InitMessage on that thread; every error the user must see is a
// message box with the caption "Lumora".
//
// A failed start-up leaves nothing running: once the data directory is
// locked, every failure (a false result or an exception leaving AppInit2)
// first tears down what had started (node/shutdown.h), so the front end only
// ends the process with exit code 1 and does not call Shutdown. Before the
// lock nothing in the data directory is touched but the debug log.
#ifndef LUMORA_NODE_INIT_H
#define LUMORA_NODE_INIT_H

#include <string>
#include <vector>

// Which front end runs the node. The headless node (lumorad) has no user
// (fDaemon) and serves JSON-RPC unless -server=0 is given: its default for
// -server is on, applied without entering -server into the option map, so
// the missing-password message still tells whether the user asked for the
// server ("To use lumorad" otherwise).
enum class FrontEnd
{
    DESKTOP,
    HEADLESS,
};

// True when the node runs; false after a fatal error that has been shown
// (or after a diagnostic option has done its work, or a shutdown request
// during the block index load), with everything that had started torn
// down. Exceptions from the parts it calls pass to the caller, after the
// same teardown.
bool AppInit2(FrontEnd frontEnd = FrontEnd::DESKTOP);

// The front end's warnings about its command line (CommandLineWarnings,
// node/help.h): each goes to standard error now, and AppInit2 writes them
// to the debug log after its banner. Call on the main thread before
// AppInit2.
void NoteCommandLineWarnings(const std::vector<std::string>& vWarnings);

// A modal error box (BOX_OK | BOX_MODAL) with the translated caption
// "Lumora"; yields false, so that start-up can return its value.
bool ShowInitError(const std::string& strError);

// A modal warning box (BOX_OK | BOX_ICON_WARNING | BOX_MODAL) with the same
// caption; start-up goes on.
void ShowInitWarning(const std::string& strWarning);

#endif // LUMORA_NODE_INIT_H
