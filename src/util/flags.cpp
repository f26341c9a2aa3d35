/*
 * Constant initialisation makes every flag false before any static object's constructor can run.
 */
#include "util/flags.h"

bool fTestNet = false;
bool fDebug = false;
bool fDebugNet = false;
bool fPrintToConsole = false;
bool fLogTimestamps = false;
bool fNoListen = false;
bool fServer = false;
bool fDaemon = false;

std::atomic<bool> fShutdown{false};
std::atomic<bool> fRequestShutdown{false};
std::atomic<bool> fReopenDebugLog{false};
