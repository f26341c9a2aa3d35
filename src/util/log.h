// The debug log and error reporting.
//
// Every diagnostic line of the node goes through OutputDebugStringF, which
// appends to "debug.log" in the network-specific data directory (or writes to
// standard output with -printtoconsole). error() logs "ERROR: <message>" and
// returns false, so validation code can `return error("Func() : why");`.
#ifndef LUMORA_UTIL_LOG_H
#define LUMORA_UTIL_LOG_H

#include <cstdarg>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#define LUMORA_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))

// printf-style output to the debug log; returns the number of bytes written
// (0 when the log file cannot be opened; the next call tries again).
// Thread-safe: the lines of one call are never interleaved with another's.
// With fLogTimestamps, a time stamp starts each call that follows a call whose
// format ended with a newline. A pending fReopenDebugLog request switches to a
// freshly opened debug.log; when that open fails the old file stays in use.
// With fPrintToConsole the text goes to standard output instead and no file
// is touched.
int OutputDebugStringF(const char* pszFormat, ...) LUMORA_PRINTF(1, 2);

// Holds back the debug-log output of the calling thread: while a hold is
// active (from construction to End), every OutputDebugStringF call of this
// thread is formatted and kept by the hold instead of written, so a caller
// can decide afterwards whether the lines belong to the log. Other threads
// are not affected. Holds nest; the innermost active one takes the lines.
// Use one hold on one thread, ended in reverse order of construction.
class CLogHold
{
public:
    CLogHold();
    // Ends the hold when still active, then writes what it holds.
    ~CLogHold();
    CLogHold(const CLogHold&) = delete;
    CLogHold& operator=(const CLogHold&) = delete;

    // Output of this thread goes to the log (or an outer hold) again; what
    // was held stays held.
    void End();
    // Forgets what is held.
    void Discard();
    // Writes what is held, in order and each call as it was made, and
    // forgets it.
    void Write();

private:
    struct Held {
        std::string strText;
        bool fEndsLine; // the call's format ended with a newline
    };
    friend int OutputDebugStringF(const char* pszFormat, ...);

    CLogHold* m_pOuter;
    bool m_fActive = true;
    std::vector<Held> m_vHeld;
};

// Closes the debug log and forgets the line state, so the next
// OutputDebugStringF opens GetDataDir(true)/"debug.log" afresh. For tests,
// which change the data directory between cases.
void CloseDebugLog();

// printf-style formatting into a new string. The second argument is an unused
// placeholder (always 0) kept for the strprintf macro. Messages under 50,000
// bytes are formatted in a stack buffer (callers need a normal thread stack);
// longer ones are formatted completely on the heap. A format the C library
// rejects (negative length, e.g. an unconvertible wide string) yields an empty
// string.
std::string real_strprintf(const char* format, int dummy, ...) LUMORA_PRINTF(1, 3);
std::string vstrprintf(const char* format, va_list ap) LUMORA_PRINTF(1, 0);
#define strprintf(format, ...) real_strprintf(format, 0, __VA_ARGS__)

// Logs "ERROR: <formatted message>\n" and returns false.
bool error(const char* format, ...) LUMORA_PRINTF(1, 2);

// Exception reports for thread bodies and message handling. pex may be null
// (an exception of unknown type); pszThread names the reporting thread.
std::string FormatException(const std::exception* pex, const char* pszThread);
void LogException(const std::exception* pex, const char* pszThread);
// Logs and prints the report, stores it as the misc warning, then rethrows the
// exception being handled. Call only inside a catch handler.
[[noreturn]] void PrintException(const std::exception* pex, const char* pszThread);
// As PrintException without rethrowing.
void PrintExceptionContinue(const std::exception* pex, const char* pszThread);

// Trims a debug.log of more than 10,000,000 bytes to its last 200,000 bytes
// (which may begin mid-line); start-up calls it unless -debug is set. Skips
// silently when the file is missing or cannot be read, sized or rewritten.
void ShrinkDebugFile();

// The latest warning for the status bar and RPC; guarded by its own lock.
void SetMiscWarning(const std::string& strWarning);
std::string GetMiscWarning();

// Translation of user-visible texts. The hook answers with the translation,
// or with no answer; the notification hub installs one that asks its
// Translate signal (hub/ui_interface.cpp), so the log needs no higher layer.
// SetTranslationHook may be called from any thread; nullptr removes the hook.
using TranslationHook = std::optional<std::string> (*)(const char* psz);
void SetTranslationHook(TranslationHook hook);

// The hook's answer, or the text unchanged when there is no hook, no answer
// or an empty one.
std::string _(const char* psz);

#endif
