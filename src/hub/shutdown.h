// Shutdown requests and the process's signal handlers.
#ifndef LUMORA_HUB_SHUTDOWN_H
#define LUMORA_HUB_SHUTDOWN_H

// Asks the front end to quit by firing uiInterface.QueueShutdown; tears nothing
// down and returns at once. Does nothing when no handler is connected. May be
// called repeatedly and from any thread.
void StartShutdown();

// The body of the thread the teardown starts last: returns at once. The
// argument is ignored.
void ExitTimeout(void* parg);

// Handler of SIGTERM and SIGINT: sets fRequestShutdown and nothing else.
void HandleSIGTERM(int nSignal);

// Handler of SIGHUP: sets fReopenDebugLog, so the next log write reopens
// debug.log, and nothing else.
void HandleSIGHUP(int nSignal);

// Installs HandleSIGTERM for SIGTERM and SIGINT and HandleSIGHUP for SIGHUP
// (empty mask, no flags: interrupted calls are not restarted and the handlers
// stay installed), and ignores SIGPIPE process-wide, so that writes to a
// closed socket fail with EPIPE instead of ending the process. The previous
// actions are not kept. Start-up calls it before other threads start.
void InstallSignalHandlers();

#endif
